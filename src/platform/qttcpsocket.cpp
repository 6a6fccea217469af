/*
 * Passes socket calls on to a connection made by the network module, and turns that connection's
 * callbacks into signals. Until the first connectToRemote there is no connection: the state is
 * Closed, reads are empty and writes throw ErrNotConnected.
 */
#include "platform/qttcpsocket.h"

#include "support/norvoerror.h"

QtTcpSocket::QtTcpSocket(QObject* parent) : TcpSocket(parent) {}

// The child connection is deleted later, by the QObject base, when our listener part is already
// gone. Closing here cuts its callbacks in time and hands over the current linger limit.
QtTcpSocket::~QtTcpSocket() {
    if (m_connection)
        m_connection->close(s_lingerMs);
}

void QtTcpSocket::connectToRemote() {
    // A connection that failed or was ended by the peer is not Closed yet, so close() must come
    // before a reconnect.
    if (state() != Closed)
        throw NorvoError(40020, QStringLiteral("TcpSocket"),
                         QStringLiteral("Invalid operation at current state"));
    if (!m_connection) {
        QString why;
        NetModule* net = LoadNetModule(&why);
        if (!net)
            throw NorvoError(10050, QStringLiteral("TcpSocket"), QStringLiteral("No network module:") + why);
        m_connection = net->createConnection(this, this);
    }
    m_connection->connectToHost(remoteHost(), remotePort());
}

void QtTcpSocket::write(const QByteArray& bytes) {
    QString description = winsockText(ErrNotConnected);
    const int number = m_connection ? m_connection->write(bytes, &description) : ErrNotConnected;
    if (number != 0)
        throw NorvoError(number, QStringLiteral("TcpSocket"), description);
}

QByteArray QtTcpSocket::readAll() {
    return m_connection ? m_connection->readAll() : QByteArray();
}

void QtTcpSocket::close() {
    if (m_connection)
        m_connection->close(s_lingerMs);
}

TcpSocket::State QtTcpSocket::state() const {
    return m_connection ? m_connection->state() : Closed;
}

QString QtTcpSocket::localAddress() const {
    return m_connection ? m_connection->localAddress() : QString();
}

// In this and the next three callbacks the signal comes last, because a handler may delete this
// socket.
void QtTcpSocket::netConnected() {
    emit connected();
}

void QtTcpSocket::netDataArrival(qint64 bytesTotal) {
    emit dataArrival(bytesTotal);
}

void QtTcpSocket::netClosed() {
    emit closed();
}

void QtTcpSocket::netError(int number, const QString& description) {
    emit error(number, description);
}
