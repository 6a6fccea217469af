// norvo-cli driven through its pipes against the local server, with a second user in this
// process: login, a channel and a dialog between the two, an operator action, logout.
#include "common/serverprocess.h"
#include "common/waits.h"
#include "engine/norvoengine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <source_location>

namespace {

// Runs the command-line client as a real process and talks to it in JSON lines, with one server
// process shared by the test functions and a client of its own for each of them. Answers and
// events arrive mixed on one stream; lines that a wait passes over are stored, so a test can take
// them later in the order that suits it. An operation such as Connect only answers null, and its
// outcome is then read from an event or a property. The other user in the chat test is an engine
// in this process, observed through signal spies.
constexpr int Wait = kUiWaitMs;

// The scripted client as a child process; its output lines parsed as they come. A wait that
// runs out fails the test at the caller's line with what the client printed; once a test has
// failed, later waits give up at once instead of running out one after another.
class Cli {
public:
    // Starting is asynchronous, so a test checks started() before its first call.
    Cli(const QString& dataDir, const QString& makerHost) {
        m_process.setProgram(QStringLiteral(NORVO_CLI_PATH));
        m_process.setArguments({"--data-dir", dataDir, "--maker-host", makerHost});
        m_process.start();
    }
    ~Cli() {
        // Only callsAndErrors sends quit; the other tests, and a test that a failed check leaves
        // early, end with the client still running.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(Wait);
        }
    }
    bool started() { return m_process.waitForStarted(Wait); }
    void send(const QByteArray& line) { m_process.write(line + '\n'); }
    // The next "result" or "error" line (events before it are kept).
    QJsonObject call(const QByteArray& line,
                     const std::source_location& where = std::source_location::current()) {
        // Answers carry nothing that ties them to a request: the first stored or new answer is
        // taken. An answer left unread after a plain send() would therefore go to the next call().
        send(line);
        // Stays empty when the wait runs out, so value("result") is then undefined and equals
        // neither null nor false.
        QJsonObject found;
        waitFor(
            [&](const QJsonObject& o) {
                if (o.contains(u"result") || o.contains(u"error")) {
                    found = o;
                    return true;
                }
                return false;
            },
            u"answer to " + QString::fromUtf8(line), where);
        return found;
    }
    // Waits for an event of that name whose first arguments match; returns its arguments.
    QJsonArray event(const QString& name, const QJsonArray& prefix = {},
                     const std::source_location& where = std::source_location::current()) {
        // Also empty after a wait that ran out, which looks like an event without arguments. The
        // failure recorded by waitFor() tells the two apart.
        QJsonArray args;
        waitFor(
            [&](const QJsonObject& o) {
                if (o.value(u"event").toString() != name)
                    return false;
                const QJsonArray a = o.value(u"args").toArray();
                // at() gives an undefined value past the end, so an event with fewer arguments
                // than the prefix does not match.
                for (qsizetype i = 0; i < prefix.size(); ++i)
                    if (a.at(i) != prefix.at(i))
                        return false;
                args = a;
                return true;
            },
            u"event " + name + u' ' + QString::fromUtf8(QJsonDocument(prefix).toJson(QJsonDocument::Compact)),
            where);
        return args;
    }
    QStringList allText() const { return m_seen; }
    QProcess& process() { return m_process; }

private:
    template <typename F> void waitFor(F match, const QString& what, const std::source_location& where) {
        // Stored lines come first, oldest first, and even after a failure. A matched line is
        // removed, so one event cannot satisfy two waits.
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            if (match(m_lines.at(i))) {
                m_lines.remove(i);
                return;
            }
        if (QTest::currentTestFailed())
            return;
        const bool found = QTest::qWaitFor(
            [&] {
                // Reading stops at the match; later lines stay in the process's buffer for the
                // next wait. Lines that do not match are stored in order of arrival.
                while (m_process.canReadLine()) {
                    const QByteArray raw = m_process.readLine();
                    m_seen << QString::fromUtf8(raw);
                    const QJsonObject o = QJsonDocument::fromJson(raw).object();
                    if (match(o))
                        return true;
                    m_lines << o;
                }
                // Blocks for 50 ms at most, so that qWaitFor can check its limit and handle this
                // process's events, which Bob's engine needs, between two tries.
                m_process.waitForReadyRead(50);
                return false;
            },
            Wait);
        // Reports the last 40 lines: with 50 seen, mid(10). They still have their line ends, hence
        // the join with an empty string. qFail records the failure but does not leave the test
        // function.
        if (!found)
            QTest::qFail(qPrintable(u"no " + what + u" within " + QString::number(Wait) + u" ms" +
                                    (m_process.state() == QProcess::NotRunning
                                         ? QStringLiteral(" (norvo-cli has ended)")
                                         : QString()) +
                                    u"; norvo-cli printed:\n" +
                                    m_seen.mid(qMax(0, m_seen.size() - 40)).join(QString())),
                         where.file_name(), int(where.line()));
    }
    QProcess m_process;
    // Lines read but not yet taken by a wait.
    QList<QJsonObject> m_lines;
    // Every line read, taken or not, for failure reports and allText().
    QStringList m_seen;
};

} // namespace

