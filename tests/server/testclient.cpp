/*
 * Drives a chat server and its web ports from a test on a single thread. Chat bytes arrive through
 * the socket's signal, are cut into lines and queue in m_lines, from which the waiting calls take
 * what they look for and leave the rest. Waiting is done by turning the event loop in short steps
 * until a condition or a deadline is met, so server and client progress in turn. The HTTP helpers
 * share that loop but use a new socket for each request and return the parsed reply.
 */
#include "testclient.h"

#include "server/localserver.h"
#include "support/encoding.h"
#include "support/norvo32.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

namespace servertest {

namespace {
// Runs the event loop until something happens (at most about 20 ms): the server runs on this
// thread, so waiting must never block it.
void pump() {
    // WaitForMoreEvents would sleep on an idle loop; the timer ends that sleep, so the callers get
    // to check their deadlines.
    QTimer wake;
    wake.start(20);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
} // namespace

// Port 0 makes the system pick a free port when it is bound, so tests don't collide over fixed
// numbers.
ServerConfig testConfig() {
    ServerConfig c = demoConfig();
    c.webPort = 0;
    c.makerPort = 0;
    c.chatPorts = {0, 0, 0};
    c.adminPort = 0;
    c.refusalLingerMs = 200;
    return c;
}

// Returns null when the start fails, with the reason only in the log, so callers must check the
// pointer.
std::unique_ptr<LocalServer> startServer(const ServerConfig& config) {
    auto server = std::make_unique<LocalServer>(config);
    QString error;
    if (!server->start(error)) {
        qWarning("server did not start: %s", qPrintable(error));
        return nullptr;
    }
    return server;
}

ChatClient::ChatClient() {
    connect(&m_socket, &QTcpSocket::readyRead, this, &ChatClient::onReadyRead);
}

bool ChatClient::connectTo(quint16 port) {
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    QDeadlineTimer deadline(10000);
    while (m_socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // connectToHost leaves this state at once, so finding it again here means the attempt
        // failed and waiting longer is pointless.
        if (m_socket.state() == QAbstractSocket::UnconnectedState)
            return false;
        pump();
    }
    return isConnected();
}

void ChatClient::send(const QByteArray& line) {
    m_socket.write(line + '\n');
}
void ChatClient::sendRaw(const QByteArray& bytes) {
    m_socket.write(bytes);
}

void ChatClient::onReadyRead() {
    m_buffer += m_socket.readAll();
    qsizetype lf;
    // One read may hold several lines or part of one: "ab\ncd" queues "ab" and keeps "cd" until
    // its line feed arrives.
    while ((lf = m_buffer.indexOf('\n')) >= 0) {
        m_lines << m_buffer.left(lf);
        m_buffer.remove(0, lf + 1);
    }
}

QByteArray ChatClient::expect(const QByteArray& prefix, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // The queue is searched before the deadline is checked, so a line that has already arrived
        // is found even with a timeout of 0. Skipped lines keep their order.
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].startsWith(prefix))
                return m_lines.takeAt(i);
        }
        if (deadline.hasExpired())
            return QByteArray();
        pump();
    }
}

// Relies on the server sending the token line back unchanged. Lines that came before it are queued
// by then, so unread() can afterwards show that something was not sent. The counter keeps a late
// answer to an earlier call from matching.
bool ChatClient::sync(int timeoutMs) {
    const QByteArray token = "J sync" + QByteArray::number(++m_syncCounter);
    send(token);
    return expect(token, timeoutMs) == token;
}

QList<QByteArray> ChatClient::unread(const QByteArray& prefix) const {
    QList<QByteArray> out;
    for (const QByteArray& l : m_lines) {
        if (l.startsWith(prefix))
            out << l;
    }
    return out;
}

bool ChatClient::waitClosed(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() != QAbstractSocket::UnconnectedState) {
        if (deadline.hasExpired())
            return false;
        pump();
    }
    return true;
}

