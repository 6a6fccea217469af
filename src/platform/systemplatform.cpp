/*
 * Supplies the Qt-backed sockets, timers and clock behind Platform::system(). Sockets and timers
 * belong to the parent passed in.
 */
#include "platform/platform.h"
#include "platform/qttcpsocket.h"
#include "platform/taggedtimer.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class QtTaggedTimer : public TaggedTimer {
public:
    explicit QtTaggedTimer(QObject* parent) : TaggedTimer(parent) {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &TaggedTimer::timeout);
    }
    void setInterval(int ms) override {
        // Returns before start, since a QTimer with interval 0 would fire on every pass of the
        // event loop.
        if (ms <= 0) {
            m_timer.stop();
            m_interval = 0;
            return;
        }
        m_interval = ms;
        // Starting a running timer restarts it, so setting even the same interval begins a full
        // new wait.
        m_timer.start(ms);
    }
    int interval() const override { return m_interval; }

private:
    QTimer m_timer;
    int m_interval = 0;
};

class SystemPlatform : public Platform {
public:
    SystemPlatform() { m_clock.start(); }
    TcpSocket* createSocket(QObject* parent) override { return new QtTcpSocket(parent); }
    TaggedTimer* createTimer(QObject* parent) override { return new QtTaggedTimer(parent); }
    qint64 tickCount() const override { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
};

} // namespace

Platform& Platform::system() {
    // Built at the first call, which is also when tickCount begins at zero.
    static SystemPlatform platform;
    return platform;
}
