/*
 * Streams a prepared script of raw bytes to one connected client and times how long it needs to
 * get through them. start() checks target and channel and builds the script; the base class then
 * calls produce() while the script exists and the socket has room. When the script is used up, the
 * ping follows, and report() is used once the pong is back.
 */
#include "server/barrage.h"

#include "server/chatconnection.h"
#include "server/chatserver.h"
#include "server/directory.h"

Barrage::Barrage(ChatServer& chat, QObject* parent) : BenchmarkRun(chat, "barrage", parent) {}

bool Barrage::start(const QString& target, const QString& channel, const QByteArray& partner,
                    const HostileScript::Sizes& sizes, QByteArray& error) {
    if (running()) {
        error = "a benchmark is running";
        return false;
    }
    ChatUser* t = m_chat.user(target);
    const ChatChannel* c = m_chat.channel(channel);
    if (!t || !t->conn) {
        error = "no such user";
        return false;
    }
    if (!c || !c->members.contains(t->key)) {
        error = "the user is not in that channel";
        return false;
    }
    // The key is kept instead of the pointer, so produce() can find out at the end whether the
    // channel still exists.
    m_channelKey = c->key;
    m_script = std::make_unique<HostileScript>(t->nick, c->name, partner, sizes);
    m_lines = 0;
    addBot("barrage", 1, RightVip); // sends the ping
    begin(*t);
    return true;
}

void Barrage::produce() {
    ChatUser* t = m_chat.user(m_target);
    if (!t || !t->conn)
        return fail("the client went away");
    QByteArray piece;
    if (m_script->next(piece)) {
        t->conn->sendRaw(piece);
        return;
    }
    // What the channel really holds, so the client can be compared with the server afterwards.
    if (const ChatChannel* c = m_chat.channel(m_channelKey))
        t->send(c->userListLine());
    // The count has to be read before the reset, which turns done() true.
    m_lines = m_script->lines() + 1;
    m_script.reset();
}

QByteArray Barrage::report() const {
    return "OK barrage lines=" + QByteArray::number(m_lines) + " bytes=" + QByteArray::number(m_bytes) +
           " write_ms=" + QByteArray::number(m_writeMs) + " pong_ms=" + QByteArray::number(m_pongMs);
}
