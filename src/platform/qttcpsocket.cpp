#include "platform/qttcpsocket.h"

#include "support/norvoerror.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>

QtTcpSocket::QtTcpSocket(QObject* parent) : TcpSocket(parent) {}

QtTcpSocket::~QtTcpSocket() {
    detach();
}

int QtTcpSocket::winsockError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ErrConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        return ErrConnectionAborted;
    case QAbstractSocket::HostNotFoundError:
        return ErrHostNotFound;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketTimeoutError:
        return ErrTimedOut;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    case QAbstractSocket::NetworkError:
        return ErrConnectionReset;
    default:
        return 10050;
    }
}

QString QtTcpSocket::winsockText(int number) {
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

void QtTcpSocket::connectToRemote() {
    if (state() != Closed)
        throw NorvoError(40020, QStringLiteral("TcpSocket"),
                         QStringLiteral("Invalid operation at current state"));
    m_failed = false;
    m_peerClosed = false;
    m_reset = false;
    m_socket = new QTcpSocket(this);
    QTcpSocket* s = m_socket;
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(s, &QTcpSocket::connected, this, [this] {
        watchReadNotifier();
        emit connected();
    });
    connect(s, &QTcpSocket::readyRead, this, &QtTcpSocket::onReadyRead);
    connect(s, &QTcpSocket::disconnected, this, &QtTcpSocket::onDisconnected);
    connect(s, &QTcpSocket::errorOccurred, this, &QtTcpSocket::onError);
    s->connectToHost(remoteHost(), remotePort());
}

void QtTcpSocket::write(const QByteArray& bytes) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        throw NorvoError(ErrNotConnected, QStringLiteral("TcpSocket"), winsockText(ErrNotConnected));
    if (m_socket->write(bytes) != bytes.size()) {
        int number = winsockError(m_socket->error());
        throw NorvoError(number, QStringLiteral("TcpSocket"), m_socket->errorString());
    }
}

QByteArray QtTcpSocket::readAll() {
    m_readInHandler = true;
    return m_socket ? m_socket->readAll() : QByteArray();
}

void QtTcpSocket::close() {
    detach();
}

void QtTcpSocket::detach() {
    m_failed = false;
    m_peerClosed = false;
    m_reset = false;
    if (!m_socket)
        return;
    QTcpSocket* s = m_socket;
    m_socket = nullptr;
    disconnect(s, nullptr, this, nullptr);
    // Held by the application while it lingers, so that it goes with the program at the latest.
    s->setParent(QCoreApplication::instance());
    if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() > 0) {
        // Let the last lines (the "e" of a disconnect) reach the peer, then go; a peer that
        // does not read gets a limited time, not our memory for good.
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::errorOccurred, s, &QObject::deleteLater);
        QTimer::singleShot(s_lingerMs, s, [s] {
            s->abort();
            s->deleteLater();
        });
        s->disconnectFromHost();
        if (s->state() == QAbstractSocket::UnconnectedState)
            s->deleteLater();
    } else {
        s->abort();
        s->deleteLater();
    }
}

TcpSocket::State QtTcpSocket::state() const {
    if (!m_socket)
        return Closed;
    if (m_peerClosed)
        return Closing;
    if (m_failed)
        return Error;
    switch (m_socket->state()) {
    case QAbstractSocket::UnconnectedState:
        return Closed;
    case QAbstractSocket::HostLookupState:
        return ResolvingHost;
    case QAbstractSocket::ConnectingState:
        return Connecting;
    case QAbstractSocket::ConnectedState:
        return Connected;
    case QAbstractSocket::ClosingState:
        return Closing;
    default:
        return Open;
    }
}

QString QtTcpSocket::localAddress() const {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return QString();
    return m_socket->localAddress().toString();
}

void QtTcpSocket::watchReadNotifier() {
    // Qt reads ECONNRESET as an orderly end of stream; to keep the reset's own number we look at
    // the descriptor just before Qt reads it.
    if (!m_socket)
        return;
    for (QSocketNotifier* n : m_socket->findChildren<QSocketNotifier*>())
        if (n->type() == QSocketNotifier::Read)
            n->installEventFilter(this);
}

bool QtTcpSocket::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::SockAct && m_socket && !m_reset) {
        // Lingering connections of earlier sessions keep the filter; only the current one counts.
        QObject* owner = watched->parent();
        while (owner && owner != m_socket.data())
            owner = owner->parent();
        if (owner)
            probeReset();
    }
    return TcpSocket::eventFilter(watched, event);
}

void QtTcpSocket::probeReset() {
    const qintptr fd = m_socket->socketDescriptor();
    if (fd < 0)
        return;
    // Peeking takes the pending error; the read that follows then sees the end of stream, which
    // is what Qt makes of a reset anyway. Data still queued before the reset comes first.
    char byte;
    ssize_t r;
    do {
        r = ::recv(int(fd), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0 && errno == ECONNRESET)
        m_reset = true;
}

void QtTcpSocket::onReadyRead() {
    if (!m_socket || m_socket->bytesAvailable() <= 0)
        return;
    QPointer<QtTcpSocket> self(this);
    m_readInHandler = false;
    emit dataArrival(m_socket->bytesAvailable());
    // Qt does not repeat its ready-read signal for bytes that came while the owner's handler let
    // events run; announce them from the event loop. An owner that read nothing meanwhile chose
    // to leave them, and hears again when more arrive.
    if (self && m_socket && m_readInHandler && m_socket->bytesAvailable() > 0 && !m_recheckQueued) {
        m_recheckQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_recheckQueued = false;
                onReadyRead();
            },
            Qt::QueuedConnection);
    }
}

void QtTcpSocket::onDisconnected() {
    if (!m_socket)
        return;
    if (m_socket->bytesAvailable() > 0) {
        // The owner may close or even delete us while it reads the last bytes.
        QPointer<QtTcpSocket> self(this);
        emit dataArrival(m_socket->bytesAvailable());
        if (!self)
            return;
    }
    if (m_socket && !m_failed && !m_peerClosed) {
        m_peerClosed = true; // reported once; the owner closes to reuse the component
        emit closed();
    }
}

void QtTcpSocket::onError(QAbstractSocket::SocketError error) {
    if (!m_socket || m_failed || m_peerClosed)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError && m_reset) {
        // The bytes that came before the reset are still the owner's.
        QPointer<QtTcpSocket> self(this);
        if (m_socket->bytesAvailable() > 0)
            emit dataArrival(m_socket->bytesAvailable());
        if (!self || !m_socket || m_failed || m_peerClosed)
            return;
        m_failed = true;
        emit this->error(ErrConnectionReset, winsockText(ErrConnectionReset));
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    m_failed = true;
    int number = winsockError(error);
    QString text = m_socket->errorString();
    emit this->error(number, text.isEmpty() ? winsockText(number) : text);
}
