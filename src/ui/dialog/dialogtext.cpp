/*
 * Composes the texts of a dialog window: message lines, notices, the word count, the caption and
 * the popup menu. A DialogLine pairs its text with a colour number and leaves the lookup of the
 * actual colour to its user. The menu is likewise plain data, built anew from the state passed in.
 * Only DialogCounters remembers anything, namely the totals of the messages given to count.
 */
#include "ui/dialog/dialogtext.h"

#include "support/encoding.h"
#include "support/formatting.h"
#include "support/textfields.h"
#include "ui/chat/chatformatter.h"

DialogLine FormatDiaMsg(const QString& name, const QString& msg, int msgType, bool echoed) {
    const int color = echoed ? 1 : 2;
    // Types 99 and 100 put the name in front, while 101 and 102 put it where "/me" stands: "/me
    // waves" from Ann shows as "Ann waves". Other types are treated as ordinary messages.
    switch (msgType) {
    case 99:
    case 100:
        return {name + QLatin1Char(' ') + msg, color};
    case 101:
    case 102:
        return {ReplaceAll(msg, QStringLiteral("/me"), name, Qt::CaseInsensitive), color};
    default:
        // The 5 is the length of "NOTE:", so "NOTE: back soon" shows as "[back soon]". Such a line
        // carries no name and has the notice colour whether sent or received. Unlike "/me", the
        // prefix has to be in capitals.
        if (msg.startsWith(QLatin1String("NOTE:")))
            return {QLatin1Char('[') + msg.mid(5).trimmed() + QLatin1Char(']'), 4};
        return {name + QStringLiteral(": ") + msg, color};
    }
}

void DialogCounters::count(const QString& msg, bool echoed) {
    // The length can exceed 32 bits, so it is limited before it is narrowed. It counts UTF-16
    // units: an emoji beyond U+FFFF adds two characters.
    const qint32 chars = qint32(qMin<qsizetype>(msg.size(), INT32_MAX));
    const qint32 words = WordCount(msg);
    // Saturating: a long session never turns the counts negative.
    auto add = [](qint32& total, qint32 n) { total = qint32(qMin<qint64>(qint64(total) + n, INT32_MAX)); };
    // An echo is the user's own message coming back from the server, so it counts as sent.
    if (echoed) {
        add(sentChars, chars);
        add(sentWords, words);
    } else {
        add(recvChars, chars);
        add(recvWords, words);
    }
}

QString DialogCounters::notice(const QString& partner, const QString& user) const {
    // The received totals stand behind the partner's name and the sent ones behind the user's, so
    // each name is followed by what that person wrote.
    return FormatArgs(QStringLiteral("[%1: %2 Wörter, %3 Zeichen; %4: %5 Wörter, %6 Zeichen]"),
                      {partner, QString::number(recvWords), QString::number(recvChars), user,
                       QString::number(sentWords), QString::number(sentChars)});
}

namespace DialogNotices {

DialogLine Away(const QString& msg) {
    return {QStringLiteral("[Benutzer ist gerade weg: ") + msg + QLatin1Char(']'), 4};
}

DialogLine UserOff(const QString& partner) {
    return {QLatin1Char('[') + partner + QStringLiteral(" ist nicht mehr online]"), 5};
}

DialogLine FriendOnOff(const QString& partner, bool on) {
    return {QLatin1Char('[') + partner +
                (on ? QStringLiteral(" ist online]") : QStringLiteral(" hat den Chat verlassen]")),
            4};
}

// The suffix `t` is set directly before the closing bracket and has to bring its own leading
// space; an empty one simply leaves the time out. Beginning to ignore is coloured as a warning,
// ending it as a notice.
DialogLine Ignored(const QString& partner, bool ignored, const QString& t) {
    if (ignored)
        return {QLatin1Char('[') + partner + QStringLiteral(" wird ignoriert") + t + QLatin1Char(']'), 5};
    return {QLatin1Char('[') + partner + QStringLiteral(" wird nicht mehr ignoriert") + t + QLatin1Char(']'),
            4};
}

DialogLine Ping(float seconds) {
    return {QStringLiteral("[Lag: ") + LagText(seconds) + QLatin1Char(']'), 4};
}

// After a failed lookup only the address is used; host and fullTracedHost do not matter then.
DialogLine Traced(bool success, const QString& lastIP, const QString& host, bool fullTracedHost) {
    if (!success)
        return {FormatArgs(QStringLiteral("[Host %1 konnte nicht aufgelöst werden]"), {lastIP}), 5};
    return {
        FormatArgs(QStringLiteral("[%1 aufgelöst als %2]"), {lastIP, TracedHostText(host, fullTracedHost)}),
        4};
}

DialogLine AutoLogging(const QString& dateTime) {
    return {QStringLiteral("[Auto-Logging aktiv - ") + dateTime + QLatin1Char(']'), 4};
}

DialogLine GameLoading(const QString& game) {
    return {QLatin1Char('[') + game + QStringLiteral(" wird geladen]"), 4};
}

DialogLine Rejected() {
    return {QStringLiteral("[Dialog wurde von dir abgelehnt]"), 4};
}

DialogLine RejectListed() {
    return {QStringLiteral("[User auf Rejectliste gesetzt]"), 5};
}

} // namespace DialogNotices

