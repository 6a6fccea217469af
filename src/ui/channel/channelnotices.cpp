/*
 * Builds the German one-line notices for channel events, each with its colour number and, where
 * needed, bold type. The functions keep no state: what a notice shows depends on the arguments,
 * such as the local user's level or the event's mode. Two of them return nothing when the local
 * user is not to see the event, so the caller must check before printing.
 */
#include "ui/channel/channelnotices.h"

#include "support/textfields.h"
#include "ui/chat/chatformatter.h"

namespace ChannelNotices {

namespace {
// The formats contain umlauts, so they are read as UTF-8. Values fill %1, %2 and so on in list
// order, and the time suffix goes in as an ordinary value.
QString fmt(const char* format, const QStringList& values) {
    return FormatArgs(QString::fromUtf8(format), values);
}
} // namespace

ChannelNotice Topic(const QString& topic) {
    return {QStringLiteral("[Thema: ") + topic + QLatin1Char(']'), 9};
}

ChannelNotice Url(const QString& url) {
    return {QStringLiteral("[URL: ") + url + QStringLiteral(" ]"), 9};
}

ChannelNotice Join(const QString& nick, qint32 rights, const QString& ip, int ownLevel,
                   const QString& channel, const QString& t) {
    const QString address = ownLevel > 0 ? QStringLiteral(" (") + ip + QLatin1Char(')') : QString();
    // Bit 2 of the rights picks the colour, 10 with it and 12 without; Leave() pairs 11 and 13 by
    // the same bit.
    return {QLatin1Char('[') + nick + address + QStringLiteral(" betritt Channel ") + channel + t +
                QLatin1Char(']'),
            (rights & 2) ? 10 : 12};
}

ChannelNotice JoinOp(const QString& nick, const QString& serverAlias) {
    return {QLatin1Char('[') + nick + QStringLiteral(" erhält Oprechte von Server ") + serverAlias +
                QLatin1Char(']'),
            14};
}

ChannelNotice AutoMsg(const QString& nick, const QString& msg) {
    return {nick + QStringLiteral(": ") + msg, 6};
}

ChannelNotice Leave(const QString& nick, qint32 rights, const QString& channel, const QString& t) {
    return {QLatin1Char('[') + nick + QStringLiteral(" verlässt Channel ") + channel + t + QLatin1Char(']'),
            (rights & 2) ? 11 : 13};
}

// The mode is tested before the operator: modes 2 and 3 have their own texts and ignore `op`. In
// other modes an `op` of "-" means that no operator is named.
ChannelNotice Kicked(const QString& nick, const QString& op, int mode, const QString& t) {
    if (mode == 2)
        return {fmt("[%1 wurde vom Server gekickt%2]", {nick, t}), 16};
    if (mode == 3)
        return {fmt("[%1 wurde wegen Inaktivität gekickt%2]", {nick, t}), 16};
    if (op == QLatin1String("-"))
        return {fmt("[%1 wurde gekickt%2]", {nick, t}), 16};
    return {fmt("[%1 wurde von %2 gekickt%3]", {nick, op, t}), 16};
}

std::optional<ChannelNotice> Banned(const QString& ip, const QString& op, const QString& channel, bool banned,
                                    int ownLevel, const QString& t) {
    if (banned)
        return ChannelNotice{fmt("[IP %1 wurde von %2 aus Channel %3 verbannt%4]", {ip, op, channel, t}), 16};
    // Only the lifting of a ban is filtered by level; a new ban is reported at every level.
    if (ownLevel < 2)
        return std::nullopt;
    return ChannelNotice{fmt("[Ban gegen %1 wurde von %2 aufgehoben%3]", {ip, op, t}), 9};
}

ChannelNotice Muted(const QString& nick, const QString& op, bool muted, const QString& t) {
    // Both directions use colour 16, unlike Ignored(), where the lifting has colour 9.
    return {muted ? fmt("[%1 wurde von %2 stummgeschaltet%3]", {nick, op, t})
                  : fmt("[Stummschaltung von %1 wurde von %2 aufgehoben%3]", {nick, op, t}),
            16};
}

ChannelNotice Opped(const QString& nick, const QString& op, bool opped, const QString& t) {
    if (opped)
        return {QLatin1Char('[') + nick + QStringLiteral(" erhält Oprechte von ") + op + t + QLatin1Char(']'),
                14};
    return {QLatin1Char('[') + nick + QStringLiteral(" verliert Oprechte durch ") + op + t + QLatin1Char(']'),
            15};
}

ChannelNotice Ignored(const QString& nick, bool ignored, const QString& t) {
    if (ignored)
        return {QLatin1Char('[') + nick + QStringLiteral(" wird ignoriert") + t + QLatin1Char(']'), 16};
    return {QLatin1Char('[') + nick + QStringLiteral(" wird nicht mehr ignoriert") + t + QLatin1Char(']'), 9};
}

ChannelNotice FriendOnline(const QString& nick) {
    return {QLatin1Char('[') + nick + QStringLiteral(" ist online]"), 9};
}

std::optional<ChannelNotice> Warned(const QString& nick, const QString& op, const QString& msg,
                                    const QString& ownNick, int ownLevel, bool showAllWarnMsgs,
                                    const QString& t) {
    // This test comes first, so the local user's own warning appears whatever the level or
    // setting. It alone carries the warning's text; the line about another user names just the two
    // nicks and the time.
    if (nick.compare(ownNick, Qt::CaseInsensitive) == 0) {
        return ChannelNotice{
            fmt("[WARNUNG: Du wurdest von %1 verwarnt, weil du gegen die Channelregeln verstoßen "
                "hast. %2]",
                {op, msg}),
            16, true};
    }
    if (ownLevel > 0 || showAllWarnMsgs)
        return ChannelNotice{fmt("[%1 wurde von %2 verwarnt%3]", {nick, op, t}), 16};
    return std::nullopt;
}

ChannelNotice AutoLogging(const QString& generalDate) {
    return {QStringLiteral("[Auto-Logging aktiv - ") + generalDate + QLatin1Char(']'), 9};
}

ChannelNotice GameLoading(const QString& gameName) {
    return {QLatin1Char('[') + gameName + QStringLiteral(" wird geladen]"), 9};
}

ChannelNotice Traced(bool success, const QString& ip, const QString& host, bool fullTracedHost) {
    // `host` is used only on success; a failure names just the address that was asked for.
    if (!success)
        return {fmt("[Host %1 konnte nicht aufgelöst werden]", {ip}), 16};
    return {fmt("[%1 aufgelöst als %2]", {ip, TracedHostText(host, fullTracedHost)}), 9};
}

ChannelNotice Flooding(const QString& nick, int ownLevel) {
    // The Ctrl+F12 hint appears only from level 2 on; below that the bracket closes right after
    // the nick.
    return {QStringLiteral("[FLOODING - ignoriere Nachrichten - User: ") + nick +
                (ownLevel > 1 ? QStringLiteral(" - <Strg-F12> für Kickban]") : QStringLiteral("]")),
            16};
}

ChannelNotice FloodingAutoKickBan(const QString& nick) {
    return {QStringLiteral("[FLOODING - auto kickban ") + nick + QLatin1Char(']'), 16};
}

// `switchOff` may be null. Otherwise it is written in both cases, so the caller's old value never
// survives: false for a registered user, true for an unregistered one.
ChannelNotice OperatorToolsActive(bool registered, bool* switchOff) {
    if (switchOff)
        *switchOff = !registered;
    if (registered)
        return {QStringLiteral("[Operator-Tools aktiv - zum Deaktivieren <Esc> drücken]"), 9};
    return {QStringLiteral("[Operator-Tools nur für registrierte Nutzer erlaubt]"), 9};
}

ChannelNotice OperatorToolsOff() {
    return {QStringLiteral("[Operator-Tools deaktiviert]"), 9};
}

} // namespace ChannelNotices
