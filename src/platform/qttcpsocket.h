#pragma once

#include "platform/netmodule.h"
#include "platform/tcpsocket.h"

// TcpSocket over Qt's sockets, which live in the network module: the module is loaded at the
// first connection, and each connection gets its own QTcpSocket there. A closed connection is
// left to flush its output and delete itself, so late signals of an old connection never reach
// us.
class QtTcpSocket : public TcpSocket, private NetConnection::Listener {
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

private:
    void netConnected() override;
    void netDataArrival(qint64 bytesTotal) override;
    void netClosed() override;
    void netError(int number, const QString& description) override;

    NetConnection* m_connection = nullptr; // a child, made at the first connection
    static inline int s_lingerMs = 10000;
};
