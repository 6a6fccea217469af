// The Qt socket component (and the network module under it) against a real server on loopback.
#include "platform/net/qtnetconnection.h"
#include "platform/qttcpsocket.h"
#include "support/norvoerror.h"

#include <memory>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>

namespace {

// Exercises the Qt socket component over real loopback connections, with the component and its
// peer in the same thread and sharing one event loop. A fresh listener exists for the length of
// one test. connectToServer() joins a component to it and hands back the server's end, which the
// test then drives by writing, closing or resetting while it checks the signals, states and error
// numbers on the component. Neither side progresses by itself, so a test has to run events (spy
// waits, QTRY macros, qWait) between an action and its effect. The limit below only bounds
// failures: a wait returns as soon as its signal comes.
constexpr int kWaitMs = 10000;

// Reads everything the peer side receives until the connection closes. Waits run the event
// loop, since our socket only sends from there.
QByteArray readUntilClosed(QTcpSocket* peer) {
    QByteArray all;
    // Destroyed on return, which cuts the connection below before the captured local `all` goes
    // away.
    QObject context;
    QObject::connect(peer, &QTcpSocket::readyRead, &context, [&] { all += peer->readAll(); });
    QSignalSpy closed(peer, &QTcpSocket::disconnected);
    // A peer that has already closed will not emit disconnected again, so waiting for it would
    // spend the whole limit.
    if (peer->state() == QAbstractSocket::ConnectedState)
        closed.wait(kWaitMs);
    // The last read picks up bytes that were buffered before the handler was connected.
    return all + peer->readAll();
}

// Reads from the peer side until at least `n` bytes have come.
QByteArray readAtLeast(QTcpSocket* peer, qsizetype n) {
    QSignalSpy ready(peer, &QTcpSocket::readyRead);
    QByteArray all = peer->readAll();
    // A wait that times out ends the loop with fewer than `n` bytes, leaving it to the caller's
    // comparison to fail. The result can also be longer than `n`.
    while (all.size() < n && (peer->bytesAvailable() > 0 || ready.wait(kWaitMs)))
        all += peer->readAll();
    return all;
}

// The NorvoError number a call throws, or 0.
template <typename F> int thrownNumber(F&& call) {
    try {
        call();
    } catch (const NorvoError& e) {
        return e.number();
    }
    // Zero stands for "did not throw", so callers that accept any error number compare with != 0.
    // Exceptions of other types pass through.
    return 0;
}

} // namespace

class TestQtTcpSocket : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around each test function and does not count them as
    // tests.
    void init();
    void cleanup();
    void connectsAndExchangesData();
    void bytesArrivingDuringAHandlersWaitAreAnnounced();
    void floodArrivesInBoundedReads();
    void peerCloseRaisesClosed();
    void peerResetRaisesReset();
    void reconnectAfterClose();
    void refusedConnection();
    void closeFlushesPendingBytes();
    void closeAfterBytesLeftTheBuffer();
    void peerThatNeverReadsGetsLimitedTime();
    void noSignalsAfterClose();
    void writeWhenNotConnectedThrows();
    void connectWhileOpenThrows();
    void deletingAConnectedSocket();
    void deletedByItsOwnerWhileReadingTheLastBytes();
    void winsockNumbers();

private:
    // Connects `socket` to the test server; the server's side of the connection is returned.
    QTcpSocket* connectToServer(QtTcpSocket& socket);

    // Also owns the peer sockets: nextPendingConnection() returns children of the server, so tests
    // use them without deleting them.
    std::unique_ptr<QTcpServer> m_server;
};

void TestQtTcpSocket::init() {
    m_server = std::make_unique<QTcpServer>();
    // Port 0 lets the system pick a free port, so concurrent runs do not collide; tests ask
    // serverPort() for the result.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
}

void TestQtTcpSocket::cleanup() {
    m_server.reset();
}

QTcpSocket* TestQtTcpSocket::connectToServer(QtTcpSocket& socket) {
    // The spy has to exist before the connect call, or a signal emitted early would be missed.
    QSignalSpy connected(&socket, &TcpSocket::connected);
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_server->serverPort());
    if (!connected.wait(kWaitMs))
        return nullptr;
    // The client can see the connection established before the server object has accepted it,
    // because the system completes the handshake on its own.
    if (!m_server->hasPendingConnections() && !m_server->waitForNewConnection(kWaitMs))
        return nullptr;
    return m_server->nextPendingConnection();
}

