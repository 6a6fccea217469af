// The user agent and its requests: byte-exact exchanges with an in-process server on loopback,
// and the clock and socket faults through FakePlatform.
#include "http/agentprobe.h"
#include "http/gzipbytes.h"
#include "http/httpresponse.h"
#include "http/loopbackhttpserver.h"
#include "platform/testing/fakeplatform.h"
#include "support/norvoerror.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using End = LoopbackHttpServer::End;

namespace {

// The number expected for failures the agent words itself, such as "Timeout" or "OnClose:
// Malformed header". Errors reported by the socket carry the socket's own number instead, for
// instance 10054.
constexpr qint32 AppBase = NorvoError::AppBase;

// Real sockets, fake time: shows that the time-out leaves an accepted connection alone.
class RealSocketsFakeClock : public Platform {
public:
    // Sockets come from the system platform, so connections and bytes are real, while timers and
    // tick count both come from the one fake clock. Taking just one of the two from the fake would
    // let a timer and the tick count disagree about the time.
    TcpSocket* createSocket(QObject* parent) override { return Platform::system().createSocket(parent); }
    TaggedTimer* createTimer(QObject* parent) override { return clock.createTimer(parent); }
    qint64 tickCount() const override { return clock.tickCount(); }
    // Public so that a test can move the time and look at the interval of the time-out timer.
    FakePlatform clock;
};

// Builds the request line and headers in the order expected on the wire: the caller's headers
// first, then Host, Accept-Encoding and Connection. Host carries no port although the server
// listens on one. The closing blank line is left out, because cookies and the post body still have
// to follow; callers append it themselves.
QByteArray requestHead(const QByteArray& line, const QByteArray& headers) {
    return line + "\r\n" + headers + "Host: 127.0.0.1\r\nAccept-Encoding: gzip\r\nConnection: close\r\n";
}

} // namespace

// Qt Test runs the private slots as test functions and feeds those with a matching _data slot once
// per table row. Agents, servers and fake platforms are locals of the test functions, so no test
// depends on what another left behind.
class TestHttpUserAgent : public QObject {
    Q_OBJECT
private slots:
    void requestBytes_data();
    void requestBytes();
    void responses_data();
    void responses();
    void concurrentDownloadsKeepTheirTags();
    void redirects_data();
    void redirects();
    void redirectToAnotherServer();
    void redirectKeepsHeadersAndCookies();
    void sixthRedirectIsDelivered();
    void responseSizeIsCapped();
    void responseOfExactlyTheCapArrives();
    void debugLog();
    void connectionRefused();
    void acceptedButSilentServerIsNotTimedOut();

    void illegalUrl();
    void urlSplitting_data();
    void urlSplitting();
    void illegalPortStartsNothing();
    void cookiesMatchTheExactHost();
    void timeoutWhileConnecting();
    void timeoutCanBeSwitchedOff();
    void connectRefusedAtOnce();
    void writeFailure();
    void socketErrorKeepsItsNumber();
    void lateCallbacksAfterCompleteAreIgnored();
    void agentDeletedWhileRunning();
    void agentDeletedInItsOwnHandler();
};

// ---------------------------------------------------------------- loopback

void TestHttpUserAgent::requestBytes_data() {
    // Column names and types have to agree with the QFETCH lines in requestBytes, as they are
    // matched at run time and not by the compiler. The setup number picks a preparation there: 0
    // leaves the agent as constructed, 1 adds default headers, 2 sets the user agent and cookies.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("post");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<bool>("head");
    QTest::addColumn<int>("setup");
    QTest::addColumn<QByteArray>("expected");

    // What an agent sends when neither its UserAgent nor a default header says otherwise.
    const QByteArray ua = "User-Agent: HttpUserAgentClass/1.0\r\n";
    QTest::newRow("get with query") << "/api/x?a=1" << QByteArray() << ""
                                    << "" << false << 0
                                    << requestHead("GET /api/x?a=1 HTTP/1.0", ua) + "\r\n";
    // The URL is then just the server's base with nothing after the port, and the request line
    // must still name "/".
    QTest::newRow("no path") << "" << QByteArray() << ""
                             << "" << false << 0 << requestHead("GET / HTTP/1.0", ua) + "\r\n";
    // A post that is not empty turns GET into POST and puts the two content headers before
    // User-Agent. The length counts the bytes as sent, with the escape left alone:
    // "b=36&n=Anna%20B" is 15 bytes, %20 counting as three.
    QTest::newRow("form post") << "/client/login" << QByteArray("b=36&n=Anna%20B") << ""
                               << "" << false << 0
                               << requestHead("POST /client/login HTTP/1.0",
                                              "Content-Type: application/x-www-form-urlencoded\r\n"
                                              "Content-Length: 15\r\n" +
                                                  ua) +
                                      "\r\nb=36&n=Anna%20B";
    QTest::newRow("head") << "/h" << QByteArray() << ""
                          << "" << true << 0 << requestHead("HEAD /h HTTP/1.0", ua) + "\r\n";
    // Basic authorisation of the low bytes: "ä" travels as 0xE4.
    QTest::newRow("basic auth") << "/" << QByteArray() << "Anna" << QString::fromUtf8("pä:ss") << false << 0
                                << requestHead("GET / HTTP/1.0", "Authorization: Basic " +
                                                                     QByteArray("Anna:p\xe4:ss").toBase64() +
                                                                     "\r\n" + ua) +
                                       "\r\n";
    // The default headers go out in the order they were added. A lower-case "user-agent" among
    // them replaces the built-in line, so the name must be compared without regard to case;
    // otherwise two user agents would be sent.
    QTest::newRow("default headers, own user agent")
        << "/" << QByteArray() << ""
        << "" << false << 1
        << requestHead("GET / HTTP/1.0", "Accept: */*\r\nuser-agent: Mine/2\r\n") + "\r\n";
    // Four cookies are added but two are expected: those for "localhost" and for the host with a
    // port do not match the plain host 127.0.0.1. The rest follow the Connection line, one Cookie
    // header for each cookie, in the order added.
    QTest::newRow("cookies of the host") << "/" << QByteArray() << ""
                                         << "" << false << 2
                                         << requestHead("GET / HTTP/1.0", "User-Agent: Norvo (Linux)\r\n") +
                                                "Cookie: session1=abc\r\nCookie: lang=de\r\n\r\n";
}

