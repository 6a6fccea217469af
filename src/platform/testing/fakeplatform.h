#pragma once

#include "platform/platform.h"
#include "platform/tcpsocket.h"
#include "platform/taggedtimer.h"

#include <QList>
#include <QPointer>

class FakePlatform;

// A socket driven by the test: it records what is written and lets the test play the peer
// (accept, send bytes, close, fail) without any network.
class FakeSocket : public TcpSocket {
    Q_OBJECT
public:
    explicit FakeSocket(QObject* parent = nullptr) : TcpSocket(parent) {}

    void connectToRemote() override;
    void write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    void close() override;
    State state() const override { return m_state; }
    QString localAddress() const override { return m_state == Connected ? m_localAddress : QString(); }

    // --- test side ---
    int connectAttempts() const { return m_connectAttempts; }
    // The next connectToRemote() throws this error instead of starting.
    void failNextConnect(int number, const QString& description);
    // The pending connect succeeds: state Connected, connected() raised.
    void acceptConnection();
    // The peer sends bytes: they are queued and dataArrival() is raised.
    void receive(const QByteArray& bytes);
    // The peer closes the connection.
    void peerClose();
    // A socket error, as the system would report it.
    void fail(int number, const QString& description);
    // Writes fail with this error until cleared with number 0.
    void setWriteError(int number, const QString& description = QString());
    void setLocalAddress(const QString& address) { m_localAddress = address; }

    QByteArray written() const { return m_written; }
    QByteArray takeWritten();
    // The written bytes cut at line feeds (line feeds removed).
    QList<QByteArray> writtenLines() const;
    int closeCount() const { return m_closeCount; }

private:
    State m_state = Closed;
    QByteArray m_inbox;
    QByteArray m_written;
    QString m_localAddress = QStringLiteral("127.0.0.1");
    int m_connectAttempts = 0;
    int m_closeCount = 0;
    int m_failConnectNumber = 0;
    QString m_failConnectText;
    int m_writeErrorNumber = 0;
    QString m_writeErrorText;
};

// A timer that runs on the FakePlatform's clock.
class FakeTimer : public TaggedTimer {
    Q_OBJECT
public:
    FakeTimer(FakePlatform* platform, QObject* parent);
    ~FakeTimer() override;
    void setInterval(int ms) override;
    int interval() const override { return m_interval; }
    qint64 dueAt() const { return m_dueAt; }

private:
    friend class FakePlatform;
    FakePlatform* m_platform;
    int m_interval = 0;
    qint64 m_dueAt = 0;
};

// Time stands still until the test advances it; timers expire in order of their due time,
// once per interval, and the tick count follows.
class FakePlatform : public Platform {
public:
    FakePlatform() = default;
    ~FakePlatform() override;

    TcpSocket* createSocket(QObject* parent) override;
    TaggedTimer* createTimer(QObject* parent) override;
    qint64 tickCount() const override { return m_now; }

    // Moves the clock forward, firing every timer that falls due on the way.
    void advance(qint64 ms);
    void setTickCount(qint64 now) { m_now = now; }

    // Every socket created so far, oldest first (null once deleted).
    QList<QPointer<FakeSocket>> sockets() const { return m_sockets; }
    FakeSocket* lastSocket() const { return m_sockets.isEmpty() ? nullptr : m_sockets.last().data(); }
    QList<FakeTimer*> timers() const { return m_timers; }

private:
    friend class FakeTimer;
    qint64 m_now = 1000000;
    QList<QPointer<FakeSocket>> m_sockets;
    QList<FakeTimer*> m_timers;
};
