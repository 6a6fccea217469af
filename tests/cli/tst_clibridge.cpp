// The JSON-line bridge on a fake platform: event lines with their argument forms (dates, user
// collections), property reads of records, argument checks and errors.
#include "clibridge.h"
#include "cliinput.h"
#include "enginetester.h"

#include <QtTest>

// Checks the bridge in both directions without a server or a child process. Protocol text fed to
// the engine must come out as event lines, and JSON requests handed to the bridge must produce
// their answer before the call returns, so the tests look at the collected output right away. For
// standard input, a line splitter with a length cap sits in front of the bridge. Expected texts
// are compared as bytes, which makes key order and spacing part of the format. Every data row
// works on a new engine and bridge, so no state carries over.
class TestCliBridge : public QObject {
    Q_OBJECT
private slots:
    void eventLines_data();
    void eventLines();
    void recordsThroughGet();
    void argumentChecks_data();
    void argumentChecks();
    void inputLines_data();
    void inputLines();
};

namespace {
// The order matters: the bridge's callback writes to `out`, so `out` is declared first and
// outlives the bridge. The callback holds `this`, so an object of this type must stay where it was
// built.
struct Bridged : EngineFixture {
    QList<QByteArray> out;
    CliBridge bridge{engine, [this](const QByteArray& line) { out << line; }};
};
} // namespace

void TestCliBridge::eventLines_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("line");
    // Seconds since 1970 become an ISO date in UTC, written without a zone suffix.
    QTest::newRow("server time") << QByteArray(";1700000000\n")
                                 << QByteArray(R"({"event":"ServerTime","args":["2023-11-14T22:13:20"]})");
    QTest::newRow("channel message")
        << QByteArray("gLobby#Anna#6#a#Hall\xc3\xb6 \"x\"\n")
        << QByteArray(R"({"event":"ChnMsg","args":["Lobby","Anna","Hallö \"x\"",97,6]})");
    // Users are separated by #, their fields by a colon. Anna:6:a gives rights 6 and Away true;
    // Bob's empty last field gives Away false. Members without a field in the line appear with
    // false, 0 or an empty text.
    QTest::newRow("user list")
        << QByteArray("jLobby#Anna:6:a#Bob:0:\n")
        << QByteArray(
               R"({"event":"ChnUserList","args":["Lobby",[)"
               R"({"Name":"Anna","ChnRights":6,"IsOn":false,"Away":true,"AwayMsg":"","Gender":0,"ImageUrl":""},)"
               R"({"Name":"Bob","ChnRights":0,"IsOn":false,"Away":false,"AwayMsg":"","Gender":0,"ImageUrl":""}]]})");
}

void TestCliBridge::eventLines() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, line);
    Bridged b;
    b.feed(input);
    // Looks for a whole output line equal to the expected one; other lines may surround it.
    QVERIFY2(b.out.contains(line), b.out.join('\n').constData());
}

void TestCliBridge::recordsThroughGet() {
    Bridged b;
    // Put straight into the engine's collection, so no login is needed to have a record to read.
    NorvoEngineTester::channels(b.engine).add("Lobby", NorvoChannel{"Lobby", 1, 50, 12, "Hallo", ""});
    b.bridge.handleLine(R"({"call":"get","args":["Channels"]})");
    // takeLast also removes the line, so the next check cannot see an old answer.
    QCOMPARE(
        b.out.takeLast(),
        QByteArray(
            R"({"result":[{"Name":"Lobby","Category":1,"MaxUsers":50,"CurUsers":12,"Topic":"Hallo","URL":""}]})"));
    b.bridge.handleLine(R"({"call":"get","args":["RemotePort"]})");
    QCOMPARE(b.out.takeLast(), QByteArray(R"({"result":0})"));
    // Events raised during a call come before its result.
    b.bridge.handleLine(R"({"call":"GetUserList","args":[]})");
    QCOMPARE(b.out.takeLast(), QByteArray(R"({"result":null})"));
    // With a session id set, the same call now raises an Error event. Its answer is still null,
    // because an event does not turn the call into an error line.
    NorvoEngineTester::setSid(b.engine, "abcdefghijkl");
    b.bridge.handleLine(R"({"call":"GetUserList","args":[]})");
    QCOMPARE(b.out.mid(b.out.size() - 2),
             (QList<QByteArray>{
                 R"({"event":"Error","args":[4,"PROTO: Action not supported in current version",false]})",
                 R"({"result":null})"}));
}