void TestQtTcpSocket::connectsAndExchangesData() {
    QtTcpSocket socket;
    QCOMPARE(socket.state(), TcpSocket::Closed);
    QTcpSocket* peer = connectToServer(socket);
    QVERIFY(peer);
    QVERIFY(socket.isConnected());
    QCOMPARE(socket.localAddress(), QStringLiteral("127.0.0.1"));

    QSignalSpy arrival(&socket, &TcpSocket::dataArrival);
    peer->write("hello\n");
    QVERIFY(arrival.wait(kWaitMs));
    QVERIFY(arrival.constFirst().constFirst().toLongLong() > 0);
    QByteArray got = socket.readAll();
    // TCP may split the line: if "hel" comes first, got holds 3 of the 6 bytes and the loop waits
    // for the next announcement.
    while (got.size() < 6 && arrival.wait(kWaitMs))
        got += socket.readAll();
    QCOMPARE(got, QByteArray("hello\n"));
    QCOMPARE(socket.readAll(), QByteArray());

    socket.write("answer\n");
    QCOMPARE(readAtLeast(peer, 7), QByteArray("answer\n"));
}

// A handler that lets events run (as the engine's handlers do after opening a window) must not
// leave the bytes that came meanwhile unannounced until the peer happens to send again: Qt does
// not repeat its ready-read signal for them.
void TestQtTcpSocket::bytesArrivingDuringAHandlersWaitAreAnnounced() {
    QtTcpSocket socket;
    QTcpSocket* peer = connectToServer(socket);
    QVERIFY(peer);

    QByteArray got;
    bool waited = false;
    // Declared after the captured locals and so destroyed before them, which disconnects the
    // handler while they still exist.
    QObject context;
    connect(&socket, &TcpSocket::dataArrival, &context, [&] {
        got += socket.readAll();
        // exchange() returns the old value: the first call sees false and goes on to wait, later
        // calls only collect bytes.
        if (std::exchange(waited, true))
            return;
        peer->write("second\n");
        // Pushes the line out now instead of on a later pass of the event loop.
        peer->flush();
        // Wait inside the handler until the second line has reached our side.
        QTcpSocket* inner = socket.findChild<QTcpSocket*>();
        QVERIFY(inner);
        QEventLoop loop;
        QTimer poll;
        // Looks at the inner socket's buffer directly, since the component's own announcement is
        // what is being tested.
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (inner->bytesAvailable() > 0)
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY2(inner->bytesAvailable() > 0, "the second line did not arrive during the wait");
    });
    peer->write("first\n");
    // The peer sends nothing after "second\n", so `got` can only become complete if the component
    // announces those bytes by itself once the handler has returned.
    QTRY_COMPARE_WITH_TIMEOUT(got, QByteArray("first\nsecond\n"), kWaitMs);
}

// A server that sends faster than the client reads fills the system's buffers, not the
// client's memory: each read takes a bounded part, and everything arrives in order.
void TestQtTcpSocket::floodArrivesInBoundedReads() {
    QtTcpSocket socket;
    QTcpSocket* peer = connectToServer(socket);
    QVERIFY(peer);
    QByteArray sent;
    // Numbered lines make lost or swapped parts visible. A line has 11 + 22 = 33 bytes, so the
    // loop stops after 127101 lines with 4194333 bytes.
    for (int i = 0; sent.size() < 4 * 1024 * 1024; ++i)
        sent += QByteArray::number(i).rightJustified(11, '0') + ": a line of the flood\n";
    QByteArray got;
    qsizetype largest = 0;
    int reads = 0;
    QObject context;
    connect(&socket, &TcpSocket::dataArrival, &context, [&] {
        const QByteArray bytes = socket.readAll();
        largest = qMax(largest, bytes.size());
        ++reads;
        got += bytes;
    });
    // Everything the system takes is queued before the client reads any of it.
    peer->write(sent);
    // waitForBytesWritten() does not run the event loop, so the component reads nothing meanwhile.
    // After at most 20 waits of 50 ms the remainder goes out during the wait below.
    for (int i = 0; i < 20 && peer->bytesToWrite() > 0; ++i)
        peer->waitForBytesWritten(50);
    QTRY_VERIFY_WITH_TIMEOUT(got.size() >= sent.size(), kWaitMs);
    QVERIFY(got == sent);
    QVERIFY2(largest <= 64 * 1024, qPrintable(QString::number(largest)));
    // With 4194333 bytes and at most 65536 per read, the division gives a minimum of 64 reads.
    QVERIFY(reads >= sent.size() / (64 * 1024));
}

