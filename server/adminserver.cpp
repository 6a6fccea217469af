/*
 * Runs a text console on the loopback interface: each line a client sends is one command, carried
 * out on the chat server and answered with one line starting with OK or ERR. Received bytes are
 * cut into lines, and execute() splits off words and returns the answer. The load runs are the
 * exception: they return an empty answer, and the result line follows when the run emits finished.
 * Since one run at a time is allowed, a single m_benchClient is enough to remember who is waiting
 * for it.
 */
#include "server/adminserver.h"

#include "server/barrage.h"
#include "server/benchmark.h"
#include "server/chatserver.h"
#include "server/crowdbenchmark.h"

#include <algorithm>
#include <functional>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

const char Help[] =
    "OK commands: users | channels | members <channel> | send <nick> <line> | notice <nick> "
    "mail|guestbook|gift|friends|game "
    "[<from>] | kick <nick> [<by>] | serverkick <nick> | drop <nick> | reset <nick> | "
    "bench <nick> <messages> <nicks> <length> <channel> | diabench <nick> <messages> <nicks> <length> | "
    "crowd <nick> <users> <churn> <channel> | barrage <nick> <channel> <partner> [<size>=<n> ...]";

// Splits off the first word.
QByteArray word(QByteArray& rest) {
    rest = rest.trimmed();
    const qsizetype sp = rest.indexOf(' ');
    const QByteArray w = sp < 0 ? rest : rest.left(sp);
    rest = sp < 0 ? QByteArray() : rest.mid(sp + 1);
    return w;
}

// The next word as a number; -1 when it is none.
int number(QByteArray& rest) {
    bool ok = false;
    const int n = word(rest).toInt(&ok);
    return ok ? n : -1;
}

} // namespace

// The chat server and two of the runs are borrowed references and must outlive their use here; the
// barrage and the TCP server are children of this object and go with it.
AdminServer::AdminServer(ChatServer& chat, Benchmark& bench, CrowdBenchmark& crowd, QObject* parent)
    : QObject(parent), m_chat(chat), m_bench(bench), m_crowd(crowd), m_barrage(new Barrage(chat, this)),
      m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &AdminServer::onNewConnection);
    // Shared by all three runs. The waiting client is forgotten after the write, so a result
    // reaches it once; with nobody waiting, the result is dropped.
    const auto answer = [this](const QByteArray& line) {
        if (m_benchClient)
            m_benchClient->write(line + '\n');
        m_benchClient = nullptr;
    };
    connect(&m_bench, &BenchmarkRun::finished, this, answer);
    connect(&m_crowd, &BenchmarkRun::finished, this, answer);
    connect(m_barrage, &BenchmarkRun::finished, this, answer);
}

// Port 0 lets the system pick a free port, which port() then reports. On false, errorString() has
// the reason.
bool AdminServer::listen(quint16 port) {
    return m_server->listen(QHostAddress::LocalHost, port);
}
quint16 AdminServer::port() const {
    return m_server->serverPort();
}
QString AdminServer::errorString() const {
    return m_server->errorString();
}

void AdminServer::onNewConnection() {
    // One signal can stand for several queued connections, so the queue is emptied until it
    // returns null.
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            // Without this, a run ending later would write to a deleted socket. The run itself
            // goes on and still blocks new ones.
            if (m_benchClient == s)
                m_benchClient = nullptr;
            // Deletion is deferred because the socket is still emitting this signal.
            s->deleteLater();
        });
    }
}

