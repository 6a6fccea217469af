/*
 * Turns the engine's signals into lines of text that a test can compare. The constructor connects
 * each listed signal to a lambda, which passes the arguments through the str() overload for their
 * type and appends one entry to the log. Socket events are counted in any case but become entries
 * only on request.
 */
#include "enginetester.h"

namespace {

QString str(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
QString str(qint32 n) {
    return QString::number(n);
}
QString str(const QString& s) {
    return s;
}
// Prints in UTC, so an expected text does not depend on the machine's time zone; fractions of a
// second are dropped.
QString str(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODate);
}
// For a user who is present the part after the second colon is empty, not left out; a list without
// users prints as [].
QString str(const NorvoChatUsers& users) {
    QStringList items;
    for (const auto& e : users)
        items << e.value.Name + u':' + QString::number(e.value.ChnRights) + u':' +
                     (e.value.Away ? u"a" : u"");
    return u'[' + items.join(u',') + u']';
}

} // namespace

// The log is the context object of its connections, so they end with it and no lambda runs on a
// destroyed log.
EventLog::EventLog(NorvoEngine& e, bool withSocket) : m_withSocket(withSocket) {
    // One connection per event; the lambda prints the arguments in their declared order.
#define LOG_EVENT(Name)                                                                                      \
    connect(&e, &NorvoEngine::ev##Name, this,                                                                \
            [this](const auto&... args) { add(QStringLiteral(#Name), {str(args)...}); })
    LOG_EVENT(StatusMsg);
    LOG_EVENT(SessionID);
    LOG_EVENT(ConfirmConnect);
    LOG_EVENT(Reconnect);
    LOG_EVENT(ServerFlags);
    LOG_EVENT(DiaMsg);
    LOG_EVENT(AwayMsg);
    LOG_EVENT(ChnMsg);
    LOG_EVENT(ChnAway);
    LOG_EVENT(ChnJoin);
    LOG_EVENT(ChnOpped);
    LOG_EVENT(ChnLeave);
    LOG_EVENT(ChnKicked);
    LOG_EVENT(ChnBanned);
    LOG_EVENT(ChnMuted);
    LOG_EVENT(ChnUserList);
    LOG_EVENT(ChnBanList);
    LOG_EVENT(ChnInfo);
    LOG_EVENT(Flooding);
    LOG_EVENT(ServerTime);
    LOG_EVENT(ServerUsers);
    LOG_EVENT(Ping);
    LOG_EVENT(PingUser);
    LOG_EVENT(Module);
    LOG_EVENT(UserInfo);
    LOG_EVENT(NoSuchUser);
    LOG_EVENT(NoSuchChannel);
    LOG_EVENT(Ignored);
    LOG_EVENT(FriendOnOff);
    LOG_EVENT(ChannelList);
    LOG_EVENT(UserList);
    LOG_EVENT(IgnoreList);
    LOG_EVENT(FriendsList);
    LOG_EVENT(Mail);
    LOG_EVENT(MsgStatus);
    LOG_EVENT(Guestbook);
    LOG_EVENT(Gift);
    LOG_EVENT(Warned);
    LOG_EVENT(NoSpam);
    LOG_EVENT(RingUp);
    LOG_EVENT(Update);
    LOG_EVENT(Disconnect);
    LOG_EVENT(Error);
#undef LOG_EVENT
    // Kept out of the macro because the counters must rise even when m_withSocket is false.
    connect(&e, &NorvoEngine::evSocket, this, [this](bool recv) {
        ++(recv ? socketRecv : socketSent);
        if (m_withSocket)
            add(QStringLiteral("Socket"), {str(recv)});
    });
}