void TestQtTcpSocket::peerCloseRaisesClosed() {
    QtTcpSocket socket;
    QTcpSocket* peer = connectToServer(socket);
    QVERIFY(peer);
    // One log shared by the three handlers, so the order between different signals can be checked,
    // which separate spies would not show.
    QStringList order;
    QByteArray received;
    connect(&socket, &TcpSocket::dataArrival, this, [&] {
        order << QStringLiteral("data");
        received += socket.readAll();
    });
    connect(&socket, &TcpSocket::closed, this, [&] { order << QStringLiteral("closed"); });
    connect(&socket, &TcpSocket::error, this, [&](int n) { order << QStringLiteral("error %1").arg(n); });
    QSignalSpy closed(&socket, &TcpSocket::closed);

    // The last bytes travel with the close and are announced before it.
    peer->write("e#bye\n");
    // disconnectFromHost() sends what is still queued before it closes.
    peer->disconnectFromHost();
    QVERIFY(closed.wait(kWaitMs));
    QTest::qWait(50); // no second report
    QCOMPARE(received, QByteArray("e#bye\n"));
    QCOMPARE(order.last(), QStringLiteral("closed"));
    QCOMPARE(order.count(QStringLiteral("closed")), 1);
    QVERIFY(!order.join(QLatin1Char(',')).contains(QLatin1String("error")));
    QVERIFY(!socket.isConnected());
    // After the peer's close the component is neither connected nor Closed; it reaches Closed only
    // through its own close().
    QVERIFY(socket.state() != TcpSocket::Closed);
    QCOMPARE(thrownNumber([&] { socket.write("x"); }), int(TcpSocket::ErrNotConnected));
    socket.close();
    QCOMPARE(socket.state(), TcpSocket::Closed);
}

void TestQtTcpSocket::peerResetRaisesReset() {
    QtTcpSocket socket;
    QTcpSocket* peer = connectToServer(socket);
    QVERIFY(peer);
    QStringList order;
    QByteArray received;
    connect(&socket, &TcpSocket::dataArrival, this, [&] {
        order << QStringLiteral("data");
        received += socket.readAll();
    });
    connect(&socket, &TcpSocket::closed, this, [&] { order << QStringLiteral("closed"); });
    connect(&socket, &TcpSocket::error, this,
            [&](int n, const QString& text) { order << QStringLiteral("error %1 %2").arg(n).arg(text); });
    QSignalSpy error(&socket, &TcpSocket::error);

    // Bytes that arrived before the reset are still delivered, then the reset is told apart from
    // an orderly close.
    QSignalSpy arrival(&socket, &TcpSocket::dataArrival);
    peer->write("b#1\n");
    // An abortive close discards what the peer has not sent yet, so the line must have arrived
    // before the reset.
    QVERIFY(arrival.wait(kWaitMs));
    // Linger switched on with a time of zero makes closing the descriptor send a reset instead of
    // the normal end of stream.
    const linger abortive{1, 0};
    QCOMPARE(::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive),
             0);
    peer->abort();
    QVERIFY2(error.wait(kWaitMs), qPrintable(order.join(QLatin1Char(','))));
    QTest::qWait(50); // no second report
    QCOMPARE(received, QByteArray("b#1\n"));
    QCOMPARE(order.last(), QStringLiteral("error 10054 Connection reset by peer"));
    QCOMPARE(error.size(), 1);
    QVERIFY(!order.contains(QStringLiteral("closed")));
    QCOMPARE(socket.state(), TcpSocket::Error);
    socket.close();
    QCOMPARE(socket.state(), TcpSocket::Closed);

    // The next connection of the same component closes in order again.
    QTcpSocket* second = connectToServer(socket);
    QVERIFY(second);
    QSignalSpy closed(&socket, &TcpSocket::closed);
    second->disconnectFromHost();
    QVERIFY(closed.wait(kWaitMs));
    // The spy covers both connections, so a count still at 1 means the orderly close added no
    // error.
    QCOMPARE(error.size(), 1);
}

