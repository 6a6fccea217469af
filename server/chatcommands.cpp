// The commands of a logged-in user, one handler per command letter.
#include "server/chatconnection.h"
#include "server/chatserver.h"
#include "server/directory.h"

#include <QDateTime>

namespace {

// Latin-1 turns each byte into one character, so different byte strings give different keys and
// toLatin1() brings the bytes back.
QString keyOf(const QByteArray& nick) {
    return QString::fromLatin1(nick);
}

// The limit of 40 counts bytes. The cast to uchar matters because plain char may be signed: bytes
// from 128 up would then be negative and refused as control characters.
bool legalChannelName(const QByteArray& name) {
    if (name.isEmpty() || name.size() > 40)
        return false;
    for (char c : name) {
        if (uchar(c) < 32 || c == '#')
            return false;
    }
    return true;
}

// Texts that go into a middle field of a line (join and leave texts) or into "#"-separated
// lists (topics, URLs) must not carry a separator: a client could not split the line any more.
QByteArray fieldText(QByteArray text) {
    for (char& c : text) {
        if (c == '#' || uchar(c) < 32)
            c = ' ';
    }
    return text;
}

// Join refusals carry the seven fields of a join line so that the client can read them.
QByteArray joinFailure(const ChatUser& u, const QByteArray& channel, char code) {
    // The code stands where a successful join has "a"; the rights are 0 and the text field is
    // empty.
    return '+' + channel + '#' + code + '#' + u.nick + "#x#0##" + u.address;
}

} // namespace

// The line must not be empty, since its first byte is read without a check. That byte picks the
// handler, which gets the rest.
void ChatServer::command(ChatUser& u, const QByteArray& line) {
    const QByteArray args = line.mid(1);
    switch (line[0]) {
    case 'c':
        return cmdJoin(u, args);
    case 'd':
        return cmdLeave(u, args);
    case 'g':
        return cmdChannelMessage(u, args);
    case 'h':
        return cmdDialog(u, args);
    case '|':
        return cmdOpMute(u, args);
    case 't':
        return cmdChannelMode(u, args);
    case 'f':
        return cmdKick(u, args);
    case 'H':
    case 'I':
        return cmdTopicUrl(u, line[0], args);
    case 'j':
    case 'o':
        return cmdChannelQuery(u, line[0], args);
    case 'k':
        return cmdUserInfo(u, args);
    case 'w':
    case 'O':
        return cmdIgnore(u, line[0], args);
    case 'N': {
        QByteArray out = "L";
        // The size test puts a separator before each name but the first: "L", "Lanna",
        // "Lanna#bob".
        for (const auto& e : u.ignores)
            out += (out.size() > 1 ? "#" : "") + e.key.toLatin1();
        u.send(out);
        return;
    }
    case ';':
        return u.send(';' + QByteArray::number(QDateTime::currentSecsSinceEpoch()));
    case 'p':
        return u.send('p' + m_config.serverName.toLatin1());
    case 's':
        return u.send('s' + QByteArray::number(userCount()));
    case 'J':
        return u.send('J' + args);
    case 'W':
        // "W1#a#" + text: away; "W2#a": back.
        u.away = args.startsWith('1');
        // Skips the four bytes "1#a#", so "1#a#lunch" stores "lunch". Coming back clears the text.
        u.awayText = u.away ? args.mid(4).left(500) : QByteArray();
        return;
    case 'e': {
        // Copied out first, because u is gone after logout() but the connection still has to be
        // closed.
        ChatConnection* c = u.conn;
        u.send("e");
        logout(&u); // deletes u
        if (c)
            c->closeGracefully();
        return;
    }
    case '1':
    case '2':
    case 'E':
        return cmdServerOp(u, line);
    default:
        return; // login lines repeated, unknown letters: nothing to do
    }
}

bool ChatServer::visibleTo(const ChatChannel& c, const ChatUser& u) const {
    return !c.hidden || c.members.contains(u.key) || u.serverOp();
}