// Answers the server's lines in whatever order they come, until one starting with a, b or e ends
// the login and is returned; a timeout gives an empty array. Such a line left in the queue from
// earlier would be taken as the result. An open connection is reused and port is then ignored.
QByteArray ChatClient::login(quint16 port, const QByteArray& nick, const QByteArray& sid,
                             const QByteArray& password) {
    if (!isConnected() && !connectTo(port))
        return QByteArray();
    send("{2");
    send("AClient: XNorvoClient/0036 (FE; win32; de)");
    send('a' + nick + (sid.isEmpty() ? QByteArray() : '#' + sid));
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const QByteArray l = m_lines[i];
            if (l == "~z") {
                m_lines.removeAt(i);
                send("~a");
            } else if (l.startsWith("~a#")) {
                m_lines.removeAt(i);
                // "~a#1#2#3#4#5" gives the five numbers 1 to 5; a missing or non-numeric field
                // counts as 0.
                const QList<QByteArray> f = l.mid(3).split('#');
                std::array<qint32, 5> v{};
                for (int k = 0; k < 5; ++k)
                    v[k] = f.value(k).toInt();
                sendRaw("~b#21#" + norvo32::Challenge(v, norvo32::ChallengeKey()) + '\n');
            } else if (l == "c") {
                m_lines.removeAt(i);
                send('b' + password);
            } else if (l.startsWith('a') || l.startsWith('b') || l.startsWith('e')) {
                return m_lines.takeAt(i);
            } else {
                // Unrelated lines stay queued for a later expect().
                continue;
            }
            break; // the list changed: scan again
        }
        pump();
    }
    return QByteArray();
}

QByteArray HttpReply::header(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

HttpReply httpRaw(quint16 port, const QByteArray& request) {
    HttpReply r;
    // The server runs on this thread: wait by running the event loop, never by blocking.
    QTcpSocket s;
    QByteArray data;
    QObject::connect(&s, &QTcpSocket::readyRead, &s, [&] { data += s.readAll(); });
    s.connectToHost(QHostAddress::LocalHost, port);
    s.write(request);
    QDeadlineTimer deadline(15000);
    // The end of the reply is known only by the server closing the connection, so a request should
    // ask for that. After 15 s whatever has arrived is parsed.
    while (s.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
        pump();
    data += s.readAll();
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    const QList<QByteArray> lines = data.left(end).split('\n');
    // In "HTTP/1.0 200 OK" the status code starts at index 9.
    r.status = lines.value(0).mid(9, 3).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splitting at the line feed leaves a carriage return on each line, which trimming
        // removes.
        const QByteArray l = lines[i].trimmed();
        const qsizetype c = l.indexOf(':');
        if (c > 0)
            r.headers.append({l.left(c), l.mid(c + 1).trimmed()});
    }
    r.body = data.mid(end + 4);
    if (r.header("Content-Encoding") == "gzip") {
        QByteArray plain;
        r.gzipped = GzipDecode(r.body, plain);
        r.body = plain;
    }
    return r;
}

HttpReply httpGet(quint16 port, const QByteArray& target, const QByteArray& cookie, bool gzip) {
    QByteArray req = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
    if (gzip)
        req += "Accept-Encoding: gzip\r\n";
    req += "Connection: close\r\n";
    if (!cookie.isEmpty())
        req += "Cookie: session1=" + cookie + "\r\n";
    return httpRaw(port, req + "\r\n");
}

HttpReply httpPost(quint16 port, const QByteArray& target, const QByteArray& body) {
    return httpRaw(port, "POST " + target +
                             " HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip\r\nConnection: close\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

// Nick and password enter the query as given, so they must already be fit for a URL. A body of "OK
// abc\n" yields "abc"; any other answer yields an empty array.
QByteArray webLogin(quint16 webPort, const QByteArray& nick, const QByteArray& password) {
    const HttpReply r = httpGet(webPort, "/api/login?login=" + nick + ";pw=" + password +
                                             ";format=text;server=3003;client=norvo");
    if (!r.body.startsWith("OK "))
        return QByteArray();
    return r.body.mid(3).trimmed();
}

} // namespace servertest