void TestQtTcpSocket::reconnectAfterClose() {
    QtTcpSocket socket;
    QTcpSocket* first = connectToServer(socket);
    QVERIFY(first);
    socket.close();
    QTcpSocket* second = connectToServer(socket);
    QVERIFY(second);
    QSignalSpy arrival(&socket, &TcpSocket::dataArrival);
    second->write("2");
    QVERIFY(arrival.wait(kWaitMs));
    QCOMPARE(socket.readAll(), QByteArray("2"));
}

void TestQtTcpSocket::refusedConnection() {
    // Read before close(), because a server that is not listening reports port 0.
    const quint16 port = m_server->serverPort();
    m_server->close(); // nobody listens there now
    QtTcpSocket socket;
    QSignalSpy error(&socket, &TcpSocket::error);
    QSignalSpy connected(&socket, &TcpSocket::connected);
    QSignalSpy closed(&socket, &TcpSocket::closed);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    QVERIFY(error.wait(kWaitMs));
    QCOMPARE(error.size(), 1);
    QCOMPARE(error.constFirst().at(0).toInt(), int(TcpSocket::ErrConnectionRefused));
    QVERIFY(!error.constFirst().at(1).toString().isEmpty());
    QCOMPARE(socket.state(), TcpSocket::Error);
    // A refused attempt is reported through the error signal alone.
    QCOMPARE(connected.size(), 0);
    QCOMPARE(closed.size(), 0);
    // The owner closes to reuse the component.
    QVERIFY(thrownNumber([&] { socket.connectToRemote(); }) != 0);
    socket.close();
    QCOMPARE(socket.state(), TcpSocket::Closed);
}

void TestQtTcpSocket::closeFlushesPendingBytes() {
    QtTcpSocket socket;
    QTcpSocket* peer = connectToServer(socket);
    QVERIFY(peer);
    QByteArray big(8 * 1024 * 1024, Qt::Uninitialized);
    // The shifted term changes the pattern from one 8192-byte block to the next: byte 0 is 0 while
    // byte 8192 is 1, so a dropped or repeated block cannot go unnoticed.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 31 + (i >> 13));
    socket.write(big);
    socket.write("e\n");
    socket.close();
    // The state is Closed as soon as close() returns, although the peer has not read anything yet;
    // the queued bytes go out while readUntilClosed() runs the event loop.
    QCOMPARE(socket.state(), TcpSocket::Closed);
    const QByteArray got = readUntilClosed(peer);
    QCOMPARE(got.size(), big.size() + 2);
    QVERIFY(got == big + "e\n");
}

void TestQtTcpSocket::closeAfterBytesLeftTheBuffer() {
    QtTcpSocket socket;
    QTcpSocket* peer = connectToServer(socket);
    QVERIFY(peer);
    socket.write("e\n");
    // Let the bytes leave our buffer before closing.
    QByteArray got = readAtLeast(peer, 2);
    // Unlike in closeFlushesPendingBytes(), nothing is left to send here. Whatever the peer reads
    // afterwards is added to `got`, so a repeated line would show.
    socket.close();
    got += readUntilClosed(peer);
    QCOMPARE(got, QByteArray("e\n"));
}

void TestQtTcpSocket::peerThatNeverReadsGetsLimitedTime() {
    // The limit is static and thus shared by all sockets of the process, which is why it is set
    // again at the end.
    QtTcpSocket::setLingerLimit(300);
    // Counts the Qt sockets that close() has handed to the application object to finish sending.
    // Peers are not included, as they belong to the server.
    auto lingering = [] { return QCoreApplication::instance()->findChildren<QTcpSocket*>().size(); };
    {
        QtTcpSocket socket;
        QTcpSocket* peer = connectToServer(socket);
        QVERIFY(peer);
        // Qt stops taking bytes from the system once its own buffer is full, so the system's
        // buffers fill up and the sender stalls.
        peer->setReadBufferSize(1); // the peer takes (almost) nothing
        // More than the kernel's loopback buffers hold, so bytes stay queued on our side.
        socket.write(QByteArray(64 * 1024 * 1024, 'x'));
        socket.close();
        QCOMPARE(lingering(), 1);
        // The socket has to disappear although its bytes were not delivered.
        QTRY_COMPARE_WITH_TIMEOUT(lingering(), 0, 5000);
    }
    QtTcpSocket::setLingerLimit(10000);
}