class TestCliE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void callsAndErrors();
    void twoUsersChatAndLogout();
    // Qt Test runs the slots in the order declared here, so Anna's session in the test before is
    // over when Carl logs in.
    void invisibleLoginGoesVisible();

    void cleanupTestCase();

private:
    // The server runs as its own process, as a user would start it.
    ServerProcess m_serverProcess;
    // Each client gets a subfolder of its own (a, b, c), so no test starts from data another one
    // stored.
    QTemporaryDir m_data;
    QString m_web, m_maker;
    quint16 m_chat = 0;
};

// The addresses are known only once the server runs, so they are copied here for the tests. When
// the start fails, Qt Test runs none of the test functions.
void TestCliE2E::initTestCase() {
    QVERIFY2(m_serverProcess.start(QStringLiteral(NORVO_SERVER_PATH), Wait),
             qPrintable(m_serverProcess.error));
    m_web = m_serverProcess.web;
    m_maker = m_serverProcess.maker;
    m_chat = m_serverProcess.chat;
}

void TestCliE2E::cleanupTestCase() {
    m_serverProcess.stop();
}

void TestCliE2E::callsAndErrors() {
    Cli cli(m_data.filePath("a"), m_maker);
    QVERIFY(cli.started());
    // Has to come before any Initialize. The engine's own error keeps its number and source,
    // unlike the client's errors below, whose source is norvo-cli. Comparing parsed objects makes
    // key order and spacing irrelevant.
    QCOMPARE(cli.call(R"({"call":"Connect","args":[false]})"),
             QJsonDocument::fromJson(R"({"error":{"number":9,"source":"NorvoEngine",
                 "description":"NorvoEngine.Connect: Initialize before connect"}})")
                 .object());
    QCOMPARE(cli.call("not json").value("error").toObject().value("source").toString(), "norvo-cli");
    QVERIFY(cli.call(R"({"call":"NoSuchThing","args":[]})").contains("error"));
    QVERIFY(cli.call(R"({"call":"Connect","args":["yes"]})").contains("error"));
    // 70000 does not fit a 16-bit port, so this is an error line. The next request has arguments
    // of the right kind, and there the engine's refusal comes back as the result false.
    QVERIFY(cli.call(R"({"call":"Initialize","args":["a","b","c","d",70000,"",""]})").contains("error"));
    QCOMPARE(cli.call(R"({"call":"Initialize","args":["A n","b","c","d",3003,"",""]})").value("result"),
             QJsonValue(false));
    QCOMPARE(cli.call(R"({"call":"set","args":["AutoJoinMsg","Hallo @CHANNEL@"]})").value("result"),
             QJsonValue(QJsonValue::Null));
    QCOMPARE(cli.call(R"({"call":"get","args":["AutoJoinMsg"]})").value("result"),
             QJsonValue("Hallo @CHANNEL@"));
    QVERIFY(cli.call(R"({"call":"get","args":["Nope"]})").contains("error"));
    QCOMPARE(cli.call(R"({"call":"get","args":["Channels"]})").value("result"), QJsonValue(QJsonArray()));
    // Sent without waiting for an answer, because what counts is that the process ends by itself
    // with exit code 0.
    cli.send(R"({"call":"quit","args":[]})");
    QVERIFY(cli.process().waitForFinished(Wait));
    QCOMPARE(cli.process().exitCode(), 0);
}

