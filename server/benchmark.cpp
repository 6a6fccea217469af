/*
 * Drives a timed run against one client as a small state machine and builds the channel and dialog
 * floods on it. begin() goes from Idle to Produce; pump(), called again whenever the socket has
 * written bytes, moves on to Ping when production is done. The pong seen by onDialog(), or a
 * failure, leads to Cleanup and then back to Idle. A scenario must add its bots, and hold its
 * channel if it raises the limit, before begin(), which pumps at once.
 */
#include "server/benchmark.h"

#include "server/chatconnection.h"
#include "server/chatserver.h"
#include "server/directory.h"

#include <QRandomGenerator>
#include <QTcpSocket>

BenchmarkRun::BenchmarkRun(ChatServer& chat, const QByteArray& name, QObject* parent)
    : QObject(parent), m_chat(chat), m_name(name) {
    m_timeLimit.setSingleShot(true);
    connect(&m_timeLimit, &QTimer::timeout, this, [this] {
        fail("no pong within the time limit");
        // fail() only changes the state, and a stalled socket reports no written bytes, so the
        // cleanup has to be pumped from here.
        pump();
    });
}

BenchmarkRun::~BenchmarkRun() {
    // The tap captures this object and must not outlive it.
    if (running())
        m_chat.setDialogTap({});
}

void BenchmarkRun::holdChannel(ChatChannel& c, int extraUsers) {
    m_channel = c.name;
    m_savedMaxUsers = c.maxUsers;
    // With a limit of 100 and 10 bots, 95 members raise it to 105, while 20 members leave it at
    // 100.
    c.maxUsers = qMax(c.maxUsers, int(c.members.count()) + extraUsers);
}

ChatUser* BenchmarkRun::addBot(const QByteArray& prefix, int number, quint32 serverRights) {
    QByteArray nick = prefix + QByteArray::number(number);
    while (m_chat.user(QString::fromLatin1(nick)))
        nick += '_';
    ChatUser* bot = m_chat.addVirtualUser(nick);
    bot->serverRights = serverRights;
    m_bots.add(bot->key, true);
    if (m_pinger.isEmpty())
        m_pinger = nick;
    return bot;
}

void BenchmarkRun::removeBot(const QString& nick) {
    if (!m_bots.remove(nick))
        return;
    // A login may have replaced a bot under its name: the real user stays.
    if (const ChatUser* u = m_chat.user(nick); u && !u->conn)
        m_chat.removeUser(nick);
}

void BenchmarkRun::begin(ChatUser& target) {
    m_target = target.key;
    m_conn = target.conn;
    // A new random token for each run keeps a late pong of an earlier run from ending this one.
    m_token = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    m_stage = Stage::Produce;
    m_chat.setDialogTap([this](ChatUser& from, const QByteArray& to, const QByteArray& type,
                               const QByteArray& payload) { return onDialog(from, to, type, payload); });
    connect(m_conn->socket(), &QTcpSocket::bytesWritten, this, &BenchmarkRun::pump);
    // Queued: the connection may close in the middle of a broadcast.
    connect(
        m_conn, &ChatConnection::closed, this,
        [this] {
            fail("the client went away");
            pump();
        },
        Qt::QueuedConnection);
    // Bytes still queued count as written before the run: with 1000 written and 200 queued now,
    // 5000 written and 300 queued at the end give m_bytes = 4100.
    m_startWritten = m_conn->bytesWrittenTotal() + m_conn->queuedBytes();
    m_clock.start();
    m_timeLimit.start(PongTimeoutMs);
    pump();
}

// Sends nothing itself. When produce() calls it, the loop in pump() ends on the changed stage and
// the same call goes on to the cleanup; other callers have to pump.
void BenchmarkRun::fail(const QByteArray& reason) {
    if (m_stage == Stage::Idle)
        return;
    m_paced = false;
    if (m_stage == Stage::Cleanup)
        return; // the answer stands; only the bots leave at once now
    m_answer = "ERR " + m_name + ' ' + reason;
    m_stage = Stage::Cleanup;
}

bool BenchmarkRun::hasRoom() const {
    // An output limit of 100 KiB gives a mark of 50 KiB. Room is checked before a line is
    // produced, so the last line may still go past the mark.
    return m_conn && !m_conn->isClosing() &&
           m_conn->queuedBytes() < qMin(HighWater, m_conn->outputLimit() / 2);
}

void BenchmarkRun::pump() {
    if (m_stage == Stage::Produce) {
        // The stage is tested in each round because produce() may fail. If the loop stops for lack
        // of room, the next bytesWritten resumes it.
        while (m_stage == Stage::Produce && !done() && hasRoom())
            produce();
        if (m_stage == Stage::Produce && done() && m_conn) {
            m_writeMs = elapsedMs();
            m_bytes = m_conn->bytesWrittenTotal() + m_conn->queuedBytes() - m_startWritten;
            // Changed before the ping is sent, so a pump() entered again during the send cannot
            // send a second one.
            m_stage = Stage::Ping;
            const ChatUser* pinger = m_chat.user(QString::fromLatin1(m_pinger));
            if (const ChatUser* t = m_chat.user(m_target))
                t->send('h' + m_pinger + "#0#" + QByteArray::number(pinger ? pinger->serverRights : 0) +
                        "#0#ping" + m_token);
        }
    }
    if (m_stage != Stage::Cleanup)
        return;
    while (!m_bots.isEmpty() && (!m_paced || hasRoom())) {
        const QString first = m_bots.begin()->key; // a copy: removeBot() erases the entry
        removeBot(first);
    }
    if (!m_bots.isEmpty())
        return;
    m_stage = Stage::Idle;
    m_timeLimit.stop();
    m_chat.setDialogTap({});
    if (m_conn) {
        // begin() connects anew for each run; connections left behind would pump several times per
        // write.
        disconnect(m_conn->socket(), nullptr, this, nullptr);
        disconnect(m_conn, nullptr, this, nullptr);
    }
    m_conn = nullptr;
    if (ChatChannel* c = m_chat.channel(QString::fromLatin1(m_channel)))
        c->maxUsers = m_savedMaxUsers;
    m_pinger.clear();
    m_paced = true;
    // Emitted last, so running() is already false for the receiver.
    emit finished(m_answer);
}

