#include "server/adminserver.h"

#include "server/benchmark.h"
#include "server/chatserver.h"
#include "server/crowdbenchmark.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

const char Help[] =
    "OK commands: users | channels | send <nick> <line> | notice <nick> mail|guestbook|gift|friends|game "
    "[<from>] | kick <nick> [<by>] | serverkick <nick> | drop <nick> | reset <nick> | "
    "bench <nick> <messages> <nicks> <length> <channel> | diabench <nick> <messages> <nicks> <length> | "
    "crowd <nick> <users> <churn> <channel>";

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

AdminServer::AdminServer(ChatServer& chat, Benchmark& bench, CrowdBenchmark& crowd, QObject* parent)
    : QObject(parent), m_chat(chat), m_bench(bench), m_crowd(crowd), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &AdminServer::onNewConnection);
    const auto answer = [this](const QByteArray& line) {
        if (m_benchClient)
            m_benchClient->write(line + '\n');
        m_benchClient = nullptr;
    };
    connect(&m_bench, &BenchmarkRun::finished, this, answer);
    connect(&m_crowd, &BenchmarkRun::finished, this, answer);
}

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
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            if (m_benchClient == s)
                m_benchClient = nullptr;
            s->deleteLater();
        });
    }
}

void AdminServer::onReadyRead(QTcpSocket* s) {
    QByteArray buffer = s->property("buffer").toByteArray() + s->readAll();
    qsizetype lf;
    while ((lf = buffer.indexOf('\n')) >= 0) {
        QByteArray line = buffer.left(lf);
        buffer.remove(0, lf + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray answer = execute(line, s);
        if (!answer.isEmpty())
            s->write(answer + '\n');
    }
    if (buffer.size() > MaxLineBytes) {
        s->write("ERR line too long\n");
        s->disconnectFromHost();
        buffer.clear();
    }
    s->setProperty("buffer", buffer);
}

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
    static const QList<QByteArray> withNick{
        "send", "notice", "kick", "serverkick", "drop", "reset", "bench", "diabench", "crowd",
    };
    if (!withNick.contains(cmd))
        return "ERR unknown command (try help)";
    if (nick.isEmpty())
        return "ERR missing nick (try help)";
    if (cmd == "send")
        return done(m_chat.sendRaw(nick, rest));
    if (cmd == "notice") {
        const QByteArray kind = word(rest);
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
    const bool benchmarkRunning = m_bench.running() || m_crowd.running();
    if (cmd == "bench") {
        if (benchmarkRunning)
            return "ERR a benchmark is running";
        const int messages = word(rest).toInt();
        const int nicks = word(rest).toInt();
        const int length = word(rest).toInt();
        const QString channel = QString::fromLatin1(rest.trimmed());
        QByteArray error;
        m_benchClient = reply;
        if (!m_bench.start(nick, channel, messages, nicks, length, error)) {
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
    return "ERR unknown command (try help)";
}
