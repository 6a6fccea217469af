/*
 * Stands in for the network and the clock, so that a test decides when connections open, bytes
 * arrive and timers expire. The socket's test side changes the state or the inbox first and then
 * emits the signal, so directly connected slots run inside the test's own call and see the new
 * situation. Timers enlist with the platform, which compares their due times in advance() and
 * moves its clock from one expiry to the next.
 */
#include "platform/testing/fakeplatform.h"

#include "support/norvoerror.h"

#include <limits>

void FakeSocket::connectToRemote() {
    ++m_connectAttempts;
    // The armed failure is cleared before the throw, so it hits one attempt only. It goes ahead of
    // the state check and leaves the state as it was.
    if (m_failConnectNumber != 0) {
        int number = m_failConnectNumber;
        m_failConnectNumber = 0;
        throw NorvoError(number, QStringLiteral("TcpSocket"), m_failConnectText);
    }
    if (m_state != Closed)
        throw NorvoError(40020, QStringLiteral("TcpSocket"),
                         QStringLiteral("Invalid operation at current state"));
    m_inbox.clear();
    m_state = Connecting;
}

void FakeSocket::write(const QByteArray& bytes) {
    if (m_state != Connected)
        throw NorvoError(ErrNotConnected, QStringLiteral("TcpSocket"),
                         QStringLiteral("Socket is not connected"));
    if (m_writeErrorNumber != 0)
        throw NorvoError(m_writeErrorNumber, QStringLiteral("TcpSocket"), m_writeErrorText);
    m_written += bytes;
}

QByteArray FakeSocket::readAll() {
    QByteArray out;
    out.swap(m_inbox);
    return out;
}

void FakeSocket::close() {
    ++m_closeCount;
    m_state = Closed;
    m_inbox.clear();
}

void FakeSocket::failNextConnect(int number, const QString& description) {
    m_failConnectNumber = number;
    m_failConnectText = description;
}

void FakeSocket::acceptConnection() {
    m_state = Connected;
    emit connected();
}

void FakeSocket::receive(const QByteArray& bytes) {
    // The signal carries everything unread, not just the new bytes: with 3 bytes waiting and 2
    // more received it says 5.
    m_inbox += bytes;
    emit dataArrival(m_inbox.size());
}

void FakeSocket::peerClose() {
    m_state = Closing;
    emit closed();
}

void FakeSocket::fail(int number, const QString& description) {
    m_state = Error;
    emit error(number, description);
}

void FakeSocket::setWriteError(int number, const QString& description) {
    m_writeErrorNumber = number;
    m_writeErrorText = description;
}

QByteArray FakeSocket::takeWritten() {
    QByteArray out;
    out.swap(m_written);
    return out;
}

QList<QByteArray> FakeSocket::writtenLines() const {
    // A final line feed makes split() add an empty piece, which is removed below; empty lines in
    // between stay.
    QList<QByteArray> lines = m_written.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

FakeTimer::FakeTimer(FakePlatform* platform, QObject* parent) : TaggedTimer(parent), m_platform(platform) {
    m_platform->m_timers.append(this);
}

FakeTimer::~FakeTimer() {
    if (m_platform)
        m_platform->m_timers.removeOne(this);
}

void FakeTimer::setInterval(int ms) {
    m_interval = ms > 0 ? ms : 0;
    // Once the platform is gone the clock stands still for good: the timer never falls due.
    m_dueAt = (m_interval > 0 && m_platform) ? m_platform->m_now + m_interval : 0;
}

FakePlatform::~FakePlatform() {
    // Timers outlive us only through their parents; keep them from touching a dead platform.
    for (FakeTimer* t : std::as_const(m_timers))
        t->m_platform = nullptr;
    m_timers.clear();
}

TcpSocket* FakePlatform::createSocket(QObject* parent) {
    auto* socket = new FakeSocket(parent);
    m_sockets.append(socket);
    return socket;
}

TaggedTimer* FakePlatform::createTimer(QObject* parent) {
    return new FakeTimer(this, parent);
}

void FakePlatform::advance(qint64 ms) {
    const qint64 target = m_now + ms;
    for (;;) {
        FakeTimer* next = nullptr;
        qint64 due = std::numeric_limits<qint64>::max();
        for (FakeTimer* t : std::as_const(m_timers)) {
            // On equal due times the strict comparison keeps the timer that was created first.
            if (t->m_interval > 0 && t->m_dueAt <= target && t->m_dueAt < due) {
                due = t->m_dueAt;
                next = t;
            }
        }
        if (!next)
            break;
        m_now = due;
        // Rearmed before the signal, so that a slot may stop or restart the timer and have the
        // last word. With an interval of 100, a timer due at 1000100 is next due at 1000200.
        next->m_dueAt = due + next->m_interval;
        QPointer<FakeTimer> guard(next);
        emit next->timeout();
    }
    m_now = target;
}
