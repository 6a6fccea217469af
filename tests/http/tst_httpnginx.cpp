// The user agent against a real nginx started by the test on 127.0.0.1 with its own prefix and
// configuration: plain bodies, gzip (as nginx compresses for HTTP/1.0) and redirects with ports.
#include "common/prerequisite.h"
#include "http/agentprobe.h"
#include "support/norvoerror.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns the same 150890 bytes on every call: 4000 lines of 34 bytes plus the digits of the line
// number. The tests rely on this when they call it again to compare with the served file. "%20" is
// plain text here and must arrive undecoded.
QByteArray sampleText() {
    QByteArray out;
    for (int i = 0; i < 4000; ++i)
        out += "Treff%20Punkt" + QByteArray::number(i) + "#x#y#10#50#12#Hallo#\n";
    return out;
}

// Fills 300 KiB from a generator with a fixed start value, so the file on disk and the expected
// body are equal without being stored.
QByteArray sampleBinary() {
    QByteArray out(300 * 1024, '\0');
    quint32 x = 12345;
    for (char& c : out) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The top byte is
        // taken because the low bits of such a sequence repeat after a short period.
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return out;
}

} // namespace

// One nginx serves all tests: initTestCase starts it before the first and cleanupTestCase stops it
// after the last. The tests share only the server and its port; each makes its own agent and
// probe.
class TestHttpNginx : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void plainBodies_data();
    void plainBodies();
    void gzipBody();
    void redirectsKeepThePort();
    void redirectLoopStopsAfterFive();
    void postIsNotRedirected();
    void head();

private:
    QString url(const QString& path) const {
        // The path goes in last, so a percent sign in it is not taken for a place marker.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

    // Declared before `m_nginx`, so it is destroyed after it and the folder outlives the process
    // object that uses it.
    QTemporaryDir m_dir;
    QProcess m_nginx;
    quint16 m_port = 0;
};