// Runs one download per row and compares the whole request byte for byte, so a changed header
// order or a lost line break fails as surely as a wrong value. No answer is queued, so the
// server's default reply is what completes the download.
void TestHttpUserAgent::requestBytes() {
    QFETCH(QString, path);
    QFETCH(QByteArray, post);
    QFETCH(QString, user);
    QFETCH(QString, pass);
    QFETCH(bool, head);
    QFETCH(int, setup);
    QFETCH(QByteArray, expected);

    LoopbackHttpServer server;
    HttpUserAgent agent;
    AgentProbe probe(agent);
    if (setup == 1) {
        agent.DefaultHeaders.Add(QStringLiteral("Accept"), QStringLiteral("*/*"));
        agent.DefaultHeaders.Add(QStringLiteral("user-agent"), QStringLiteral("Mine/2"));
    } else if (setup == 2) {
        agent.UserAgent = QStringLiteral("Norvo (Linux)");
        agent.Cookies.Add(QStringLiteral("session1"), QStringLiteral("abc"), QStringLiteral("127.0.0.1"));
        agent.Cookies.Add(QStringLiteral("other"), QStringLiteral("1"), QStringLiteral("localhost"));
        // A host with a port must not match even when the port is the right one, since cookies are
        // looked up by the host name alone.
        agent.Cookies.Add(QStringLiteral("port"), QStringLiteral("1"),
                          QStringLiteral("127.0.0.1:%1").arg(server.port()));
        agent.Cookies.Add(QStringLiteral("lang"), QStringLiteral("de"), QStringLiteral("127.0.0.1"));
    }
    QVERIFY(agent.Download(server.base() + path, QStringLiteral("T1"), false, post, user, pass, head));
    QVERIFY2(probe.waitForEvents(), qPrintable(probe.describe()));
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests.first(), expected);
    QCOMPARE(probe.finished.size(), 1);
    QCOMPARE(probe.finished.first().tag, QVariant(QStringLiteral("T1")));
    // A finished request must also have left the agent's count; one that stayed behind would show
    // here although its result was delivered.
    QCOMPARE(agent.runningCount(), 0);
}

void TestHttpUserAgent::responses_data() {
    // For code 0 the row's status and body are compared and its text is not; for another code it
    // is the other way round. Unused columns hold placeholders such as 0 and an empty body.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<qint32>("code"); // 0: Complete expected
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // 13 bytes repeated 500 times make 6500 bytes, so the compressed and the plain form differ
    // clearly and cannot be mistaken for each other in the two gzip rows.
    const QByteArray content = QByteArray("Anna 1\nBob 0\n").repeated(500);
    const QByteArray gz = gzipBytes(content);
    const int close = int(End::Close);
    QTest::newRow("plain") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nhello") << close
                           << 0 << 0 << "" << 200 << QByteArray("hello");
    // With single bytes the blank line that ends the headers is spread over several reads, so the
    // end of the headers has to be looked for in the collected data and not in one piece of it.
    QTest::newRow("byte by byte") << QByteArray("HTTP/1.0 200 OK\r\nA: b\r\n\r\nslow body") << close << 1 << 0
                                  << "" << 200 << QByteArray("slow body");
    // The header claims 2 bytes and 5 arrive; all 5 are delivered, because the end of the
    // connection marks the end of the body.
    QTest::newRow("content-length is not read")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhello") << close << 0 << 0 << "" << 200
        << QByteArray("hello");
    QTest::newRow("not found is a completion") << QByteArray("HTTP/1.0 404 Not Found\r\n\r\nnope") << close
                                               << 0 << 0 << "" << 404 << QByteArray("nope");
    // Pieces of 7 bytes cut the compressed stream at arbitrary places; the body delivered is the
    // unpacked content.
    QTest::newRow("gzip") << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + gz << close << 7 << 0 << ""
                          << 200 << content;
    // The encoding name is compared with case, so "GZIP" counts as unknown and the body is handed
    // over still compressed, again as a completion.
    QTest::newRow("GZIP stays compressed")
        << "HTTP/1.1 200 OK\r\nContent-Encoding: GZIP\r\n\r\n" + gz << close << 0 << 0 << "" << 200 << gz;
    // A body that cannot be unpacked turns a 200 answer into a failure; the raw bytes are not
    // delivered in its place.
    QTest::newRow("bad gzip") << QByteArray(
                                     "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\nnot gzip at all, no")
                              << close << 0 << AppBase << "OnClose: Invalid gzip content encoding" << 0
                              << QByteArray();
    QTest::newRow("no blank line") << QByteArray("HTTP/1.0 200 OK\r\nA: b\r\n") << close << 0 << AppBase
                                   << "OnClose: Malformed header" << 0 << QByteArray();
    // Here the blank line is present, so it is the first line that makes the header malformed,
    // unlike the row before.
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << close << 0 << AppBase
                              << "OnClose: Malformed header" << 0 << QByteArray();
    QTest::newRow("closed without a byte")
        << QByteArray() << close << 0 << AppBase << "OnClose: Malformed header" << 0 << QByteArray();
    QTest::newRow("status not a number") << QByteArray("HTTP/1.0 abc\r\n\r\n") << close << 0 << AppBase
                                         << "OnClose: Invalid status code" << 0 << QByteArray();
    // A reset is a socket error, also after a complete-looking answer: the body ends only at an
    // orderly close, so what arrived before the reset may be cut short.
    QTest::newRow("reset after the answer")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\nall there") << int(End::Reset) << 0 << 10054
        << "Connection reset by peer" << 0 << QByteArray();
    // The socket error wins over the header check: the same cut-off headers with an orderly close
    // would be reported as "OnClose: Malformed header".
    QTest::newRow("reset in the headers") << QByteArray("HTTP/1.0 200 OK\r\nA:") << int(End::Reset) << 0
                                          << 10054 << "Connection reset by peer" << 0 << QByteArray();
}

