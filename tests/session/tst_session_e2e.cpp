// Engines against norvo-localserver over loopback: login, channel and dialog talk between two
// users, operator actions, a connection the server drops after login and the retry, an invisible
// login going visible, and logout with its web requests. Sockets are real; the engine's timer
// runs on a fake clock, so the 15 s retry wait is stepped over instead of waited for.
#include "common/serverprocess.h"
#include "common/waits.h"
#include "enginetester.h"

#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Limits each wait in real time; the fake clock has no influence on it.
constexpr int Wait = kUiWaitMs;

// Real sockets, fake timers.
class LoopbackPlatform : public FakePlatform {
public:
    // Only the sockets are replaced. Timers and the tick count stay with the fake, so the engine's
    // 35 s connect timeout cannot fire on a slow machine: its clock stands still until a test
    // calls advance().
    TcpSocket* createSocket(QObject* parent) override { return Platform::system().createSocket(parent); }
};

// One engine of a user, with its event log.
struct User {
    LoopbackPlatform platform;
    NorvoEngine engine{platform};
    EventLog log{engine};

    // Set before the login, because the update check that follows the session ID already goes to
    // this host.
    User(const QString& maker) { engine.setMakerHost(maker); }
    bool saw(const QString& event) const { return log.events.contains(event); }
    // For events whose last fields the test cannot know or does not care about.
    bool sawPrefix(const QString& prefix) const {
        for (const QString& e : log.events)
            if (e.startsWith(prefix))
                return true;
        return false;
    }
};

} // namespace

class TestSessionE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void chatBetweenTwoUsers();
    void droppedConnectionIsRetried_data();
    void droppedConnectionIsRetried();
    void invisibleLoginGoesVisible();
    void logoutEndsTheWebSession();

private:
    bool login(User& u, const QString& nick, const QString& password, bool invisible = false);
    QByteArray admin(const QByteArray& command);
    QByteArray httpGet(const QByteArray& path);

    // The server runs as its own process, as a user would start it.
    ServerProcess m_serverProcess;
    QString m_web, m_maker;
    quint16 m_chat = 0;
    quint16 m_admin = 0;
};

void TestSessionE2E::initTestCase() {
    // If the server does not start, the check fails here and Qt Test runs none of the test
    // functions. The ports below are valid only after a successful start.
    QVERIFY2(m_serverProcess.start(QStringLiteral(NORVO_SERVER_PATH), Wait),
             qPrintable(m_serverProcess.error));
    m_web = m_serverProcess.web;
    m_maker = m_serverProcess.maker;
    m_chat = m_serverProcess.chat;
    m_admin = m_serverProcess.admin;
}

void TestSessionE2E::cleanupTestCase() {
    m_serverProcess.stop();
}

bool TestSessionE2E::login(User& u, const QString& nick, const QString& password, bool invisible) {
    if (!u.engine.Initialize(nick, password, QStringLiteral("127.0.0.1"), m_web, m_chat))
        return false;
    u.engine.Connect(invisible);
    // The nick must be spelled as the server spells it, since the event carries the server's form
    // and is compared exactly.
    const QString confirm =
        invisible ? QStringLiteral("ConfirmConnect(0|true)") : "ConfirmConnect(" + nick + "|false)";
    // An Error also ends the wait, so a refused login fails at once instead of after the full
    // limit. The second look at the log then decides whether it was a success.
    return QTest::qWaitFor([&] { return u.saw(confirm) || u.sawPrefix(QStringLiteral("Error(")); }, Wait) &&
           u.saw(confirm);
}

QByteArray TestSessionE2E::admin(const QByteArray& command) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), m_admin);
    if (!s.waitForConnected(Wait))
        return QByteArray();
    s.write(command + '\n');
    (void)QTest::qWaitFor(
        [&] {
            // The socket is polled in slices of 20 ms. Between them qWaitFor() runs the event
            // loop, so engines in this thread keep handling their own sockets meanwhile.
            if (!s.canReadLine())
                s.waitForReadyRead(20);
            return s.canReadLine();
        },
        Wait);
    // Without an answer this is an empty array, which then fails the caller's comparison with
    // "OK".
    return s.readLine().trimmed();
}