// If a check here fails, Qt Test skips the test functions but still calls cleanupTestCase, which
// therefore has to cope with a server that was not started.
void TestHttpNginx::initTestCase() {
    QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    // The first search covers PATH, which for ordinary users often leaves out /usr/sbin.
    if (nginx.isEmpty())
        nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    NORVO_REQUIRE_PROVIDED(!nginx.isEmpty(), "nginx is not installed");
    QVERIFY(m_dir.isValid());
    QDir root(m_dir.path());
    // nginx may drop to another user for its workers: let it read the folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup);
    // nginx creates the last folder of its temp paths itself, such as temp/body, but not the
    // parent, and it needs logs/ to open its error log.
    QVERIFY(root.mkpath(QStringLiteral("www")) && root.mkpath(QStringLiteral("logs")) &&
            root.mkpath(QStringLiteral("temp")));

    // The file is closed when `f` goes out of scope, so its contents are written out before nginx
    // starts.
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(root.filePath(QStringLiteral("www/") + name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put(QStringLiteral("rooms.txt"), sampleText());
    put(QStringLiteral("blob.bin"), sampleBinary());
    put(QStringLiteral("hello.txt"), "hello");

    {
        QTcpServer probe; // a free port, handed to nginx right after
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        // Port 0 let the system choose, so the real number is read back here. The end of the block
        // closes the probe; nginx could not bind the port while the probe was listening.
        m_port = probe.serverPort();
    }
    const QString p = m_dir.path();
    // With "daemon off" and "master_process off" the process started by QProcess is the server
    // itself, so stopping it stops everything. "gzip_http_version 1.0" is needed because nginx by
    // default compresses only for HTTP/1.1 and later. arg() replaces all places with the same
    // number, so two calls fill in the whole text.
    const QByteArray conf = QStringLiteral(R"(
daemon off;
master_process off;
worker_processes 1;
pid %1/nginx.pid;
error_log %1/logs/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path %1/temp/body;
    proxy_temp_path %1/temp/proxy;
    fastcgi_temp_path %1/temp/fastcgi;
    uwsgi_temp_path %1/temp/uwsgi;
    scgi_temp_path %1/temp/scgi;
    types { text/plain txt; application/octet-stream bin; }
    server {
        listen 127.0.0.1:%2;
        root %1/www;
        gzip on;
        gzip_min_length 1;
        gzip_http_version 1.0;
        gzip_types text/plain;
        location = /go { return 302 /rooms.txt; }
        location = /moved { return 301 http://127.0.0.1:%2/hello.txt; }
        location = /other { return 303 /hello.txt; }
        location = /loop { return 302 /loop; }
        location = /form { return 302 /hello.txt; }
    }
}
)")
                                .arg(p)
                                .arg(m_port)
                                .toUtf8();
    QFile confFile(root.filePath(QStringLiteral("nginx.conf")));
    QVERIFY(confFile.open(QIODevice::WriteOnly));
    confFile.write(conf);
    confFile.close();

    m_nginx.setProcessChannelMode(QProcess::MergedChannels);
    // "-e" names the error log for the time before the configuration is read; otherwise nginx
    // would try its built-in log path first.
    m_nginx.start(nginx, {QStringLiteral("-p"), p, QStringLiteral("-e"),
                          p + QStringLiteral("/logs/error.log"), QStringLiteral("-c"), confFile.fileName()});
    QVERIFY2(m_nginx.waitForStarted(5000), qPrintable(m_nginx.errorString()));
    // Ready when it accepts connections.
    const bool up = QTest::qWaitFor(
        [&] {
            // Ends the wait at once if nginx has exited, for example over a bad configuration.
            // `up` is then true as well, so the check below asks for the process state again.
            if (m_nginx.state() != QProcess::Running)
                return true;
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            return s.waitForConnected(200);
        },
        10000);
    QFile log(p + QStringLiteral("/logs/error.log"));
    log.open(QIODevice::ReadOnly);
    // On failure the message joins the merged process output with the error log, since nginx may
    // report the reason in either.
    QVERIFY2(up && m_nginx.state() == QProcess::Running,
             qPrintable(QString::fromLocal8Bit(m_nginx.readAll() + log.readAll())));
}

void TestHttpNginx::cleanupTestCase() {
    if (m_nginx.state() != QProcess::NotRunning) {
        // Asks nginx to end first and kills it only after 5 seconds. Waiting again after the kill
        // lets the process be gone before its folder is removed.
        m_nginx.terminate();
        if (!m_nginx.waitForFinished(5000)) {
            m_nginx.kill();
            m_nginx.waitForFinished(5000);
        }
    }
}

void TestHttpNginx::plainBodies_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("text") << "/hello.txt" << 200 << QByteArray("hello");
    QTest::newRow("binary, 300 KiB") << "/blob.bin" << 200 << sampleBinary();
    // The empty body is a filler: nginx sends its own error page, and the test compares bodies
    // only for status 200.
    QTest::newRow("missing") << "/nothing.txt" << 404 << QByteArray();
}

void TestHttpNginx::plainBodies() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    HttpUserAgent agent;
    AgentProbe probe(agent);
    // The path doubles as the tag, which shows that the agent hands the tag back unchanged.
    QVERIFY(agent.Download(url(path), path));
    QVERIFY2(probe.waitForEvents(), qPrintable(probe.describe()));
    // waitForEvents also returns true for an Error event, so this check is what proves that the
    // request completed.
    QCOMPARE(probe.finished.size(), 1);
    const AgentProbe::Finished& f = probe.finished.first();
    QCOMPARE(f.status, status);
    QCOMPARE(f.tag, QVariant(path));
    if (status == 200) {
        // The size is compared first because a mismatch there prints two readable numbers.
        QCOMPARE(f.body.size(), body.size());
        QVERIFY(f.body == body);
    }
    QVERIFY(f.headers.value(QStringLiteral("Server")).startsWith(QLatin1String("nginx")));
}

void TestHttpNginx::gzipBody() {
    HttpUserAgent agent;
    AgentProbe probe(agent);
    QVERIFY(agent.Download(url(QStringLiteral("/rooms.txt")), 1));
    QVERIFY2(probe.waitForEvents(), qPrintable(probe.describe()));
    QCOMPARE(probe.finished.size(), 1);
    const AgentProbe::Finished& f = probe.finished.first();
    // The header still says gzip although the body has already been inflated, so it does not
    // describe the bytes in `f.body`.
    QCOMPARE(f.headers.value(QStringLiteral("Content-Encoding")), QStringLiteral("gzip"));
    QCOMPARE(f.body.size(), sampleText().size());
    QVERIFY(f.body == sampleText());
}