// Queues the row's answer, downloads it once and expects exactly one event, either a completion or
// a failure. The tag is an integer here, which shows together with the string tags elsewhere that
// it comes back as the variant it went in as.
void TestHttpUserAgent::responses() {
    QFETCH(QByteArray, answer);
    QFETCH(int, end);
    QFETCH(int, chunk);
    QFETCH(qint32, code);
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    LoopbackHttpServer server;
    LoopbackHttpServer::Answer a;
    a.bytes = answer;
    // The table holds the way of closing as an int, so it is turned back into the enum here.
    a.end = End(end);
    a.chunk = chunk;
    server.answer(a);
    HttpUserAgent agent;
    AgentProbe probe(agent);
    QVERIFY(agent.Download(server.base() + QStringLiteral("/x"), 42));
    QVERIFY2(probe.waitForEvents(), qPrintable(probe.describe()));
    // One event in all: a failure followed by a completion, or the same result reported twice,
    // would fail here before the details are looked at.
    QCOMPARE(probe.events(), 1);
    if (code == 0) {
        QVERIFY2(probe.failed.isEmpty(), qPrintable(probe.describe()));
        const AgentProbe::Finished& f = probe.finished.first();
        QCOMPARE(f.tag, QVariant(42));
        QCOMPARE(f.status, status);
        QCOMPARE(f.body, body);
        QCOMPARE(f.url, server.base() + QStringLiteral("/x"));
    } else {
        QVERIFY2(probe.finished.isEmpty(), qPrintable(probe.describe()));
        QCOMPARE(probe.failed.first().code, code);
        QCOMPARE(probe.failed.first().text, text);
        QCOMPARE(probe.failed.first().tag, QVariant(42));
    }
    QCOMPARE(agent.runningCount(), 0);
}

// Eight requests run at once and may finish in any order, so results are matched by tag and not by
// position. With no answer queued the server sends the request line back as the body, which ties a
// response to its request: the tag "CHNL3" must come with "GET /n3 HTTP/1.0".
void TestHttpUserAgent::concurrentDownloadsKeepTheirTags() {
    LoopbackHttpServer server;
    HttpUserAgent agent;
    AgentProbe probe(agent);
    for (int i = 0; i < 8; ++i)
        QVERIFY(
            agent.Download(server.base() + QStringLiteral("/n%1").arg(i), QStringLiteral("CHNL%1").arg(i)));
    // The event loop has not run since the downloads were started, so none can have finished yet
    // and the count is exact.
    QCOMPARE(agent.runningCount(), 8);
    QVERIFY2(probe.waitForEvents(8), qPrintable(probe.describe()));
    QCOMPARE(probe.finished.size(), 8);
    for (const AgentProbe::Finished& f : std::as_const(probe.finished)) {
        // Drops the four letters "CHNL" and keeps the number.
        const QString n = f.tag.toString().mid(4);
        QCOMPARE(f.body, QByteArray("GET /n" + n.toLatin1() + " HTTP/1.0"));
    }
    QCOMPARE(agent.runningCount(), 0);
}

void TestHttpUserAgent::redirects_data() {
    // The rows vary status, location, method and permission. A redirect that is not followed is
    // still a completion with the original status; a location that cannot be used is a failure.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("post");
    QTest::addColumn<bool>("head");
    QTest::addColumn<bool>("allow");
    QTest::addColumn<int>("expectedRequests");
    QTest::addColumn<QString>("error"); // empty: Complete expected

    QTest::newRow("302 relative") << 302 << QByteArray("/next?a=1") << QByteArray() << false << true << 2
                                  << "";
    QTest::newRow("301") << 301 << QByteArray("/next") << QByteArray() << false << true << 2 << "";
    QTest::newRow("303") << 303 << QByteArray("/next") << QByteArray() << false << true << 2 << "";
    QTest::newRow("head follows") << 302 << QByteArray("/next") << QByteArray() << true << true << 2 << "";
    // Permission was given and the method is GET, so it is the status alone that keeps this one
    // from being followed.
    QTest::newRow("307 is not followed")
        << 307 << QByteArray("/next") << QByteArray() << false << true << 1 << "";
    QTest::newRow("post is not followed")
        << 302 << QByteArray("/next") << QByteArray("a=1") << false << true << 1 << "";
    QTest::newRow("not allowed") << 302 << QByteArray("/next") << QByteArray() << false << false << 1 << "";
    QTest::newRow("empty location") << 302 << QByteArray() << QByteArray() << false << true << 1 << "";
    // The failure comes after the first answer, so it cannot be thrown at the caller of Download
    // as in illegalUrl; it arrives as an event with the tag of the original request.
    QTest::newRow("https location") << 302 << QByteArray("https://127.0.0.1/") << QByteArray() << false
                                    << true << 1 << "Illegal URL";
    // 65536 is one above the highest port. Given to Download directly, such a port makes it return
    // false without an event; reached through a redirect, it has to be reported as a failure.
    QTest::newRow("location with bad port") << 302 << QByteArray("http://127.0.0.1:65536/") << QByteArray()
                                            << false << true << 1 << "Illegal port";
}

