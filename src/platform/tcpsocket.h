#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The TCP socket component the engine and the HTTP client talk to. Errors carry the Winsock
// numbers the engine tests for, mapped from the platform's socket errors:
//
//   10013 permission denied        10048 address in use        10049 address not available
//   10053 connection aborted       10054 connection reset      10055 no buffer space
//   10060 timed out                10061 connection refused    11001 host not found
//   10045 operation not supported  10050 network down (any other network failure)
//
// A peer that resets the connection raises error(10054); one that closes it in order raises
// closed(), not error(); whoever needs the Winsock view
// (the chat engine) reads it as 10053 "Connection closed by peer". Bytes that arrived with the
// close are announced by dataArrival() first.
class TcpSocket : public QObject {
    Q_OBJECT
public:
    // The classic Winsock control states; only Closed versus not Closed matters to callers.
    enum State {
        Closed = 0,
        Open = 1,
        Listening = 2,
        ConnectionPending = 3,
        ResolvingHost = 4,
        HostResolved = 5,
        Connecting = 6,
        Connected = 7,
        Closing = 8,
        Error = 9
    };
    Q_ENUM(State)

    static constexpr int ErrConnectionAborted = 10053;
    static constexpr int ErrConnectionReset = 10054;
    static constexpr int ErrTimedOut = 10060;
    static constexpr int ErrConnectionRefused = 10061;
    static constexpr int ErrHostNotFound = 11001;
    static constexpr int ErrNotConnected = 10057;

    using QObject::QObject;

    void setRemote(const QString& host, quint16 port) {
        m_remoteHost = host;
        m_remotePort = port;
    }
    QString remoteHost() const { return m_remoteHost; }
    quint16 remotePort() const { return m_remotePort; }

    // Starts connecting to the remote host and port; connected() or error() follows later.
    // Throws NorvoError when the attempt cannot even start (e.g. the socket is not closed).
    virtual void connectToRemote() = 0;
    void connectToHost(const QString& host, quint16 port) {
        setRemote(host, port);
        connectToRemote();
    }

    // Queues the bytes for sending. Throws NorvoError (Winsock number, "TcpSocket", text) when
    // the socket is not connected or the write fails.
    virtual void write(const QByteArray& bytes) = 0;

    // Everything that arrived and was not read yet.
    virtual QByteArray readAll() = 0;

    // Closes the connection; bytes already written are still flushed to the peer. Closing a
    // closed socket does nothing. After close() no signal of the old connection arrives.
    virtual void close() = 0;

    virtual State state() const = 0;
    bool isConnected() const { return state() == Connected; }

    // The local address of the connection ("" when not connected).
    virtual QString localAddress() const = 0;

    // The text for a Winsock number.
    static QString winsockText(int number) {
        switch (number) {
        case 10013:
            return QStringLiteral("Permission denied");
        case 10045:
            return QStringLiteral("Operation not supported");
        case 10048:
            return QStringLiteral("Address in use");
        case 10049:
            return QStringLiteral("Address not available");
        case ErrConnectionAborted:
            return QStringLiteral("Connection closed by peer");
        case ErrConnectionReset:
            return QStringLiteral("Connection reset by peer");
        case 10055:
            return QStringLiteral("No buffer space available");
        case ErrNotConnected:
            return QStringLiteral("Socket is not connected");
        case ErrTimedOut:
            return QStringLiteral("Connection timed out");
        case ErrConnectionRefused:
            return QStringLiteral("Connection refused");
        case ErrHostNotFound:
            return QStringLiteral("Host not found");
        default:
            return QStringLiteral("Network is down");
        }
    }

signals:
    void connected();
    void dataArrival(qint64 bytesTotal);
    void closed();
    void error(int number, const QString& description);

private:
    QString m_remoteHost;
    quint16 m_remotePort = 0;
};