// Both the join command and the benchmark bots come through here. Each refusal returns before
// anything has changed, and the first failing check picks the code: a banned user at a full
// channel gets "D", not "E". An empty name and a repeated join get no answer.
void ChatServer::joinChannel(ChatUser& u, const QByteArray& name, const QByteArray& password,
                             const QByteArray& message) {
    if (!legalChannelName(name)) {
        if (!name.isEmpty())
            u.send(joinFailure(u, name, 'K'));
        return;
    }
    ChatChannel* c = channel(keyOf(name));
    if (c && c->members.contains(u.key))
        return;
    const int limit = u.vip() ? m_config.maxChannelsPerVip : m_config.maxChannelsPerUser;
    // Checked before the channel is created, so a user at the limit leaves no empty channel
    // behind.
    if (u.channels.count() >= limit)
        return u.send(joinFailure(u, name, 'J'));
    bool created = false;
    if (!c) {
        if (!m_config.allowChannelCreation)
            return u.send(joinFailure(u, name, 'G'));
        c = createChannel(name);
        created = true;
    }
    const bool permanent = c->permanentOps.contains(u.key);
    // Server operators skip all these checks, and so does the creator of a new channel. A
    // permanent operator is excused from the password only; bans, the user limit and the
    // registered and VIP conditions still hold.
    if (!created && !u.serverOp()) {
        if (c->bans.contains(keyOf(u.address)))
            return u.send(joinFailure(u, c->name, 'D'));
        // With a limit of 100, a user is let in at 99 members and refused at 100. Only real
        // members count here, not otherUsers.
        if (c->members.count() >= c->maxUsers)
            return u.send(joinFailure(u, c->name, 'E'));
        if (!c->password.isEmpty() && c->password != password && !permanent)
            return u.send(joinFailure(u, c->name, 'F'));
        if (c->registeredOnly && !u.registered())
            return u.send(joinFailure(u, c->name, 'H'));
        if (c->vipOnly && !u.vip())
            return u.send(joinFailure(u, c->name, 'I'));
    }
    // The first user of a new channel owns it.
    if (created)
        c->permanentOps.add(u.key, true);
    // joinRights() reads permanentOps, so the owner has to be entered there first; a registered
    // creator then starts with 15.
    enterChannel(u, *c, c->joinRights(u), message);
}

bool ChatServer::mayCreateChannel(const QByteArray& name) const {
    return legalChannelName(name) && m_config.allowChannelCreation && !m_channels.contains(keyOf(name));
}

ChatChannel* ChatServer::createChannel(const QByteArray& name) {
    auto fresh = std::make_unique<ChatChannel>();
    fresh->name = name;
    fresh->key = keyOf(name);
    // The pointer is taken before the move empties `fresh`; from then on m_channels owns the
    // channel. Neither the name nor a duplicate is checked here, that is up to the caller.
    ChatChannel* c = fresh.get();
    m_channels.add(c->key, std::move(fresh));
    return c;
}

// Does no checks of its own. Membership is recorded on both sides, in the channel and in
// u.channels, and the two must stay in step. As the user is added before the broadcast, they get
// their own join line too, after the "o" line. No sender is passed, so ignore lists do not hide a
// join.
void ChatServer::enterChannel(ChatUser& u, ChatChannel& c, int rights, const QByteArray& message) {
    c.addMember(u, rights);
    u.channels.add(c.key, true);
    u.send(c.infoLine());
    c.broadcast('+' + c.name + "#a#" + u.nick + "#x#" + QByteArray::number(rights) + '#' + message + '#' +
                u.address);
}

void ChatServer::cmdJoin(ChatUser& u, const QByteArray& args) {
    // value() gives an empty array for a field that is not there, so a bare channel name joins
    // without password or text.
    const QList<QByteArray> f = splitFields(args, 3);
    joinChannel(u, f.value(0), f.value(1), fieldText(f.value(2)));
}