void TestHttpUserAgent::redirects() {
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, post);
    QFETCH(bool, head);
    QFETCH(bool, allow);
    QFETCH(int, expectedRequests);
    QFETCH(QString, error);

    LoopbackHttpServer server;
    server.answer("HTTP/1.0 " + QByteArray::number(status) + " Moved\r\nLocation: " + location +
                  "\r\n\r\nmoved");
    // Waits in the queue for the second request and stays unused in the rows that expect one
    // request.
    server.answer("HTTP/1.0 200 OK\r\n\r\nthere");
    HttpUserAgent agent;
    AgentProbe probe(agent);
    QVERIFY(agent.Download(server.base() + QStringLiteral("/start"), QStringLiteral("SNID1"), allow, post,
                           QString(), QString(), head));
    QVERIFY2(probe.waitForEvents(), qPrintable(probe.describe()));
    QCOMPARE(probe.events(), 1);
    QCOMPARE(server.requests.size(), expectedRequests);
    if (!error.isEmpty()) {
        QCOMPARE(probe.failed.first().code, AppBase);
        QCOMPARE(probe.failed.first().text, error);
        QCOMPARE(probe.failed.first().tag, QVariant(QStringLiteral("SNID1")));
        return;
    }
    const AgentProbe::Finished& f = probe.finished.first();
    // Written as asked, read as the method allows.
    QCOMPARE(f.allowRedirect, allow && post.isEmpty());
    if (expectedRequests == 1) {
        QCOMPARE(f.status, status);
        QCOMPARE(f.redirects, 0);
        QCOMPARE(f.url, server.base() + QStringLiteral("/start"));
        return;
    }
    QCOMPARE(f.status, 200);
    QCOMPARE(f.redirects, 1);
    // After a redirect the URL is the one that gave the final answer, not the one asked for: base
    // plus "/next?a=1" in the first row.
    QCOMPARE(f.url, server.base() + QString::fromLatin1(location));
    QCOMPARE(f.body, QByteArray("there"));
    // HEAD must stay HEAD on the second request, and the location, query included, goes into the
    // request line unchanged.
    QVERIFY(server.requests.at(1).startsWith(
        QByteArray(QByteArray(head ? "HEAD " : "GET ") + location + " HTTP/1.0\r\n")));
}

// The two servers share an address and differ in port, so following the absolute location needs a
// new connection to another port. One request at each server shows that neither was asked twice.
void TestHttpUserAgent::redirectToAnotherServer() {
    LoopbackHttpServer first;
    LoopbackHttpServer second;
    first.answer("HTTP/1.0 302 Found\r\nLocation: " + second.base().toLatin1() + "/other\r\n\r\n");
    second.answer("HTTP/1.0 200 OK\r\n\r\nsecond");
    HttpUserAgent agent;
    AgentProbe probe(agent);
    QVERIFY(agent.Download(first.base() + QStringLiteral("/"), 1, true));
    QVERIFY2(probe.waitForEvents(), qPrintable(probe.describe()));
    QCOMPARE(probe.finished.size(), 1);
    QCOMPARE(probe.finished.first().body, QByteArray("second"));
    QCOMPARE(probe.finished.first().url, second.base() + QStringLiteral("/other"));
    QCOMPARE(first.requests.size(), 1);
    QCOMPARE(second.requests.size(), 1);
}

// Takes the two requests as the server saw them, swaps the path in the first and expects equality.
// That catches headers that are doubled as well as headers that are lost when the request is built
// a second time.
void TestHttpUserAgent::redirectKeepsHeadersAndCookies() {
    LoopbackHttpServer server;
    server.answer("HTTP/1.0 302 Found\r\nLocation: /b\r\n\r\n");
    HttpUserAgent agent;
    AgentProbe probe(agent);
    agent.Cookies.Add(QStringLiteral("session1"), QStringLiteral("s"), QStringLiteral("127.0.0.1"));
    QVERIFY(agent.Download(server.base() + QStringLiteral("/a"), 1, true, QByteArray(), QStringLiteral("u"),
                           QStringLiteral("p")));
    QVERIFY2(probe.waitForEvents(), qPrintable(probe.describe()));
    QCOMPARE(server.requests.size(), 2);
    QByteArray second = server.requests.at(1);
    QByteArray first = server.requests.at(0);
    first.replace("GET /a ", "GET /b ");
    // Same headers in the same order (Host and friends move to the end each time), same cookies.
    QCOMPARE(second, first);
    QVERIFY(second.contains("Cookie: session1=s\r\n"));
    // "dTpw" is the Base64 form of "u:p", so the user and password given to Download are sent
    // again after the redirect.
    QVERIFY(second.contains("Authorization: Basic dTpw\r\n"));
}

// Five redirects are followed: /r0 leads to /r1 and so on up to /r5, which makes six requests. The
// answer to /r5 is again a 302, pointing to /r6, and is delivered as the result. The seventh
// queued answer is there so that one step too many would be seen in the request count.
void TestHttpUserAgent::sixthRedirectIsDelivered() {
    LoopbackHttpServer server;
    for (int i = 1; i <= 7; ++i)
        server.answer("HTTP/1.0 302 Found\r\nLocation: /r" + QByteArray::number(i) + "\r\n\r\n");
    HttpUserAgent agent;
    AgentProbe probe(agent);
    QVERIFY(agent.Download(server.base() + QStringLiteral("/r0"), 1, true));
    QVERIFY2(probe.waitForEvents(), qPrintable(probe.describe()));
    QCOMPARE(probe.finished.size(), 1);
    QCOMPARE(server.requests.size(), 6);
    QCOMPARE(probe.finished.first().status, 302);
    QCOMPARE(probe.finished.first().redirects, 5);
    QCOMPARE(probe.finished.first().url, server.base() + QStringLiteral("/r5"));
}

