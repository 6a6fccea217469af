/*
 * Turns accepted sockets into logged-in chat users and takes them out again. A new connection sits
 * in m_pending while its lines drive the handshake; accept() then moves it to m_online, which
 * points at the ChatUser that m_users owns by name. Logins that end, whether by a lost connection,
 * a kick or a newer login, pass through logout(), which leaves the channels, tells listing
 * accounts and deletes the user. Closing is separate from logging out: callers keep the connection
 * pointer, log out, then close. Users without a connection live in m_users alone.
 */
#include "server/chatserver.h"

#include "server/chatconnection.h"
#include "server/directory.h"
#include "support/norvo32.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Indexed in step with m_servers: the first configured port gets number 1, the second 3, the third
// 4.
constexpr int ServerNumbers[3] = {1, 3, 4};

QString keyOf(const QByteArray& nick) {
    return QString::fromLatin1(nick);
}

} // namespace

// With maxFields 2, "a#b#c" gives "a" and "b#c". Empty text gives one empty field, so the result
// is never an empty list.
QList<QByteArray> splitFields(const QByteArray& text, int maxFields) {
    QList<QByteArray> out;
    qsizetype pos = 0;
    while (true) {
        // Tested before the search, so the last field keeps its separators; with maxFields 1 the
        // whole text comes back uncut.
        if (maxFields > 0 && out.size() == maxFields - 1) {
            out << text.mid(pos);
            break;
        }
        const qsizetype sep = text.indexOf('#', pos);
        if (sep < 0) {
            out << text.mid(pos);
            break;
        }
        out << text.mid(pos, sep - pos);
        pos = sep + 1;
    }
    return out;
}

ChatServer::ChatServer(const ServerConfig& config, Directory& directory, QObject* parent)
    : QObject(parent), m_config(config), m_directory(directory) {
    for (const ChannelConfig& cc : config.channels) {
        auto c = std::make_unique<ChatChannel>();
        c->name = cc.name.toLatin1();
        c->key = cc.name;
        c->category = cc.category;
        c->maxUsers = cc.maxUsers;
        c->topic = cc.topic.toLatin1();
        c->url = cc.url.toLatin1();
        c->password = cc.password.toLatin1();
        c->hidden = cc.hidden;
        c->registeredOnly = cc.registeredOnly;
        c->vipOnly = cc.vipOnly;
        // Keeps leaveChannel() from deleting the channel when its last member goes.
        c->configured = true;
        c->otherUsers = cc.otherUsers;
        for (const QString& op : cc.operators)
            c->permanentOps.add(op, true);
        // Copied out first: the order in which arguments are evaluated is unspecified, so reading
        // c->key in the same call could meet a pointer already moved from.
        const QString key = c->key;
        m_channels.add(key, std::move(c));
    }
}

ChatServer::~ChatServer() {
    // Connections are children of this object; drop their back pointers first.
    for (auto& e : m_users)
        e.value->conn = nullptr;
}

// Opens the configured ports in order, on the loopback address only. It stops at the first
// failure, and ports opened before that stay open.
bool ChatServer::listen(QString& error) {
    for (quint16 port : m_config.chatPorts) {
        auto* server = new QTcpServer(this);
        server->setMaxPendingConnections(1000);
        if (!server->listen(QHostAddress::LocalHost, port)) {
            error = QStringLiteral("chat port %1: %2").arg(port).arg(server->errorString());
            return false;
        }
        connect(server, &QTcpServer::newConnection, this, [this, server] { onNewConnection(server); });
        m_servers << server;
    }
    return true;
}

// Asks the sockets instead of the configuration, so a port configured as 0 is reported as the one
// the system picked.
QList<quint16> ChatServer::ports() const {
    QList<quint16> out;
    for (const QTcpServer* s : m_servers)
        out << s->serverPort();
    return out;
}

// Each slot tries its well-known port, then the port really bound there. So 3003 gives 3 at slot
// 1, and 50000 configured first gives 1. A port 3004 configured first also gives 1, because slot 0
// matches before slot 2 is reached. A fourth configured port falls through to 3.
int ChatServer::serverNumberForPort(quint16 port) const {
    for (int i = 0; i < 3; ++i) {
        if (port == 3000 + ServerNumbers[i])
            return ServerNumbers[i];
        if (i < m_servers.size() && m_servers[i]->serverPort() == port)
            return ServerNumbers[i];
    }
    return 3;
}

