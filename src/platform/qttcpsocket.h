#pragma once

#include "platform/tcpsocket.h"

#include <QAbstractSocket>
#include <QPointer>

class QTcpSocket;

// TcpSocket over QTcpSocket. Every connection gets its own QTcpSocket; a closed one is left to
// flush its output and delete itself, so late signals of an old connection never reach us.
class QtTcpSocket : public TcpSocket {
    Q_OBJECT
public:
    explicit QtTcpSocket(QObject* parent = nullptr);
    ~QtTcpSocket() override;

    void connectToRemote() override;
    void write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    void close() override;
    State state() const override;
    QString localAddress() const override;

    // How long a closed connection may take to hand its last bytes to the peer (default 10 s).
    static void setLingerLimit(int ms) { s_lingerMs = ms; }

    // The Winsock number and text for a Qt socket error.
    static int winsockError(QAbstractSocket::SocketError error);
    static QString winsockText(int number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchReadNotifier();
    void probeReset();
    void onReadyRead();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void detach();

    QPointer<QTcpSocket> m_socket;
    bool m_failed = false;
    bool m_peerClosed = false;
    bool m_readInHandler = false; // the owner read during its last data-arrival handler
    bool m_recheckQueued = false; // a look at bytes left after a handler is pending
    bool m_reset = false;         // the peer reset the connection (seen before Qt read it as a close)
    static inline int s_lingerMs = 10000;
};
