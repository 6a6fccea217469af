#include "server/benchmark.h"

#include "server/chatconnection.h"
#include "server/chatserver.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

namespace {
// The flood keeps at most this much queued for the target: enough to keep the socket busy.
constexpr qint64 HighWater = 256 * 1024;
} // namespace

Benchmark::Benchmark(ChatServer& chat, QObject* parent) : QObject(parent), m_chat(chat) {
    m_chat.setDialogTap([this](ChatUser& from, const QByteArray& to, const QByteArray& type,
                               const QByteArray& payload) { return onDialog(from, to, type, payload); });
}

Benchmark::~Benchmark() {
    m_chat.setDialogTap({});
}

bool Benchmark::start(const QString& target, const QString& channel, int messages, int nicks, int length,
                      QByteArray& error) {
    if (m_running) {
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
    if (messages < 1 || nicks < 1 || nicks > 1000 || length < 1 || length > 900) {
        error = "messages >= 1, nicks 1-1000, length 1-900";
        return false;
    }
    m_running = true;
    m_target = t->key;
    m_channel = c->name;
    m_conn = t->conn;
    m_total = messages;
    m_sent = 0;
    m_pinged = false;
    m_figures = Figures{};
    m_figures.messages = messages;
    m_figures.nicks = nicks;
    m_token = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    m_text = QByteArray(length, 'x');
    m_bots.clear();
    m_savedMaxUsers = c->maxUsers;
    c->maxUsers = qMax(c->maxUsers, int(c->members.count()) + nicks);
    for (int i = 1; i <= nicks; ++i) {
        QByteArray nick = "bench" + QByteArray::number(i);
        while (m_chat.user(QString::fromLatin1(nick)))
            nick += '_';
        ChatUser* bot = m_chat.addVirtualUser(nick);
        bot->serverRights = 0x100; // VIP: no channel limit in the way
        m_chat.joinChannel(*bot, m_channel, c->password, QByteArray());
        m_bots << nick;
    }
    connect(m_conn->socket(), &QTcpSocket::bytesWritten, this, &Benchmark::pump);
    // Queued: the connection may close in the middle of a broadcast of the flood.
    connect(
        m_conn, &ChatConnection::closed, this, [this] { finish(false, "the client went away"); },
        Qt::QueuedConnection);
    m_startWritten = m_conn->bytesWrittenTotal() + m_conn->queuedBytes();
    m_clock.start();
    QTimer::singleShot(PongTimeoutMs, this, [this] {
        if (m_running)
            finish(false, "no pong within the time limit");
    });
    pump();
    return true;
}

void Benchmark::pump() {
    if (!m_running || m_pinged || !m_conn)
        return;
    const qint64 highWater = qMin(HighWater, m_conn->outputLimit() / 2);
    while (m_sent < m_total && m_conn && m_conn->queuedBytes() < highWater) {
        ChatUser* bot = m_chat.user(QString::fromLatin1(m_bots[m_sent % m_bots.size()]));
        if (!bot)
            return finish(false, "a benchmark user vanished");
        QByteArray text = QByteArray::number(m_sent + 1) + ' ';
        text += m_text.left(qMax<qsizetype>(1, m_text.size() - text.size()));
        m_chat.channelMessage(*bot, m_channel, 'a', text);
        ++m_sent;
    }
    if (m_sent < m_total || !m_conn)
        return;
    m_figures.writeMs = m_clock.elapsed();
    m_figures.bytes = m_conn->bytesWrittenTotal() + m_conn->queuedBytes() - m_startWritten;
    m_pinged = true;
    ChatUser* t = m_chat.user(m_target);
    if (t)
        t->send('h' + m_bots.first() + "#0#" + QByteArray::number(0x100) + "#0#ping" + m_token);
}

bool Benchmark::onDialog(ChatUser& from, const QByteArray& to, const QByteArray& type,
                         const QByteArray& payload) {
    if (!m_running || m_bots.isEmpty() ||
        QString::fromLatin1(to).compare(QString::fromLatin1(m_bots.first()), Qt::CaseInsensitive) != 0)
        return false;
    if (from.key == m_target && type == "0" && payload == "pong" + m_token && m_pinged) {
        m_figures.pongMs = m_clock.elapsed();
        finish(true, QByteArray());
    }
    return true; // nothing else reaches the benchmark users
}

void Benchmark::finish(bool ok, const QByteArray& error) {
    if (!m_running)
        return;
    m_running = false;
    if (m_conn) {
        disconnect(m_conn->socket(), nullptr, this, nullptr);
        disconnect(m_conn, nullptr, this, nullptr);
    }
    m_figures.ok = ok;
    m_figures.error = error;
    // The benchmark users leave after the run (their leave lines go out after the pong).
    const QList<QByteArray> bots = m_bots;
    m_bots.clear();
    for (const QByteArray& b : bots)
        m_chat.removeUser(QString::fromLatin1(b));
    if (ChatChannel* c = m_chat.channel(QString::fromLatin1(m_channel)))
        c->maxUsers = m_savedMaxUsers;
    emit finished(m_figures);
}

QByteArray Benchmark::report(const Figures& f) {
    if (!f.ok)
        return "ERR bench " + f.error;
    const double secs = f.pongMs / 1000.0;
    return "OK bench messages=" + QByteArray::number(f.messages) + " nicks=" + QByteArray::number(f.nicks) +
           " bytes=" + QByteArray::number(f.bytes) + " write_ms=" + QByteArray::number(f.writeMs) +
           " pong_ms=" + QByteArray::number(f.pongMs) +
           " lines_per_s=" + QByteArray::number(secs > 0 ? qint64(f.messages / secs) : 0);
}