void ChatServer::cmdLeave(ChatUser& u, const QByteArray& args) {
    const QList<QByteArray> f = splitFields(args, 2);
    ChatChannel* c = channel(keyOf(f.value(0)));
    const ChannelMember* m = c ? c->member(u.key) : nullptr;
    if (!m)
        return;
    // The line is an argument and therefore complete before leaveChannel() runs, while m and its
    // rights can still be read.
    leaveChannel(u, *c,
                 '+' + c->name + "#A#" + u.nick + "#x#" + QByteArray::number(m->rights) + '#' +
                     fieldText(f.value(1)) + '#' + u.address);
}

// Serves clients and benchmark bots alike. Types "a" to "f" carry text, "0" carries the few
// control payloads allowed below. A sender who is not a member, may not speak or is muted on the
// server gets no answer, and neither does an empty text.
void ChatServer::channelMessage(ChatUser& u, const QByteArray& name, char type, const QByteArray& text) {
    ChatChannel* c = channel(keyOf(name));
    const ChannelMember* m = c ? c->member(u.key) : nullptr;
    if (!m || !(m->rights & ChnMaySpeak) || u.serverMuted || text.isEmpty())
        return;
    if (type >= 'a' && type <= 'f') {
        // The sender is a listener too and gets the line back as the echo. The key passed last
        // makes broadcast() skip those who ignore the sender.
        c->broadcast('g' + c->name + '#' + u.nick + '#' + QByteArray::number(m->rights) + '#' + type + '#' +
                         text,
                     u.key);
        return;
    }
    if (type != '0')
        return;
    // Only a holder of the operator bit may warn, and the field after "warn" must be filled, as in
    // "warn#anna#text".
    if (text.startsWith("warn#")) {
        const QList<QByteArray> w = splitFields(text, 3);
        if (!(m->rights & ChnOperator) || w.value(1).isEmpty())
            return;
    } else if (text != "away#1" && text != "away#0") {
        return; // no other control payloads travel in channels
    }
    c->broadcast('g' + c->name + '#' + u.nick + '#' + QByteArray::number(m->rights) + "#0#" + text, u.key);
}

void ChatServer::cmdChannelMessage(ChatUser& u, const QByteArray& args) {
    const QList<QByteArray> f = splitFields(args, 3);
    // The type must be exactly one byte, as only its first byte is passed on.
    if (f.size() < 3 || f[1].size() != 1)
        return;
    channelMessage(u, f[0], f[1][0], f[2]);
}

// "h" nick "#" flag "#" type "#" payload. Types "a" to "f" reach the partner and come back to
// the sender as the echo (flag "1"); every other type (client-to-client payloads) only reaches
// the partner.
void ChatServer::cmdDialog(ChatUser& u, const QByteArray& args) {
    const QList<QByteArray> f = splitFields(args, 4);
    if (f.size() < 4 || f[0].isEmpty() || f[2].size() != 1 || f[3].isEmpty())
        return;
    // The tap comes before the recipient lookup and the ignore check. When it returns true the
    // line goes no further; this is how a benchmark run receives its pong.
    if (m_dialogTap && m_dialogTap(u, f[0], f[2], f[3]))
        return;
    ChatUser* to = user(keyOf(f[0]));
    if (!to)
        return u.send('x' + f[0]);
    // The sender gets neither an echo nor an error.
    if (to->ignores.contains(u.key))
        return;
    const char type = f[2][0];
    to->send('h' + u.nick + "#0#" + QByteArray::number(u.serverRights) + '#' + type + '#' + f[3]);
    if (type >= 'a' && type <= 'f')
        u.send('h' + to->nick + "#1#" + QByteArray::number(to->serverRights) + '#' + type + '#' + f[3]);
}