bool BenchmarkRun::onDialog(ChatUser& from, const QByteArray& to, const QByteArray& type,
                            const QByteArray& payload) {
    if (m_stage == Stage::Idle ||
        QString::fromLatin1(to).compare(QString::fromLatin1(m_pinger), Qt::CaseInsensitive) != 0)
        return false;
    // Sender, type and token must all match; a pong from another user is swallowed without ending
    // the run.
    if (m_stage == Stage::Ping && from.key == m_target && type == "0" && payload == "pong" + m_token) {
        m_pongMs = elapsedMs();
        m_answer = report();
        m_stage = Stage::Cleanup;
        m_timeLimit.start(PongTimeoutMs); // a client that stalls now must not hold the bots
        pump();
    }
    return true; // nothing else reaches the pinging bot
}

Benchmark::Benchmark(ChatServer& chat, QObject* parent) : BenchmarkRun(chat, "bench", parent) {}

bool Benchmark::start(const QString& target, const QString& channel, int messages, int nicks, int length,
                      QByteArray& error) {
    if (running()) {
        error = "a benchmark is running";
        return false;
    }
    ChatUser* t = m_chat.user(target);
    ChatChannel* c = m_chat.channel(channel);
    if (!t || !t->conn) {
        error = "no such user";
        return false;
    }
    if (!c || !c->members.contains(t->key)) {
        error = "the user is not in that channel";
        return false;
    }
    // Also clears m_senders and m_channel, so it has to come before holdChannel() and addBot().
    if (!checkArguments(messages, nicks, length, error))
        return false;
    holdChannel(*c, nicks);
    for (int i = 1; i <= nicks; ++i) {
        ChatUser* bot = addBot("bench", i, RightVip); // VIP: no channel limit in the way
        m_chat.joinChannel(*bot, m_channel, c->password, QByteArray());
        m_senders << bot->nick;
    }
    begin(*t);
    return true;
}

bool Benchmark::checkArguments(int messages, int nicks, int length, QByteArray& error) {
    if (messages < 1 || nicks < 1 || nicks > 1000 || length < 1 || length > 900) {
        error = "messages >= 1, nicks 1-1000, length 1-900";
        return false;
    }
    m_total = messages;
    m_sent = 0;
    m_text = QByteArray(length, 'x');
    m_senders.clear();
    m_channel.clear();
    return true;
}

bool Benchmark::startDialogs(const QString& target, int messages, int nicks, int length, QByteArray& error) {
    if (running()) {
        error = "a benchmark is running";
        return false;
    }
    ChatUser* t = m_chat.user(target);
    if (!t || !t->conn) {
        error = "no such user";
        return false;
    }
    if (!checkArguments(messages, nicks, length, error))
        return false;
    for (int i = 1; i <= nicks; ++i)
        m_senders << addBot("dia", i, RightVip)->nick;
    begin(*t);
    return true;
}

void Benchmark::produce() {
    // With 3 bots the senders go 0, 1, 2, 0, 1. checkArguments() demands at least one nick, so the
    // divisor is not zero.
    ChatUser* bot = m_chat.user(QString::fromLatin1(m_senders[m_sent % m_senders.size()]));
    if (!bot)
        return fail("a benchmark user vanished");
    QByteArray text = QByteArray::number(m_sent + 1) + ' ';
    // The number counts towards the length: message 12 at length 10 is "12 " and seven "x". At
    // least one "x" follows, so length 1 still gives "1 x".
    text += m_text.left(qMax<qsizetype>(1, m_text.size() - text.size()));
    if (m_channel.isEmpty()) {
        if (ChatUser* t = m_chat.user(m_target))
            t->send('h' + bot->nick + "#0#" + QByteArray::number(bot->serverRights) + "#a#" + text);
    } else {
        m_chat.channelMessage(*bot, m_channel, 'a', text);
    }
    ++m_sent;
}

QByteArray Benchmark::report() const {
    const double secs = m_pongMs / 1000.0;
    return QByteArray(m_channel.isEmpty() ? "OK diabench" : "OK bench") +
           " messages=" + QByteArray::number(m_total) + " nicks=" + QByteArray::number(m_senders.size()) +
           " bytes=" + QByteArray::number(m_bytes) + " write_ms=" + QByteArray::number(m_writeMs) +
           " pong_ms=" + QByteArray::number(m_pongMs) +
           " lines_per_s=" + QByteArray::number(secs > 0 ? qint64(m_total / secs) : 0);
}