// The pointer is borrowed from m_users and dies in logout(); do not keep it across a call that may
// log the user out.
ChatUser* ChatServer::user(const QString& nick) {
    auto* p = m_users.find(nick);
    return p ? p->get() : nullptr;
}

ChatChannel* ChatServer::channel(const QString& name) {
    auto* p = m_channels.find(name);
    return p ? p->get() : nullptr;
}

void ChatServer::onNewConnection(QTcpServer* server) {
    while (QTcpSocket* s = server->nextPendingConnection())
        adoptConnection(s);
}

void ChatServer::adoptConnection(QTcpSocket* socket) {
    auto* conn = new ChatConnection(socket, m_config.outputQueueLimit, this);
    // Entered before the signals are connected, so the first line already finds its handshake
    // state.
    m_pending.insert(conn, Pending{});
    connect(conn, &ChatConnection::lineReceived, this,
            [this, conn](const QByteArray& line) { onLine(conn, line); });
    // Queued: a connection may close in the middle of a broadcast that walks a member list.
    connect(
        conn, &ChatConnection::closed, this, [this, conn] { onClosed(conn); }, Qt::QueuedConnection);
    // Refused connections stay in m_pending and fall under this limit too. After a login the entry
    // is gone and the timer does nothing.
    conn->after(HandshakeTimeoutMs, [this, conn] {
        if (m_pending.contains(conn))
            conn->closeGracefully();
    });
}

void ChatServer::onClosed(ChatConnection* conn) {
    m_pending.remove(conn);
    // Finds nobody if the user was already logged out by a kick or a newer login, so a late close
    // cannot log out the successor of the same name.
    if (ChatUser* u = m_online.value(conn))
        logout(u);
    conn->deleteLater();
}

void ChatServer::onLine(ChatConnection* conn, const QByteArray& line) {
    if (conn->isClosing() || line.isEmpty())
        return;
    if (ChatUser* u = m_online.value(conn)) {
        u->lastActiveMs = QDateTime::currentMSecsSinceEpoch();
        command(*u, line);
        return;
    }
    // The handshake gets a reference into the hash; it holds only until m_pending is changed.
    auto it = m_pending.find(conn);
    if (it != m_pending.end())
        handshakeLine(conn, it.value(), line);
}

// Handshake: "{2", the client ID line "A…", then "a" + nick [+ "#" + session ID]. The server
// asks for client authentication ("~z"), the client agrees ("~a"), the server sends five
// numbers ("~a#n1#…#n5") and the client answers "~b#21#" + 8 bytes. Then a valid session ID
// logs in at once; without one the server asks for the password ("c", answered "b" + password).
void ChatServer::handshakeLine(ChatConnection* conn, Pending& p, const QByteArray& line) {
    switch (p.stage) {
    case Stage::Refused:
    case Stage::Online:
        return;
    case Stage::Login:
        // Case matters: "A" carries the client ID, of which at most 200 bytes are kept, and "a"
        // the login itself.
        if (line.startsWith('A'))
            p.clientId = line.mid(1).left(200);
        else if (line.startsWith('a'))
            loginLine(conn, p, line);
        return; // "{2" and anything else before the login is accepted silently
    case Stage::AuthAck:
        if (line == "~a") {
            p.stage = Stage::Answer;
            QByteArray out = "~a";
            // Taken by reference so that the numbers sent also stay in p.challenge, from which the
            // expected answer is computed later.
            for (qint32& v : p.challenge) {
                // Digits only: the client reads a number from its leading digits, so a minus
                // sign would turn the value into 0 on its side.
                v = qint32(QRandomGenerator::global()->generate() & 0x7FFFFFFF);
                out += '#' + QByteArray::number(v);
            }
            conn->send(out);
        }
        return;
    case Stage::Answer: {
        // Other lines are ignored and the stage stays; a line with this prefix is the one and only
        // try.
        if (!line.startsWith("~b#"))
            return;
        const QByteArray expected = norvo32::Challenge(p.challenge, norvo32::ChallengeKey());
        if (line != "~b#21#" + expected) {
            // A client that cannot answer is not ours: the server ends the session.
            conn->send("eB");
            p.stage = Stage::Refused;
            conn->closeGracefully();
            return;
        }
        credentials(conn, p);
        return;
    }
    case Stage::Password: {
        if (!line.startsWith('b'))
            return;
        // Looked up again because the account is not held between lines; one that is gone by now
        // is refused like a wrong password.
        const AccountConfig* a = m_directory.account(keyOf(p.nick));
        if (!a || a->password != QString::fromLatin1(line.mid(1))) {
            refuse(conn, p, 'c');
            return;
        }
        accept(conn, p);
        return;
    }
    }
}