void TestHttpUserAgent::responseSizeIsCapped() {
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer a;
    // The body alone is 4096 bytes over the limit, so the result does not depend on the size of
    // the header.
    a.bytes = "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(32 * 1024 * 1024 + 4096, 'z');
    a.chunk = 1024 * 1024;
    a.end = End::StayOpen; // the client has to give up by itself
    server.answer(a);
    QTemporaryDir dir;
    HttpUserAgent agent;
    agent.setDebugLogFolder(dir.path());
    AgentProbe probe(agent);
    QVERIFY(agent.Download(server.base() + QStringLiteral("/big"), 1));
    QVERIFY2(probe.waitForEvents(1, 30000), qPrintable(probe.describe()));
    QCOMPARE(probe.failed.size(), 1);
    QCOMPARE(probe.failed.first().code, AppBase);
    QCOMPARE(probe.failed.first().text, QStringLiteral("OnClose: Response larger than 32 MiB"));
    // The client closed the connection.
    QVERIFY(QTest::qWaitFor([&] { return server.clientClosed == 1; }, 10000));
    QFile log(dir.filePath(QStringLiteral("debug.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // A dumped byte takes two hex digits, and 200 characters leave room for the time and text
    // before them. Without the limit on the dump, a 32 MiB response would write about 64 MiB of
    // log.
    QVERIFY(log.size() < 2 * HttpLimits::MaxDumpBytes + 200);
}

void TestHttpUserAgent::responseOfExactlyTheCapArrives() {
    // 32 MiB in all, head and body, is still a response (the cap written out, not taken from
    // the code, so a changed limit shows here).
    const QByteArray head("HTTP/1.0 200 OK\r\n\r\n");
    // The head is 19 bytes, so the body is 33554432 - 19 = 33554413 bytes. One byte more would
    // belong to the case above.
    const qsizetype bodySize = 32 * 1024 * 1024 - head.size();
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer a;
    a.bytes = head + QByteArray(bodySize, 'z');
    a.chunk = 1024 * 1024;
    server.answer(a);
    HttpUserAgent agent;
    AgentProbe probe(agent);
    QVERIFY(agent.Download(server.base() + QStringLiteral("/exact"), 1));
    QVERIFY2(probe.waitForEvents(1, 30000), qPrintable(probe.describe()));
    QVERIFY2(probe.failed.isEmpty(), qPrintable(probe.describe()));
    QCOMPARE(probe.finished.size(), 1);
    QCOMPARE(probe.finished.first().status, 200);
    QCOMPARE(probe.finished.first().body.size(), bodySize);
}

// Three bad answers to one agent: a short one that is logged whole, one with too long a header
// whose dump is cut, and one that arrives after logging was switched off. The answers are used up
// in the order queued, so the downloads below must keep that order.
void TestHttpUserAgent::debugLog() {
    QTemporaryDir dir;
    LoopbackHttpServer server;
    // No blank line, so the header is malformed; the byte FF checks that values above 7F are
    // dumped as two digits and not changed by a text conversion.
    const QByteArray bad("HTTP/1.0 200 OK\r\nX: \xff\r\n");
    server.answer(bad);
    server.answer("HTTP/1.0 200 OK\r\nX: " + QByteArray(HttpLimits::MaxHeaderBytes + 10, 'h') + "\r\n\r\n");
    server.answer("garbage, but no folder set");
    HttpUserAgent agent;
    AgentProbe probe(agent);
    agent.setDebugLogFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("debug.log"));

    QVERIFY(agent.Download(server.base() + QStringLiteral("/1"), 1));
    QVERIFY(probe.waitForEvents(1));
    QCOMPARE(probe.failed.last().text, QStringLiteral("OnClose: Malformed header"));
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray entry = log.readAll();
    log.close();
    // Anchored at both ends, so the file must consist of exactly one entry: local form of the date
    // and time to the second, the fixed text, the digits in upper case and a line break.
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d Error "
                       "HttpRequest\\.wscSocket_OnClose\\(\\):pstrData HEX:([0-9A-F]*)\n$"));
    const QRegularExpressionMatch m = shape.match(QString::fromLatin1(entry));
    QVERIFY2(m.hasMatch(), entry.constData());
    QCOMPARE(m.captured(1).toLatin1(), bad.toHex().toUpper());
    // The dump holds what a server sent, so neither the group nor other users may read the file.
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());

    // A long one: the dump holds the first 64 KiB, and it starts the file anew.
    QVERIFY(agent.Download(server.base() + QStringLiteral("/2"), 2));
    QVERIFY(probe.waitForEvents(2));
    QCOMPARE(probe.failed.last().text, QStringLiteral("OnClose: Header block larger than 64 KiB"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray big = log.readAll();
    log.close();
    // One line break means one entry: the log of the first download was overwritten and not
    // extended.
    QCOMPARE(big.count('\n'), 1);
    const QByteArray hex = big.mid(big.indexOf("HEX:") + 4).trimmed();
    QCOMPARE(hex.size(), 2 * HttpLimits::MaxDumpBytes);
    QVERIFY(hex.startsWith(QByteArray("HTTP/1.0 200 OK").toHex().toUpper()));

    // No folder: nothing is written anywhere.
    QVERIFY(QFile::remove(path));
    agent.setDebugLogFolder(QString());
    QVERIFY(agent.Download(server.base() + QStringLiteral("/3"), 3));
    QVERIFY(probe.waitForEvents(3));
    QCOMPARE(probe.failed.last().text, QStringLiteral("OnClose: Malformed header"));
    QVERIFY(!QFile::exists(path));
    // An empty folder name joined with the file name could end up in the current directory, so
    // that place is checked too.
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("debug.log"))));
}

