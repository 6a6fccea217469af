// The crowd scenario on the admin port: a client joins a channel full of users without a
// connection and watches them come and go, then answers the dialog ping.
#include "server/chatserver.h"
#include "server/crowdbenchmark.h"
#include "server/localserver.h"
#include "testclient.h"

#include <QSignalSpy>
#include <QTest>

using namespace servertest;

namespace {
const QByteArray PingPrefix = "hcrowd1#0#256#0#ping";
} // namespace

class TestLocalServerCrowd : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LocalServer> m_server;
    ChatClient m_admin;
    std::unique_ptr<ChatClient> m_target;

    quint16 chatPort() const { return m_server->chatPorts().value(1); }

    // Anna (a VIP, so she may be in several channels) is the target.
    void startWithTarget() {
        m_server = startServer(testConfig());
        QVERIFY(m_server);
        m_target = std::make_unique<ChatClient>();
        QCOMPARE(m_target->login(chatPort(), "Anna", QByteArray(), "anna"), QByteArray("aAnna"));
        QVERIFY(m_admin.connectTo(m_server->adminPort()));
    }

    // Waits for the ping and returns every line that arrived up to it, the ping last.
    QList<QByteArray> linesUntilPing(ChatClient& c, int timeoutMs = 60000) {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!c.unread(PingPrefix).isEmpty(), timeoutMs); }();
        const QList<QByteArray> lines = c.unread();
        c.clearUnread();
        return lines;
    }

    static QByteArray pongFor(const QByteArray& ping) {
        return "hcrowd1#0#0#pong" + ping.mid(PingPrefix.size());
    }

    // The value of "key=" in an answer line.
    static qint64 figure(const QByteArray& answer, const QByteArray& key) {
        for (const QByteArray& part : answer.split(' ')) {
            if (part.startsWith(QByteArray(key + '=')))
                return part.mid(key.size() + 1).toLongLong();
        }
        return -1;
    }

