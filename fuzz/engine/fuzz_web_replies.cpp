// The engine's web API replies on their real road: the web call, its HTTP exchange on a fake
// socket (the response arriving in pieces), the dispatch by tag and the reply's parser.
//
// Input: a selector byte (which reply: rooms, friends, message counts, games, client users,
// update check), a byte that cuts the response into arrivals, then the body. For the update
// check the body's first line is the value of the WAN address header.
//
// Oracles:
//  - rooms: the channel list equals the one a plain reading of the reply format gives (lines,
//    eight "#" fields, percent-decoded names, first of a name wins, the category table); no
//    topic or URL holds a separator;
//  - friends: the list is empty after every refusal or error; otherwise the names are unique,
//    away follows the away text, and writing the list back in the service's format and reading
//    it again gives the same list;
//  - message counts: the six values a plain reading gives, or the one "unknown response" error;
//    written back as the service writes them, they read the same;
//  - games: the games a plain reading of the "modN=" lines gives, and the status line counts them;
//  - client users: names are non-empty and hold no space or line feed, unique, rights 0 or 2,
//    and writing them back as "name 1"/"name 0" lines reads the same;
//  - update check: Update is raised exactly when the build field is a whole number, "BANNED"
//    ends the session with error 9, and the WAN header becomes the local address;
//  - every reply raises at most one list event, and nothing escapes.
#include "app/applicationservices.h"
#include "app/norvoapplication.h"
#include "engine/norvoengine.h"
#include "engine/wireformat.h"
#include "platform/testing/fakeplatform.h"
#include "support/encoding.h"
#include "support/keyedlist.h"
#include "support/textfields.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

class NorvoEngineTester {
public:
    static void prepare(NorvoEngine& e) {
        e.m_username = QStringLiteral("Me");
        e.m_password = QStringLiteral("pw");
        e.m_httpServer = QStringLiteral("web");
        e.m_remotePort = 3003;
        e.m_sid = QStringLiteral("S0123456789ab");
    }
    static void startUpdateCheck(NorvoEngine& e) { e.startUpdateCheck(); }
};

