// The session on a fake platform: web login with its refusals, the chat login, the one timer and
// its waits (connect, disconnect, reconnect, keep-alive) on the fake clock, the retry policy, the
// invisible login, logout requests and stale replies. Web servers are played through FakeWeb.
#include "enginetester.h"
#include "fakeweb.h"

#include "http/httpuseragent.h"
#include "support/norvoerror.h"

#include <QtTest>

namespace {

// Sixteen letters, the same ID that webLogin() puts in its default reply; the refusal rows show
// that a three-letter ID is turned down.
const QString Sid = QStringLiteral("abcdefghijklmnop");
// The space and the umlaut make each encoding visible: the login URL carries p%20w%E4, the chat
// line the raw bytes "p w\xe4".
const QString Password = QStringLiteral("p w\u00e4");

// An engine with its fake web side, initialised for Anna.
struct Session {
    FakePlatform platform;
    FakeAppServices app;
    NorvoEngine engine{platform};
    // Member order matters: right after the engine is built the last socket is its chat socket.
    // Any web request before this point would put another socket there.
    FakeSocket* chat = platform.lastSocket();
    FakeWeb web{platform};
    EventLog log{engine};

    Session() {
        engine.setAppServices(&app);
        engine.setMakerHost(QStringLiteral("maker.test:81"));
        engine.Initialize(QStringLiteral("Anna"), Password, QStringLiteral("chat.test"),
                          QStringLiteral("web.test:8080"), 3003, QString(), QString());
    }
    TaggedTimer* timer() { return NorvoEngineTester::timer(engine); }
    // Milliseconds left on the fake clock. Unlike interval(), this shows whether a running wait
    // was started anew.
    qint64 timerDue() { return static_cast<FakeTimer*>(timer())->dueAt() - platform.tickCount(); }

    // Connect and answer the session-ID request with `body`.
    void webLogin(bool invisible = false, const QByteArray& body = "OK abcdefghijklmnop\n") {
        engine.Connect(invisible);
        // reply() dereferences the exchange's socket, so exactly one unread HTTP request must be
        // pending; with none or two, takeOne() hands back a null socket.
        FakeWeb::reply(web.takeOne(), body);
    }
    // A visible login up to the accepted "a" line; the update check is answered "OK#36#".
    void login() {
        webLogin();
        // The update check has to be taken here, or a test's next takeOne() would find two
        // requests and return an empty exchange.
        FakeWeb::reply(web.takeOne(), "OK#36#");
        chat->acceptConnection();
        chat->receive("aAnna\n");
        // Sent lines and events of the login are dropped, so a test's first comparison sees only
        // what it caused itself.
        chat->takeWritten();
        log.take();
    }
};

// Looks for the password as typed, the start of its percent-encoded form and the query key, since
// a logged login URL would carry it as pw=p%20w%E4.
bool mentionsPassword(const QStringList& events) {
    for (const QString& e : events)
        if (e.contains(Password) || e.contains(u"p%20w") || e.contains(u"pw="))
            return true;
    return false;
}

} // namespace

// The slots share no state: each builds its own engine and platform, so they can run alone or in
// any order. A slot with a _data partner runs once per row.
class TestSession : public QObject {
    Q_OBJECT
private slots:
    void initializeRejectsAnIllegalNick();
    void initializeSetsTheUserAgentText();
    void connectBeforeInitialize();
    void visibleLogin();
    void sessionCookieTravelsWithWebRequests();
    void refusals_data();
    void refusals();
    void sessionIdWebError();
    void connectFailsAtOnce();
    void connectTimeoutBeforeLogin();
    void serverTalkRestartsTheConnectTimeout();
    void retriesAfterLogin();
    void fiveFailedRetriesMakeTheNextFatal();
    void hostNotFoundRetriedOnlyWhileReconnecting();
    void invisibleLoginGoesVisible();
    void disconnectWaitsForTheServer();
    void disconnectEndsAtTheServersGoodbye();
    void disconnectForcedOrInvisible();
    void disconnectKeepingTheSession();
    void keepAliveExpiry();
    void serverEndsTheSession_data();
    void serverEndsTheSession();
    void staleRepliesAreIgnored();
    void updateCheckBanned();
    void unknownReplyKind();
    void reconnectWithoutSessionDoesNothing();
};