void TestCliBridge::argumentChecks_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("description");
    QTest::newRow("not json") << QByteArray("{") << QByteArray("not valid JSON");
    QTest::newRow("array") << QByteArray("[]") << QByteArray("expected an object");
    QTest::newRow("unknown") << QByteArray(R"({"call":"Fly","args":[]})")
                             << QByteArray("unknown operation Fly");
    // A request must give all the arguments, even those that C++ callers of Join may leave out.
    QTest::newRow("count") << QByteArray(R"({"call":"Join","args":["Lobby"]})")
                           << QByteArray("Join takes 3 arguments, got 1");
    // Arguments are counted from 1, and a string holding digits is not converted. Nor is 97.5 in
    // the next row rounded.
    QTest::newRow("kind") << QByteArray(R"({"call":"ChnMsg","args":["Lobby","x","97"]})")
                          << QByteArray("ChnMsg: argument 3 must be a 32-bit integer");
    QTest::newRow("fraction") << QByteArray(R"({"call":"ChnMsg","args":["Lobby","x",97.5]})")
                              << QByteArray("argument 3 must be a 32-bit integer");
    QTest::newRow("port") << QByteArray(R"({"call":"Initialize","args":["a","","c","d",-1,"",""]})")
                          << QByteArray("argument 5 must be an integer from 0 to 65535");
    QTest::newRow("property") << QByteArray(R"({"call":"get","args":["Secret"]})")
                              << QByteArray("no readable property Secret");
    // SID can be read through get, so the refusal here concerns writing only.
    QTest::newRow("read only") << QByteArray(R"({"call":"set","args":["SID","x"]})")
                               << QByteArray("no writable property SID");
    // The message is searched in its JSON form, where the quotes around args have a backslash in
    // front.
    QTest::newRow("args not array") << QByteArray(R"({"call":"Reconnect","args":5})")
                                    << QByteArray("\\\"args\\\" must be an array");
}

void TestCliBridge::argumentChecks() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, description);
    Bridged b;
    b.bridge.handleLine(input);
    // A refused request gives one error line and nothing else, neither an event nor a result.
    QCOMPARE(b.out.size(), 1);
    QVERIFY2(b.out.first().startsWith(R"({"error":{"number":5,"source":"norvo-cli","description":)"),
             b.out.first().constData());
    QVERIFY2(b.out.first().contains(description), b.out.first().constData());
}

// Standard input as lines: however the bytes arrive (one read, a byte at a time, three at a
// time), the same lines reach the bridge and a line over the cap is refused whole.
void TestCliBridge::inputLines_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("cap");
    QTest::addColumn<QList<QByteArray>>("answers"); // first bytes of each output line
    // Needs no login and is 38 bytes long, the cap in the rows that use ping.size().
    const QByteArray ping = R"({"call":"IsLegalNick","args":["Anna"]})";
    const QByteArray refused =
        R"({"error":{"number":5,"source":"norvo-cli","description":"input line longer than)";
    QTest::newRow("lines, CR LF, blank") << QByteArray(ping + "\r\n\n  \r\n" + ping + "\n") << 100
                                         << QList<QByteArray>{R"({"result":true})", R"({"result":true})"};
    // The line end is not counted: 38 bytes plus a newline pass a cap of 38.
    QTest::newRow("exactly the cap") << QByteArray(ping + "\n") << int(ping.size())
                                     << QList<QByteArray>{R"({"result":true})"};
    // The added space makes 39 bytes. The refusal covers that line up to its newline, and the next
    // request is answered as usual.
    QTest::newRow("one over the cap, then a line")
        << QByteArray(ping + " \n" + ping + "\n") << int(ping.size())
        << QList<QByteArray>{refused, R"({"result":true})"};
    // The carriage return is the 39th byte, so it leads to a refusal although it is no part of the
    // request.
    QTest::newRow("carriage return counts")
        << QByteArray(ping + "\r\n") << int(ping.size()) << QList<QByteArray>{refused};
    // 76 bytes without a newline: the refusal must not wait for the line end, and must come only
    // once however the bytes are split.
    QTest::newRow("unfinished and over the cap")
        << QByteArray(ping + ping) << int(ping.size()) << QList<QByteArray>{refused};
    // Within the cap, a line without its newline is not handed on, so there is no answer.
    QTest::newRow("unfinished within the cap") << ping << 100 << QList<QByteArray>{};
}

void TestCliBridge::inputLines() {
    QFETCH(QByteArray, input);
    QFETCH(int, cap);
    QFETCH(QList<QByteArray>, answers);
    for (const qsizetype readSize : {input.size(), qsizetype(1), qsizetype(3)}) {
        Bridged b;
        CliInput lines(b.bridge, cap);
        // The last read may be shorter: 40 bytes in threes end with a single byte at offset 39.
        for (qsizetype at = 0; at < input.size(); at += readSize)
            lines.feed(QByteArrayView(input).sliced(at, qMin(readSize, input.size() - at)));
        // Checked first, so that the loop below stays within both lists.
        QCOMPARE(b.out.size(), answers.size());
        for (qsizetype i = 0; i < answers.size(); ++i)
            QVERIFY2(b.out[i].startsWith(answers[i]), b.out[i].constData());
    }
}

QTEST_GUILESS_MAIN(TestCliBridge)
#include "tst_clibridge.moc"