void TestHttpUserAgent::connectionRefused() {
    quint16 port = 0;
    {
        // Listening on port 0 lets the system pick a free port. The server is destroyed at the end
        // of the block, which leaves a port number with nobody listening behind it.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    HttpUserAgent agent;
    AgentProbe probe(agent);
    QVERIFY(agent.Download(QStringLiteral("http://127.0.0.1:%1/").arg(port), QStringLiteral("FRDL3")));
    QVERIFY(probe.waitForEvents());
    QCOMPARE(probe.failed.size(), 1);
    // The socket's own error number is passed on, not AppBase, so a caller can tell a refused
    // connection from other failures.
    QCOMPARE(probe.failed.first().code, TcpSocket::ErrConnectionRefused);
    QCOMPARE(probe.failed.first().tag, QVariant(QStringLiteral("FRDL3")));
}

// The time-out covers connecting and not waiting for an answer. The server accepts and says
// nothing, the clock jumps an hour past a limit of one second, and the download must still be
// running without an event.
void TestHttpUserAgent::acceptedButSilentServerIsNotTimedOut() {
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer silent;
    silent.silent = true;
    server.answer(silent);
    // Declared before the agent so that it is destroyed after it; the agent's sockets and timers
    // were made by this platform.
    RealSocketsFakeClock platform;
    HttpUserAgent agent(platform);
    agent.TimeOut = 1000;
    AgentProbe probe(agent);
    QVERIFY(agent.Download(server.base() + QStringLiteral("/wait"), 1));
    QVERIFY(QTest::qWaitFor([&] { return server.connections == 1; }, 10000));
    // Let the client see its connection and write the request.
    QVERIFY(QTest::qWaitFor([&] { return platform.clock.timers().first()->interval() == 0; }, 10000));
    platform.clock.advance(3600 * 1000);
    QCoreApplication::processEvents();
    QCOMPARE(probe.events(), 0);
    QCOMPARE(agent.runningCount(), 1);
}

// ---------------------------------------------------------------- fake platform

void TestHttpUserAgent::illegalUrl() {
    // An unusable scheme is thrown at the caller before a socket is made and without an event.
    // Upper-case "HTTP" is accepted by the same agent afterwards, which also shows that the error
    // left it usable.
    FakePlatform platform;
    HttpUserAgent agent(platform);
    AgentProbe probe(agent);
    try {
        agent.Download(QStringLiteral("ftp://x/"), 1);
        QFAIL("no error");
    } catch (const NorvoError& e) {
        QCOMPARE(e.number(), AppBase);
        QCOMPARE(e.source(), QStringLiteral("HttpUserAgent.download"));
        QCOMPARE(e.description(), QStringLiteral("Illegal URL"));
    }
    QCOMPARE(platform.sockets().size(), 0);
    QVERIFY(agent.Download(QStringLiteral("HTTP://host/"), 2));
    QCOMPARE(agent.runningCount(), 1);
    QCOMPARE(probe.events(), 0);
}

void TestHttpUserAgent::urlSplitting_data() {
    // A port that is no number, zero or negative falls back to 80, while one above 65535 is
    // refused, see illegalPortStartsNothing.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("port and query") << "http://host:8080/api/x?a=1"
                                    << "host" << 8080 << QByteArray("GET /api/x?a=1 HTTP/1.0");
    QTest::newRow("no path") << "http://host"
                             << "host" << 80 << QByteArray("GET / HTTP/1.0");
    // The host ends at the first slash, not at a question mark, so "host?x" is taken as the host
    // and the path becomes "/".
    QTest::newRow("query without path") << "http://host?x"
                                        << "host?x" << 80 << QByteArray("GET / HTTP/1.0");
    QTest::newRow("upper-case scheme") << "HTTP://Host/A"
                                       << "Host" << 80 << QByteArray("GET /A HTTP/1.0");
    QTest::newRow("port not a number") << "http://host:abc/"
                                       << "host" << 80 << QByteArray("GET / HTTP/1.0");
    QTest::newRow("port zero") << "http://host:0/x"
                               << "host" << 80 << QByteArray("GET /x HTTP/1.0");
    QTest::newRow("port negative") << "http://host:-8/x"
                                   << "host" << 80 << QByteArray("GET /x HTTP/1.0");
    QTest::newRow("highest port") << "http://host:65535//x"
                                  << "host" << 65535 << QByteArray("GET //x HTTP/1.0");
}

void TestHttpUserAgent::urlSplitting() {
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QByteArray, line);
    FakePlatform platform;
    HttpUserAgent agent(platform);
    QVERIFY(agent.Download(url, 1));
    FakeSocket* socket = platform.lastSocket();
    QCOMPARE(socket->remoteHost(), host);
    QCOMPARE(int(socket->remotePort()), port);
    // The fake connects on the spot and the agent writes its request during this call, so the
    // bytes can be read right after it without an event loop.
    socket->acceptConnection();
    // Splitting at the line feed leaves the carriage return at the end of each line, hence the
    // '\r' in the comparisons.
    const QList<QByteArray> lines = socket->written().split('\n');
    QCOMPARE(lines.first(), line + '\r');
    QVERIFY(lines.contains("Host: " + host.toLatin1() + '\r'));
}