QByteArray TestSessionE2E::httpGet(const QByteArray& path) {
    QTcpSocket s;
    // The server reports its web address as host:port, the same form that Initialize takes.
    const QStringList hostPort = m_web.split(u':');
    s.connectToHost(hostPort.at(0), hostPort.at(1).toUShort());
    if (!s.waitForConnected(Wait))
        return QByteArray();
    s.write("GET " + path + " HTTP/1.0\r\nHost: x\r\n\r\n");
    QByteArray all;
    (void)QTest::qWaitFor(
        [&] {
            // An HTTP/1.0 response ends when the server closes the connection, so data is
            // collected until the socket is unconnected, not until a Content-Length is reached.
            s.waitForReadyRead(20);
            all += s.readAll();
            return s.state() == QAbstractSocket::UnconnectedState;
        },
        Wait);
    all += s.readAll();
    return all.mid(all.indexOf("\r\n\r\n") + 4);
}

void TestSessionE2E::chatBetweenTwoUsers() {
    User anna(m_maker), bob(m_maker);
    QVERIFY2(login(anna, "Anna", "anna"), qPrintable(anna.log.events.join(u'\n')));
    QVERIFY2(login(bob, "Bob", "bob"), qPrintable(bob.log.events.join(u'\n')));
    QVERIFY(anna.sawPrefix("Update(36|"));
    QVERIFY(anna.engine.VIP());

    anna.engine.GetChnList();
    // The list arrives by a web request, so the channel can be looked up only after this event.
    NORVO_WAIT_FOR(anna.saw("ChannelList()"), Wait, anna.log.events);
    const NorvoChannel* treff = anna.engine.Channels().find("Treff Punkt");
    QVERIFY(treff);
    QCOMPARE(treff->Category, 2);

    // Anna joins first and both joins are awaited on her side. By then the server has both users
    // in the channel, and the messages below cannot overtake a join.
    anna.engine.Join("Lobby");
    NORVO_WAIT_FOR(anna.sawPrefix("ChnJoin(Lobby|Anna|"), Wait, anna.log.events);
    bob.engine.Join("Lobby");
    NORVO_WAIT_FOR(anna.sawPrefix("ChnJoin(Lobby|Bob|"), Wait, anna.log.events);

    // The text holds the field separator # and an umlaut, so it arrives whole only if neither the
    // splitting of lines nor the encoding harms it.
    anna.engine.ChnMsg("Lobby", QStringLiteral("Hallo \u00e4 #1"), 97);
    NORVO_WAIT_FOR(bob.sawPrefix(QStringLiteral("ChnMsg(Lobby|Anna|Hallo \u00e4 #1|97|")), Wait,
                   bob.log.events);
    bob.engine.DiaMsg("Anna", "Privat", 97);
    NORVO_WAIT_FOR(anna.sawPrefix("DiaMsg(Bob|Privat|97|false|"), Wait, anna.log.events);

    // Anna is a permanent operator of the Lobby.
    anna.engine.Mute("Lobby", "Bob");
    NORVO_WAIT_FOR(bob.saw("ChnMuted(Lobby|Bob|Anna|true)"), Wait, bob.log.events);
    anna.engine.Op("Lobby", "Bob");
    NORVO_WAIT_FOR(bob.saw("ChnOpped(Lobby|Bob|Anna|true)"), Wait, bob.log.events);
    // Kicking comes last, as it takes Bob out of the channel that the steps before need him in.
    anna.engine.Kick("Lobby", "Bob");
    NORVO_WAIT_FOR(bob.sawPrefix("ChnKicked(Lobby|Bob|Anna|"), Wait, bob.log.events);

    anna.engine.Disconnect(true, false, false);
    bob.engine.Disconnect(true, false, false);
}

void TestSessionE2E::droppedConnectionIsRetried_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("error");
    // An orderly close brings no error code from the network; the engine reports it as 10053 and
    // retries as it does after a reset.
    QTest::newRow("orderly close") << QByteArray("drop Carl")
                                   << QStringLiteral(
                                          "Error(2|SOCKET: 10053: Connection closed by peer|false)");
    // The server's socket closes with a zero linger time: a TCP reset on the real socket.
    QTest::newRow("reset") << QByteArray("reset Carl")
                           << QStringLiteral("Error(2|SOCKET: 10054: Connection reset by peer|false)");
}