// The space between address and idle time is added in any case, so an empty idle text leaves it
// before the closing bracket.
QString DialogCaption(const QString& partner, const QString& ip, const QString& idle) {
    return partner + QStringLiteral(" (") + ip + QLatin1Char(' ') + idle + QLatin1Char(')');
}

QString TraceAddress(const QString& lastIP) {
    QString out = lastIP;
    out.replace(QLatin1Char('*'), QLatin1Char('1'));
    out.replace(QLatin1Char('?'), QLatin1Char('1'));
    return out;
}

namespace {

// Captions are read as UTF-8 because they hold umlauts, so this source has to stay UTF-8; keys are
// plain ASCII.
MenuItem item(const char* key, const char* caption, int icon = -1, bool enabled = true) {
    MenuItem m;
    m.key = QLatin1String(key);
    m.caption = QString::fromUtf8(caption);
    m.icon = icon;
    m.enabled = enabled;
    return m;
}

MenuItem check(const char* key, const char* caption, bool checked) {
    MenuItem m = item(key, caption);
    m.checkable = true;
    m.checked = checked;
    return m;
}

MenuItem submenu(const char* key, const char* caption, int icon, QList<MenuItem> children) {
    MenuItem m = item(key, caption, icon);
    m.children = std::move(children);
    return m;
}

} // namespace

// The result is a snapshot: later changes of the state or the game list show only in a newly built
// menu.
QList<MenuItem> DialogMenu(const DialogMenuState& s, const QList<GameItem>& games) {
    QList<MenuItem> gameItems;
    for (const GameItem& g : games) {
        MenuItem m;
        // The prefix keeps game ids apart from the fixed keys: a game with the id "copy" gets
        // "g_copy" and not the key of the copy entry.
        m.key = QStringLiteral("g_") + g.id;
        m.caption = g.name;
        gameItems << m;
    }
    const MenuItem gamesMenu = submenu("games", "Spie&l starten", 55, gameItems);
    const MenuItem sep = MenuItem::separator();
    // The state reaches four entries: "copy" and "c_sendmsg" are disabled without a selection or a
    // reject text, "freeze" and "e_ime" show a tick.
    return {
        item("copy", "&Kopieren", 13, s.hasSelection),
        item("clear", "&Löschen", 14),
        item("save", "&Speichern...", 15),
        sep,
        item("info", "&Info", 16),
        item("profile", "Benutzer&profil...", 17),
        item("mail", "&Mail schreiben...", 18),
        sep,
        item("ringup", "An&klingeln", 81),
        sep,
        gamesMenu,
        sep,
        item("friendadd", "Zu Freunden &hinzufügen", 20),
        sep,
        submenu("control", "Ablehnen/Ignorieren", -1,
                {item("c_sendmsg", "&Dialog ablehnen", 49, s.canReject),
                 item("c_rctadd", "Benutzer auf &Rejectliste setzen", 59), sep,
                 item("c_ignore", "I&gnorieren", 22), item("c_unignore", "&Nicht ignorieren", 23)}),
        sep,
        check("freeze", "&Anhalten", s.freeze),
        sep,
        submenu("extras", "E&xtras", -1,
                {item("e_ip", "IP-A&dresse einfügen", 60), item("e_trace", "&Netz bestimmen", 74),
                 item("e_ping", "Pin&g", 41), item("e_wc", "&Wörter zählen"), sep,
                 check("e_ime", "Active &IMM Unterstützung", s.imeInput)}),
    };
}
