#pragma once

#include "platform/platform.h"
#include "platform/testing/fakeplatform.h"

// Real sockets on loopback, timers and the tick count on a clock the test moves: an end-to-end
// test can wait out the engine's 15 s between reconnect attempts or an away window's minute
// without waiting.
class LoopbackFakeClock : public Platform {
public:
    FakePlatform clock;
    TcpSocket* createSocket(QObject* parent) override { return Platform::system().createSocket(parent); }
    TaggedTimer* createTimer(QObject* parent) override { return clock.createTimer(parent); }
    qint64 tickCount() const override { return clock.tickCount(); }
};