void TestCliE2E::twoUsersChatAndLogout() {
    Cli anna(m_data.filePath("b"), m_maker);
    QVERIFY(anna.started());
    const QByteArray init = R"({"call":"Initialize","args":["Anna","anna","127.0.0.1",")" + m_web.toLatin1() +
                            R"(",)" + QByteArray::number(m_chat) + R"(,"",""]})";
    QCOMPARE(anna.call(init).value("result"), QJsonValue(true));
    QCOMPARE(anna.call(R"({"call":"Connect","args":[false]})").value("result"), QJsonValue(QJsonValue::Null));
    QCOMPARE(anna.event("ConfirmConnect"), (QJsonArray{"Anna", false}));

    NorvoEngine bob;
    bob.setMakerHost(m_maker);
    // The spies are in place before Connect, so no early signal is missed.
    QSignalSpy bobIn(&bob, &NorvoEngine::evConfirmConnect);
    QSignalSpy bobChn(&bob, &NorvoEngine::evChnMsg);
    QSignalSpy bobKicked(&bob, &NorvoEngine::evChnKicked);
    // What Bob's engine reported, for a wait on Bob that runs out.
    QStringList bobHeard;
    connect(&bob, &NorvoEngine::evStatusMsg, this, [&](const QString& m) { bobHeard << u"status: " + m; });
    connect(&bob, &NorvoEngine::evError, this, [&](qint32 n, const QString& d, bool) {
        bobHeard << u"error " + QString::number(n) + u": " + d;
    });
    connect(&bob, &NorvoEngine::evChnMsg, this, [&](const QString& c, const QString& n, const QString& m) {
        bobHeard << u"ChnMsg " + c + u' ' + n + u": " + m;
    });
    QVERIFY(bob.Initialize("Bob", "bob", "127.0.0.1", m_web, m_chat));
    bob.Connect(false);
    // Bob must be logged in before Anna asks for her friends and before he can join.
    NORVO_WAIT_FOR(bobIn.count() > 0, Wait, bobHeard);

    // The friends list through the web API: Anna's friend Bob is online now.
    const QJsonValue none(QJsonValue::Null);
    QCOMPARE(anna.call(R"({"call":"GetFriendList","args":[]})").value("result"), none);
    // The event has no arguments; it only tells that the list is there, and the entries are read
    // through the Friends property.
    QCOMPARE(anna.event("FriendsList"), QJsonArray());
    const QJsonArray friends = anna.call(R"({"call":"get","args":["Friends"]})").value("result").toArray();
    QCOMPARE(friends.size(), 1);
    QCOMPARE(friends.at(0).toObject().value("Name"), QJsonValue("Bob"));

    QCOMPARE(anna.call(R"({"call":"Join","args":["Lobby","",""]})").value("result"), none);
    // Anna waits for her own join before Bob goes in, and for his before she writes, so that the
    // message finds both in the channel.
    anna.event("ChnJoin", {"Lobby", "Anna"});
    bob.Join("Lobby");
    anna.event("ChnJoin", {"Lobby", "Bob"});

    QCOMPARE(anna.call("{\"call\":\"ChnMsg\",\"args\":[\"Lobby\",\"Hallo \xc3\xa4\",97]}").value("result"),
             none);
    NORVO_WAIT_FOR(bobChn.count() > 0, Wait, bobHeard);
    QCOMPARE(bobChn.first().at(1).toString(), QStringLiteral("Anna"));
    QCOMPARE(bobChn.first().at(2).toString(), QStringLiteral("Hallo \u00e4"));
    QCOMPARE(bobChn.first().at(3).toInt(), 97);

    bob.ChnMsg("Lobby", "Servus", 97);
    // The prefix names the sender, so a message of Anna's own would be passed over; the text
    // follows at index 2. A dialog message has no channel in front, so there the text is at index
    // 1.
    QCOMPARE(anna.event("ChnMsg", {"Lobby", "Bob"}).at(2), QJsonValue("Servus"));

    bob.DiaMsg("Anna", "Privat", 97);
    QCOMPARE(anna.event("DiaMsg", {"Bob"}).at(1), QJsonValue("Privat"));

    // Anna is a permanent operator of the Lobby.
    QCOMPARE(anna.call(R"({"call":"Kick","args":["Lobby","Bob"]})").value("result"), none);
    NORVO_WAIT_FOR(bobKicked.count() > 0, Wait, bobHeard);
    QCOMPARE(bobKicked.first().at(1).toString(), QStringLiteral("Bob"));

    QCOMPARE(anna.call(R"({"call":"Disconnect","args":[false,false,false]})").value("result"), none);
    // SID is read only after this event, since the null result does not yet mean that the session
    // has ended.
    QCOMPARE(anna.event("Disconnect"), (QJsonArray{"", 0}));
    QCOMPARE(anna.call(R"({"call":"get","args":["SID"]})").value("result"), QJsonValue(""));
    // The password must not turn up in the client's output. The search is case-sensitive, so the
    // nick Anna does not match anna followed by a quote.
    for (const QString& line : anna.allText())
        QVERIFY2(!line.contains(u"anna\"") || line.contains(u"Initialize"), qPrintable(line));
    bob.Disconnect(true, false, false);
}

