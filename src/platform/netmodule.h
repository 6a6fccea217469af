#pragma once

#include "platform/tcpsocket.h"

#include <functional>
#include <QByteArray>
#include <QString>

class QObject;

// What the network module (norvo-net) offers: everything that needs Qt Network. A program loads
// it at its first connection or name lookup (see modules.h), so that a client that is only
// started maps neither Qt Network nor what that pulls in (Kerberos, the proxy resolver). Both
// sides meet only through these plain interfaces.

// One TCP connection at a time, reusable after close(); driven by QtTcpSocket, whose behaviour
// tcpsocket.h describes.
class NetConnection {
public:
    // Told what happens on the connection. Each call may delete the connection's parent and
    // with it the connection.
    class Listener {
    public:
        virtual void netConnected() = 0;
        virtual void netDataArrival(qint64 bytesTotal) = 0;
        virtual void netClosed() = 0;
        virtual void netError(int number, const QString& description) = 0;

    protected:
        ~Listener() = default;
    };

    virtual void connectToHost(const QString& host, quint16 port) = 0;
    // 0 when the bytes are queued, else the Winsock number (and *description).
    virtual int write(const QByteArray& bytes, QString* description) = 0;
    virtual QByteArray readAll() = 0;
    // A connection with bytes still queued gets up to lingerMs to hand them to the peer.
    virtual void close(int lingerMs) = 0;
    virtual TcpSocket::State state() const = 0;
    virtual QString localAddress() const = 0;

protected:
    ~NetConnection() = default;
};

class NetModule {
public:
    // A connection that lives as a child of parent (and goes with it).
    virtual NetConnection* createConnection(NetConnection::Listener* listener, QObject* parent) = 0;
    // Looks up the host name of an address; done gets the name, or an empty name and the reason
    // (empty when the address simply has no name), on the event loop while context lives.
    virtual void lookUpHostName(const QString& address, QObject* context,
                                std::function<void(const QString& name, const QString& error)> done) = 0;

protected:
    ~NetModule() = default;
};

// The module's one entry point.
#define NORVO_NET_ENTRY "norvoNetModule"
using NetModuleEntry = NetModule* (*)();

// The module, loaded once; null when it is missing or broken (the first call says why on the
// debug output and in *why).
NetModule* LoadNetModule(QString* why = nullptr);