private slots:
    void cleanup() {
        m_target.reset();
        m_admin.socket().abort();
        m_admin.clearUnread();
        m_server.reset();
    }

    void crowdRun_data() {
        QTest::addColumn<QByteArray>("channel");
        QTest::addColumn<int>("maxUsers"); // the channel's limit before and after
        QTest::newRow("existing channel") << QByteArray("Musik") << 100;
        QTest::newRow("new channel") << QByteArray("Neuland") << 100;
    }
    void crowdRun() {
        QFETCH(QByteArray, channel);
        QFETCH(int, maxUsers);
        startWithTarget();
        QSignalSpy logouts(&m_server->chat(), &ChatServer::userLoggedOut);
        m_admin.send("crowd Anna 300 100 " + channel);

        const QList<QByteArray> lines = linesUntilPing(*m_target);
        QVERIFY(lines.size() > 4);
        // The join as the server's join path gives it: the channel information, the own join,
        // then the full user list.
        QVERIFY2(lines[0].startsWith(QByteArray('o' + channel + "#301#")), lines[0].constData());
        QVERIFY2(lines[1].startsWith(QByteArray('+' + channel + "#a#Anna#x#")), lines[1].constData());
        const QByteArray list = lines[2];
        QVERIFY(list.startsWith(QByteArray('j' + channel + '#')));
        const QList<QByteArray> entries = list.split('#').mid(1);
        QCOMPARE(entries.size(), 301);
        for (int i = 1; i <= 300; ++i)
            QVERIFY2(entries.contains("crowd" + QByteArray::number(i) + ':' +
                                      QByteArray::number(1 | (i % 2 ? 2 : 0) | (i % 97 ? 0 : 4)) + ':'),
                     qPrintable(QStringLiteral("crowd%1").arg(i)));

        // 100 rounds: one joins, the oldest but crowd1 leaves; then the ping, nothing after it.
        const QList<QByteArray> churn = lines.mid(3, lines.size() - 4);
        QCOMPARE(churn.size(), 200);
        for (int round = 1; round <= 100; ++round) {
            QVERIFY2(churn[2 * round - 2].startsWith(
                         QByteArray('+' + channel + "#a#crowdj" + QByteArray::number(round) + "#x#")),
                     churn[2 * round - 2].constData());
            QVERIFY2(churn[2 * round - 1].startsWith(
                         QByteArray('+' + channel + "#A#crowd" + QByteArray::number(round + 1) + "#x#")),
                     churn[2 * round - 1].constData());
        }
        const QByteArray ping = lines.last();
        QVERIFY(ping.startsWith(PingPrefix));
        QCOMPARE(m_server->chat().channel(QString::fromLatin1(channel))->maxUsers,
                 302); // room for the target and a newcomer

        m_target->send(pongFor(ping));
        const QByteArray answer = m_admin.expect("OK crowd", 30000);
        QVERIFY2(answer.startsWith("OK crowd users=300 churn=100 bytes="), answer.constData());
        // Every byte from the channel information to the last round's line.
        qint64 bytes = 0;
        for (const QByteArray& l : lines.first(lines.size() - 1))
            bytes += l.size() + 1;
        QCOMPARE(figure(answer, "bytes"), bytes);
        for (const QByteArray key : {"join_ms", "write_ms", "pong_ms"})
            QVERIFY2(figure(answer, key) >= 0, answer.constData());
        QVERIFY(figure(answer, "join_ms") <= figure(answer, "write_ms"));
        QVERIFY(figure(answer, "write_ms") <= figure(answer, "pong_ms"));

        // Afterwards the crowd has left, the limit is back and the target stays.
        QVERIFY(!m_target->expect('+' + channel + "#A#crowdj100#").isEmpty());
        QVERIFY(m_target->sync());
        QCOMPARE(m_target->unread('+' + channel + "#A#").size(), 299); // crowd1, crowd102-300, crowdj1-99
        QCOMPARE(m_server->chat().userCount(), 1);
        const ChatChannel* c = m_server->chat().channel(QString::fromLatin1(channel));
        QVERIFY(c);
        QCOMPARE(c->members.count(), 1);
        QVERIFY(c->members.contains(QStringLiteral("Anna")));
        QCOMPARE(c->maxUsers, maxUsers);
        QVERIFY(!c->permanentOps.contains(QStringLiteral("crowd1")));
        QCOMPARE(logouts.count(), 0); // the crowd never logged in
    }

    // A join the server refuses ends the run at once; the client got the refusal.
    void joinRefused() {
        m_server = startServer(testConfig());
        QVERIFY(m_server);
        m_target = std::make_unique<ChatClient>();
        QCOMPARE(m_target->login(chatPort(), "Gast"), QByteArray("aGast"));
        m_target->send("cLobby##"); // a guest may be in one channel only
        QVERIFY(m_target->sync());
        QVERIFY(m_admin.connectTo(m_server->adminPort()));
        m_admin.send("crowd Gast 20 5 Musik");
        QCOMPARE(m_admin.expect("ERR", 30000), QByteArray("ERR crowd the user could not join the channel"));
        QVERIFY(!m_target->expect("+Musik#J#Gast#").isEmpty());
        QCOMPARE(m_server->chat().userCount(), 1);
        QCOMPARE(m_server->chat().channel(QStringLiteral("Musik"))->maxUsers, 100);
        QVERIFY(!m_server->crowdBenchmark().running());
    }

    // Users without a connection do not count against the server's user limit.
    void crowdLeavesRoomForLogins() {
        ServerConfig config = testConfig();
        config.maxUsers = 2;
        m_server = startServer(config);
        QVERIFY(m_server);
        m_target = std::make_unique<ChatClient>();
        QCOMPARE(m_target->login(chatPort(), "Gast"), QByteArray("aGast"));
        QVERIFY(m_admin.connectTo(m_server->adminPort()));
        m_admin.send("crowd Gast 50 0 Musik");
        QVERIFY(!linesUntilPing(*m_target).isEmpty()); // the run waits for the pong
        ChatClient second, third;
        QCOMPARE(second.login(chatPort(), "Zweiter"), QByteArray("aZweiter"));
        QCOMPARE(third.login(chatPort(), "Dritter"), QByteArray("ba"));
    }

    // The client takes a received line of up to 1 MiB; the list of 10 000 users is one line,
    // as the server sends every user list, well below that, and each entry reads as
    // name:rights:flags.
    void userListOfTenThousand() {
        startWithTarget();
        m_admin.send("crowd Anna 10000 0 Musik");
        const QList<QByteArray> lines = linesUntilPing(*m_target);
        QVERIFY(!lines.isEmpty());
        const QList<QByteArray> lists = [&] {
            QList<QByteArray> out;
            for (const QByteArray& l : lines) {
                if (l.startsWith("jMusik#"))
                    out << l;
            }
            return out;
        }();
        QCOMPARE(lists.size(), 1);
        QVERIFY(lists[0].size() < 1024 * 1024);
        const QList<QByteArray> entries = lists[0].split('#').mid(1);
        QCOMPARE(entries.size(), 10001);
        for (const QByteArray& e : entries) {
            const QList<QByteArray> parts = e.split(':');
            QCOMPARE(parts.size(), 3);
            QVERIFY(!parts[0].isEmpty());
            bool ok = false;
            QVERIFY(parts[1].toInt(&ok) > 0 && ok);
        }
        m_target->send(pongFor(lines.last()));
        QVERIFY(m_admin.expect("OK crowd users=10000 churn=0 ", 30000).size() > 0);
        QTRY_COMPARE(m_server->chat().userCount(), 1);
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("first"); // a run left waiting for its pong, or nothing
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray range = "ERR crowd users 1-20000, churn 0-100000";
        QTest::newRow("no such user")
            << QByteArray() << QByteArray("crowd Niemand 10 0 Musik") << QByteArray("ERR crowd no such user");
        QTest::newRow("missing nick")
            << QByteArray() << QByteArray("crowd") << QByteArray("ERR missing nick (try help)");
        QTest::newRow("already in channel") << QByteArray() << QByteArray("crowd Anna 10 0 lobby")
                                            << QByteArray("ERR crowd the user is already in that channel");
        QTest::newRow("no channel") << QByteArray() << QByteArray("crowd Anna 10 0")
                                    << QByteArray("ERR crowd no such channel");
        QTest::newRow("illegal channel") << QByteArray() << "crowd Anna 10 0 " + QByteArray(41, 'x')
                                         << QByteArray("ERR crowd no such channel");
        QTest::newRow("no users") << QByteArray() << QByteArray("crowd Anna 0 0 Musik") << range;
        QTest::newRow("too many users") << QByteArray() << QByteArray("crowd Anna 20001 0 Musik") << range;
        QTest::newRow("users not a number")
            << QByteArray() << QByteArray("crowd Anna viele 0 Musik") << range;
        QTest::newRow("negative churn") << QByteArray() << QByteArray("crowd Anna 10 -1 Musik") << range;
        QTest::newRow("too much churn") << QByteArray() << QByteArray("crowd Anna 10 100001 Musik") << range;
        QTest::newRow("churn not a number") << QByteArray() << QByteArray("crowd Anna 10 x Musik") << range;
        QTest::newRow("during a bench")
            << QByteArray("bench Anna 10 1 10 Lobby") << QByteArray("crowd Anna 10 0 Musik")
            << QByteArray("ERR crowd a benchmark is running");
        QTest::newRow("during a crowd")
            << QByteArray("crowd Anna 10 0 Musik") << QByteArray("crowd Anna 10 0 Spielhalle")
            << QByteArray("ERR crowd a benchmark is running");
        QTest::newRow("bench during a crowd")
            << QByteArray("crowd Anna 10 0 Musik") << QByteArray("bench Anna 10 1 10 Lobby")
            << QByteArray("ERR a benchmark is running");
    }
    void refused() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, answer);
        startWithTarget();
        m_target->send("cLobby##");
        QVERIFY(m_target->sync());
        if (!first.isEmpty()) {
            m_admin.send(first);
            QVERIFY(!m_target->expect("h", 30000).isEmpty()); // the ping: the run waits for a pong
        }
        const int users = m_server->chat().userCount();
        m_admin.send(command);
        QCOMPARE(m_admin.expect("ERR"), answer);
        QCOMPARE(m_server->chat().userCount(), users); // nobody was added
    }

    void clientGoesAway_data() {
        QTest::addColumn<bool>("duringChurn");
        // A client that stops reading holds the rounds back (the kernel's buffers take a few
        // MiB at most, the rounds are about 8 MiB), then it goes.
        QTest::newRow("during the churn") << true;
        QTest::newRow("before the pong") << false;
    }
    void clientGoesAway() {
        QFETCH(bool, duringChurn);
        startWithTarget();
        if (duringChurn) {
            m_target->socket().setReadBufferSize(4096);
            QObject::disconnect(&m_target->socket(), nullptr, m_target.get(), nullptr);
            m_admin.send("crowd Anna 2000 100000 Musik");
            // The admin line runs the set-up, the join and the rounds until the queue is full.
            QTRY_VERIFY(m_server->crowdBenchmark().running());
        } else {
            m_admin.send("crowd Anna 300 100 Musik");
            linesUntilPing(*m_target);
        }
        m_target->socket().abort();
        QCOMPARE(m_admin.expect("ERR", 30000), QByteArray("ERR crowd the client went away"));
        QVERIFY(!m_server->crowdBenchmark().running());
        QTRY_COMPARE(m_server->chat().userCount(), 0);
        const ChatChannel* c = m_server->chat().channel(QStringLiteral("Musik"));
        QVERIFY(c);
        QCOMPARE(c->members.count(), 0);
        QCOMPARE(c->maxUsers, 100);

        // The next run starts afresh, with the same names.
        ChatClient next;
        QCOMPARE(next.login(chatPort(), "Gast"), QByteArray("aGast"));
        m_admin.send("crowd Gast 5 2 Musik");
        const QList<QByteArray> lines = linesUntilPing(next);
        QVERIFY(!lines.isEmpty());
        QVERIFY(lines.contains("+Musik#a#crowdj2#x#3##" +
                               m_server->chat().user(QStringLiteral("crowdj2"))->address));
        next.send(pongFor(lines.last()));
        QVERIFY(m_admin.expect("OK crowd users=5 churn=2 ", 30000).size() > 0);
    }
};

QTEST_GUILESS_MAIN(TestLocalServerCrowd)
#include "tst_localserver_crowd.moc"