// "|" channel "#" mode "#" nick "#": a/A operator rights, B/b mute.
void ChatServer::cmdOpMute(ChatUser& u, const QByteArray& args) {
    const QList<QByteArray> f = splitFields(args, 0);
    if (f.size() < 3 || f[1].size() != 1)
        return;
    ChatChannel* c = channel(keyOf(f[0]));
    if (!c || !(c->isOperator(u.key) || u.serverOp()))
        return;
    ChannelMember* m = c->member(keyOf(f[2]));
    if (!m)
        return;
    const char mode = f[1][0];
    // On rights 3, "a" gives 7 and "A" goes back to 3, while "B" gives 2. Operators cannot be
    // muted until they lose the operator bit. Making a muted user operator (2 to 6) does not
    // restore speech, because channelMessage() tests bit 1 alone. Refused and unknown modes
    // return, so the broadcast below tells only of accepted ones.
    switch (mode) {
    case 'a':
        m->rights |= ChnOperator;
        break;
    case 'A':
        if (m->rights & ChnPermanentOp)
            return; // the owner keeps the channel
        m->rights &= ~ChnOperator;
        break;
    case 'B':
        if (m->rights & (ChnOperator | ChnPermanentOp))
            return;
        m->rights &= ~ChnMaySpeak;
        break;
    case 'b':
        m->rights |= ChnMaySpeak;
        break;
    default:
        return;
    }
    c->broadcast('|' + c->name + '#' + mode + '#' + m->user->nick + '#' + u.nick);
}

// "t" channel "#1" ban list, "#e#a#" nick ban, "#E#" address unban, "#c" hide.
void ChatServer::cmdChannelMode(ChatUser& u, const QByteArray& args) {
    const QList<QByteArray> f = splitFields(args, 0);
    if (f.size() < 2)
        return;
    ChatChannel* c = channel(keyOf(f[0]));
    if (!c || !(c->isOperator(u.key) || u.serverOp()))
        return;
    if (f[1] == "1") {
        u.send(c->banListLine());
    } else if (f[1] == "e" && f.size() >= 4 && f[2] == "a") {
        // Looked up on the whole server, so the target need not be in the channel but must be
        // logged in, as the ban needs their address.
        const ChatUser* target = user(keyOf(f[3]));
        if (!target || target == &u)
            return;
        const QString key = keyOf(target->address);
        // A second ban on the same address keeps the first time and author, yet it is still
        // announced. The ban works on later joins; nothing here removes a user who is already
        // inside.
        if (!c->bans.contains(key))
            c->bans.add(key, ChannelBan{target->address, QDateTime::currentSecsSinceEpoch(), u.nick});
        c->broadcast('n' + c->name + "#e#" + u.nick + '#' + target->address);
    } else if (f[1] == "E" && f.size() >= 3 && !f[2].isEmpty()) {
        // "*" lifts every ban of the channel at once.
        if (f[2] == "*" && c->bans.count() > 0) {
            // Reached only when there is a ban to lift, so an empty list causes no "E" line.
            c->bans.clear();
            c->broadcast('n' + c->name + "#E#" + u.nick + "#*");
        } else if (c->bans.remove(keyOf(f[2])))
            c->broadcast('n' + c->name + "#E#" + u.nick + '#' + f[2]);
    } else if (f[1] == "c") {
        // Each call flips the state, and only the caller is told.
        c->hidden = !c->hidden;
        u.send('n' + c->name + "#c");
    }
}

// "f" nick "#" channel.
void ChatServer::cmdKick(ChatUser& u, const QByteArray& args) {
    const QList<QByteArray> f = splitFields(args, 2);
    ChatChannel* c = channel(keyOf(f.value(1)));
    if (!c || !(c->isOperator(u.key) || u.serverOp()))
        return;
    ChannelMember* m = c->member(keyOf(f.value(0)));
    // A permanent operator can be kicked by a server operator only.
    if (!m || ((m->rights & ChnPermanentOp) && !u.serverOp()))
        return;
    ChatUser* target = m->user;
    // The fourth field names the kicker where a plain leave has "x", and the text field stays
    // empty.
    leaveChannel(*target, *c,
                 '+' + c->name + "#B#" + target->nick + '#' + u.nick + '#' + QByteArray::number(m->rights) +
                     "##" + target->address);
}

