#include "server/adminserver.h"

#include "server/benchmark.h"
#include "server/chatserver.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

const char Help[] =
    "OK commands: users | channels | send <nick> <line> | notice <nick> mail|guestbook|gift|friends|game "
    "[<from>] | kick <nick> [<by>] | serverkick <nick> | drop <nick> | reset <nick> | "
    "bench <nick> <messages> <nicks> <length> <channel>";

// Splits off the first word.
QByteArray word(QByteArray& rest) {
    rest = rest.trimmed();
    const qsizetype sp = rest.indexOf(' ');
    const QByteArray w = sp < 0 ? rest : rest.left(sp);
    rest = sp < 0 ? QByteArray() : rest.mid(sp + 1);
    return w;
}

} // namespace

AdminServer::AdminServer(ChatServer& chat, Benchmark& bench, QObject* parent)
    : QObject(parent), m_chat(chat), m_bench(bench), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &AdminServer::onNewConnection);
    connect(&m_bench, &Benchmark::finished, this, [this](const Benchmark::Figures& f) {
        if (m_benchClient)
            m_benchClient->write(Benchmark::report(f) + '\n');
        m_benchClient = nullptr;
    });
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
    static const QList<QByteArray> withNick{"send", "notice", "kick", "serverkick", "drop", "reset", "bench"};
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
    if (cmd == "bench") {
        const int messages = word(rest).toInt();
        const int nicks = word(rest).toInt();
        const int length = word(rest).toInt();
        const QString channel = QString::fromLatin1(rest.trimmed());
        QByteArray error;
        if (!m_bench.start(nick, channel, messages, nicks, length, error))
            return "ERR " + error;
        m_benchClient = reply;
        return QByteArray(); // answered when the run ends
    }
    return "ERR unknown command (try help)";
}