void TestSession::initializeRejectsAnIllegalNick() {
    Session s;
    // The space makes the nick illegal. The other arguments differ from the fixture's on purpose:
    // the getters below would show it if a refused call had stored some of them.
    QVERIFY(!s.engine.Initialize(QStringLiteral("An na"), QStringLiteral("x"), QStringLiteral("other"),
                                 QStringLiteral("other"), 3001, QString(), QString()));
    QCOMPARE(s.engine.Username(), QStringLiteral("Anna"));
    QCOMPARE(s.engine.ServerName(), QStringLiteral("chat.test"));
    QCOMPARE(s.engine.HTTPServer(), QStringLiteral("web.test:8080"));
    QCOMPARE(s.engine.RemotePort(), quint16(3003));
    // The automatic texts pass their setters' check in Initialize too: an illegal one is not used.
    QVERIFY(s.engine.Initialize(QStringLiteral("Bob"), QString(), QStringLiteral("c"), QStringLiteral("w"),
                                3001, QStringLiteral("a#b"), QStringLiteral("bye")));
    // An illegal text does not make Initialize fail. "a#b" is dropped and the text stays empty,
    // while the legal "bye" of the same call is kept. The # also separates the fields of chat
    // lines.
    QCOMPARE(s.engine.AutoJoinMsg(), QString());
    QCOMPARE(s.engine.AutoLeaveMsg(), QStringLiteral("bye"));
    s.engine.setAutoJoinMsg(QStringLiteral("x#y"));
    QCOMPARE(s.engine.AutoJoinMsg(), QString());
    QVERIFY(s.log.events.isEmpty());
}

void TestSession::initializeSetsTheUserAgentText() {
    Session s;
    QCOMPARE(s.engine.httpAgent().UserAgent, QStringLiteral("NorvoClient/0036 (FE; win32; de; TestOS 1)"));
    // A cookie planted by hand shows that Initialize empties the jar, so nothing from an earlier
    // session goes out with the next one.
    s.engine.httpAgent().Cookies.Add(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("web.test"));
    s.engine.Initialize(QStringLiteral("Anna"), QString(), QStringLiteral("c"), QStringLiteral("w"), 3001,
                        QString(), QString());
    QCOMPARE(s.engine.httpAgent().Cookies.Count(), 0);
}

void TestSession::connectBeforeInitialize() {
    FakePlatform platform;
    NorvoEngine engine{platform};
    EventLog log{engine};
    // The refusal reaches the caller as an exception with a number and a text, not as an Error
    // event, which is why the log must still be empty at the end.
    try {
        engine.Connect(false);
        QFAIL("no error");
    } catch (const NorvoError& e) {
        QCOMPARE(e.number(), 9);
        QCOMPARE(e.description(), QStringLiteral("NorvoEngine.Connect: Initialize before connect"));
    }
    QVERIFY(log.events.isEmpty());
}