void ChatServer::cmdTopicUrl(ChatUser& u, char which, const QByteArray& args) {
    const QList<QByteArray> f = splitFields(args, 2);
    ChatChannel* c = channel(keyOf(f.value(0)));
    if (!c || !(c->isOperator(u.key) || u.serverOp()))
        return;
    (which == 'H' ? c->topic : c->url) = fieldText(f.value(1).left(500));
    // The "o" line carries topic and URL together, so it serves for either change.
    c->broadcast(c->infoLine());
}

void ChatServer::cmdChannelQuery(ChatUser& u, char which, const QByteArray& name) {
    const ChatChannel* c = channel(keyOf(name));
    // A hidden channel gets the same answer as one that does not exist, so the query does not give
    // it away.
    if (!c || !visibleTo(*c, u)) {
        if (!name.isEmpty())
            u.send('v' + name);
        return;
    }
    u.send(which == 'j' ? c->userListLine() : c->infoLine());
}

void ChatServer::cmdUserInfo(ChatUser& u, const QByteArray& nick) {
    const ChatUser* t = user(keyOf(nick));
    if (!t) {
        if (!nick.isEmpty())
            u.send('x' + nick);
        return;
    }
    // Whole seconds: 2500 ms give 2. The wall clock can be set back, which would make the
    // difference negative, hence the lower bound of 0.
    const qint64 idle = qMax<qint64>(0, (QDateTime::currentMSecsSinceEpoch() - t->lastActiveMs) / 1000);
    u.send('k' + t->nick + '#' + m_config.serverName.toLatin1() + '#' + t->address + "#x#" +
           QByteArray::number(idle));
}

void ChatServer::cmdIgnore(ChatUser& u, char which, const QByteArray& nick) {
    // A "#" would split the name in the "L" line. Nobody is looked up, so a user who is not logged
    // in can be ignored too.
    if (nick.isEmpty() || nick.contains('#') || nick.contains(' ') || nick.size() > 30)
        return;
    const QString key = keyOf(nick);
    if (which == 'w') {
        if (key.compare(u.key, Qt::CaseInsensitive) == 0)
            return;
        // A bounded list: the ignore list is one line.
        if (u.ignores.count() >= 500)
            return;
        u.ignores.add(key, true);
        u.send('P' + nick);
    } else {
        u.ignores.remove(key);
        // Sent even when the name was not on the list.
        u.send('O' + nick);
    }
}

// Server operators: "1" nick kick, "2c#"/"2a#" nick ban until restart, "E" nick mute (toggles).
void ChatServer::cmdServerOp(ChatUser& u, const QByteArray& line) {
    if (!u.serverOp())
        return;
    if (line[0] == '1') {
        // Operators cannot kick themselves, in whatever case they type the nick.
        if (keyOf(line.mid(1)).compare(u.key, Qt::CaseInsensitive) != 0)
            kickFromServer(keyOf(line.mid(1)), u.nick);
    } else if (line[0] == '2') {
        // Skips the command, its letter and the "#": "2c#anna" gives "anna". Only the name is
        // recorded here; a user who is logged in is not removed by this branch.
        const QByteArray nick = line.mid(3);
        if (!nick.isEmpty() && !m_serverBans.contains(keyOf(nick)))
            m_serverBans.add(keyOf(nick), true);
    } else if (ChatUser* t = user(keyOf(line.mid(1)))) {
        // channelMessage() tests this flag and cmdDialog() does not, so a muted user can still
        // write dialogs.
        t->serverMuted = !t->serverMuted;
    }
}
