#include "server/chatconnection.h"

#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

ChatConnection::ChatConnection(QTcpSocket* socket, qint64 outputLimit, QObject* parent)
    : QObject(parent), m_socket(socket), m_outputLimit(outputLimit) {
    m_socket->setParent(this);
    m_localPort = m_socket->localPort();
    connect(m_socket, &QTcpSocket::readyRead, this, &ChatConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &ChatConnection::onDisconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
        m_written += n;
        if (m_socket->bytesToWrite() == 0)
            emit drained();
    });
}

ChatConnection::~ChatConnection() = default;

qint64 ChatConnection::queuedBytes() const {
    return m_socket->bytesToWrite();
}

void ChatConnection::send(const QByteArray& line) {
    if (m_closing)
        return;
    m_socket->write(line + '\n');
    checkQueue();
}

void ChatConnection::sendRaw(const QByteArray& bytes) {
    if (m_closing)
        return;
    m_socket->write(bytes);
    checkQueue();
}

void ChatConnection::checkQueue() {
    if (m_socket->bytesToWrite() <= m_outputLimit)
        return;
    // Qt writes on its next event-loop pass; hand what the kernel takes over now, so that a
    // burst to a client that does read is not mistaken for a stalled one.
    m_socket->flush();
    if (m_socket->bytesToWrite() <= m_outputLimit)
        return;
    m_cutOff = true;
    drop();
}

void ChatConnection::closeGracefully() {
    if (m_closing)
        return;
    m_closing = true;
    m_socket->disconnectFromHost();
    // A peer that never acknowledges the close must not keep us waiting.
    after(5000, [this] { m_socket->abort(); });
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        onDisconnected();
}

void ChatConnection::drop() {
    m_closing = true;
    m_socket->abort();
    onDisconnected();
}

void ChatConnection::reset() {
    m_closing = true;
#ifdef Q_OS_UNIX
    // A zero linger time turns the close into a reset.
    const qintptr fd = m_socket->socketDescriptor();
    if (fd >= 0) {
        const linger l{1, 0};
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
#endif
    m_socket->abort();
    onDisconnected();
}

void ChatConnection::onReadyRead() {
    // Always drain: a reader that leaves bytes in the socket stalls for good.
    m_lines.feed(m_socket->readAll(), [this](const QByteArray& line) {
        if (m_closing)
            return false;
        emit lineReceived(line);
        return true;
    });
}

void ChatConnection::onDisconnected() {
    m_closing = true;
    if (m_closedEmitted)
        return;
    m_closedEmitted = true;
    emit closed();
}