// Walks through the whole login in order: session ID over HTTP, chat connect and update check,
// client ID, the server's questions, the password, and the "a" line that confirms.
void TestSession::visibleLogin() {
    Session s;
    s.engine.Connect(false);
    QCOMPARE(s.log.take(), QStringList{"StatusMsg(Retrieving session ID from web.test:8080)"});
    // One timer serves all waits and its tag tells them apart: 1 connecting, 2 disconnecting, 3
    // waiting to reconnect, 4 keep-alive.
    QCOMPARE(s.timer()->tag(), 1);
    QCOMPARE(s.timer()->interval(), 35000);

    const FakeWeb::Exchange snid = s.web.takeOne();
    QCOMPARE(snid.host, QStringLiteral("web.test"));
    QCOMPARE(snid.port, quint16(8080));
    // The umlaut goes out as its single Latin-1 byte, %E4; UTF-8 would give %C3%A4. The space
    // becomes %20, not a plus sign.
    QCOMPARE(
        snid.requestLine(),
        QByteArray("GET /api/login?login=Anna;pw=p%20w%E4;format=text;server=3003;client=norvo HTTP/1.0"));
    QCOMPARE(snid.header("User-Agent"), QByteArray("NorvoClient/0036 (FE; win32; de; TestOS 1)"));

    // The pause makes the restart visible: had the timer simply run on, 15000 ms would be left
    // after the reply instead of 35000.
    s.platform.advance(20000);
    FakeWeb::reply(snid, "OK abcdefghijklmnop\n");
    // All three events come out of the one reply. The chat connect is started before the ID is
    // reported, and the update check is the last step.
    QCOMPARE(s.log.take(), (QStringList{"StatusMsg(Connecting to chat.test:3003)", "SessionID(" + Sid + ")",
                                        "StatusMsg(Checking for client update)"}));
    QCOMPARE(s.engine.SID(), Sid);
    QCOMPARE(s.timerDue(), 35000); // counts again from the reply
    QCOMPARE(s.chat->state(), TcpSocket::Connecting);
    QCOMPARE(s.chat->remoteHost(), QStringLiteral("chat.test"));
    QCOMPARE(s.chat->remotePort(), quint16(3003));

    const FakeWeb::Exchange clgn = s.web.takeOne();
    QCOMPARE(clgn.host, QStringLiteral("maker.test"));
    QCOMPARE(clgn.port, quint16(81));
    QCOMPARE(clgn.requestLine(), QByteArray("POST /client/login HTTP/1.0"));
    QCOMPARE(clgn.body(), QByteArray("b=0036&l=de&n=Anna&r=1&s=3&u={12345678-ABCD-ABCD-ABCD-123456789ABC}"));
    // The reply's second field becomes the version and the third the text of Update. The address
    // in the extra header is kept as well and comes back from LocalIP() below.
    FakeWeb::reply(clgn, "OK#37#Neue Version", 200, "X-Norvo-WAN-IP: 10.1.2.3\r\n");
    QCOMPARE(s.log.take(), (QStringList{"StatusMsg(WAN IP is 10.1.2.3)", "Update(37|Neue Version)"}));

    s.chat->acceptConnection();
    // The accept alone triggers three lines, with the login line last. The retry tests rely on
    // this order when they read index 2 of the written lines.
    QCOMPARE(s.chat->takeWritten(),
             QByteArray("{2\nAClient: XNorvoClient/0036 (FE; win32; de)\naAnna#" + Sid.toLatin1() + "\n"));
    QCOMPARE(s.log.take(), (QStringList{"StatusMsg(Connection established)", "StatusMsg(Sending client ID)",
                                        "StatusMsg(Logging in as Anna)"}));
    s.chat->receive("~z\n");
    QCOMPARE(s.chat->takeWritten(), QByteArray("~a\n"));
    s.chat->receive("~a#1#2#3#4#5\n");
    const QByteArray answer = s.chat->takeWritten();
    // Only the length and the first six bytes of the answer are pinned; the other nine are left
    // open.
    QCOMPARE(answer.size(), 15);
    QVERIFY(answer.startsWith("~b#21#"));
    s.chat->receive("c\n");
    QCOMPARE(s.chat->takeWritten(), QByteArray("bp w\xe4\n"));
    s.log.take();

    // The server's spelling of the nick wins: "anna" replaces "Anna" in the engine, in the lines
    // sent from here on and in the event. The same line ends the connect wait, so the timer stops.
    s.chat->receive("aanna\n");
    QVERIFY(!s.timer()->isActive());
    const QList<QByteArray> lines = s.chat->writtenLines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QByteArray("kanna"));
    QVERIFY(lines.at(1).startsWith("hanna#0#0#128#"));
    QCOMPARE(s.log.take(), (QStringList{"StatusMsg(Server changed nickname case, you're now known as anna)",
                                        "ConfirmConnect(anna|false)"}));
    QCOMPARE(s.engine.Username(), QStringLiteral("anna"));
    QCOMPARE(s.engine.LocalIP(), QStringLiteral("10.1.2.3"));
    QCOMPARE(s.engine.URLSession(), "http://web.test:8080/login/setsession?session=" + Sid + ";target=/");
    // The session URL ends in target=/, so appending "mail" is enough to lead to target=/mail.
    QCOMPARE(s.engine.URLMail(), s.engine.URLSession() + "mail");
}

void TestSession::sessionCookieTravelsWithWebRequests() {
    Session s;
    s.login();
    // The ID travels twice, in the query and in a cookie. The cookie belongs to the host web.test,
    // which the next request shows by going elsewhere.
    s.engine.GetMsgInfo();
    const FakeWeb::Exchange x = s.web.takeOne();
    QCOMPARE(x.host, QStringLiteral("web.test"));
    QCOMPARE(x.requestLine(), "GET /api/msginfo?session=" + Sid.toLatin1() + " HTTP/1.0");
    QCOMPARE(x.header("Cookie"), "session1=" + Sid.toLatin1());
    // The maker's host is another host: no session cookie there.
    s.engine.GetNorvoUserList();
    const FakeWeb::Exchange m = s.web.takeOne();
    QCOMPARE(m.requestLine(), QByteArray("GET /client/userlist?s=3 HTTP/1.0"));
    // header() returns an empty array for a header that is not there, so this proves the absence
    // of the cookie.
    QCOMPARE(m.header("Cookie"), QByteArray());
}