// The server listens on a random port, so a client that lost the port while following a redirect
// would not reach it. Three forms are covered: 302 and 303 with a path, and 301 with a full URL.
void TestHttpNginx::redirectsKeepThePort() {
    HttpUserAgent agent;
    AgentProbe probe(agent);
    QVERIFY(agent.Download(url(QStringLiteral("/go")), QStringLiteral("SNID1"), true));
    QVERIFY(agent.Download(url(QStringLiteral("/moved")), QStringLiteral("SNID2"), true));
    QVERIFY(agent.Download(url(QStringLiteral("/other")), QStringLiteral("SNID3"), true));
    QVERIFY2(probe.waitForEvents(3), qPrintable(probe.describe()));
    QCOMPARE(probe.finished.size(), 3);
    for (const AgentProbe::Finished& f : std::as_const(probe.finished)) {
        QCOMPARE(f.status, 200);
        QCOMPARE(f.redirects, 1);
        // Three requests run on one agent and may finish in any order, so the tag decides which
        // answer is expected.
        if (f.tag == QVariant(QStringLiteral("SNID1"))) {
            QCOMPARE(f.url, url(QStringLiteral("/rooms.txt")));
            QVERIFY(f.body == sampleText());
        } else {
            QCOMPARE(f.url, url(QStringLiteral("/hello.txt")));
            QCOMPARE(f.body, QByteArray("hello"));
        }
    }
}

void TestHttpNginx::redirectLoopStopsAfterFive() {
    HttpUserAgent agent;
    AgentProbe probe(agent);
    QVERIFY(agent.Download(url(QStringLiteral("/loop")), 1, true));
    QVERIFY2(probe.waitForEvents(), qPrintable(probe.describe()));
    QCOMPARE(probe.finished.size(), 1);
    // /loop points to itself. After five redirects have been followed, the next 302 is delivered
    // as a Complete event and not as an Error.
    QCOMPARE(probe.finished.first().status, 302);
    QCOMPARE(probe.finished.first().redirects, 5);
}

void TestHttpNginx::postIsNotRedirected() {
    HttpUserAgent agent;
    AgentProbe probe(agent);
    // Redirects are allowed here, but the non-empty fourth argument makes this a POST, and its 302
    // is handed over as it is with a counter of 0.
    QVERIFY(agent.Download(url(QStringLiteral("/form")), QStringLiteral("CLGN1"), true, "b=36&n=Anna"));
    QVERIFY2(probe.waitForEvents(), qPrintable(probe.describe()));
    QCOMPARE(probe.finished.size(), 1);
    QCOMPARE(probe.finished.first().status, 302);
    QCOMPARE(probe.finished.first().method, QStringLiteral("POST"));
    QCOMPARE(probe.finished.first().redirects, 0);
}

void TestHttpNginx::head() {
    HttpUserAgent agent;
    AgentProbe probe(agent);
    // The last argument asks for HEAD. The redirect from /go is followed and the second request is
    // a HEAD too, so the body stays empty although a GET of /rooms.txt returns 150890 bytes.
    QVERIFY(agent.Download(url(QStringLiteral("/go")), 1, true, QByteArray(), QString(), QString(), true));
    QVERIFY2(probe.waitForEvents(), qPrintable(probe.describe()));
    QVERIFY2(probe.finished.size() == 1, qPrintable(probe.describe()));
    const AgentProbe::Finished& f = probe.finished.first();
    QCOMPARE(f.status, 200);
    QCOMPARE(f.method, QStringLiteral("HEAD"));
    QCOMPARE(f.url, url(QStringLiteral("/rooms.txt")));
    QVERIFY(f.body.isEmpty());
}

QTEST_GUILESS_MAIN(TestHttpNginx)
#include "tst_httpnginx.moc"
