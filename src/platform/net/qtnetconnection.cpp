#include "platform/net/qtnetconnection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>

namespace {

// At most this much is taken from the system per read. A server flooding a client that lags
// behind leaves the rest in the system's buffer, which holds the server back, instead of in ours:
// a flood costs the same memory however far behind the client is.
constexpr qint64 ReadChunkBytes = 64 * 1024;

} // namespace

QtNetConnection::QtNetConnection(Listener* listener, QObject* parent)
    : QObject(parent), m_listener(listener) {}

QtNetConnection::~QtNetConnection() {
    detach(m_lingerMs);
}

int QtNetConnection::winsockError(QAbstractSocket::SocketError error) {
    using S = TcpSocket;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return S::ErrConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        return S::ErrConnectionAborted;
    case QAbstractSocket::HostNotFoundError:
        return S::ErrHostNotFound;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketTimeoutError:
        return S::ErrTimedOut;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    case QAbstractSocket::NetworkError:
        return S::ErrConnectionReset;
    default:
        return 10050;
    }
}

void QtNetConnection::connectToHost(const QString& host, quint16 port) {
    detach(m_lingerMs);
    m_failed = false;
    m_peerClosed = false;
    m_reset = false;
    m_socket = new QTcpSocket(this);
    QTcpSocket* s = m_socket;
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    s->setReadBufferSize(ReadChunkBytes);
    connect(s, &QTcpSocket::connected, this, [this] {
        watchReadNotifier();
        m_listener->netConnected();
    });
    connect(s, &QTcpSocket::readyRead, this, &QtNetConnection::onReadyRead);
    connect(s, &QTcpSocket::disconnected, this, &QtNetConnection::onDisconnected);
    connect(s, &QTcpSocket::errorOccurred, this, &QtNetConnection::onError);
    s->connectToHost(host, port);
}

int QtNetConnection::write(const QByteArray& bytes, QString* description) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        *description = TcpSocket::winsockText(TcpSocket::ErrNotConnected);
        return TcpSocket::ErrNotConnected;
    }
    if (m_socket->write(bytes) != bytes.size()) {
        *description = m_socket->errorString();
        return winsockError(m_socket->error());
    }
    return 0;
}

QByteArray QtNetConnection::readAll() {
    m_readInHandler = true;
    return m_socket ? m_socket->readAll() : QByteArray();
}

void QtNetConnection::close(int lingerMs) {
    m_lingerMs = lingerMs;
    detach(lingerMs);
}

void QtNetConnection::detach(int lingerMs) {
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
        QTimer::singleShot(lingerMs, s, [s] {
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

TcpSocket::State QtNetConnection::state() const {
    using S = TcpSocket;
    if (!m_socket)
        return S::Closed;
    if (m_peerClosed)
        return S::Closing;
    if (m_failed)
        return S::Error;
    switch (m_socket->state()) {
    case QAbstractSocket::UnconnectedState:
        return S::Closed;
    case QAbstractSocket::HostLookupState:
        return S::ResolvingHost;
    case QAbstractSocket::ConnectingState:
        return S::Connecting;
    case QAbstractSocket::ConnectedState:
        return S::Connected;
    case QAbstractSocket::ClosingState:
        return S::Closing;
    default:
        return S::Open;
    }
}

QString QtNetConnection::localAddress() const {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return QString();
    return m_socket->localAddress().toString();
}

void QtNetConnection::watchReadNotifier() {
    // Qt reads ECONNRESET as an orderly end of stream; to keep the reset's own number we look at
    // the descriptor just before Qt reads it.
    if (!m_socket)
        return;
    for (QSocketNotifier* n : m_socket->findChildren<QSocketNotifier*>())
        if (n->type() == QSocketNotifier::Read)
            n->installEventFilter(this);
}

bool QtNetConnection::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::SockAct && m_socket && !m_reset) {
        // Lingering connections of earlier sessions keep the filter; only the current one counts.
        QObject* owner = watched->parent();
        while (owner && owner != m_socket.data())
            owner = owner->parent();
        if (owner)
            probeReset();
    }
    return QObject::eventFilter(watched, event);
}

void QtNetConnection::probeReset() {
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

void QtNetConnection::onReadyRead() {
    if (!m_socket || m_socket->bytesAvailable() <= 0)
        return;
    QPointer<QtNetConnection> self(this);
    m_readInHandler = false;
    m_listener->netDataArrival(m_socket->bytesAvailable());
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

void QtNetConnection::onDisconnected() {
    if (!m_socket)
        return;
    if (m_socket->bytesAvailable() > 0) {
        // The owner may close or even delete us while it reads the last bytes.
        QPointer<QtNetConnection> self(this);
        m_listener->netDataArrival(m_socket->bytesAvailable());
        if (!self)
            return;
    }
    if (m_socket && !m_failed && !m_peerClosed) {
        m_peerClosed = true; // reported once; the owner closes to reuse the component
        m_listener->netClosed();
    }
}

void QtNetConnection::onError(QAbstractSocket::SocketError error) {
    if (!m_socket || m_failed || m_peerClosed)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError && m_reset) {
        // The bytes that came before the reset are still the owner's.
        QPointer<QtNetConnection> self(this);
        if (m_socket->bytesAvailable() > 0)
            m_listener->netDataArrival(m_socket->bytesAvailable());
        if (!self || !m_socket || m_failed || m_peerClosed)
            return;
        m_failed = true;
        m_listener->netError(TcpSocket::ErrConnectionReset,
                             TcpSocket::winsockText(TcpSocket::ErrConnectionReset));
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    m_failed = true;
    int number = winsockError(error);
    QString text = m_socket->errorString();
    m_listener->netError(number, text.isEmpty() ? TcpSocket::winsockText(number) : text);
}
