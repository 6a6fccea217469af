#include "server/crowdbenchmark.h"

#include "server/chatserver.h"
#include "server/directory.h"

CrowdBenchmark::CrowdBenchmark(ChatServer& chat, QObject* parent) : BenchmarkRun(chat, "crowd", parent) {}

bool CrowdBenchmark::start(const QString& target, const QByteArray& channel, int users, int churn,
                           QByteArray& error) {
    if (running()) {
        error = "a benchmark is running";
        return false;
    }
    ChatUser* t = m_chat.user(target);
    if (!t || !t->conn) {
        error = "no such user";
        return false;
    }
    ChatChannel* c = m_chat.channel(QString::fromLatin1(channel));
    if (!c && !m_chat.mayCreateChannel(channel)) {
        error = "no such channel";
        return false;
    }
    if (c && c->members.contains(t->key)) {
        error = "the user is already in that channel";
        return false;
    }
    if (users < 1 || users > MaxUsers || churn < 0 || churn > MaxChurn) {
        error = "users 1-" + QByteArray::number(MaxUsers) + ", churn 0-" + QByteArray::number(MaxChurn);
        return false;
    }
    if (!c)
        c = m_chat.createChannel(channel); // without an owner: the crowd only visits
    m_users = users;
    m_churn = churn;
    m_round = 0;
    m_joined = false;
    m_joinMs = 0;
    m_leavers.clear();
    holdChannel(*c, users + 2); // the crowd, the target and a round's newcomer
    for (int i = 1; i <= users; ++i)
        addCrowdUser(*c, "crowd", i, i);
    m_leavers.removeFirst(); // crowd1 sends the ping
    begin(*t);
    return true;
}

// A mix of rights: all may speak, every second one is registered (a VIP account, as the flood's
// users are), every 97th is an operator.
void CrowdBenchmark::addCrowdUser(ChatChannel& c, const QByteArray& prefix, int number, int index) {
    const bool registered = index % 2 == 1;
    ChatUser* bot = addBot(prefix, number, registered ? RightVip : RightUnregistered);
    int rights = ChnMaySpeak;
    if (registered)
        rights |= ChnRegistered;
    if (index % 97 == 0)
        rights |= ChnOperator;
    m_chat.enterChannel(*bot, c, rights, QByteArray());
    m_leavers << bot->key;
}

void CrowdBenchmark::produce() {
    ChatChannel* c = m_chat.channel(QString::fromLatin1(m_channel));
    if (!c)
        return fail("the channel went away");
    if (!m_joined) {
        ChatUser* t = m_chat.user(m_target);
        if (!t)
            return fail("the client went away");
        // The join as the client sends it, then the user-list request its channel window makes.
        m_chat.handleLine(*t, 'c' + c->name + '#' + c->password + '#');
        if (!c->members.contains(m_target))
            return fail("the user could not join the channel");
        m_chat.handleLine(*t, 'j' + c->name);
        m_joinMs = elapsedMs();
        m_joined = true;
        return;
    }
    ++m_round;
    addCrowdUser(*c, "crowdj", m_round, m_users + m_round);
    removeBot(m_leavers.takeFirst());
}

QByteArray CrowdBenchmark::report() const {
    return "OK crowd users=" + QByteArray::number(m_users) + " churn=" + QByteArray::number(m_churn) +
           " bytes=" + QByteArray::number(m_bytes) + " join_ms=" + QByteArray::number(m_joinMs) +
           " write_ms=" + QByteArray::number(m_writeMs) + " pong_ms=" + QByteArray::number(m_pongMs);
}
