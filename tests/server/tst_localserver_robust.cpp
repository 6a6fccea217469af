// The local server under load and abuse: many clients, bad input, a client that stops reading,
// and the benchmark scenario on the admin port.
#include "server/chatconnection.h"
#include "server/chatserver.h"
#include "server/localserver.h"
#include "testclient.h"

#include <QRandomGenerator>
#include <QTest>

using namespace servertest;

// Drives a LocalServer from the outside with ChatClient sockets that log in, send lines and wait
// for replies, then compares the outcome with the server's own state, read directly through
// m_server. That pointer is what the test functions share: startWith fills it at the beginning of
// a test and cleanup destroys the server afterwards. Replies arrive asynchronously, so a test
// waits for an expected line or calls sync before it relies on counts or members.
class TestLocalServerRobust : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LocalServer> m_server;
    quint16 chatPort() const { return m_server->chatPorts().value(1); }

    // The first channel is the Lobby that the tests join. Room for 1000 users lets 200 clients or
    // the benchmark users fit in, and outputLimit lets a test pick a small queue limit.
    void startWith(qint64 outputLimit = 4 * 1024 * 1024) {
        ServerConfig config = testConfig();
        config.channels[0].maxUsers = 1000;
        config.outputQueueLimit = outputLimit;
        m_server = startServer(config);
        QVERIFY(m_server);
    }

