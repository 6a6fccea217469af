// The fake clock: timers expire in order of their due time, once per interval.
#include "platform/testing/fakeplatform.h"
#include "support/norvoerror.h"

#include <memory>
#include <QTest>

namespace {

struct Expiry {
    int tag;
    qint64 at;
    bool operator==(const Expiry& o) const { return tag == o.tag && at == o.at; }
};

// Shown by QCOMPARE when two logs differ (found through argument-dependent lookup).
char* toString(const Expiry& e) {
    return qstrdup(QByteArray(QByteArray::number(e.tag) + "@" + QByteArray::number(e.at)).constData());
}

} // namespace

class TestFakePlatform : public QObject {
    Q_OBJECT
private slots:
    void expiresInOrder();
    void oneExpiryPerInterval();
    void stopAndRestart();
    void restartFromItsOwnExpiry();
    void stopAnotherTimerOnTheWay();
    void deleteTimerOnTheWay();
    void platformGoneBeforeItsTimers();
    void fakeSocketPlaysThePeer();

private:
    // Records every expiry of the timer as (tag, tick count).
    void record(FakePlatform& platform, TaggedTimer* timer) {
        connect(timer, &TaggedTimer::timeout, this, [this, &platform, timer] {
            m_log.append({timer->tag(), platform.tickCount()});
        });
    }
    QList<Expiry> take() { return std::exchange(m_log, {}); }

    QList<Expiry> m_log;
};

void TestFakePlatform::expiresInOrder() {
    FakePlatform platform;
    QObject owner;
    const qint64 t0 = platform.tickCount();
    TaggedTimer* a = platform.createTimer(&owner);
    TaggedTimer* b = platform.createTimer(&owner);
    TaggedTimer* c = platform.createTimer(&owner);
    record(platform, a);
    record(platform, b);
    record(platform, c);
    a->start(300, 1);
    b->start(100, 2);
    c->start(200, 3);
    platform.advance(350);
    // Ties go to the timer created first.
    QCOMPARE(take(),
             (QList<Expiry>{{2, t0 + 100}, {2, t0 + 200}, {3, t0 + 200}, {1, t0 + 300}, {2, t0 + 300}}));
    QCOMPARE(platform.tickCount(), t0 + 350);
}

void TestFakePlatform::oneExpiryPerInterval() {
    FakePlatform platform;
    QObject owner;
    const qint64 t0 = platform.tickCount();
    TaggedTimer* t = platform.createTimer(&owner);
    record(platform, t);
    t->start(100, 7);
    QVERIFY(t->isActive());
    platform.advance(99);
    QVERIFY(take().isEmpty());
    platform.advance(1);
    QCOMPARE(take(), (QList<Expiry>{{7, t0 + 100}}));
    platform.advance(1000); // one big step still gives every expiry, each at its own time
    const QList<Expiry> log = take();
    QCOMPARE(log.size(), 10);
    for (int i = 0; i < log.size(); ++i)
        QCOMPARE(log[i].at, t0 + 200 + 100 * i);
    platform.advance(0);
    QVERIFY(take().isEmpty());
}

void TestFakePlatform::stopAndRestart() {
    FakePlatform platform;
    QObject owner;
    const qint64 t0 = platform.tickCount();
    TaggedTimer* t = platform.createTimer(&owner);
    record(platform, t);
    t->start(500, 1);
    platform.advance(400);
    t->start(500, 2); // a restart counts from now, with the new tag
    platform.advance(400);
    QVERIFY(take().isEmpty());
    platform.advance(100);
    QCOMPARE(take(), (QList<Expiry>{{2, t0 + 900}}));
    t->stop();
    QVERIFY(!t->isActive());
    QCOMPARE(t->interval(), 0);
    platform.advance(5000);
    QVERIFY(take().isEmpty());
    t->setInterval(-5); // a negative interval stops too
    QVERIFY(!t->isActive());
    platform.advance(5000);
    QVERIFY(take().isEmpty());
}

