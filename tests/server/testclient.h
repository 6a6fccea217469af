#pragma once

#include "server/config.h"

#include <memory>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpSocket>

class LocalServer;

// Test helpers for the local server: a configuration on free ports, a raw chat client that
// speaks the line protocol, and a one-shot HTTP/1.0 request.
namespace servertest {

// The demo world on free ports (0), with a short refusal linger.
ServerConfig testConfig();

// A started in-process server; fails the test when it cannot start.
std::unique_ptr<LocalServer> startServer(const ServerConfig& config);

class ChatClient : public QObject {
    Q_OBJECT
public:
    ChatClient();

    bool connectTo(quint16 port);
    void send(const QByteArray& line); // appends the line feed
    void sendRaw(const QByteArray& bytes);

    // Handshake as the client does it: "{2", the client ID, the login line, then answers
    // "~z", the challenge and the password request. Returns the server's final line ("a…",
    // "b…" or "e…"), or an empty array on time-out.
    QByteArray login(quint16 port, const QByteArray& nick, const QByteArray& sid = QByteArray(),
                     const QByteArray& password = QByteArray());

    // Waits for the first unread line starting with `prefix`, removes it from the unread lines
    // and returns it; an empty array after the time-out.
    QByteArray expect(const QByteArray& prefix, int timeoutMs = 10000);
    // Sends a ping with a fresh token and waits for its echo: every line the server sent
    // before it has arrived by then.
    bool sync(int timeoutMs = 10000);
    // Unread lines starting with `prefix` (after a sync, a test can assert "none arrived").
    QList<QByteArray> unread(const QByteArray& prefix = QByteArray()) const;
    void clearUnread() { m_lines.clear(); }

    bool waitClosed(int timeoutMs = 10000);
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket& socket() { return m_socket; }

private:
    void onReadyRead();

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<QByteArray> m_lines;
    int m_syncCounter = 0;
};

struct HttpReply {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // gzip undone
    bool gzipped = false;
    QByteArray header(const QByteArray& name) const;
};

// Sends the raw request bytes and reads until the server closes.
HttpReply httpRaw(quint16 port, const QByteArray& request);
// A GET as the client sends it (HTTP/1.0, Accept-Encoding gzip, Connection close).
HttpReply httpGet(quint16 port, const QByteArray& target, const QByteArray& cookie = QByteArray(),
                  bool gzip = true);
HttpReply httpPost(quint16 port, const QByteArray& target, const QByteArray& body);

// Logs in over the web API and returns the session ID (empty on refusal).
QByteArray webLogin(quint16 webPort, const QByteArray& nick, const QByteArray& password);

} // namespace servertest