void TestSession::refusals_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // The OK prefix is not enough: the ID after it is checked too, and a bad one is a refusal like
    // the others.
    QTest::newRow("short id") << QByteArray("OK abc\n") << 200 << "Error(9|SID: invalid session ID|true)";
    QTest::newRow("wrong") << QByteArray("WRONG LOGIN") << 200 << "Error(6|SID: wrong password!|true)";
    // This body ends in a newline and the one above does not; both are recognised, so a trailing
    // line break must not matter.
    QTest::newRow("illegal") << QByteArray("ILLEGAL NAME\n") << 200 << "Error(7|SID: illegal name|true)";
    QTest::newRow("banned") << QByteArray("LOGIN BANNED") << 200 << "Error(8|SID: login banned|true)";
    QTest::newRow("used") << QByteArray("NAME USED") << 200 << "Error(9|SID: name already in use|true)";
    QTest::newRow("erotic") << QByteArray("EROTICONLY") << 200
                            << "Error(9|SID: name allowed on erotic server only|true)";
    QTest::newRow("normal") << QByteArray("NORMALONLY") << 200
                            << "Error(9|SID: name allowed on normal server only|true)";
    // An unrecognised body is reported with its HTTP status, so the 500 has to turn up in the
    // text. The next row gives 200 in the same place.
    QTest::newRow("unknown") << QByteArray("<html>") << 500
                             << "Error(9|SID: unknown response (HTTP: 500)|true)";
    // Matching is case-sensitive: a well-formed ID after a lower-case "ok" is no login.
    QTest::newRow("lower case") << QByteArray("ok abcdefghijklmnop") << 200
                                << "Error(9|SID: unknown response (HTTP: 200)|true)";
}

void TestSession::refusals() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    Session s;
    s.engine.Connect(false);
    s.log.take();
    FakeWeb::reply(s.web.takeOne(), body, status);
    QCOMPARE(s.log.take(), QStringList{error});
    QCOMPARE(s.engine.SID(), QString());
    QVERIFY(!s.timer()->isActive());
    // The chat connect waits for a valid ID, so a refusal must leave the chat socket untouched.
    QCOMPARE(s.chat->connectAttempts(), 0);
    QVERIFY(!NorvoEngineTester::initialized(s.engine)); // a new session needs Initialize again
    // Connect now throws just as it does on an engine that was never initialised.
    QVERIFY_THROWS_EXCEPTION(NorvoError, s.engine.Connect(false));
}

void TestSession::sessionIdWebError() {
    Session s;
    s.engine.Connect(false);
    s.log.take();
    const FakeWeb::Exchange x = s.web.takeOne();
    x.socket->fail(10061, QStringLiteral("Connection refused"));
    // Web errors print the code in hex, 10061 being 0x274D, while chat socket errors print it in
    // decimal. The last field is true because there can be no login without an ID.
    QCOMPARE(s.log.take(), QStringList{"Error(3|HTTP: SNID: 0x274D: Connection refused|true)"});
    QVERIFY(!NorvoEngineTester::initialized(s.engine));
    QVERIFY(!mentionsPassword(s.log.events));

    // Web errors of other kinds end nothing.
    Session t;
    t.login();
    t.engine.GetChnList();
    t.log.take();
    t.web.takeOne().socket->fail(10054, QStringLiteral("Connection reset by peer"));
    // Same kind of failure, 10054 or 0x2746, but on a channel list request: the last field is
    // false and the session ID stays.
    QCOMPARE(t.log.take(), QStringList{"Error(3|HTTP: CHNL: 0x2746: Connection reset by peer|false)"});
    QCOMPARE(t.engine.SID(), Sid);
}