void TestSessionE2E::droppedConnectionIsRetried() {
    QFETCH(QByteArray, command);
    QFETCH(QString, error);
    User carl(m_maker);
    QVERIFY2(login(carl, "Carl", "carl"), qPrintable(carl.log.events.join(u'\n')));
    const QString sid = carl.engine.SID();
    // Cleared so that the first event in the log is the error of the dropped connection.
    carl.log.take();
    QCOMPARE(admin(command), QByteArray("OK"));
    NORVO_WAIT_FOR(carl.saw("Reconnect(true)"), Wait, carl.log.events);
    QCOMPARE(carl.log.events.first(), error);
    // The wait for Reconnect(true) must come first: it shows that the retry timer has been set.
    // Advancing the clock earlier would move it before there was a timer to fire.
    carl.platform.advance(15000);
    NORVO_WAIT_FOR(carl.saw("Reconnect(false)"), Wait, carl.log.events);
    QVERIFY(carl.saw("StatusMsg(Trying to reconnect (1 of 5))"));
    // The log was cleared after the first login, so this proves that the retry did not announce
    // itself as a new one.
    QVERIFY(!carl.sawPrefix("ConfirmConnect("));
    QCOMPARE(carl.engine.SID(), sid);
    QVERIFY(carl.engine.Connected());
    carl.engine.Disconnect(true, false, false);
}

void TestSessionE2E::invisibleLoginGoesVisible() {
    User test(m_maker), watcher(m_maker);
    QVERIFY2(login(test, "Test", "test", true), qPrintable(test.log.events.join(u'\n')));
    // Connected() speaks of the chat connection, which an invisible login does not open.
    QVERIFY(!test.engine.Connected());
    QVERIFY2(login(watcher, "Dora", "dora"), qPrintable(watcher.log.events.join(u'\n')));
    watcher.engine.GetServerUsers();
    // Cleared so that the events awaited below can only come from going visible.
    test.log.take();
    test.engine.Reconnect();
    NORVO_WAIT_FOR(test.saw("ConfirmConnect(Test|false)"), Wait, test.log.events);
    QVERIFY(test.saw("StatusMsg(Going visible...)"));
    // The friends list comes over HTTP and the confirmation over the chat socket, so either may be
    // first. The whole log is searched, which makes the order irrelevant.
    NORVO_WAIT_FOR(test.saw("FriendsList()"), Wait, test.log.events);
    QVERIFY(test.engine.Connected());
    QVERIFY(!test.engine.Invisible());
    test.engine.Disconnect(true, false, false);
    watcher.engine.Disconnect(true, false, false);
}

void TestSessionE2E::logoutEndsTheWebSession() {
    User anna(m_maker);
    QVERIFY2(login(anna, "Anna", "anna"), qPrintable(anna.log.events.join(u'\n')));
    // Copied now because the engine forgets its ID at logout, while the last check still needs it.
    const QByteArray sid = anna.engine.SID().toLatin1();
    // Shows that the ID is valid beforehand; otherwise the "invalidlogin" at the end would prove
    // nothing.
    QCOMPARE(httpGet("/api/ping?session=" + sid), QByteArray("OK"));
    anna.engine.Disconnect(false, false, false);
    // The fake clock is not advanced here, so the 5 s limit cannot end the session; only the
    // server can.
    NORVO_WAIT_FOR(anna.saw("Disconnect(|0)"), Wait, anna.log.events); // the server's "e"
    QVERIFY(!anna.engine.Connected());
    QCOMPARE(anna.engine.SID(), QString());
    // The web logout went out before the session ended here.
    QTRY_COMPARE_WITH_TIMEOUT(httpGet("/api/ping?session=" + sid), QByteArray("invalidlogin"), Wait);
    QVERIFY(!anna.sawPrefix("Error("));
}

QTEST_GUILESS_MAIN(TestSessionE2E)
#include "tst_session_e2e.moc"
