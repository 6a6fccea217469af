#pragma once

#include <QtGlobal>

class QObject;
class TcpSocket;
class TaggedTimer;

// Where the engine and the HTTP client get sockets, timers and the tick count. The system
// platform serves them from Qt; tests hand in a FakePlatform to drive time and faults.
class Platform {
public:
    virtual ~Platform() = default;
    virtual TcpSocket* createSocket(QObject* parent) = 0;
    virtual TaggedTimer* createTimer(QObject* parent) = 0;
    // Milliseconds from an arbitrary start, never going backwards.
    virtual qint64 tickCount() const = 0;

    static Platform& system();
};