void TestSession::connectFailsAtOnce() {
    Session s;
    // Armed before webLogin(), because the chat connect is made while the session ID reply is
    // being handled.
    s.chat->failNextConnect(10049, QStringLiteral("Address not available"));
    s.webLogin();
    // The failure ends the session in the middle of handling that reply, so neither SessionID nor
    // the status line of the update check follows.
    QCOMPARE(s.log.take(), (QStringList{"StatusMsg(Retrieving session ID from web.test:8080)",
                                        "StatusMsg(Connecting to chat.test:3003)",
                                        "Error(2|SOCKET: connect failed: Address not available|true)"}));
    QCOMPARE(s.engine.SID(), QString());
    QVERIFY(s.web.take().isEmpty()); // no update check for an ended session
}

void TestSession::connectTimeoutBeforeLogin() {
    Session s;
    s.webLogin();
    FakeWeb::reply(s.web.takeOne(), "OK#36#");
    s.chat->acceptConnection(); // and the server stays silent
    s.log.take();
    // The clock has not moved since the session ID reply, so the full 35000 ms remain: 34999 must
    // bring nothing and one more ends the attempt. An accepted connection without the "a" line is
    // not yet a login.
    s.platform.advance(34999);
    QVERIFY(s.log.events.isEmpty());
    s.platform.advance(1);
    QCOMPARE(s.log.take(), QStringList{"Error(2|SOCKET: 30060: Connect failed: Timeout|true)"});
    QVERIFY(!s.engine.Connected());
    QCOMPARE(s.engine.SID(), QString());
}

void TestSession::serverTalkRestartsTheConnectTimeout() {
    Session s;
    s.webLogin();
    s.chat->acceptConnection();
    // Leaves 5000 ms of the wait. The server's next line puts it back to 35000, so a slow but
    // talking server is not cut off.
    s.platform.advance(30000);
    s.chat->receive(":1\n");
    QCOMPARE(s.timerDue(), 35000);
    s.chat->receive("bc\n"); // a refused login is only a status line; the timeout ends the attempt
    s.log.take();
    s.platform.advance(35000);
    QCOMPARE(s.log.take(), QStringList{"Error(2|SOCKET: 30060: Connect failed: Timeout|true)"});
}

void TestSession::retriesAfterLogin() {
    Session s;
    s.login();
    // Once logged in, a lost connection is not fatal: the error carries false and a 15 s wait
    // begins in place of the end of the session.
    s.chat->fail(10054, QStringLiteral("Connection reset by peer"));
    QCOMPARE(s.log.take(),
             (QStringList{"Error(2|SOCKET: 10054: Connection reset by peer|false)",
                          "StatusMsg(Connection lost, reconnecting in 15 seconds)", "Reconnect(true)"}));
    QCOMPARE(s.timer()->tag(), 3);
    QCOMPARE(s.timer()->interval(), 15000);
    // The socket must be closed by now, as the same one is used for the next connect.
    QCOMPARE(s.chat->state(), TcpSocket::Closed);
    s.platform.advance(15000);
    QCOMPARE(s.log.take(), (QStringList{"StatusMsg(Trying to reconnect (1 of 5))",
                                        "StatusMsg(Connecting to chat.test:3003)"}));
    QCOMPARE(s.timer()->tag(), 1);
    QCOMPARE(s.timerDue(), 35000);
    // The connect timeout of the retry counts as a second failure.
    s.platform.advance(35000);
    // The wording tells the cases apart: "Connection lost" after a working login, "Reconnect
    // failed" after a failed retry. The wait is 15 s both times.
    QCOMPARE(s.log.take(),
             (QStringList{"Error(2|SOCKET: 30060: Connect failed: Timeout|false)",
                          "StatusMsg(Reconnect failed, trying again in 15 seconds)", "Reconnect(true)"}));
    s.platform.advance(15000);
    s.log.take();
    s.chat->acceptConnection();
    QCOMPARE(s.chat->writtenLines().value(2), "aAnna#" + Sid.toLatin1()); // the same session
    s.chat->receive("aAnna\n");
    // A regained connection is announced by Reconnect(false), not by a second ConfirmConnect. The
    // attempt counter goes back to 0, so a later loss has all five retries again.
    QCOMPARE(s.log.take().last(), QStringLiteral("Reconnect(false)"));
    QCOMPARE(NorvoEngineTester::attempts(s.engine), 0);
    QCOMPARE(s.engine.SID(), Sid);
}