void TestCliE2E::invisibleLoginGoesVisible() {
    // Carl, whose friend Anna is offline: going visible reloads a list that is not empty.
    Cli carl(m_data.filePath("c"), m_maker);
    QVERIFY(carl.started());
    const QJsonValue none(QJsonValue::Null);
    const QByteArray init = R"({"call":"Initialize","args":["Carl","carl","127.0.0.1",")" + m_web.toLatin1() +
                            R"(",)" + QByteArray::number(m_chat) + R"(,"",""]})";
    QCOMPARE(carl.call(init).value("result"), QJsonValue(true));
    QCOMPARE(carl.call(R"({"call":"Connect","args":[true]})").value("result"), none);
    // An invisible login is confirmed with "0" in place of the nick and true as the flag.
    // Connected stays false although the session already has a SID of 32 characters.
    QCOMPARE(carl.event("ConfirmConnect"), (QJsonArray{"0", true}));
    QCOMPARE(carl.call(R"({"call":"get","args":["Connected"]})").value("result"), QJsonValue(false));
    const QJsonValue sid = carl.call(R"({"call":"get","args":["SID"]})").value("result");
    QCOMPARE(sid.toString().size(), 32);
    QCOMPARE(carl.call(R"({"call":"Reconnect","args":[]})").value("result"), none);
    // Going visible brings a second confirmation, now with the nick and false, and then a friends
    // list that nobody requested.
    QCOMPARE(carl.event("ConfirmConnect"), (QJsonArray{"Carl", false}));
    QCOMPARE(carl.event("FriendsList"), QJsonArray());
    const QJsonArray friends = carl.call(R"({"call":"get","args":["Friends"]})").value("result").toArray();
    QCOMPARE(friends.size(), 1);
    QCOMPARE(friends.at(0).toObject().value("Name"), QJsonValue("Anna"));
    QCOMPARE(carl.call(R"({"call":"get","args":["Connected"]})").value("result"), QJsonValue(true));
    QCOMPARE(carl.call(R"({"call":"get","args":["Invisible"]})").value("result"), QJsonValue(false));
    // The same SID as before shows that Reconnect went on with the session instead of opening a
    // new one.
    QCOMPARE(carl.call(R"({"call":"get","args":["SID"]})").value("result"), sid);
    QCOMPARE(carl.call(R"({"call":"Disconnect","args":[true,false,false]})").value("result"), none);
    QCOMPARE(carl.event("Disconnect"), (QJsonArray{"", 0}));
    QCOMPARE(carl.call(R"({"call":"get","args":["Connected"]})").value("result"), QJsonValue(false));
}

// The process pipes and the engine need an event loop but no display.
QTEST_GUILESS_MAIN(TestCliE2E)
#include "tst_cli_e2e.moc"
