#pragma once

#include "platform/netmodule.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>

class QTcpSocket;

// A connection of the network module over QTcpSocket. Every connection gets its own QTcpSocket;
// a closed one is left to flush its output and delete itself, so late signals of an old
// connection never reach the listener.
class QtNetConnection : public QObject, public NetConnection {
    Q_OBJECT
public:
    QtNetConnection(Listener* listener, QObject* parent);
    ~QtNetConnection() override;

    void connectToHost(const QString& host, quint16 port) override;
    int write(const QByteArray& bytes, QString* description) override;
    QByteArray readAll() override;
    void close(int lingerMs) override;
    TcpSocket::State state() const override;
    QString localAddress() const override;

    // The Winsock number for a Qt socket error.
    static int winsockError(QAbstractSocket::SocketError error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchReadNotifier();
    void probeReset();
    void onReadyRead();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void detach(int lingerMs);

    Listener* m_listener;
    int m_lingerMs = 10000; // the owner's last word, also for a connection deleted with it
    QPointer<QTcpSocket> m_socket;
    bool m_failed = false;
    bool m_peerClosed = false;
    bool m_readInHandler = false; // the owner read during its last data-arrival handler
    bool m_recheckQueued = false; // a look at bytes left after a handler is pending
    bool m_reset = false;         // the peer reset the connection (seen before Qt read it as a close)
};
