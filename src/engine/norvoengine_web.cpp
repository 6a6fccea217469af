// The engine's web calls: the session-ID request, the client update check, the lists and counts
// the service's web server gives, and the dispatch of their replies by tag.
#include "engine/norvoengine.h"

#include "engine/wireformat.h"
#include "http/httprequest.h"
#include "http/httpuseragent.h"
#include "platform/taggedtimer.h"
#include "platform/tcpsocket.h"
#include "support/encoding.h"
#include "support/norvoerror.h"
#include "support/textfields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

// The service's category numbers on the channel list's categories.
qint32 mapCategory(qint32 service) {
    // The two numberings do not run in parallel, so each number needs its own case: 10 becomes 1,
    // while 1 becomes 3. A number without a case, such as 2 or 6 to 9, ends in 16, so every
    // channel gets some category.
    switch (service) {
    case 0:
        return 0;
    case 1:
        return 3;
    case 3:
        return 4;
    case 4:
        return 5;
    case 5:
        return 6;
    case 10:
        return 1;
    case 11:
        return 2;
    case 12:
        return 8;
    case 13:
        return 13;
    case 14:
        return 7;
    case 15:
        return 12;
    case 16:
        return 14;
    case 17:
        return 9;
    case 18:
        return 10;
    case 19:
        return 11;
    case 20:
        return 15;
    default:
        return 16;
    }
}