// A port out of range is answered with false, neither thrown nor reported as an event. The second
// value is too large even for 32 bits, so it must not wrap round into a usable port.
void TestHttpUserAgent::illegalPortStartsNothing() {
    FakePlatform platform;
    HttpUserAgent agent(platform);
    AgentProbe probe(agent);
    QVERIFY(!agent.Download(QStringLiteral("http://host:65536/"), 1));
    QVERIFY(!agent.Download(QStringLiteral("http://host:99999999999999/"), 2));
    QCOMPARE(agent.runningCount(), 0);
    // Gives a queued event the chance to arrive before their absence is checked.
    QCoreApplication::processEvents();
    QCOMPARE(probe.events(), 0);
    // A socket may have been made before the port was looked at and may be gone already; what
    // counts is that it was not told to connect.
    for (const QPointer<FakeSocket>& s : platform.sockets())
        QVERIFY(!s || s->connectAttempts() == 0);
}

void TestHttpUserAgent::cookiesMatchTheExactHost() {
    FakePlatform platform;
    HttpUserAgent agent(platform);
    agent.Cookies.Add(QStringLiteral("session1"), QStringLiteral("abc"), QStringLiteral("web.example"));
    // Starts a new download per call, so the last socket is the one just made, and counts the
    // cookie lines in what was written to it. The downloads are left unanswered and end with the
    // agent.
    const auto cookiesSentTo = [&](const QString& url) {
        agent.Download(url, 1);
        FakeSocket* s = platform.lastSocket();
        s->acceptConnection();
        return s->written().count("Cookie: ");
    };
    QCOMPARE(cookiesSentTo(QStringLiteral("http://web.example/")), 1);
    QCOMPARE(cookiesSentTo(QStringLiteral("http://web.example:8080/api/login")), 1); // port ignored
    QCOMPARE(cookiesSentTo(QStringLiteral("http://Web.example/")), 0);               // case matters
    QCOMPARE(cookiesSentTo(QStringLiteral("http://web.example.evil/")), 0);
}

void TestHttpUserAgent::timeoutWhileConnecting() {
    FakePlatform platform;
    HttpUserAgent agent(platform);
    agent.TimeOut = 5000;
    AgentProbe probe(agent);
    QVERIFY(agent.Download(QStringLiteral("http://host/"), QStringLiteral("MSIN7")));
    // A guarded pointer, because the last check wants to see the socket disappear.
    QPointer<FakeSocket> socket = platform.lastSocket();
    // 4999 ms is one short of the limit and must do nothing; the next millisecond reaches 5000 and
    // reports the time-out during the call.
    platform.advance(4999);
    QCOMPARE(probe.events(), 0);
    platform.advance(1);
    QCOMPARE(probe.events(), 1);
    QCOMPARE(probe.failed.first().code, AppBase);
    QCOMPARE(probe.failed.first().text, QStringLiteral("Timeout"));
    QCOMPARE(probe.failed.first().tag, QVariant(QStringLiteral("MSIN7")));
    QCOMPARE(agent.runningCount(), 0);
    QVERIFY(socket && socket->closeCount() > 0);
    // Whatever the socket still says is ignored.
    socket->acceptConnection();
    socket->receive("HTTP/1.0 200 OK\r\n\r\n");
    socket->peerClose();
    socket->fail(10054, QStringLiteral("reset"));
    platform.advance(60000);
    // The socket is released by a deferred delete, which is why it could still be used above. No
    // event loop is running here to carry that out, so it is done by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(probe.events(), 1);
    QVERIFY(!socket); // released with its request
}

void TestHttpUserAgent::timeoutCanBeSwitchedOff() {
    FakePlatform platform;
    HttpUserAgent agent(platform);
    AgentProbe probe(agent);
    // Connected in time: the time-out no longer applies, however long the answer takes.
    QVERIFY(agent.Download(QStringLiteral("http://host/"), 1));
    FakeSocket* socket = platform.lastSocket();
    // TimeOut keeps its default here, which has to be above 29999 ms for the connection to come in
    // time.
    platform.advance(29999);
    socket->acceptConnection();
    platform.advance(10 * 60 * 1000);
    QCOMPARE(probe.events(), 0);
    socket->receive("HTTP/1.0 200 OK\r\n\r\nlate");
    socket->peerClose();
    QCOMPARE(probe.finished.size(), 1);
    QCOMPARE(probe.finished.first().body, QByteArray("late"));

    // Zero means no limit: after a day the second download is still connecting, and the one event
    // counted is the completion of the first.
    agent.TimeOut = 0;
    QVERIFY(agent.Download(QStringLiteral("http://host/"), 2));
    platform.advance(24 * 3600 * 1000);
    QCOMPARE(probe.events(), 1);
    QCOMPARE(agent.runningCount(), 1);
}

void TestHttpUserAgent::connectRefusedAtOnce() {
    // The socket is made inside Download: this platform's sockets refuse their first attempt.
    struct Refusing : FakePlatform {
        // The refusal has to be set up while the socket is created, since Download connects before
        // it returns and a test could not reach the socket in between.
        TcpSocket* createSocket(QObject* parent) override {
            auto* s = static_cast<FakeSocket*>(FakePlatform::createSocket(parent));
            s->failNextConnect(10049, QStringLiteral("Address not available"));
            return s;
        }
    } refusing;
    HttpUserAgent refusedAgent(refusing);
    AgentProbe refusedProbe(refusedAgent);
    // Download returns true although the connection failed, because the failure has been reported
    // as an event; false is for requests that never started.
    QVERIFY(refusedAgent.Download(QStringLiteral("http://host/"), QStringLiteral("SIDP1")));
    // Reported before Download returned.
    QCOMPARE(refusedProbe.failed.size(), 1);
    QCOMPARE(refusedProbe.failed.first().code, AppBase);
    // A connect that fails at once gets AppBase and a fixed text; the socket's 10049 and its
    // message are not passed on. The refusal in connectionRefused, which comes later through the
    // socket's error, keeps its number.
    QCOMPARE(refusedProbe.failed.first().text, QStringLiteral("Connect failed"));
    QCOMPARE(refusedProbe.failed.first().tag, QVariant(QStringLiteral("SIDP1")));
    QCOMPARE(refusedAgent.runningCount(), 0);
    // The time-out must be switched off as well, or it could fire for a request that has already
    // ended.
    QCOMPARE(refusing.timers().first()->interval(), 0);
}