// "aBob#s1" gives nick "Bob" and session "s1"; "aBob" leaves the session empty. The first check
// that fails picks the refusal code, so their order is part of the protocol's behaviour.
void ChatServer::loginLine(ChatConnection* conn, Pending& p, const QByteArray& line) {
    const QList<QByteArray> f = splitFields(line.mid(1), 2);
    p.nick = f.value(0);
    p.sid = QString::fromLatin1(f.value(1));
    const QString name = keyOf(p.nick);
    if (p.nick.isEmpty())
        return refuse(conn, p, '0');
    if (p.nick.size() > 30)
        return refuse(conn, p, '1');
    if (!Directory::isLegalName(name))
        return refuse(conn, p, '2');
    const AccountConfig* a = m_directory.account(name);
    if ((a && a->chatBanned) || m_serverBans.contains(name))
        return refuse(conn, p, 'D');
    if (!a && !m_config.allowGuests)
        return refuse(conn, p, '4');
    if (const ChatUser* other = user(name); other && !other->conn)
        return refuse(conn, p, '3'); // a benchmark user holds the name
    // Benchmark users do not fill the server.
    if (m_online.size() >= m_config.maxUsers && !m_users.contains(name))
        return refuse(conn, p, 'a');
    // From here on the account's own spelling replaces the one the client typed.
    if (a)
        p.nick = a->name.toLatin1();
    if (m_config.challenge) {
        p.stage = Stage::AuthAck;
        conn->send("~z");
        return;
    }
    credentials(conn, p);
}

void ChatServer::credentials(ChatConnection* conn, Pending& p) {
    const QString name = keyOf(p.nick);
    const WebSession* s = p.sid.isEmpty() ? nullptr : m_directory.session(p.sid);
    // A session counts only for its own name, compared in folded form; one of another user falls
    // through to the password question.
    if (s && KeyedList<int>::fold(s->name) == KeyedList<int>::fold(name))
        return accept(conn, p);
    if (m_directory.account(name)) {
        p.stage = Stage::Password;
        conn->send("c");
        return;
    }
    // A guest needs no password.
    accept(conn, p);
}

// Code '3' goes out as "b3". The Refused stage makes the connection deaf to further lines while it
// lingers.
void ChatServer::refuse(ChatConnection* conn, Pending& p, char code) {
    p.stage = Stage::Refused;
    conn->send(QByteArray("b") + code);
    // The client gives up on its own connect timeout; close well after it.
    conn->after(m_config.refusalLingerMs, [conn] { conn->closeGracefully(); });
}

// Must be the caller's last use of the pending entry, which is removed here.
void ChatServer::accept(ChatConnection* conn, Pending& p) {
    const QString name = keyOf(p.nick);
    if (ChatUser* old = user(name)) {
        // The newer login wins; the older connection learns what replaced it.
        old->send("eC#" + conn->socket()->peerAddress().toString().toLatin1());
        // Saved because logout() deletes the old user. It can be null: a user without a connection
        // may have taken the name during the handshake.
        ChatConnection* oldConn = old->conn;
        logout(old);
        if (oldConn)
            oldConn->closeGracefully();
    }
    auto u = std::make_unique<ChatUser>();
    u->nick = p.nick;
    u->key = name;
    u->serverRights = m_directory.serverRights(name);
    u->address = m_directory.addressOf(name).toLatin1();
    u->conn = conn;
    u->serverNumber = serverNumberForPort(conn->localPort());
    u->clientId = p.clientId;
    u->guest = !m_directory.account(name);
    u->lastActiveMs = QDateTime::currentMSecsSinceEpoch();
    ChatUser* raw = u.get();
    m_users.add(name, std::move(u));
    m_pending.remove(conn); // `p` is gone from here on
    m_online.insert(conn, raw);
    raw->send('a' + raw->nick);
    for (const QString& account : m_directory.accountsListing(name)) {
        if (ChatUser* f = user(account))
            f->send("=g#" + raw->nick);
    }
    // Emitted last, when the user can be found by name and by connection.
    emit userLoggedIn(name);
}