// Flattens a JSON scalar to text, so that a field sent as a string or as a number reads the same.
// Null, a missing element, an array and an object all give an empty string.
QString jsonText(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    // Seventeen significant digits are enough to tell any two doubles apart, and a whole number
    // such as 12345 still prints as "12345", without a decimal point.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Starting requests

bool NorvoEngine::startRequest(const QString& kind, const QString& url, bool allowRedirect,
                               const QByteArray& postBody) {
    // The counter goes up before the tag is built, and also when the download then fails to start,
    // so a number is not used twice. The tag is the kind followed by that number, as in "CHNL12".
    // A kind must be exactly four characters long, because isStale() cuts the tag there.
    ++m_requestCounter;
    return m_agent->Download(url, QVariant(kind + QString::number(m_requestCounter)), allowRedirect,
                             postBody);
}

// Neither a false result nor a NorvoError from starting this request is reported, so the login
// goes on without the check. Once started, its reply can still end the session, in
// onUpdateCheckReply().
void NorvoEngine::startUpdateCheck() {
    emit evStatusMsg(QStringLiteral("Checking for client update"));
    // The form says only whether a password is set ("r=1" or "r=0"), not what it is. The user name
    // is encoded because it may hold characters that would split the form. Without an application
    // object the "u" value is empty.
    const QString body = u"b=" + ClientBuildID() + u"&l=" + ClientLangID() + u"&n=" +
                         UrlEncode(m_username, false) + u"&r=" + (m_password.isEmpty() ? u"0" : u"1") +
                         u"&s=" + serverNumber() + u"&u=" + (m_app ? m_app->UUID() : QString());
    try {
        startRequest(QStringLiteral("CLGN"), makerUrl(QStringLiteral("/client/login")), true,
                     TextToBytes(body));
    } catch (const NorvoError&) {
    }
}

// The list arrives later, through onWebComplete(). The rights test masks out 0x900: rights of
// exactly 0x900 leave 0 and ask by port, while 0x902 leaves 0x002 and asks by session.
void NorvoEngine::GetChnList() {
    if (m_sid.isEmpty())
        return;
    emit evStatusMsg(QStringLiteral("Retrieving channel list"));
    // Staff see hidden channels through the session form; VIP and unregistered bits do not count.
    const QString url = (m_serverRights & ~(0x100 | 0x800)) != 0
                            ? webUrl(u"/api/rooms?session=" + m_sid + u";format=text")
                            : webUrl(u"/api/rooms?port=" + QString::number(m_remotePort) + u";format=text");
    // Stays false both when startRequest() returns false and when it throws, so the one test below
    // reports either failure. The last argument of evError is false because the session goes on;
    // in this code true goes with a resetSession().
    bool started = false;
    try {
        started = startRequest(QStringLiteral("CHNL"), url, false);
    } catch (const NorvoError&) {
    }
    if (!started)
        emit evError(3, QStringLiteral("HTTP: error retrieving channel list"), false);
}

void NorvoEngine::GetFriendList() {
    if (m_sid.isEmpty())
        return;
    emit evStatusMsg(QStringLiteral("Retrieving friends list"));
    bool started = false;
    try {
        started = startRequest(QStringLiteral("FRDL"), webUrl(u"/api/friends?session=" + m_sid + u";photo=1"),
                               false);
    } catch (const NorvoError&) {
    }
    if (!started)
        emit evError(3, QStringLiteral("HTTP: error retrieving friends list"), false);
}

void NorvoEngine::GetMsgInfo() {
    if (m_sid.isEmpty())
        return;
    emit evStatusMsg(QStringLiteral("Checking for new messages"));
    bool started = false;
    try {
        started = startRequest(QStringLiteral("MSIN"), webUrl(u"/api/msginfo?session=" + m_sid), false);
    } catch (const NorvoError&) {
    }
    if (!started)
        emit evError(3, QStringLiteral("HTTP: error retrieving message status"), false);
}

// Unlike the friends and message calls, this URL does not name the session; the ID is in the
// agent's cookie jar, where onSessionIdReply() puts it. A completed reply needs no handling, and
// onWebComplete() ignores its body.
void NorvoEngine::SIDPing() {
    if (m_sid.isEmpty())
        return;
    emit evStatusMsg(QStringLiteral("Calling session keep-alive"));
    bool started = false;
    try {
        started = startRequest(QStringLiteral("SIDP"), webUrl(QStringLiteral("/api/ping")), false);
    } catch (const NorvoError&) {
    }
    if (!started)
        emit evError(3, QStringLiteral("HTTP: error retrieving session ping"), false);
}

void NorvoEngine::UpdateGames() {
    if (!Connected())
        return;
    // Empty means the request was started. A failure here goes out as a status message with its
    // reason, not through evError as for the other lists.
    QString failure;
    try {
        if (!startRequest(QStringLiteral("PROP"), webUrl(u"/session/prop-" + ClientLangID() + u".txt"),
                          false))
            failure = QStringLiteral("request not started");
    } catch (const NorvoError& e) {
        failure = e.description();
    }
    if (!failure.isEmpty())
        emit evStatusMsg(u"ERROR: HTTP: UpdateGames: " + failure);
}

// The preference being set is invisibility, so the letters are inverted: joining the list sends
// "i=n", leaving it sends "i=y". The body of the reply is not looked at, so a refusal written
// there goes unnoticed by the caller.
void NorvoEngine::setUserListMode(bool bJoin) {
    if (!Connected() || m_sid.isEmpty())
        return;
    emit evStatusMsg((bJoin ? u"Joining" : u"Leaving") + QStringLiteral(" chat partner list"));
    bool started = false;
    try {
        started =
            startRequest(QStringLiteral("UMOD"),
                         webUrl(u"/session/" + m_sid + u"/prefs/invis?i=" + (bJoin ? u"n" : u"y")), false);
    } catch (const NorvoError&) {
    }
    if (!started)
        emit evError(3, QStringLiteral("HTTP: error changing chat partner list mode"), false);
}

// Needs no session, as the request goes to the maker's server and not to the chat service. The
// reply comes back as a user list for the channel "#norvo", see onClientUsersReply().
void NorvoEngine::GetNorvoUserList() {
    emit evStatusMsg(QStringLiteral("Retrieving client user list"));
    try {
        startRequest(QStringLiteral("CUSR"), makerUrl(u"/client/userlist?s=" + serverNumber()), false);
    } catch (const NorvoError&) {
    }
}

void NorvoEngine::notSupported() {
    emit evError(4, QStringLiteral("PROTO: Action not supported in current version"), false);
}

// Without a session the call does nothing at all; the error is raised only where the action could
// otherwise have been tried. The calls below follow the same rule.
void NorvoEngine::GetUserList() {
    if (!m_sid.isEmpty())
        notSupported();
}

void NorvoEngine::UserSearch(qint32, const QString&) {
    if (!m_sid.isEmpty())
        notSupported();
}

void NorvoEngine::GetStaticRejectList() {
    if (!m_sid.isEmpty())
        notSupported();
}

// An illegal nick is dropped silently, before the question of support comes up.
void NorvoEngine::FriendAdd(const QString& rstrNick) {
    if (!m_sid.isEmpty() && IsLegalNick(rstrNick))
        notSupported();
}

void NorvoEngine::FriendRemove(const QString& rstrNick) {
    if (!m_sid.isEmpty() && IsLegalNick(rstrNick))
        notSupported();
}

// ---------------------------------------------------------------------------------------------
// Replies

bool NorvoEngine::isStale(const QVariant& tag, QString& kind) const {
    // Splits the tag made by startRequest(): "CHNL12" gives the kind "CHNL" and the number 12.
    // With a cutoff of 12 that reply is stale, with 11 it is current. A tag without a valid number
    // counts as stale. The kind is filled in either way.
    const QString text = tag.toString();
    kind = text.left(4);
    bool ok = false;
    const qint32 number = text.mid(4).toInt(&ok);
    return !ok || number <= m_staleCutoff;
}

// Staleness is tested first, so a late reply to an earlier request cannot touch the present
// session. The session-ID reply is handled apart from the rest because the login depends on it:
// any failure there resets the session and is reported as final.
void NorvoEngine::onWebComplete(HttpRequest* request) {
    QString kind;
    if (isStale(request->Tag, kind))
        return;
    if (kind == u"SNID") {
        try {
            onSessionIdReply(request);
        } catch (const NorvoError& e) {
            resetSession();
            emit evError(3, u"HTTP: SNID: " + e.description(), true);
        } catch (const std::exception& e) {
            resetSession();
            emit evError(3, u"HTTP: SNID: " + QString::fromLocal8Bit(e.what()), true);
        }
        return;
    }
    // A reply that cannot be handled changes nothing; the rest of the session goes on.
    try {
        // The four kinds with an empty branch are listed so that their replies do not fall through
        // to the unknown-key error.
        if (kind == u"CHNL")
            onChannelListReply(request->Body);
        else if (kind == u"FRDL")
            onFriendListReply(request->Body);
        else if (kind == u"MSIN")
            onMsgInfoReply(request->Body);
        else if (kind == u"PROP")
            onGamesReply(request->Body);
        else if (kind == u"CLGN")
            onUpdateCheckReply(request);
        else if (kind == u"CUSR")
            onClientUsersReply(request->Body);
        else if (kind == u"UMOD" || kind == u"LOUT" || kind == u"SIDP" || kind == u"CLGO")
            ;
        else
            emit evError(3, u"HTTP: unknown response key: " + kind, false);
    } catch (const std::exception&) {
        // onChannelListReply() sets this flag and clears it only at its normal end. Left set after
        // an exception, it would make every later channel list be ignored.
        m_channelListBusy = false;
    }
}

void NorvoEngine::onWebError(qint32 code, const QString& description, const QVariant& tag) {
    QString kind;
    if (isStale(tag, kind))
        return;
    // The cast to unsigned keeps a negative code from printing with a minus sign: -1 becomes
    // 0xFFFFFFFF, and 404 becomes 0x194.
    const QString text =
        u"HTTP: " + kind + u": 0x" + QString::number(quint32(code), 16).toUpper() + u": " + description;
    if (kind == u"SNID") {
        resetSession();
        emit evError(3, text, true);
    } else {
        emit evError(3, text, false);
    }
}

void NorvoEngine::onSessionIdReply(HttpRequest* request) {
    const QString body = BytesToText(request->Body);
    QString refusal;
    // The code for every refusal below that does not set its own, including an unknown or empty
    // reply.
    qint32 code = 9;
    if (body.startsWith(u"OK ")) {
        const QString sid = GetField(body, QStringLiteral("\n"), 3, true);
        // Also catches a reply whose ID field is empty. Nothing has been stored or opened yet, so
        // the login ends here as a refusal does.
        if (sid.size() < 11) {
            m_sid.clear();
            resetSession();
            emit evError(9, QStringLiteral("SID: invalid session ID"), true);
            return;
        }
        m_sid = sid;
        // The cookie jar matches the request host without its port.
        m_agent->Cookies.Add(QStringLiteral("session1"), m_sid, m_httpServer.section(u':', 0, 0));
        // A socket that is already connected is kept, and an invisible login opens no chat
        // connection.
        if (!m_socket->isConnected() && !m_invisible)
            openChatConnection();
        if (m_sid.isEmpty())
            return; // the chat connection could not even start: the session is over
        emit evSessionID(m_sid);
        startUpdateCheck();
        // Receivers of the signals emitted just above may have ended the session, so the ID is
        // tested again before the timer is touched.
        if (m_sid.isEmpty())
            return;
        // With no chat connection to wait for, an invisible login is confirmed here and the timer
        // stopped. Otherwise the timeout starts afresh, giving the chat connection the full
        // period, but only if the timer is running for that purpose.
        if (m_invisible) {
            m_timer->stop();
            emit evConfirmConnect(QStringLiteral("0"), true);
        } else if (m_timer->isActive() && m_timer->tag() == ConnectTimeout) {
            m_timer->start(ConnectTimeoutMs, ConnectTimeout);
        }
        return;
    }
    if (body.startsWith(u"WRONG LOGIN")) {
        code = 6;
        refusal = QStringLiteral("SID: wrong password!");
    } else if (body.startsWith(u"ILLEGAL NAME")) {
        code = 7;
        refusal = QStringLiteral("SID: illegal name");
    } else if (body.startsWith(u"LOGIN BANNED")) {
        code = 8;
        refusal = QStringLiteral("SID: login banned");
    } else if (body.startsWith(u"NAME USED")) {
        refusal = QStringLiteral("SID: name already in use");
    } else if (body.startsWith(u"EROTICONLY")) {
        refusal = QStringLiteral("SID: name allowed on erotic server only");
    } else if (body.startsWith(u"NORMALONLY")) {
        refusal = QStringLiteral("SID: name allowed on normal server only");
    } else {
        refusal = u"SID: unknown response (HTTP: " + QString::number(request->StatusCode) + u')';
    }
    resetSession();
    emit evError(code, refusal, true);
}

void NorvoEngine::onUpdateCheckReply(HttpRequest* request) {
    // Each step on its own: one that fails does not keep the next from running.
    try {
        // Without the header the address known so far stays. The message appears only when the
        // address differs from the socket's local one, as it does behind address translation.
        if (request->ResponseHeaders.IsElement(QStringLiteral("X-Norvo-WAN-IP"))) {
            m_wanAddress = request->ResponseHeaders.value(QStringLiteral("X-Norvo-WAN-IP"));
            if (m_wanAddress != m_socket->localAddress() && !m_invisible)
                emit evStatusMsg(u"WAN IP is " + m_wanAddress);
        }
    } catch (const std::exception&) {
    }
    // Padding to three fields keeps the at() calls below in range: a body of just "BANNED" becomes
    // "BANNED" and two empty strings.
    QStringList f = BytesToText(request->Body).split(u'#');
    while (f.size() < 3)
        f << QString();
    try {
        // A second field that is empty or not a number means no update signal. The third field is
        // turned back into bytes and then read as UTF-8, since the body was first taken as plain
        // bytes.
        bool whole = false;
        const qint32 build = f.at(1).toInt(&whole);
        if (whole)
            emit evUpdate(build, Utf8ToText(TextToBytes(f.at(2))));
    } catch (const std::exception&) {
    }
    if (f.at(0) == u"BANNED") {
        emit evStatusMsg(u"You are banned from using Norvo, use " + m_httpServer + u" instead");
        resetSession();
        // The windows learn that the session ended, as for every refusal of the login.
        emit evError(9, QStringLiteral("CLGN: client banned"), true);
    }
}

void NorvoEngine::onChannelListReply(const QByteArray& body) {
    // The flag stays set while evChannelList is emitted, so a reply handled from within a receiver
    // is dropped and does not clear the list being read.
    if (m_channelListBusy)
        return;
    m_channelListBusy = true;
    m_channels.clear();
    // The loop also runs with start equal to the size, which handles a last line without a
    // newline. For "a\nb" the starts are 0 and 2, then 4 ends it. An empty line is passed over by
    // the field count.
    qsizetype start = 0;
    while (start <= body.size()) {
        qsizetype end = body.indexOf('\n', start);
        if (end < 0)
            end = body.size();
        const QByteArrayView line = QByteArrayView(body).sliced(start, end - start);
        start = end + 1;
        // One separator appended: a line whose URL is empty still has its eighth field.
        wire::Fields f;
        if (wire::splitAll(0, line, f) < 8 || f[0].isEmpty())
            continue;
        NorvoChannel channel;
        channel.Name = UrlDecode(wire::text(f[0]), false);
        channel.Category = mapCategory(wire::toInt(f[3]));
        channel.MaxUsers = wire::toInt(f[4]);
        channel.CurUsers = wire::toInt(f[5]);
        channel.Topic = wire::text(f[6]);
        channel.URL = wire::text(f[7]);
        // Tested after decoding, because two different encoded names can decode to the same one.
        // The first entry wins.
        if (!channel.Name.isEmpty() && !m_channels.contains(channel.Name))
            m_channels.add(channel.Name, channel);
    }
    emit evChannelList();
    m_channelListBusy = false;
}

void NorvoEngine::onFriendListReply(const QByteArray& body) {
    // The old list goes first, so every early return below leaves the friends empty and does not
    // emit evFriendsList.
    m_friends.clear();
    if (body.contains("toomanyfriends")) {
        emit evError(3, QStringLiteral("FRDL: too many friends, restrictions apply"), false);
        return;
    }
    if (body.contains("invalidlogin"))
        return;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    QString failure;
    if (parseError.error != QJsonParseError::NoError)
        failure = parseError.errorString();
    else if (!doc.isArray())
        failure = QStringLiteral("not an array");
    // Collected apart from m_friends, so a reply that fails halfway does not leave a partial list
    // behind.
    NorvoChatUsers records;
    if (failure.isEmpty()) {
        const QJsonArray list = doc.array();
        for (const QJsonValue& element : list) {
            // An element that is not an array gives an empty one here and is skipped by the size
            // test, as is a record too short for index 6.
            const QJsonArray e = element.toArray();
            if (e.size() < 7)
                continue;
            NorvoChatUser user;
            user.Name = jsonText(e.at(1));
            user.ChnRights = e.at(6).toString() == u"y" ? 2 : 0;
            const QJsonValue on = e.at(2);
            // Both the number 1 and the text "1" mean online, with blanks around the text allowed;
            // anything else, including true, means offline.
            user.IsOn =
                on.isDouble() ? on.toDouble() == 1 : (on.isString() && on.toString().trimmed() == u"1");
            user.AwayMsg = e.at(3).isString() ? e.at(3).toString() : QString();
            user.Away = !user.AwayMsg.isEmpty();
            user.Gender = 0;
            user.ImageUrl = jsonText(e.at(5));
            // A repeated name rejects the whole reply, whereas the channel and client lists just
            // skip the repeat.
            if (records.contains(user.Name)) {
                failure = u"duplicate name " + user.Name;
                break;
            }
            records.add(user.Name, user);
        }
    }
    if (!failure.isEmpty()) {
        emit evError(1, u"FRDL: JSON: " + failure, false);
        return;
    }
    m_friends = std::move(records);
    emit evFriendsList();
}

void NorvoEngine::onMsgInfoReply(const QByteArray& body) {
    QString text = BytesToText(body);
    // With the quotes gone and the braces cut off, the body is a flat list such as
    // unreadmails:2,totalmails:9, which the loop below takes apart at commas and colons. Exactly
    // six parts are accepted.
    text.remove(u'"');
    const qsizetype close = text.indexOf(u'}');
    if (close >= 0)
        text = text.left(close);
    const qsizetype open = text.indexOf(u'{');
    if (open >= 0)
        text = text.mid(open + 1);
    const QStringList parts = text.split(u',');
    if (parts.size() != 6) {
        emit evError(3, QStringLiteral("MSIN: unknown response"), false);
        return;
    }
    qint32 unreadMails = 0, totalMails = 0, unreadEntries = 0, totalEntries = 0, unreadGifts = 0,
           totalGifts = 0;
    // The order of the keys does not matter. An unknown key is ignored and its count stays 0, as
    // it does for a value that is not a number.
    for (const QString& part : parts) {
        const qsizetype colon = part.indexOf(u':');
        const QString key = (colon >= 0 ? part.left(colon) : part).trimmed();
        const qint32 value = colon >= 0 ? part.mid(colon + 1).trimmed().toInt() : 0;
        if (key == u"unreadmails")
            unreadMails = value;
        else if (key == u"totalmails")
            totalMails = value;
        else if (key == u"unreadgbentries")
            unreadEntries = value;
        else if (key == u"totalgbentries")
            totalEntries = value;
        else if (key == u"pendinggifts")
            unreadGifts = value;
        else if (key == u"totalgifts")
            totalGifts = value;
    }
    emit evMsgStatus(unreadMails, totalMails, unreadEntries, totalEntries, unreadGifts, totalGifts);
}

void NorvoEngine::onGamesReply(const QByteArray& body) {
    if (!m_app)
        return;
    // The properties are loaded first, so the count in the message is that of the new list.
    m_app->UpdateProperties(BytesToText(body));
    emit evStatusMsg(u"Updated games list, found " + QString::number(m_app->gameCount()) + u" games");
}

void NorvoEngine::onClientUsersReply(const QByteArray& body) {
    NorvoChatUsers users;
    const QStringList lines = BytesToText(body).split(u'\n');
    for (const QString& line : lines) {
        // A line is a name, optionally followed by a space and a flag: "nick 1" gives rights of 2,
        // while "nick" and "nick 0" keep the default. Only the first character after the space is
        // looked at.
        const qsizetype space = line.indexOf(u' ');
        const QString name = space >= 0 ? line.left(space) : line;
        if (name.isEmpty() || users.contains(name))
            continue;
        NorvoChatUser user;
        user.Name = name;
        if (space >= 0 && space + 1 < line.size() && line.at(space + 1) == u'1')
            user.ChnRights = 2;
        users.add(name, user);
    }
    // Emitted even when the list is empty, so the receiver can replace an older one.
    emit evChnUserList(QStringLiteral("#norvo"), users);
}