void TestHttpUserAgent::writeFailure() {
    FakePlatform platform;
    HttpUserAgent agent(platform);
    AgentProbe probe(agent);
    QVERIFY(agent.Download(QStringLiteral("http://host/"), 1));
    FakeSocket* socket = platform.lastSocket();
    // The connection succeeds and the write of the request during acceptConnection fails. This is
    // reported as AppBase with the socket's text behind "Socket.Connect: ", and the number 10055
    // is dropped.
    socket->setWriteError(10055, QStringLiteral("No buffer space available"));
    socket->acceptConnection();
    QCOMPARE(probe.failed.size(), 1);
    QCOMPARE(probe.failed.first().code, AppBase);
    QCOMPARE(probe.failed.first().text, QStringLiteral("Socket.Connect: No buffer space available"));
}

void TestHttpUserAgent::socketErrorKeepsItsNumber() {
    FakePlatform platform;
    HttpUserAgent agent(platform);
    AgentProbe probe(agent);
    QVERIFY(agent.Download(QStringLiteral("http://host/"), 1));
    FakeSocket* socket = platform.lastSocket();
    socket->acceptConnection();
    // The error strikes in the middle of the headers; it is reported with the socket's number and
    // text and not as a malformed header.
    socket->receive("HTTP/1.0 200 OK\r\n");
    socket->fail(TcpSocket::ErrConnectionReset, QStringLiteral("Connection reset by peer"));
    QCOMPARE(probe.failed.size(), 1);
    QCOMPARE(probe.failed.first().code, TcpSocket::ErrConnectionReset);
    QCOMPARE(probe.failed.first().text, QStringLiteral("Connection reset by peer"));
    QCOMPARE(agent.runningCount(), 0);
}

void TestHttpUserAgent::lateCallbacksAfterCompleteAreIgnored() {
    FakePlatform platform;
    HttpUserAgent agent(platform);
    AgentProbe probe(agent);
    // Redirects are allowed on purpose: the late 302 below would then start a new connection if
    // the finished request still listened, and the single connect attempt shows that it does not.
    QVERIFY(agent.Download(QStringLiteral("http://host/"), 1, true));
    QPointer<FakeSocket> socket = platform.lastSocket();
    socket->acceptConnection();
    socket->receive("HTTP/1.0 200 OK\r\n\r\nbody");
    socket->peerClose();
    QCOMPARE(probe.finished.size(), 1);
    QCOMPARE(agent.runningCount(), 0);
    socket->acceptConnection();
    socket->receive("HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n");
    socket->peerClose();
    socket->fail(10054, QStringLiteral("reset"));
    platform.advance(100000);
    QCOMPARE(probe.events(), 1);
    QCOMPARE(socket->connectAttempts(), 1);
}

// Destroys the agent with one connected and one connecting download. Outside a handler the
// requests go at once, with their sockets and timers, and no deferred delete has to be carried out
// first.
void TestHttpUserAgent::agentDeletedWhileRunning() {
    FakePlatform platform;
    auto agent = std::make_unique<HttpUserAgent>(platform);
    agent->Download(QStringLiteral("http://a/"), 1);
    agent->Download(QStringLiteral("http://b/"), 2);
    QPointer<FakeSocket> a = platform.sockets().at(0);
    a->acceptConnection();
    agent.reset();
    QVERIFY(!a); // gone with its request
    QCOMPARE(platform.timers().size(), 0);
}

void TestHttpUserAgent::agentDeletedInItsOwnHandler() {
    FakePlatform platform;
    // A plain pointer, because the handler below deletes the agent while the agent is still
    // sending the signal. A second completion would delete it again, so the count must stay at 1.
    auto* agent = new HttpUserAgent(platform);
    agent->Download(QStringLiteral("http://a/"), 1);
    agent->Download(QStringLiteral("http://b/"), 2);
    int completes = 0;
    QObject::connect(agent, &HttpUserAgent::Complete, agent, [&](HttpRequest*) {
        ++completes;
        delete agent;
    });
    QPointer<FakeSocket> a = platform.sockets().at(0);
    QPointer<FakeSocket> b = platform.sockets().at(1);
    b->acceptConnection();
    a->acceptConnection();
    a->receive("HTTP/1.0 200 OK\r\n\r\n");
    a->peerClose();
    QCOMPARE(completes, 1);
    // Unlike in agentDeletedWhileRunning the other socket is still there, because release is
    // deferred when the agent dies inside its own signal. It then receives a full answer without
    // an agent, and nothing may be reported.
    QVERIFY(b);
    b->receive("HTTP/1.0 200 OK\r\n\r\n");
    b->peerClose();
    QCOMPARE(completes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!a && !b);
}

// Creates a QCoreApplication without a graphical interface, which is enough for the event loop
// that the loopback sockets need.
QTEST_GUILESS_MAIN(TestHttpUserAgent)
#include "tst_httpuseragent.moc"