void AdminServer::onReadyRead(QTcpSocket* s) {
    // TCP may split a line anywhere, so the unfinished tail is kept on the socket itself,
    // separately for each connection, and put in front of the new bytes.
    QByteArray buffer = s->property("buffer").toByteArray() + s->readAll();
    qsizetype lf;
    while ((lf = buffer.indexOf('\n')) >= 0) {
        QByteArray line = buffer.left(lf);
        buffer.remove(0, lf + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray answer = execute(line, s);
        // Empty means either a blank line or a run that answers later.
        if (!answer.isEmpty())
            s->write(answer + '\n');
    }
    // Limits the tail still waiting for its newline. disconnectFromHost() lets the queued error go
    // out before closing.
    if (buffer.size() > MaxLineBytes) {
        s->write("ERR line too long\n");
        s->disconnectFromHost();
        buffer.clear();
    }
    s->setProperty("buffer", buffer);
}

// The command word is case-insensitive. The second word is read as a nick up front, though
// "members" uses it as a channel name, which therefore can't contain spaces.
QByteArray AdminServer::execute(const QByteArray& line, QTcpSocket* reply) {
    QByteArray rest = line;
    const QByteArray cmd = word(rest).toLower();
    const QString nick = QString::fromLatin1(word(rest));
    auto done = [](bool ok) { return ok ? QByteArray("OK") : QByteArray("ERR no such user"); };
    if (cmd.isEmpty())
        return QByteArray();
    if (cmd == "help")
        return Help;
    if (cmd == "users") {
        QByteArray out = "OK " + QByteArray::number(m_chat.userCount());
        for (const auto& e : m_chat.users())
            out += ' ' + e.value->nick;
        return out;
    }
    if (cmd == "channels") {
        QByteArray out = "OK " + QByteArray::number(m_chat.channels().count());
        for (const auto& e : m_chat.channels())
            out += " [" + e.value->name + ' ' + QByteArray::number(e.value->members.count()) + ']';
        return out;
    }
    if (cmd == "members") {
        const ChatChannel* c = m_chat.channel(nick);
        if (!c)
            return "ERR no such channel";
        QByteArray out = "OK " + QByteArray::number(c->members.count());
        for (const auto& e : c->members)
            out += ' ' + e.value.user->nick + ':' + QByteArray::number(e.value.rights);
        return out;
    }
    // Separates an unknown command from a missing nick. A new command that takes a nick must be
    // listed here too, or it is refused before its branch is reached.
    static const QList<QByteArray> withNick{
        "send", "notice", "kick", "serverkick", "drop", "reset", "bench", "diabench", "crowd", "barrage",
    };
    if (!withNick.contains(cmd))
        return "ERR unknown command (try help)";
    if (nick.isEmpty())
        return "ERR missing nick (try help)";
    // The line keeps its inner spaces, and any leading ones beyond the single separator; trailing
    // ones were already trimmed by word().
    if (cmd == "send")
        return done(m_chat.sendRaw(nick, rest));
    if (cmd == "notice") {
        const QByteArray kind = word(rest);
        // The sender may contain spaces, as it takes the remaining line. The kind before it is
        // matched case-sensitively.
        const QByteArray from = rest.isEmpty() ? QByteArray("Norvo") : rest.trimmed();
        static const QList<QPair<QByteArray, char>> kinds{
            {"mail", 'a'}, {"guestbook", 'b'}, {"gift", 'c'}, {"friends", 'l'}, {"game", 'n'}};
        for (const auto& k : kinds) {
            if (k.first == kind)
                return done(m_chat.webNotice(nick, k.second, from));
        }
        return "ERR unknown notice kind";
    }
    if (cmd == "kick")
        return done(m_chat.kickFromServer(nick, rest.isEmpty() ? QByteArray("Admin") : rest.trimmed()));
    if (cmd == "serverkick")
        return done(m_chat.kickByServer(nick));
    if (cmd == "drop")
        return done(m_chat.dropConnection(nick));
    if (cmd == "reset")
        return done(m_chat.resetConnection(nick));
    // One benchmark at a time: both drive the target's socket and catch the pong.
    const bool benchmarkRunning = m_bench.running() || m_crowd.running() || m_barrage->running();
    if (cmd == "bench") {
        if (benchmarkRunning)
            return "ERR a benchmark is running";
        // Here a missing or malformed number becomes 0, while "diabench" and "crowd" pass -1.
        const int messages = word(rest).toInt();
        const int nicks = word(rest).toInt();
        const int length = word(rest).toInt();
        // The channel comes last so that its name may contain spaces.
        const QString channel = QString::fromLatin1(rest.trimmed());
        QByteArray error;
        m_benchClient = reply;
        if (!m_bench.start(nick, channel, messages, nicks, length, error)) {
            // A refused start is answered through the return value, so the client must not stay
            // registered for a result.
            m_benchClient = nullptr;
            return "ERR " + error;
        }
        return QByteArray(); // answered when the run ends
    }
    if (cmd == "diabench") {
        if (benchmarkRunning)
            return "ERR a benchmark is running";
        const int messages = number(rest);
        const int nicks = number(rest);
        const int length = number(rest);
        QByteArray error;
        m_benchClient = reply;
        if (!m_bench.startDialogs(nick, messages, nicks, length, error)) {
            m_benchClient = nullptr;
            return "ERR " + error;
        }
        return QByteArray();
    }
    if (cmd == "crowd") {
        const int users = number(rest);
        const int churn = number(rest);
        const QByteArray channel = rest.trimmed();
        if (benchmarkRunning)
            return "ERR crowd a benchmark is running";
        QByteArray error;
        m_benchClient = reply; // a run that fails at once answers before start() returns
        if (!m_crowd.start(nick, channel, users, churn, error)) {
            m_benchClient = nullptr;
            return "ERR crowd " + error;
        }
        return QByteArray();
    }
    if (cmd == "barrage") {
        if (benchmarkRunning)
            return "ERR barrage a benchmark is running";
        return startBarrage(nick, rest, reply);
    }
    return "ERR unknown command (try help)";
}

// Takes rest by value and uses it up word by word. Channel and partner are single words; the
// optional sizes follow in any order.
QByteArray AdminServer::startBarrage(const QString& nick, QByteArray rest, QTcpSocket* reply) {
    const QString channel = QString::fromLatin1(word(rest));
    const QByteArray partner = word(rest);
    if (channel.isEmpty() || partner.isEmpty())
        return "ERR barrage needs a channel and a partner";
    HostileScript::Sizes sizes;
    struct Size {
        const char* name;
        qint64 max;
        std::function<void(qint64)> set;
    };
    // Ties each key to its upper limit and a setter that writes into the local sizes. The limits
    // for the int and quint32 fields fit those types, so the casts lose nothing. Keys not given
    // keep the defaults of Sizes, and a repeated key takes its last value.
    const QList<Size> known{
        {"random", 64 << 20, [&](qint64 v) { sizes.randomBytes = v; }},
        {"long", 64 << 20, [&](qint64 v) { sizes.longLine = v; }},
        {"joins", 1000000, [&](qint64 v) { sizes.joins = int(v); }},
        {"names", 200000, [&](qint64 v) { sizes.listNames = int(v); }},
        {"rights", 1000000, [&](qint64 v) { sizes.rightsChanges = int(v); }},
        {"openers", 10000, [&](qint64 v) { sizes.openers = int(v); }},
        {"seed", 0xFFFFFFFFLL, [&](qint64 v) { sizes.seed = quint32(v); }},
    };
    for (QByteArray w = word(rest); !w.isEmpty(); w = word(rest)) {
        const qsizetype eq = w.indexOf('=');
        bool ok = false;
        // "joins=500" gives eq 5, key "joins" and value 500, which is within 1000000 and gets
        // stored. "joins" or "=500" leaves ok false and is rejected below, as is "joins=1000001"
        // for its size.
        const qint64 value = eq > 0 ? w.mid(eq + 1).toLongLong(&ok) : -1;
        const auto it =
            std::find_if(known.begin(), known.end(), [&](const Size& s) { return w.left(eq) == s.name; });
        // The first bad word ends the command before anything has started.
        if (it == known.end() || !ok || value < 0 || value > it->max)
            return "ERR barrage bad size " + w +
                   " (random, long up to 64 MiB; joins, rights up to 1000000; "
                   "names up to 200000; openers up to 10000; seed)";
        it->set(value);
    }
    QByteArray error;
    // Set before start(), as for the other runs, so that a result emitted during the call still
    // finds its client.
    m_benchClient = reply;
    if (!m_barrage->start(nick, channel, partner, sizes, error)) {
        m_benchClient = nullptr;
        return "ERR barrage " + error;
    }
    return QByteArray(); // answered when the pong arrives
}