private slots:
    void cleanup() { m_server.reset(); }

    void twoHundredClients() {
        startWith();
        std::vector<std::unique_ptr<ChatClient>> clients;
        for (int i = 0; i < 200; ++i) {
            auto c = std::make_unique<ChatClient>();
            const QByteArray nick = "Gast" + QByteArray::number(i);
            QCOMPARE(c->login(chatPort(), nick), 'a' + nick);
            c->send("cLobby##");
            clients.push_back(std::move(c));
        }
        QCOMPARE(m_server->chat().userCount(), 200);
        // The joins were sent without waiting for an answer, so each client syncs before the
        // members are counted.
        for (auto& c : clients)
            QVERIFY(c->sync());
        QCOMPARE(m_server->chat().channel(QStringLiteral("Lobby"))->members.count(), 200);
        clients[17]->send("gLobby#a#an alle");
        // The sender gets its own line back too, so client 17 needs no exception here.
        for (auto& c : clients)
            QCOMPARE(c->expect("gLobby#Gast17#"), QByteArray("gLobby#Gast17#1#a#an alle"));
        clients[0]->send("s");
        QCOMPARE(clients[0]->expect("s"), QByteArray("s200"));
    }

    void badInputHarmsNobody() {
        startWith();
        ChatClient victim, bad;
        QVERIFY(victim.login(chatPort(), "Opfer").startsWith('a'));
        victim.send("cLobby##");
        QVERIFY(victim.expect("+Lobby#a#Opfer").size() > 0);

        // Before the login: junk, a challenge answer out of turn, a password without request.
        QVERIFY(bad.connectTo(chatPort()));
        bad.send("~b#21#12345678");
        bad.send("bpassword");
        // The explicit length 3 keeps the leading zero byte, where a plain C string would end at
        // once. The line feeds add empty lines.
        bad.sendRaw(QByteArray("\x00\xff\x01", 3) + "\n\n\n");
        QCOMPARE(bad.login(chatPort(), "Boese"), QByteArray("aBoese"));
        bad.send("cLobby##");
        QVERIFY(bad.expect("+Lobby#a#Boese").size() > 0);

        QList<QByteArray> lines;
        // Each character but 'e' is tried as a command letter with each tail: 72 characters times
        // 21 tails makes 1512 lines.
        const QByteArray letters =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789|+=>~:;{$,!";
        const QList<QByteArray> tails{"",
                                      "#",
                                      "##",
                                      "###",
                                      "####",
                                      "Lobby",
                                      "Lobby#",
                                      "Lobby##",
                                      "Lobby###",
                                      "Lobby#a",
                                      "Lobby#0",
                                      "Lobby#0#warn#",
                                      "#a#",
                                      "Opfer#",
                                      "Opfer##",
                                      "Opfer#1#",
                                      "Opfer#1#a#",
                                      "Lobby#e#a#",
                                      "Lobby#E#",
                                      "Lobby#B#Opfer#",
                                      "\xff\xfe#\x01"};
        for (char l : letters) {
            if (l == 'e')
                continue; // a real logout
            for (const QByteArray& t : tails)
                lines << l + t;
        }
        // The fixed seed gives the same junk on each run, so a failure can be repeated. Lengths
        // run from 1 to 199, as the upper bound is excluded.
        QRandomGenerator rng(42);
        for (int i = 0; i < 300; ++i) {
            QByteArray junk(rng.bounded(1, 200), Qt::Uninitialized);
            for (char& ch : junk)
                ch = char(rng.bounded(256));
            // A line feed inside the junk would split it in two, and the second part could begin
            // with 'e' and log the client out.
            junk.replace('\n', ' ');
            if (junk.startsWith('e'))
                junk[0] = 'X';
            lines << junk;
        }
        for (const QByteArray& l : lines)
            bad.send(l);
        // An over-long line without a line feed is dropped up to its end.
        bad.sendRaw(QByteArray(200000, 'g'));
        // This text still belongs to the long line and ends it. The sync that follows shows that
        // the server is back in step with later lines.
        bad.send("#still the long line");
        QVERIFY(bad.sync(30000));
        QVERIFY(bad.isConnected());
        QVERIFY(victim.sync());

        // The junk may have taken the bad client out of the channel; others carry on.
        ChatClient third;
        QVERIFY(third.login(chatPort(), "Dritter").startsWith('a'));
        third.send("cLobby##");
        QVERIFY(victim.expect("+Lobby#a#Dritter").size() > 0);
        third.send("gLobby#a#alles gut?");
        QCOMPARE(victim.expect("gLobby#Dritter"), QByteArray("gLobby#Dritter#1#a#alles gut?"));
        victim.send("gLobby#a#ja");
        QCOMPARE(third.expect("gLobby#Opfer"), QByteArray("gLobby#Opfer#1#a#ja"));
    }

    void stalledClientIsCutOff() {
        const qint64 limit = 64 * 1024;
        startWith(limit);
        ChatClient flooder, reader, stalled;
        QVERIFY(stalled.login(chatPort(), "Schlaefer").startsWith('a'));
        QVERIFY(flooder.login(chatPort(), "Flut").startsWith('a'));
        QVERIFY(reader.login(chatPort(), "Leser").startsWith('a'));
        for (ChatClient* c : {&stalled, &flooder, &reader}) {
            c->send("cLobby##");
            QVERIFY(c->sync());
        }
        // From here on the stalled client reads nothing: Qt stops reading once 4 KiB are
        // buffered, so the server's queue for it grows.
        stalled.socket().setReadBufferSize(4096);
        // Without its handlers the client no longer empties the socket's buffer, so the 4 KiB stay
        // full.
        QObject::disconnect(&stalled.socket(), nullptr, &stalled, nullptr);

        // A relayed line is 16 bytes of prefix, 700 of text and a line feed, so a batch of 60
        // comes to 43020 bytes, under the limit of 65536.
        const QByteArray text(700, 'f');
        int batches = 0;
        // Batches stay below the limit, so the clients that read are never in danger.
        while (m_server->chat().user(QStringLiteral("Schlaefer")) && batches < 2000) {
            for (int i = 0; i < 60; ++i)
                flooder.send("gLobby#a#" + text);
            ++batches;
            QVERIFY(flooder.sync(30000));
            flooder.clearUnread();
            reader.clearUnread();
        }
        QVERIFY2(!m_server->chat().user(QStringLiteral("Schlaefer")), "the stalled client was never cut off");
        // Everyone else carries on, and sees the stalled client leave.
        QVERIFY(reader.sync());
        flooder.send("gLobby#a#danach");
        // The prefix ends in 'd' so that a leftover flood line, whose text starts with 'f', cannot
        // match.
        QCOMPARE(reader.expect("gLobby#Flut#1#a#d"), QByteArray("gLobby#Flut#1#a#danach"));
        QCOMPARE(m_server->chat().userCount(), 2);
    }

    void benchmarkScenario() {
        startWith();
        ChatClient target, admin;
        QVERIFY(target.login(chatPort(), "Ziel").startsWith('a'));
        target.send("cLobby##");
        QVERIFY(target.sync());
        QVERIFY(admin.connectTo(m_server->adminPort()));
        // The arguments are the target, the number of messages, the number of nicks, the text
        // length and the channel.
        admin.send("bench Ziel 2000 5 100 Lobby");
        // While the run lasts, nobody can log in under a benchmark user's name.
        QTRY_VERIFY(m_server->chat().user(QStringLiteral("bench1")));
        ChatClient impostor;
        QCOMPARE(impostor.login(chatPort(), "bench1"), QByteArray("b3"));
        const QByteArray ping = target.expect("hbench1#0#256#0#ping", 60000);
        QVERIFY(!ping.isEmpty());
        // Every flood line arrived before the ping.
        QCOMPARE(target.unread("gLobby#bench").size(), 2000);
        QCOMPARE(target.unread("+Lobby#a#bench").size(), 5);
        // The pong hands back unchanged whatever followed the word ping.
        target.send("hbench1#0#0#pong" + ping.mid(QByteArray("hbench1#0#256#0#ping").size()));
        const QByteArray report = admin.expect("OK bench", 30000);
        QVERIFY2(report.startsWith("OK bench messages=2000 nicks=5 bytes="), report.constData());
        QVERIFY(report.contains(" pong_ms="));
        // The benchmark users are gone afterwards.
        QCOMPARE(target.expect("+Lobby#A#bench5").isEmpty(), false);
        // The admin connection and the refused impostor do not count as users, which leaves the
        // target alone.
        QCOMPARE(m_server->chat().userCount(), 1);
        QCOMPARE(m_server->chat().channel(QStringLiteral("Lobby"))->maxUsers, 1000);

        admin.send("bench Niemand 10 1 10 Lobby");
        QCOMPARE(admin.expect("ERR"), QByteArray("ERR no such user"));
    }

    void dialogBenchmarkScenario() {
        startWith();
        ChatClient target, admin;
        QVERIFY(target.login(chatPort(), "Ziel").startsWith('a'));
        QVERIFY(admin.connectTo(m_server->adminPort()));
        // 300 messages from 3 users make the 100 per user checked below. No channel is named, and
        // the target has joined none.
        admin.send("diabench Ziel 300 3 50");
        const QByteArray ping = target.expect("hdia1#0#256#0#ping", 60000);
        QVERIFY(!ping.isEmpty());
        // The flood came as dialog lines from the three users in turn, before the ping.
        for (const char* bot : {"hdia1#0#256#a#", "hdia2#0#256#a#", "hdia3#0#256#a#"})
            QCOMPARE(target.unread(bot).size(), 100);
        target.send("hdia1#0#0#pong" + ping.mid(QByteArray("hdia1#0#256#0#ping").size()));
        const QByteArray report = admin.expect("OK diabench", 30000);
        QVERIFY2(report.startsWith("OK diabench messages=300 nicks=3 bytes="), report.constData());
        // With no shared channel there is no leave line to wait for, so the count is polled.
        QTRY_COMPARE(m_server->chat().userCount(), 1);
        admin.send("diabench Ziel 0 1 10");
        QCOMPARE(admin.expect("ERR"), QByteArray("ERR messages >= 1, nicks 1-1000, length 1-900"));
    }

    void resetAndDrop() {
        startWith();
        ChatClient a, b;
        QVERIFY(a.login(chatPort(), "Eins").startsWith('a'));
        QVERIFY(b.login(chatPort(), "Zwei").startsWith('a'));
        QVERIFY(m_server->chat().resetConnection(QStringLiteral("Eins")));
        QVERIFY(a.waitClosed());
        // The reset closes the socket without first sending a line that starts with 'e'.
        QVERIFY(a.unread("e").isEmpty());
        QVERIFY(b.sync());
        QCOMPARE(m_server->chat().userCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLocalServerRobust)
#include "tst_localserver_robust.moc"
