/*
 * Turns plain values, such as a connection state, tick counts, a URL or the facts about an
 * incoming dialog, into decisions and texts, without touching a window. The free functions keep
 * nothing between calls except lookup tables built on first use; TipCycle alone carries state. A
 * command key is looked up in a table of state bits, DecideDialog turns one input struct into one
 * decision, and a link goes through CompleteUrl before MayOpenUrl judges the result.
 */
#include "ui/mainwindow/framelogic.h"

#include "support/encoding.h"
#include "support/formatting.h"
#include "support/textfields.h"

#include <cmath>
#include <QHash>

namespace frame {

QString StateWord(int state) {
    switch (state) {
    case Connecting:
        return QStringLiteral("Verbinden...");
    case Invisible:
        return QStringLiteral("Unsichtbar");
    case Connected:
        return QStringLiteral("Verbunden");
    default:
        return QStringLiteral("Nicht verbunden");
    }
}

int StateIcon(int state) {
    switch (state) {
    case Connecting:
        return 54;
    case Invisible:
        return 43;
    case Connected:
        return 52;
    default:
        return 53;
    }
}

namespace {

// Which states enable a key: bit s set = enabled in state s.
using StateMask = unsigned;
// One bit per ConnState value, so S0 | S2 is 1 + 4 = 5 and means NotConnected or Invisible.
constexpr StateMask S0 = 1, S1 = 2, S2 = 4, S3 = 8;

// In Invisible the toolbar offers both connect and disconnect, whereas the menu's f_connect is on
// in state 0 only.
const QHash<QString, StateMask>& toolbarMasks() {
    static const QHash<QString, StateMask> masks{
        {QStringLiteral("connect"), S0 | S2}, {QStringLiteral("disconnect"), S1 | S2 | S3},
        {QStringLiteral("channels"), S3},     {QStringLiteral("users"), S3},
        {QStringLiteral("friends"), S3},      {QStringLiteral("dia"), S3},
        {QStringLiteral("away"), S3},         {QStringLiteral("chatlist"), S3},
        {QStringLiteral("web"), S2 | S3},
    };
    return masks;
}

const QHash<QString, StateMask>& menuMasks() {
    static const QHash<QString, StateMask> masks = [] {
        QHash<QString, StateMask> m{{QStringLiteral("f_connect"), S0},
                                    {QStringLiteral("f_disconnect"), S1 | S2 | S3}};
        for (const char* k : {"v_channels", "v_users", "v_friends", "x_dia", "x_away", "x_srvid", "x_srvtime",
                              "x_srvusers", "x_updgames"})
            m.insert(QString::fromLatin1(k), S3);
        for (const char* k : {"x_mailcount", "w_home", "w_inbox", "w_mailcreate", "w_boards", "w_profile",
                              "w_users", "w_reject", "w_gallery", "w_settings", "w_myprofile", "w_comhelp",
                              "w_sms", "w_vip", "w_points"})
            m.insert(QString::fromLatin1(k), S2 | S3);
        return m;
    }();
    return masks;
}

// A key missing from the table is on in every state, so a misspelt key shows up as an item that
// never greys out.
bool enabledBy(const QHash<QString, StateMask>& masks, const QString& key, int state) {
    auto it = masks.constFind(key);
    if (it == masks.cend())
        return true;
    // Shifting by a negative count is undefined in C++, so a state outside 0..3 switches governed
    // keys off before the shift.
    if (state < 0 || state > 3)
        return false;
    // f_disconnect has mask 2 + 4 + 8 = 14: in state 0, 14 & 1 is 0 (off); in state 2, 14 & 4 is 4
    // (on).
    return (it.value() & (1u << state)) != 0;
}

} // namespace

bool ToolbarEnabled(const QString& key, int state) {
    return enabledBy(toolbarMasks(), key, state);
}

bool MenuEnabled(const QString& key, int state) {
    return enabledBy(menuMasks(), key, state);
}

// Taken from the mask table itself, so a key added there is walked too. The order is QHash's and
// means nothing.
const QStringList& StateToolbarKeys() {
    static const QStringList keys = toolbarMasks().keys();
    return keys;
}

const QStringList& StateMenuKeys() {
    static const QStringList keys = menuMasks().keys();
    return keys;
}

// Part of a second is dropped: ticks 1000 and 3999 give 2999 / 1000 = 2.
qint64 SessionSeconds(qint64 loginTick, qint64 nowTick) {
    if (loginTick <= 0 || nowTick < loginTick)
        return 0;
    return (nowTick - loginTick) / 1000;
}

// Login tick 1000, now 61000 and a total of 3600 give a session of 60 s and 3660 s in the
// brackets. Guard and division match SessionSeconds and have to change together with it.
QString OnlineTimeText(int state, qint64 loginTick, qint64 nowTick, qint32 onlineTimeSeconds) {
    if (state == Connecting)
        return QString();
    auto h = [](qint64 n) { return FormatDuration(n, false, true); };
    if (loginTick <= 0 || nowTick < loginTick)
        return u'(' + h(onlineTimeSeconds) + u')';
    const qint64 s = (nowTick - loginTick) / 1000;
    return h(s) + u" (" + h(s + onlineTimeSeconds) + u')';
}

QString Greeting(int hour) {
    if (hour >= 4 && hour <= 11)
        return QStringLiteral("Good morning.");
    if (hour >= 12 && hour <= 20)
        return QStringLiteral("Welcome.");
    if (hour == 3)
        return QStringLiteral(".oO( Zzzzzzzzzzz )");
    return QStringLiteral("Buenas noches.");
}

bool IsNote(const QString& message) {
    return message.startsWith(QLatin1String("NOTE:"));
}

QString NoMoreDialogsNote() {
    return QStringLiteral("NOTE: Benutzer nimmt keine weiteren Dialoge an");
}

// An open dialog skips the profile's rules, so a running conversation is not cut off by them;
// inRejectUsers still applies to it.
DiaDecision DecideDialog(const DiaInput& in) {
    DiaDecision out;
    if (in.echoed)
        return out;
    bool reject = false;
    QString rejectText = in.rejectMsg;
    bool sendText = in.sendRejectMsg;
    if (!in.dialogOpen) {
        // Mode 2 lets friends through, mode 3 also users of an open channel. Mode 0 and unknown
        // values reject nobody here.
        switch (in.diaReject) {
        case 1:
            reject = true;
            break;
        case 2:
            reject = !in.isFriend;
            break;
        case 3:
            reject = !in.inAnyChannel && !in.isFriend;
            break;
        default:
            break;
        }
        if (in.maxDias > 0 && in.rejectMax && in.remoteDialogs >= in.maxDias)
            reject = true;
        // Comes last because it replaces the profile's text and asks for an answer even when
        // sendRejectMsg is off.
        if ((in.serverRights & 0x800) && in.rejectUnreg && in.ownRegistered) {
            rejectText = QStringLiteral("Benutzer akzeptiert keine Dialoge von unregistrierten Chattern");
            reject = true;
            sendText = true;
        }
    }
    // Every bit of one mask must be set: rights 0x4F lack 0x30 of the first and 0x80 of the
    // second, so they do not count. Privileged senders pass even when inRejectUsers is set.
    const bool privileged = (in.serverRights & 0x3F) == 0x3F || (in.serverRights & 0xCF) == 0xCF;
    if (privileged || !(reject || in.inRejectUsers))
        return out;

    out.reject = true;
    // A note is not answered with a note, or two clients could go on replying to each other.
    if (!IsNote(in.message) && !rejectText.isEmpty() && sendText)
        out.answer = in.ownRegistered ? u"NOTE: " + rejectText : NoMoreDialogsNote();
    out.logLine = u"Rejected dialog: " + in.nick + u" (" + in.message + u')';
    out.notice = !in.inRejectUsers;
    return out;
}

// Ctrl+Tab with 3 tabs goes 1, 2, 3, 2: a remainder of 0 leads to tab 2 unless there is just one.
// A digit is shifted by one: 0 gives tab 1, 2 gives tab 3, and 3 wraps to 1.
int NextTab(int selected, int n, int lTab) {
    if (n <= 0)
        return 0;
    int t;
    if (lTab < 0) {
        t = selected % n;
        if (t != 0 || n <= 1)
            t = t + 1;
        else
            t = 2;
    } else {
        t = (lTab % n) + 1;
    }
    return t;
}

QString DisconnectReason(int eMode, const QString& strParam) {
    switch (eMode) {
    case 1:
        return u"(serverkick by " + strParam + u')';
    case 2:
        return QStringLiteral("(serverkick by server)");
    case 3:
        return u"(replaced by " + strParam + u')';
    default:
        return QString();
    }
}

// Gifts, guestbook and mail are appended in this order, so a mail notice outranks the others.
MsgStatusResult MsgStatusTexts(qint32 unreadMails, qint32 totalMails, qint32 unreadEntries,
                               qint32 unreadGifts, const QString& urlSession, const QString& urlMail,
                               const QString& username) {
    MsgStatusResult r;
    if (unreadGifts > 0) {
        r.log << u"You got " + QString::number(unreadGifts) + u" new gift(s)";
        r.notices << Notice{
            FormatArgs(QStringLiteral(" Du hast %1 neue(s) Geschenk(e)"), {QString::number(unreadGifts)}),
            urlSession + u"gifts/listby"};
    }
    if (unreadEntries > 0) {
        r.log << u"You got " + QString::number(unreadEntries) + u" new guestbook entries";
        const QString text = unreadEntries > 1
                                 ? FormatArgs(QStringLiteral(" Du hast %1 neue Gästebucheinträge"),
                                              {QString::number(unreadEntries)})
                                 : QStringLiteral(" Du hast einen neuen Gästebucheintrag");
        r.notices << Notice{text, urlSession + u"hp/" + username + u"/guestbook"};
    }
    if (unreadMails <= 0) {
        r.log << u"No mail (" + QString::number(totalMails) + u" read)";
        return r;
    }
    // The total includes the unread mails: 12 in total with 3 unread leaves 9 read. The
    // subtraction is done in 64 bits so that it cannot overflow.
    r.log << u"You got " + QString::number(unreadMails) + u" new mail(s), " +
                 QString::number(qint64(totalMails) - unreadMails) + u" read";
    r.notices << Notice{
        FormatArgs(QStringLiteral(" Du hast %1 neue Mail(s)"), {QString::number(unreadMails)}), urlMail};
    return r;
}

int LagBarWidth(float lag, int panelWidth) {
    // Written as a negation so that NaN gives 0 as well.
    if (!(lag > 0))
        return 0;
    // Five seconds fill the bar: a lag of 1 gives 25.2, rounded to 25 pixels.
    const double w = std::round(double(lag) / 5.0 * 126.0);
    // Compared as double, because converting a huge or infinite value to int is undefined.
    if (w >= panelWidth)
        return qMax(0, panelWidth);
    return int(w);
}

bool LagIsHigh(float lag) {
    return lag > 5;
}

int ActivityFrame(bool sent, bool received) {
    return (sent ? 15 : 0) + (received ? 30 : 0);
}

QString NoticeScheme(const QString& url) {
    const qsizetype at = url.indexOf(QLatin1String("://"));
    return at < 0 ? url : url.left(at);
}

// An index of 0 marks a cycle not yet started; later calls change nothing.
void TipCycle::ensureStarted(int count, int random1ToCount) {
    if (m_index == 0 && count > 0)
        m_index = qBound(1, random1ToCount, count);
}

int TipCycle::take(int count) {
    if (count <= 0)
        return -1;
    // Also catches a list that has shrunk since the last call.
    if (m_index < 1 || m_index > count)
        m_index = 1;
    const int shown = m_index - 1;
    // With 3 tips, index 3 becomes 4 % 4 = 0, which is moved to 1 because 0 would mean "not
    // started".
    m_index = (m_index + 1) % (count + 1);
    if (m_index == 0)
        m_index = 1;
    return shown;
}

QString CompleteUrl(const QString& url) {
    for (const char* prefix : {"http://", "ftp://", "mailto:", "https://"}) {
        if (url.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return url;
    }
    return u"http://" + url;
}

QString MenuText(QString name) {
    return name.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

bool MayOpenUrl(const QString& completedUrl) {
    for (const char* prefix : {"http://", "https://", "ftp://", "mailto:"}) {
        if (completedUrl.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Hex digits need no URL escaping: "Bob" becomes 426F62.
QString ProfilePath(const QString& nick) {
    return u"whois?hn=" + QString::fromLatin1(ToAnsi(nick).toHex().toUpper());
}

QString MenuToToolbarKey(const QString& menuKey) {
    static const QStringList forwarded{QStringLiteral("f_connect"),  QStringLiteral("f_disconnect"),
                                       QStringLiteral("f_options"),  QStringLiteral("v_options"),
                                       QStringLiteral("v_channels"), QStringLiteral("v_users"),
                                       QStringLiteral("v_friends"),  QStringLiteral("v_notepad"),
                                       QStringLiteral("x_dia"),      QStringLiteral("x_away")};
    return forwarded.contains(menuKey) ? menuKey.mid(2) : QString();
}

// The paths are relative, ready to be appended to the session URL.
QString WebPath(const QString& menuKey) {
    static const QHash<QString, QString> paths{
        {QStringLiteral("w_home"), QStringLiteral("home")},
        {QStringLiteral("w_boards"), QStringLiteral("forum/auto")},
        {QStringLiteral("w_users"), QStringLiteral("leute")},
        {QStringLiteral("w_reject"), QStringLiteral("relations/editfriends?type=ignore")},
        {QStringLiteral("w_gallery"), QStringLiteral("leute/photobrowser")},
        {QStringLiteral("w_settings"), QStringLiteral("prefs")},
        {QStringLiteral("w_comhelp"), QStringLiteral("help")},
        {QStringLiteral("w_vip"), QStringLiteral("vip")},
        {QStringLiteral("w_points"), QStringLiteral("points")},
    };
    return paths.value(menuKey);
}

// The position in the list is the mode that DecideDialog switches on, so the order here and in
// KeyOfRejectMode must stay the same.
int RejectModeOfKey(const QString& key) {
    static const QStringList keys{QStringLiteral("r_accall"), QStringLiteral("r_rctnew"),
                                  QStringLiteral("r_friends"), QStringLiteral("r_friendschn")};
    return int(keys.indexOf(key));
}

QString KeyOfRejectMode(int mode) {
    static const QStringList keys{QStringLiteral("r_accall"), QStringLiteral("r_rctnew"),
                                  QStringLiteral("r_friends"), QStringLiteral("r_friendschn")};
    return mode >= 0 && mode < keys.size() ? keys.at(mode) : QString();
}

} // namespace frame