void TestSession::fiveFailedRetriesMakeTheNextFatal() {
    Session s;
    s.login();
    for (int i = 1; i <= 5; ++i) {
        // In the first round this breaks the logged-in connection, in rounds two to five the retry
        // that is still connecting. The error stays non-fatal in all five.
        s.chat->fail(10053, QStringLiteral("Connection aborted"));
        QCOMPARE(s.log.take().first(), QStringLiteral("Error(2|SOCKET: 10053: Connection aborted|false)"));
        s.platform.advance(15000);
        QCOMPARE(s.log.take().first(), "StatusMsg(Trying to reconnect (" + QString::number(i) + " of 5))");
    }
    // The fifth retry is still under way here. Its timeout is the sixth failure in a row, and with
    // no retry left it ends the session.
    s.platform.advance(35000);
    QCOMPARE(s.log.take(), QStringList{"Error(2|SOCKET: 30060: Connect failed: Timeout|true)"});
    QCOMPARE(s.engine.SID(), QString());
    QVERIFY(!s.timer()->isActive());
}

void TestSession::hostNotFoundRetriedOnlyWhileReconnecting() {
    Session s;
    s.login();
    // On the logged-in connection this code is fatal at once, where 10054 would have started a
    // retry.
    s.chat->fail(11001, QStringLiteral("Host not found"));
    QCOMPARE(s.log.take(), QStringList{"Error(2|SOCKET: 11001: Host not found|true)"});

    Session t;
    t.login();
    t.chat->fail(10054, QStringLiteral("Connection reset by peer"));
    t.platform.advance(15000);
    t.log.take();
    // The same code during a retry counts as one more failed attempt: the session already reached
    // this host, so the error carries false.
    t.chat->fail(11001, QStringLiteral("Host not found"));
    QCOMPARE(t.log.take().first(), QStringLiteral("Error(2|SOCKET: 11001: Host not found|false)"));
}

void TestSession::invisibleLoginGoesVisible() {
    Session s;
    s.webLogin(true);
    // An invisible login is complete once the web side has answered: ConfirmConnect carries 0 in
    // place of the nick, the chat socket is not touched and the timer stops.
    QCOMPARE(s.log.take(),
             (QStringList{"StatusMsg(Retrieving session ID from web.test:8080)", "SessionID(" + Sid + ")",
                          "StatusMsg(Checking for client update)", "ConfirmConnect(0|true)"}));
    QVERIFY(!s.timer()->isActive());
    QCOMPARE(s.chat->connectAttempts(), 0);
    QVERIFY(s.engine.Invisible());
    // No WAN notice for a web-only session.
    FakeWeb::reply(s.web.takeOne(), "OK#36#", 200, "X-Norvo-WAN-IP: 10.1.2.3\r\n");
    // The header is the same as in visibleLogin(), yet only Update follows. "OK#36#" has an empty
    // third field, hence the empty text.
    QCOMPARE(s.log.take(), QStringList{"Update(36|)"});

    s.engine.Reconnect();
    // Going visible keeps the session ID, so there is no second request for one; the friends list
    // is fetched while the chat connects.
    QCOMPARE(s.log.take(), (QStringList{"StatusMsg(Going visible...)", "StatusMsg(Retrieving friends list)",
                                        "StatusMsg(Connecting to chat.test:3003)"}));
    QVERIFY(!s.engine.Invisible());
    QCOMPARE(s.timer()->tag(), 1);
    const FakeWeb::Exchange frdl = s.web.takeOne();
    QCOMPARE(frdl.requestLine(), "GET /api/friends?session=" + Sid.toLatin1() + ";photo=1 HTTP/1.0");
    s.chat->acceptConnection();
    QCOMPARE(s.chat->writtenLines().value(2), "aAnna#" + Sid.toLatin1());
    s.chat->receive("aAnna\n");
    // This is the first chat login of the session, so it is confirmed by ConfirmConnect and not by
    // Reconnect(false).
    QCOMPARE(s.log.take().last(), QStringLiteral("ConfirmConnect(Anna|false)"));
}

