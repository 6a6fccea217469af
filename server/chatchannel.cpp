/*
 * Answers questions about user rights, keeps a channel's member lists and formats the lines that
 * describe the channel. `members` holds everyone with their rights, `listeners` only users with a
 * connection; addMember() and removeMember() change both together, so broadcast() does not meet a
 * user who has left. Both hold bare pointers, so a user must be removed from the channel before
 * being deleted.
 */
#include "server/chatchannel.h"

#include "server/chatconnection.h"
#include "server/directory.h"

bool ChatUser::registered() const {
    return !(serverRights & RightUnregistered);
}
bool ChatUser::vip() const {
    return serverRights & RightVip;
}
bool ChatUser::serverOp() const {
    return serverRights & RightServerOp;
}

void ChatUser::send(const QByteArray& line) const {
    if (conn)
        conn->send(line);
}

void ChatChannel::addMember(ChatUser& u, int rights) {
    members.add(u.key, ChannelMember{&u, rights});
    if (u.conn)
        listeners.add(u.key, &u);
}

void ChatChannel::removeMember(const QString& nick) {
    members.remove(nick);
    listeners.remove(nick);
}

bool ChatChannel::isOperator(const QString& nick) const {
    const ChannelMember* m = members.find(nick);
    return m && (m->rights & (ChnOperator | ChnPermanentOp));
}

// An unregistered user gets 1, a registered one 1 + 2 = 3, and a registered permanent operator 1 +
// 2 + 4 + 8 = 15.
int ChatChannel::joinRights(const ChatUser& u) const {
    int r = ChnMaySpeak;
    if (u.registered())
        r |= ChnRegistered;
    // Permanent operators also carry the operator bit: warnings are taken only from bit 4.
    if (permanentOps.contains(u.key))
        r |= ChnOperator | ChnPermanentOp;
    return r;
}

QByteArray ChatChannel::infoLine() const {
    return 'o' + name + '#' + QByteArray::number(listedUsers()) + '#' + topic + '#' + url;
}

QByteArray ChatChannel::userListLine() const {
    QByteArray line = 'j' + name;
    // A registered user who is away adds "#anna:3:a"; without the away flag the entry ends at the
    // colon.
    for (const auto& e : members) {
        line += '#' + e.value.user->nick + ':' + QByteArray::number(e.value.rights) + ':';
        if (e.value.user->away)
            line += 'a';
    }
    return line;
}

QByteArray ChatChannel::banListLine() const {
    QByteArray line = 'n' + name + "#1";
    for (const auto& e : bans)
        line += '#' + e.value.address + '#' + QByteArray::number(e.value.time);
    return line;
}

void ChatChannel::broadcast(const QByteArray& line, const QString& sender) const {
    for (const auto& e : listeners) {
        const ChatUser* u = e.value;
        if (!sender.isEmpty() && u->ignores.contains(sender))
            continue;
        u->send(line);
    }
}