void TestQtTcpSocket::noSignalsAfterClose() {
    QtTcpSocket socket;
    QTcpSocket* peer = connectToServer(socket);
    QVERIFY(peer);
    QSignalSpy arrival(&socket, &TcpSocket::dataArrival);
    QSignalSpy closed(&socket, &TcpSocket::closed);
    QSignalSpy error(&socket, &TcpSocket::error);
    socket.close();
    peer->write("late\n");
    peer->disconnectFromHost();
    // Runs events so that a late signal would have the chance to appear; without it the counts
    // below would prove nothing.
    QTest::qWait(100);
    QCOMPARE(arrival.size(), 0);
    QCOMPARE(closed.size(), 0);
    QCOMPARE(error.size(), 0);
    QCOMPARE(socket.readAll(), QByteArray());
    socket.close(); // closing twice does nothing
    QCOMPARE(socket.state(), TcpSocket::Closed);
}

void TestQtTcpSocket::writeWhenNotConnectedThrows() {
    QtTcpSocket socket;
    try {
        socket.write("x");
        QFAIL("write on a closed socket did not throw");
    } catch (const NorvoError& e) {
        QCOMPARE(e.number(), int(TcpSocket::ErrNotConnected));
        QCOMPARE(e.source(), QStringLiteral("TcpSocket"));
        QVERIFY(!e.description().isEmpty());
    }
    // Still connecting is not connected either.
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_server->serverPort());
    // The attempt may already have succeeded when connectToHost() returns, and then there is no
    // connecting state to check.
    if (socket.state() != TcpSocket::Connected)
        QCOMPARE(thrownNumber([&] { socket.write("x"); }), int(TcpSocket::ErrNotConnected));
    socket.close();
    QCOMPARE(thrownNumber([&] { socket.write("x"); }), int(TcpSocket::ErrNotConnected));
}

void TestQtTcpSocket::connectWhileOpenThrows() {
    QtTcpSocket socket;
    QVERIFY(connectToServer(socket));
    QVERIFY(thrownNumber([&] { socket.connectToRemote(); }) != 0);
    // The refused second connect must leave the existing connection untouched.
    QVERIFY(socket.isConnected());
}

void TestQtTcpSocket::deletingAConnectedSocket() {
    auto socket = std::make_unique<QtTcpSocket>();
    QTcpSocket* peer = connectToServer(*socket);
    QVERIFY(peer);
    socket->write("bye\n");
    // No events have run since write(), so the line is still queued when the component is
    // destroyed and must reach the peer all the same.
    socket.reset();
    QCOMPARE(readUntilClosed(peer), QByteArray("bye\n"));
}

void TestQtTcpSocket::deletedByItsOwnerWhileReadingTheLastBytes() {
    auto* socket = new QtTcpSocket;
    // Turns null when the object is destroyed, so the deletion can be observed without touching
    // the dead socket.
    QPointer<QtTcpSocket> watch(socket);
    QTcpSocket* peer = connectToServer(*socket);
    QVERIFY(peer);
    QByteArray last;
    connect(socket, &TcpSocket::dataArrival, this, [&] {
        last += socket->readAll();
        // Deletes the sender in the middle of its own signal, with the peer's close still to be
        // handled: after emitting, the component may not use its members unless it knows it still
        // exists.
        delete socket;
    });
    peer->write("e#bye\n");
    peer->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!watch, kWaitMs);
    QCOMPARE(last, QByteArray("e#bye\n"));
}

void TestQtTcpSocket::winsockNumbers() {
    QCOMPARE(QtNetConnection::winsockError(QAbstractSocket::ConnectionRefusedError), 10061);
    QCOMPARE(QtNetConnection::winsockError(QAbstractSocket::HostNotFoundError), 11001);
    QCOMPARE(QtNetConnection::winsockError(QAbstractSocket::SocketTimeoutError), 10060);
    // An orderly close by the peer maps to 10053, distinct from the 10054 that
    // peerResetRaisesReset() expects for a reset.
    QCOMPARE(QtNetConnection::winsockError(QAbstractSocket::RemoteHostClosedError), 10053);
    QCOMPARE(QtTcpSocket::winsockText(10053), QStringLiteral("Connection closed by peer"));
    QCOMPARE(QtNetConnection::winsockError(QAbstractSocket::UnknownSocketError), 10050);
}

// Creates a QCoreApplication only, so no display is needed; the event loop and lingering() depend
// on that instance.
QTEST_GUILESS_MAIN(TestQtTcpSocket)
#include "tst_qttcpsocket.moc"