void TestSession::disconnectWaitsForTheServer() {
    Session s;
    s.login();
    // As the disconnect tests show, the first flag skips the wait and both logout requests, the
    // second leaves out the web server's logout and the third the maker's.
    s.engine.Disconnect(false, false, false);
    QCOMPARE(s.chat->takeWritten(), QByteArray("e\n"));
    const QList<FakeWeb::Exchange> requests = s.web.take();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).host, QStringLiteral("web.test"));
    // The web logout goes through the setsession page with /logout as its target, the same address
    // form as URLSession().
    QCOMPARE(requests.at(0).requestLine(),
             "GET /login/setsession?session=" + Sid.toLatin1() + ";target=/logout HTTP/1.0");
    QCOMPARE(requests.at(1).requestLine(), QByteArray("POST /client/logout HTTP/1.0"));
    QCOMPARE(requests.at(1).body(), QByteArray("n=Anna&s=3"));
    QCOMPARE(s.timer()->tag(), 2);
    // The goodbye has been sent but the server does not answer, so the session is held for exactly
    // 5000 ms and then ended by the timer.
    s.platform.advance(4999);
    QVERIFY(s.log.events.isEmpty());
    s.platform.advance(1);
    QCOMPARE(s.log.take(), QStringList{"Disconnect(|0)"});
    QCOMPARE(s.engine.SID(), QString());
    QVERIFY(!s.engine.Connected());
}

void TestSession::disconnectEndsAtTheServersGoodbye() {
    Session s;
    s.login();
    s.engine.Disconnect(false, true, true);
    QVERIFY(s.web.take().isEmpty());
    // The server's own "e" ends the wait early. The event is the same as after the timeout, and
    // the timer has to be stopped or it would fire on an ended session.
    s.chat->receive("e\n");
    QCOMPARE(s.log.take(), QStringList{"Disconnect(|0)"});
    QVERIFY(!s.timer()->isActive());

    // A server that closes without its "e" during the wait also ends the session: no retry.
    Session t;
    t.login();
    t.engine.Disconnect(false, true, true);
    t.chat->peerClose();
    QCOMPARE(t.log.take(), QStringList{"Disconnect(|0)"});
    QVERIFY(!t.timer()->isActive());
    // A minute is longer than the 5 s, 15 s and 35 s waits, so any of them left running would show
    // up in the log.
    t.platform.advance(60000);
    QVERIFY(t.log.events.isEmpty());
}

void TestSession::disconnectForcedOrInvisible() {
    Session s;
    s.login();
    s.engine.Disconnect(true, false, false);
    // A forced disconnect still sends the goodbye but does not wait for the answer: the event is
    // there when the call returns.
    QCOMPARE(s.chat->takeWritten(), QByteArray("e\n"));
    QVERIFY(s.web.take().isEmpty());
    QCOMPARE(s.log.take(), QStringList{"Disconnect(|0)"});
    QVERIFY(!s.timer()->isActive());

    Session t;
    t.webLogin(true);
    t.web.take();
    t.log.take();
    // Without a chat connection there is no server goodbye to wait for, so the session ends within
    // the call although it is not forced. Both logout requests still go out.
    t.engine.Disconnect(false, false, false);
    QCOMPARE(t.web.take().size(), 2);
    QCOMPARE(t.log.take(), QStringList{"Disconnect(|0)"});
}

void TestSession::disconnectKeepingTheSession() {
    Session s;
    s.login();
    s.engine.Disconnect(false, true, false);
    const QList<FakeWeb::Exchange> requests = s.web.take();
    // Only the maker hears of the logout; the web server's session is left alive.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).path(), QByteArray("/client/logout"));
}

void TestSession::keepAliveExpiry() {
    Session s;
    s.login();
    s.engine.PingPong();
    QCOMPARE(s.timer()->tag(), 4);
    // The keep-alive wait is 166584 ms: one millisecond before that nothing may be sent. On expiry
    // the engine acts as after Disconnect(false, false, false), with the goodbye, two requests and
    // the 5 s wait.
    s.platform.advance(166583);
    QCOMPARE(s.chat->takeWritten(), QByteArray());
    s.platform.advance(1);
    QCOMPARE(s.chat->takeWritten(), QByteArray("e\n"));
    QCOMPARE(s.web.take().size(), 2);
    QCOMPARE(s.timer()->tag(), 2);
    s.platform.advance(5000);
    QCOMPARE(s.log.take(), QStringList{"Disconnect(|0)"});
}

void TestSession::serverEndsTheSession_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("event");
    // The letter after "e" picks the number in the event: A gives 1, B gives 2, C gives 3 and none
    // gives 0. Text after the # becomes the first argument, else it is empty.
    QTest::newRow("person") << QByteArray("eA#Dora\n") << "Disconnect(Dora|1)";
    QTest::newRow("server") << QByteArray("eB\n") << "Disconnect(|2)";
    QTest::newRow("replaced") << QByteArray("eC#1.2.3.4\n") << "Disconnect(1.2.3.4|3)";
    QTest::newRow("other") << QByteArray("e\n") << "Disconnect(|0)";
}