namespace {

[[noreturn]] void fail(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "oracle failed: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

void check(bool ok, const char* what, const QString& detail = QString()) {
    if (!ok)
        fail(what, detail);
}

enum Kind { Rooms, Friends, MsgInfo, Games, ClientUsers, UpdateCheck, KindCount };

// What the engine raised while one reply was handled.
struct Seen {
    int channelLists = 0;
    int friendLists = 0;
    QList<QList<qint32>> msgStatus;
    QList<NorvoChatUsers> userLists;
    QList<QPair<qint32, QString>> updates;
    QList<QPair<qint32, QString>> errors;
    QStringList status;
};

struct Session {
    FakePlatform platform;
    NorvoApplication app;
    ApplicationServices services{app};
    NorvoEngine engine{platform};
    Seen seen;

    explicit Session(const QString& dataDir) : app(dataDir) {
        engine.setAppServices(&services);
        engine.setMakerHost(QStringLiteral("maker"));
        NorvoEngineTester::prepare(engine);
        NorvoEngine* e = &engine;
        QObject::connect(e, &NorvoEngine::evChannelList, e, [this] { ++seen.channelLists; });
        QObject::connect(e, &NorvoEngine::evFriendsList, e, [this] { ++seen.friendLists; });
        QObject::connect(e, &NorvoEngine::evMsgStatus, e,
                         [this](qint32 a, qint32 b, qint32 c, qint32 d, qint32 f, qint32 g) {
                             seen.msgStatus << QList<qint32>{a, b, c, d, f, g};
                         });
        QObject::connect(e, &NorvoEngine::evChnUserList, e,
                         [this](const QString& channel, const NorvoChatUsers& u) {
                             check(channel == u"#norvo", "client users channel", channel);
                             seen.userLists << u;
                         });
        QObject::connect(e, &NorvoEngine::evUpdate, e, [this](qint32 build, const QString& text) {
            seen.updates << qMakePair(build, text);
        });
        QObject::connect(e, &NorvoEngine::evError, e, [this](qint32 code, const QString& text, bool) {
            seen.errors << qMakePair(code, text);
        });
        QObject::connect(e, &NorvoEngine::evStatusMsg, e,
                         [this](const QString& text) { seen.status << text; });
    }

    // Starts the web call of this kind and plays the server's side of its exchange.
    void exchange(Kind kind, const QByteArray& response, quint8 cuts) {
        FakeSocket* chat = platform.sockets().value(0).data();
        if (kind == Games && chat->state() != TcpSocket::Connected)
            chat->acceptConnection(); // the games list needs the chat connection
        const qsizetype before = platform.sockets().size();
        switch (kind) {
        case Rooms:
            engine.GetChnList();
            break;
        case Friends:
            engine.GetFriendList();
            break;
        case MsgInfo:
            engine.GetMsgInfo();
            break;
        case Games:
            engine.UpdateGames();
            break;
        case ClientUsers:
            engine.GetNorvoUserList();
            break;
        default:
            NorvoEngineTester::startUpdateCheck(engine);
            break;
        }
        check(platform.sockets().size() == before + 1, "one request per web call");
        FakeSocket* web = platform.lastSocket();
        web->acceptConnection();
        seen = Seen{};
        qsizetype at = 0;
        quint32 seed = cuts;
        while (at < response.size()) {
            seed = seed * 1103515245u + 12345u;
            const qsizetype take = (cuts & 0x80) ? response.size() : qsizetype(1 + (seed >> 16) % 97);
            web->receive(response.mid(at, take));
            at += take;
        }
        web->peerClose();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// ---- rooms

qint32 category(qint32 service) {
    static const QHash<qint32, qint32> table = {{0, 0},  {1, 3},   {3, 4},   {4, 5},  {5, 6},   {10, 1},
                                                {11, 2}, {12, 8},  {13, 13}, {14, 7}, {15, 12}, {16, 14},
                                                {17, 9}, {18, 10}, {19, 11}, {20, 15}};
    return table.value(service, 16);
}

QString describe(const NorvoChannel& c) {
    return QStringList{c.Name,
                       QString::number(c.Category),
                       QString::number(c.MaxUsers),
                       QString::number(c.CurUsers),
                       c.Topic,
                       c.URL}
        .join(QLatin1Char('|'));
}

void checkRooms(const Session& s, const QByteArray& body) {
    QStringList expected;
    KeyedList<bool> names;
    for (const QByteArray& line : body.split('\n')) {
        QStringList f;
        if (SplitFields(0, QString::fromLatin1(line) + QLatin1Char('#'), f, QStringLiteral("#"), 0) < 8 ||
            f[0].isEmpty())
            continue;
        NorvoChannel c;
        c.Name = UrlDecode(f[0], false);
        if (c.Name.isEmpty() || !names.add(c.Name, true))
            continue;
        c.Category = category(wire::toInt(f[3].toLatin1()));
        c.MaxUsers = wire::toInt(f[4].toLatin1());
        c.CurUsers = wire::toInt(f[5].toLatin1());
        c.Topic = f[6];
        c.URL = f[7];
        expected << describe(c);
    }
    QStringList got;
    for (const auto& e : s.engine.Channels()) {
        check(!e.value.Topic.contains(u'#') && !e.value.Topic.contains(u'\n') &&
                  !e.value.URL.contains(u'#') && !e.value.URL.contains(u'\n'),
              "separator in a topic or URL", describe(e.value));
        got << describe(e.value);
    }
    check(got == expected, "rooms differ from the reply's plain reading",
          got.join(u'\n') + u"\n---\n" + expected.join(u'\n'));
    check(s.seen.channelLists == 1, "one ChannelList per rooms reply");
}

// ---- friends

QByteArray friendsJson(const NorvoChatUsers& users) {
    QJsonArray list;
    int id = 0;
    for (const auto& e : users) {
        const NorvoChatUser& u = e.value;
        list.append(QJsonArray{QString::number(++id), u.Name, u.IsOn ? 1 : 0, u.AwayMsg, QString(),
                               u.ImageUrl, u.ChnRights == 2 ? QStringLiteral("y") : QStringLiteral("n")});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QString describe(const NorvoChatUsers& users) {
    QStringList out;
    for (const auto& e : users) {
        const NorvoChatUser& u = e.value;
        out << QStringList{u.Name,
                           QString::number(u.ChnRights),
                           u.IsOn ? "on" : "off",
                           u.Away ? "away" : "",
                           u.AwayMsg,
                           QString::number(u.Gender),
                           u.ImageUrl}
                   .join(u'|');
    }
    return out.join(u'\n');
}

void checkFriends(const Session& s, const QByteArray& body) {
    const NorvoChatUsers& friends = s.engine.Friends();
    const bool refused = body.contains("toomanyfriends") || body.contains("invalidlogin");
    check(s.seen.friendLists <= 1, "at most one FriendsList per reply");
    if (refused || !s.seen.errors.isEmpty() || s.seen.friendLists == 0) {
        check(friends.isEmpty(), "friends kept after a refusal or an error", describe(friends));
        check(s.seen.friendLists == 0, "FriendsList after a refusal or an error");
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    check(doc.isArray() && friends.count() <= doc.array().size(), "more friends than elements");
    KeyedList<bool> names;
    for (const auto& e : friends) {
        const NorvoChatUser& u = e.value;
        check(names.add(u.Name, true), "duplicate friend", u.Name);
        check(u.Away == !u.AwayMsg.isEmpty() && u.Gender == 0 && (u.ChnRights == 0 || u.ChnRights == 2),
              "friend record", describe(friends));
    }
}

void checkFriendsRoundTrip(Session& s) {
    const NorvoChatUsers first = s.engine.Friends();
    if (first.isEmpty())
        return;
    const QByteArray again = friendsJson(first);
    if (again.contains("toomanyfriends") || again.contains("invalidlogin"))
        return; // names that spell the service's refusal words
    s.exchange(Friends, "HTTP/1.0 200 OK\r\n\r\n" + again, 0x80);
    check(describe(s.engine.Friends()) == describe(first) && s.seen.friendLists == 1,
          "friends written back read differently",
          describe(first) + u"\n---\n" + describe(s.engine.Friends()));
}

// ---- message counts

QList<qint32> expectedCounts(const QByteArray& body, bool& ok) {
    QString text = BytesToText(body);
    text.remove(u'"');
    if (const qsizetype close = text.indexOf(u'}'); close >= 0)
        text.truncate(close);
    if (const qsizetype open = text.indexOf(u'{'); open >= 0)
        text.remove(0, open + 1);
    const QStringList parts = text.split(u',');
    ok = parts.size() == 6;
    static const QStringList keys = {"unreadmails",    "totalmails",   "unreadgbentries",
                                     "totalgbentries", "pendinggifts", "totalgifts"};
    QList<qint32> values(6, 0);
    for (const QString& part : parts) {
        const QString key = part.section(u':', 0, 0).trimmed();
        const qsizetype i = keys.indexOf(key);
        if (i >= 0)
            values[i] = part.contains(u':') ? part.section(u':', 1).trimmed().toInt() : 0;
    }
    return values;
}

QByteArray countsJson(const QList<qint32>& v) {
    return "{\"unreadmails\":" + QByteArray::number(v[0]) + ",\"totalmails\":" + QByteArray::number(v[1]) +
           ",\"unreadgbentries\":" + QByteArray::number(v[2]) +
           ",\"totalgbentries\":" + QByteArray::number(v[3]) +
           ",\"pendinggifts\":" + QByteArray::number(v[4]) + ",\"totalgifts\":" + QByteArray::number(v[5]) +
           "}";
}

QString describe(const QList<qint32>& v) {
    QStringList out;
    for (qint32 x : v)
        out << QString::number(x);
    return out.join(u',');
}

void checkMsgInfo(Session& s, const QByteArray& body) {
    bool ok = false;
    const QList<qint32> expected = expectedCounts(body, ok);
    if (!ok) {
        check(s.seen.msgStatus.isEmpty() && s.seen.errors.size() == 1 &&
                  s.seen.errors[0] == qMakePair(qint32(3), QStringLiteral("MSIN: unknown response")),
              "message counts: not the unknown-response error");
        return;
    }
    check(s.seen.errors.isEmpty() && s.seen.msgStatus.size() == 1, "message counts: one MsgStatus");
    check(s.seen.msgStatus[0] == expected, "message counts differ",
          describe(s.seen.msgStatus[0]) + u" / " + describe(expected));
    const QList<qint32> first = s.seen.msgStatus[0];
    s.exchange(MsgInfo, "HTTP/1.0 200 OK\r\n\r\n" + countsJson(first), 0x80);
    check(s.seen.msgStatus.size() == 1 && s.seen.msgStatus[0] == first, "message counts written back differ");
}

// ---- games

QString describe(const KeyedList<NorvoGame>& games) {
    QStringList out;
    for (const auto& e : games)
        out << e.key + u'=' + e.value.Name + u'|' + e.value.ID + u'|' + e.value.JavaClass;
    return out.join(u'\n');
}

void checkGames(const Session& s, const QByteArray& body) {
    const QString text = BytesToText(body);
    if (text.isEmpty())
        return; // an empty text keeps the games
    // Lines by their number: "mod" + the number as written by QString::number + "=".
    QHash<int, QStringList> byNumber;
    for (const QString& line : text.split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (!line.startsWith(u"mod") || eq < 4)
            continue;
        bool whole = false;
        const QString digits = line.mid(3, eq - 3);
        const int n = digits.toInt(&whole);
        if (whole && n > 0 && QString::number(n) == digits)
            byNumber[n] << line.mid(eq + 1);
    }
    KeyedList<NorvoGame> expected;
    for (int n = 1; byNumber.contains(n); ++n) {
        for (const QString& rest : byNumber[n]) {
            QStringList parts;
            if (SplitFields(0, rest + u':', parts, QStringLiteral(":"), 0) >= 3)
                expected.add(parts[1], NorvoGame{parts[1], parts[2], parts[0]});
        }
    }
    check(describe(s.app.Games) == describe(expected), "games differ",
          describe(s.app.Games) + u"\n---\n" + describe(expected));
    check(s.seen.status.contains(u"Updated games list, found " + QString::number(s.app.Games.count()) +
                                 u" games"),
          "games status line");
}

// ---- client users

void checkClientUsers(Session& s, const QByteArray& body) {
    check(s.seen.userLists.size() == 1, "one user list per client users reply");
    const NorvoChatUsers users = s.seen.userLists[0];
    check(users.count() <= body.count('\n') + 1, "more users than lines");
    KeyedList<bool> names;
    QByteArray again;
    for (const auto& e : users) {
        const NorvoChatUser& u = e.value;
        check(!u.Name.isEmpty() && !u.Name.contains(u' ') && !u.Name.contains(u'\n'), "client user name",
              u.Name);
        check(u.ChnRights == 0 || u.ChnRights == 2, "client user rights");
        check(names.add(u.Name, true), "duplicate client user", u.Name);
        again += TextToBytes(u.Name) + (u.ChnRights == 2 ? " 1\n" : " 0\n");
    }
    s.exchange(ClientUsers, "HTTP/1.0 200 OK\r\n\r\n" + again, 0x80);
    check(s.seen.userLists.size() == 1 && describe(s.seen.userLists[0]) == describe(users),
          "client users written back read differently");
}

// ---- update check

void checkUpdate(const Session& s, const QByteArray& body, const QByteArray& wan) {
    QStringList f = BytesToText(body).split(u'#');
    while (f.size() < 3)
        f << QString();
    bool whole = false;
    const qint32 build = f[1].toInt(&whole);
    check(s.seen.updates.size() == (whole ? 1 : 0), "Update raised for a build that is not a whole number");
    if (whole)
        check(s.seen.updates[0].first == build && s.seen.updates[0].second == Utf8ToText(TextToBytes(f[2])),
              "Update arguments");
    const bool banned = f[0] == u"BANNED";
    check(banned == s.seen.errors.contains(qMakePair(qint32(9), QStringLiteral("CLGN: client banned"))),
          "banned reply and error 9 disagree");
    check(!banned || s.engine.SID().isEmpty(), "banned reply keeps the session");
    if (!wan.isNull() && !banned)
        check(s.engine.LocalIP() == QString::fromLatin1(wan), "WAN header not taken", s.engine.LocalIP());
}

QTemporaryDir* dataDir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argc > 0) ? (*argv)[0] : const_cast<char*>("fuzz_web_replies"), nullptr};
    static QCoreApplication app(qtArgc, qtArgv);
    static QTemporaryDir folder; // never written: the application object only needs a path
    dataDir = &folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const Kind kind = Kind(data[0] % KindCount);
    const quint8 cuts = data[1];
    QByteArray body(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    QByteArray head = "HTTP/1.0 200 OK\r\n";
    QByteArray wan;
    if (kind == UpdateCheck) {
        // A header value holds no line break and no leading or trailing space (HTTP trims them).
        const qsizetype lf = body.indexOf('\n');
        const QByteArray value = body.left(lf < 0 ? 0 : lf).trimmed();
        if (lf >= 0 && !value.isEmpty() && !value.contains('\r')) {
            wan = value;
            head += "X-Norvo-WAN-IP: " + wan + "\r\n";
        }
        body.remove(0, lf + 1);
    }

    Session s(dataDir->path());
    s.exchange(kind, head + "\r\n" + body, cuts);
    for (const auto& [code, text] : s.seen.errors)
        check(!text.startsWith(u"HTTP: "), "the exchange failed", text);
    switch (kind) {
    case Rooms:
        checkRooms(s, body);
        break;
    case Friends:
        checkFriends(s, body);
        checkFriendsRoundTrip(s);
        break;
    case MsgInfo:
        checkMsgInfo(s, body);
        break;
    case Games:
        checkGames(s, body);
        break;
    case ClientUsers:
        checkClientUsers(s, body);
        break;
    default:
        checkUpdate(s, body, wan);
        break;
    }
    return 0;
}