// Deletes the user but leaves the connection open. The name and channel keys are copies, because
// leaving a channel edits u->channels and the name is needed after the deletion.
void ChatServer::logout(ChatUser* u) {
    const QString name = u->key;
    const QStringList channels = u->channels.keys();
    for (const QString& key : channels) {
        if (ChatChannel* c = channel(key)) {
            // Rights must be read before leaveChannel() removes the membership. User Bob with
            // rights 0 leaving Lobby gives "+Lobby#A#Bob#x#0##" plus his address.
            const ChannelMember* m = c->member(name);
            const QByteArray line = "+" + c->name + "#A#" + u->nick + "#x#" +
                                    QByteArray::number(m ? m->rights : 0) + "##" + u->address;
            leaveChannel(*u, *c, line);
        }
    }
    for (const QString& account : m_directory.accountsListing(name)) {
        if (ChatUser* f = user(account); f && f != u)
            f->send("=h#" + u->nick);
    }
    // Benchmark users never logged in, so they do not log out either.
    const bool loggedIn = u->conn;
    // Afterwards, lines still arriving on this connection match no user and are ignored.
    if (u->conn)
        m_online.remove(u->conn);
    m_users.remove(name); // deletes u
    if (loggedIn)
        emit userLoggedOut(name);
}

// Broadcasts while the leaver is still a member. An unconfigured channel is deleted once empty, so
// callers must not touch c afterwards.
void ChatServer::leaveChannel(ChatUser& u, ChatChannel& c, const QByteArray& line) {
    c.broadcast(line);
    c.removeMember(u.key);
    u.channels.remove(c.key);
    if (c.members.isEmpty() && !c.configured)
        m_channels.remove(c.key);
}

bool ChatServer::sendRaw(const QString& nick, const QByteArray& line) {
    ChatUser* u = user(nick);
    if (!u)
        return false;
    u->send(line);
    return true;
}

// The counts rise even when the user is offline; the result tells only whether the notice was
// sent.
bool ChatServer::webNotice(const QString& nick, char kind, const QByteArray& from) {
    if (AccountConfig* a = m_directory.account(nick)) {
        if (kind == 'a')
            ++a->counts.unreadMails, ++a->counts.totalMails;
        else if (kind == 'b')
            ++a->counts.unreadEntries, ++a->counts.totalEntries;
        else if (kind == 'c')
            ++a->counts.pendingGifts, ++a->counts.totalGifts;
    }
    ChatUser* u = user(nick);
    if (!u)
        return false;
    // Kinds up to 'c' name the sender: 'a' from Bob gives ">a#Bob", while 'l' gives just ">l".
    u->send(QByteArray(">") + kind + (kind <= 'c' ? "#" + from : QByteArray()));
    return true;
}

bool ChatServer::kickFromServer(const QString& nick, const QByteArray& by) {
    ChatUser* u = user(nick);
    if (!u)
        return false;
    // Queued before logout() deletes the user; the graceful close then still writes it out.
    u->send("eA#" + by);
    ChatConnection* c = u->conn;
    logout(u);
    if (c)
        c->closeGracefully();
    return true;
}

bool ChatServer::kickByServer(const QString& nick) {
    ChatUser* u = user(nick);
    if (!u)
        return false;
    u->send("eB");
    ChatConnection* c = u->conn;
    logout(u);
    if (c)
        c->closeGracefully();
    return true;
}

bool ChatServer::dropConnection(const QString& nick) {
    ChatUser* u = user(nick);
    if (!u || !u->conn)
        return false;
    // The logout follows later through the queued closed signal, so the user can still be found
    // right after this returns.
    u->conn->drop();
    return true;
}

bool ChatServer::resetConnection(const QString& nick) {
    ChatUser* u = user(nick);
    if (!u || !u->conn)
        return false;
    u->conn->reset();
    return true;
}

// Stays out of m_online, so it does not count towards the user limit, and emits no login signal.
// Returns null if the name is taken; m_users owns the result.
ChatUser* ChatServer::addVirtualUser(const QByteArray& nick) {
    const QString name = keyOf(nick);
    if (m_users.contains(name))
        return nullptr;
    auto u = std::make_unique<ChatUser>();
    u->nick = nick;
    u->key = name;
    u->serverRights = RightUnregistered;
    u->address = m_directory.addressOf(name).toLatin1();
    u->guest = true;
    ChatUser* raw = u.get();
    m_users.add(name, std::move(u));
    return raw;
}

void ChatServer::removeUser(const QString& nick) {
    if (ChatUser* u = user(nick)) {
        ChatConnection* c = u->conn;
        logout(u);
        if (c)
            c->closeGracefully();
    }
}