void TestSession::serverEndsTheSession() {
    QFETCH(QByteArray, line);
    QFETCH(QString, event);
    Session s;
    s.login();
    s.chat->receive(line);
    // The event stands alone: when the server ends the session there is no Error and no retry. The
    // ID and the cookies go with it.
    QCOMPARE(s.log.take(), QStringList{event});
    QCOMPARE(s.engine.SID(), QString());
    QCOMPARE(s.engine.httpAgent().Cookies.Count(), 0);
}

void TestSession::staleRepliesAreIgnored() {
    Session s;
    s.engine.Connect(false);
    const FakeWeb::Exchange old = s.web.takeOne();
    // Ends the first attempt while its request is still unanswered. The test keeps that exchange,
    // so its reply can arrive during the second attempt.
    s.engine.Disconnect(true, false, false);
    s.engine.Initialize(QStringLiteral("Anna"), Password, QStringLiteral("chat.test"),
                        QStringLiteral("web.test:8080"), 3003, QString(), QString());
    s.engine.Connect(false);
    const FakeWeb::Exchange current = s.web.takeOne();
    s.log.take();
    // The ID is well formed, so its content gives no reason to refuse it; it has to be dropped
    // because it answers a request of the ended attempt.
    FakeWeb::reply(old, "OK zzzzzzzzzzzzzzzz\n");
    QVERIFY(s.log.events.isEmpty());
    QCOMPARE(s.engine.SID(), QString());
    FakeWeb::reply(current, "OK abcdefghijklmnop\n");
    QCOMPARE(s.engine.SID(), Sid);

    // Replies and errors of any kind from before a reset are dropped.
    s.engine.GetChnList();
    s.engine.GetMsgInfo();
    const QList<FakeWeb::Exchange> late = s.web.take();
    // In order of sending: 0 is the update check, 1 the channel list, 2 the message info.
    QCOMPARE(late.size(), 3); // with the update check
    s.chat->acceptConnection();
    s.chat->receive("eB\n");
    s.log.take();
    FakeWeb::reply(late.at(1), "Lobby#1#0#10#50#12#x#\n");
    late.at(2).socket->fail(10054, QStringLiteral("reset"));
    // In a live session this body would end it with an error, as updateCheckBanned() shows; here
    // it must pass in silence.
    FakeWeb::reply(late.at(0), "BANNED#0#");
    QVERIFY(s.log.events.isEmpty());
}

void TestSession::updateCheckBanned() {
    Session s;
    s.webLogin();
    s.log.take();
    // The verdict comes while the chat socket is still connecting, so the ban has to close that
    // socket as well as drop the session ID.
    FakeWeb::reply(s.web.takeOne(), "BANNED#0#");
    QCOMPARE(
        s.log.take(),
        (QStringList{"Update(0|)", "StatusMsg(You are banned from using Norvo, use web.test:8080 instead)",
                     "Error(9|CLGN: client banned|true)"}));
    QCOMPARE(s.engine.SID(), QString());
    QCOMPARE(s.chat->state(), TcpSocket::Closed);
}

void TestSession::unknownReplyKind() {
    Session s;
    s.login();
    // A tag the engine never gave out (through the agent, as a foreign caller would).
    s.engine.httpAgent().Download(QStringLiteral("http://web.test/x"), QVariant(QStringLiteral("ABCD999")));
    FakeWeb::reply(s.web.takeOne(), "x");
    // The tag ABCD999 is reported without its number. Like other web errors after login, this one
    // carries false.
    QCOMPARE(s.log.take(), QStringList{"Error(3|HTTP: unknown response key: ABCD|false)"});
}

void TestSession::reconnectWithoutSessionDoesNothing() {
    Session s;
    // The engine is initialised but was never connected. Unlike Connect before Initialize, this
    // call is silently ignored and does not throw.
    s.engine.Reconnect();
    QVERIFY(s.log.events.isEmpty());
    QCOMPARE(s.chat->connectAttempts(), 0);
}

// The .moc include has to follow the class, because a Q_OBJECT class defined in a .cpp file gets
// its meta-object code from there.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