void TestFakePlatform::restartFromItsOwnExpiry() {
    // The engine's pattern: on expiry, look at the tag and start the next wait.
    FakePlatform platform;
    QObject owner;
    const qint64 t0 = platform.tickCount();
    TaggedTimer* t = platform.createTimer(&owner);
    record(platform, t);
    connect(t, &TaggedTimer::timeout, this, [t] {
        if (t->tag() == 1)
            t->start(1000, 2);
        else
            t->stop();
    });
    t->start(100, 1);
    platform.advance(10000);
    QCOMPARE(take(), (QList<Expiry>{{1, t0 + 100}, {2, t0 + 1100}}));
    QVERIFY(!t->isActive());
}

void TestFakePlatform::stopAnotherTimerOnTheWay() {
    FakePlatform platform;
    QObject owner;
    const qint64 t0 = platform.tickCount();
    TaggedTimer* first = platform.createTimer(&owner);
    TaggedTimer* second = platform.createTimer(&owner);
    record(platform, first);
    record(platform, second);
    connect(first, &TaggedTimer::timeout, this, [first, second] {
        first->stop();
        second->stop();
    });
    first->start(100, 1);
    second->start(200, 2);
    platform.advance(1000);
    QCOMPARE(take(), (QList<Expiry>{{1, t0 + 100}}));
}

void TestFakePlatform::deleteTimerOnTheWay() {
    FakePlatform platform;
    QObject owner;
    TaggedTimer* killer = platform.createTimer(&owner);
    TaggedTimer* victim = platform.createTimer(&owner);
    connect(killer, &TaggedTimer::timeout, this, [killer, victim] {
        delete victim;
        killer->stop();
    });
    killer->start(100, 1);
    victim->start(100, 2);
    platform.advance(1000);
    QCOMPARE(platform.timers().size(), 1);
}

void TestFakePlatform::platformGoneBeforeItsTimers() {
    // Timers belong to their parent, which may outlive the platform: the platform lets go of
    // them, so a timer started afterwards never falls due (a timer still reading the dead
    // platform's clock would, and ASan reports that read).
    auto owner = std::make_unique<QObject>();
    auto platform = std::make_unique<FakePlatform>();
    auto* t = static_cast<FakeTimer*>(platform->createTimer(owner.get()));
    const qint64 t0 = platform->tickCount();
    t->start(100, 1);
    QCOMPARE(t->dueAt(), t0 + 100);
    platform.reset();
    t->stop();
    t->start(50, 2);
    QCOMPARE(t->dueAt(), 0);
    QCOMPARE(t->interval(), 50);
    QCOMPARE(t->tag(), 2);
    owner.reset(); // deletes the timer, which must not touch the platform on its way out
}

void TestFakePlatform::fakeSocketPlaysThePeer() {
    FakePlatform platform;
    QObject owner;
    auto* socket = static_cast<FakeSocket*>(platform.createSocket(&owner));
    QCOMPARE(platform.lastSocket(), socket);
    QCOMPARE(socket->state(), TcpSocket::Closed);
    socket->connectToHost(QStringLiteral("127.0.0.1"), 3003);
    QCOMPARE(socket->connectAttempts(), 1);
    bool threw = false;
    try {
        socket->write("early");
    } catch (const NorvoError& e) {
        threw = e.number() == TcpSocket::ErrNotConnected;
    }
    QVERIFY(threw);
    socket->acceptConnection();
    QVERIFY(socket->isConnected());
    socket->write("a\nb\n");
    QCOMPARE(socket->writtenLines(), (QList<QByteArray>{"a", "b"}));
    socket->receive("x");
    socket->receive("y");
    QCOMPARE(socket->readAll(), QByteArray("xy"));
    socket->close();
    QCOMPARE(socket->state(), TcpSocket::Closed);
    QCOMPARE(socket->closeCount(), 1);
}

QTEST_GUILESS_MAIN(TestFakePlatform)
#include "tst_fakeplatform.moc"
