// The chat server over real sockets: handshake, channel and dialog traffic, operator actions,
// queries, friends' notices and the admin port.
#include "server/chatserver.h"
#include "server/directory.h"
#include "server/localserver.h"
#include "testclient.h"

#include <QTest>

using namespace servertest;

// Runs protocol conversations between ChatClient sockets and a real server started in the test's
// own process. init() gives every test function and data row a fresh server, so bans, channels and
// logins do not carry over; tests that need other settings replace m_server before they connect.
// Most exchanges send a line and take the answer with expect(), which skips unread lines with
// another prefix and leaves them unread. To show that nothing was sent, a test first calls sync(),
// whose ping echo arrives after all earlier lines, and then looks at unread().
class TestLocalServerChat : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LocalServer> m_server;
    // The configuration asks for port 0, so the real port is known only to the running server. Ask
    // again after m_server has been replaced.
    quint16 chatPort() const { return m_server->chatPorts().value(1); }
    // Expected lines take the user's address from the server's own directory, so the tests do not
    // depend on how addresses are made up.
    QByteArray addr(const char* nick) {
        return m_server->directory().addressOf(QString::fromLatin1(nick)).toLatin1();
    }
    // Logs in with a web session, as the client does.
    bool online(ChatClient& c, const QByteArray& nick, const QByteArray& password) {
        // An empty password skips the web login and leaves the session ID empty, as for a guest.
        const QByteArray sid =
            password.isEmpty() ? QByteArray() : webLogin(m_server->webPort(), nick, password);
        // The password goes along with the session ID: if the web login was refused, sid is empty
        // and the chat login can still succeed by password. A true result therefore does not prove
        // that the session was used; handshake() checks that separately.
        const QByteArray r = c.login(chatPort(), nick, sid, password);
        return r.startsWith('a');
    }

private slots:
    void init() {
        m_server = startServer(testConfig());
        // When this check fails, Qt Test skips the test function, so the tests can use m_server
        // without checking it.
        QVERIFY(m_server);
    }
    // Runs after the test function has returned, even on a failed check, so clients local to the
    // test are gone before their server.
    void cleanup() { m_server.reset(); }

    void handshake_data() {
        QTest::addColumn<QByteArray>("nick");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("webSession");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("session ID") << QByteArray("Anna") << QByteArray("anna") << true
                                    << QByteArray("aAnna");
        QTest::newRow("password asked")
            << QByteArray("Anna") << QByteArray("anna") << false << QByteArray("aAnna");
        // The server answers with the account's spelling, not the one typed: "anna" logs in as
        // "aAnna".
        QTest::newRow("case of the account")
            << QByteArray("anna") << QByteArray("anna") << false << QByteArray("aAnna");
        QTest::newRow("wrong password")
            << QByteArray("Bob") << QByteArray("nein") << false << QByteArray("bc");
        QTest::newRow("guest") << QByteArray("Gast42") << QByteArray() << false << QByteArray("aGast42");
        QTest::newRow("name too long") << QByteArray(31, 'x') << QByteArray() << false << QByteArray("b1");
        QTest::newRow("forbidden character")
            << QByteArray("Bo\x01") << QByteArray() << false << QByteArray("b2");
    }
    void handshake() {
        QFETCH(QByteArray, nick);
        QFETCH(QByteArray, password);
        QFETCH(bool, webSession);
        QFETCH(QByteArray, result);
        const QByteArray sid = webSession ? webLogin(m_server->webPort(), nick, password) : QByteArray();
        // The web login must have worked in exactly the row that wants it. Otherwise that row
        // could pass through the password fallback and test nothing new.
        QCOMPARE(sid.isEmpty(), !webSession);
        ChatClient c;
        QCOMPARE(c.login(chatPort(), nick, sid, password), result);
        if (result.startsWith('b')) {
            // A refused connection stays open for a while, then the server closes it.
            QVERIFY(c.waitClosed());
        }
    }

    void chatBannedAccount() {
        ServerConfig config = testConfig();
        // The login below is Bob's, so this relies on his account being entry 1 of testConfig().
        config.accounts[1].chatBanned = true;
        // The new server starts before the assignment destroys the one from init(); both can run
        // at once because they use free ports.
        m_server = startServer(config);
        ChatClient c;
        // The password is right, so "bD" comes from the ban and not from a failed password check,
        // which gives "bc".
        QCOMPARE(c.login(chatPort(), "Bob", QByteArray(), "bob"), QByteArray("bD"));
    }

    void wrongChallengeAnswerEndsTheSession() {
        // Spoken by hand, because login() would answer the challenge as a proper client does.
        ChatClient c;
        QVERIFY(c.connectTo(chatPort()));
        c.send("{2");
        c.send("aAnna");
        QCOMPARE(c.expect("~"), QByteArray("~z"));
        c.send("~a");
        const QByteArray challenge = c.expect("~a#");
        // "~a" is followed by five values, each with a "#" before it. mid(3) below cuts off "~a#",
        // so the split yields just the values.
        QCOMPARE(challenge.count('#'), 5);
        // The client reads each value from its leading digits: no signs.
        for (const QByteArray& v : challenge.mid(3).split('#')) {
            QVERIFY(!v.isEmpty());
            for (char ch : v)
                QVERIFY(ch >= '0' && ch <= '9');
        }
        // This answer is fixed and not worked out from the values received.
        c.send("~b#21#AAAAAAAA");
        QCOMPARE(c.expect("e"), QByteArray("eB"));
        QVERIFY(c.waitClosed());
    }

    void withoutChallenge() {
        ServerConfig config = testConfig();
        config.challenge = false;
        m_server = startServer(config);
        ChatClient c;
        QVERIFY(c.connectTo(chatPort()));
        c.send("{2");
        c.send("aBob");
        // The empty prefix matches whatever line comes first, so this also proves that no "~z"
        // precedes the password request "c".
        QCOMPARE(c.expect(""), QByteArray("c"));
        c.send("bbob");
        QCOMPARE(c.expect("a"), QByteArray("aBob"));
    }

    void afterLoginQueries() {
        ChatClient anna;
        QVERIFY(online(anna, "Anna", "anna"));
        anna.send("kAnna");
        QCOMPARE(anna.expect("k"), "kAnna#norvo-local#" + addr("Anna") + "#x#0");
        // The own "128#" message comes back with the server rights (VIP = 0x100).
        anna.send("hAnna#0#0#128#tok1");
        QCOMPARE(anna.expect("h"), QByteArray("hAnna#0#256#0#128#tok1"));
        // A query about a user who is not there is answered by "x" and the name, here and for
        // dialog messages.
        anna.send("kNiemand");
        QCOMPARE(anna.expect("x"), QByteArray("xNiemand"));
        anna.send("p");
        QCOMPARE(anna.expect("p"), QByteArray("pnorvo-local"));
        anna.send("s");
        QCOMPARE(anna.expect("s"), QByteArray("s1"));
        anna.send(";");
        // The answer is ";" and the time in seconds since the epoch. After a time-out the empty
        // array converts to 0, which fails the check below.
        const qint64 t = anna.expect(";").mid(1).toLongLong();
        QVERIFY(qAbs(t - QDateTime::currentSecsSinceEpoch()) < 60);
        anna.send("J12345");
        QCOMPARE(anna.expect("J"), QByteArray("J12345"));
    }

    void channelTraffic() {
        ChatClient anna, bob;
        QVERIFY(online(anna, "Anna", "anna"));
        QVERIFY(online(bob, "Bob", "bob"));
        // The fields are the channel, its password (empty here) and the join message.
        anna.send("cLobby##Hallo zusammen");
        // The number after the channel name is its user count: 1 now, and 1 again once Bob has
        // left further down.
        QCOMPARE(anna.expect("o"), QByteArray("oLobby#1#Willkommen in der Lobby#"));
        // Anna is a permanent operator of the Lobby (1 speak, 2 registered, 4 and 8 operator).
        QCOMPARE(anna.expect("+"), "+Lobby#a#Anna#x#15#Hallo zusammen#" + addr("Anna"));
        bob.send("cLobby##Servus \xc3\xa4");
        QCOMPARE(bob.expect("+"), "+Lobby#a#Bob#x#3#Servus \xc3\xa4#" + addr("Bob"));
        QCOMPARE(anna.expect("+"), "+Lobby#a#Bob#x#3#Servus \xc3\xa4#" + addr("Bob"));

        // The text is the last field and may contain "#" itself; it arrives uncut.
        bob.send("gLobby#a#Hallo#Welt");
        QCOMPARE(anna.expect("g"), QByteArray("gLobby#Bob#3#a#Hallo#Welt"));
        QCOMPARE(bob.expect("g"), QByteArray("gLobby#Bob#3#a#Hallo#Welt")); // the sender's echo

        bob.send("jLobby");
        // Entries read name:rights:flags, so 15 is Anna as operator and 3 is Bob, who may speak
        // and is registered.
        QCOMPARE(bob.expect("j"), QByteArray("jLobby#Anna:15:#Bob:3:"));
        anna.send("W1#a#bin weg");
        // Lines on two connections have no order between them. The sync makes sure that the server
        // has handled Anna's away line before Bob asks for the list.
        anna.sync();
        // Channel names are found regardless of case; the answer uses the channel's own spelling.
        bob.send("jlobby");
        QCOMPARE(bob.expect("j"), QByteArray("jLobby#Anna:15:a#Bob:3:"));

        // Away notices and warnings travel as type "0"; a warning only from an operator.
        anna.send("gLobby#0#warn#Bob#Benimm dich");
        QCOMPARE(bob.expect("g"), QByteArray("gLobby#Anna#15#0#warn#Bob#Benimm dich"));
        QCOMPARE(anna.expect("g"), QByteArray("gLobby#Anna#15#0#warn#Bob#Benimm dich"));
        // Bob is no operator, so this warning is dropped. Had it been relayed, the next
        // expect("g") on Anna's side would return it instead of the away notice sent after it.
        bob.send("gLobby#0#warn#Anna#selber");
        bob.send("gLobby#0#away#1");
        QCOMPARE(anna.expect("g"), QByteArray("gLobby#Bob#3#0#away#1"));
        QVERIFY(anna.sync());
        QVERIFY(anna.unread("g").isEmpty());

        // Unlike in a message, a "#" in the parting text becomes a space: "Tschuess#und weg"
        // arrives as "Tschuess und weg".
        bob.send("dLobby#Tschuess#und weg");
        QCOMPARE(anna.expect("+"), "+Lobby#A#Bob#x#3#Tschuess und weg#" + addr("Bob"));
        QCOMPARE(bob.expect("+"), "+Lobby#A#Bob#x#3#Tschuess und weg#" + addr("Bob"));
        anna.send("oLobby");
        QCOMPARE(anna.expect("o"), QByteArray("oLobby#1#Willkommen in der Lobby#"));

        // Ignored users' messages do not arrive.
        bob.send("cLobby##");
        QVERIFY(anna.expect("+Lobby#a#Bob").size() > 0);
        bob.send("wAnna");
        QCOMPARE(bob.expect("P"), QByteArray("PAnna"));
        bob.send("N");
        QCOMPARE(bob.expect("L"), QByteArray("LAnna"));
        QVERIFY(bob.sync());
        // Bob may still hold "g" lines from before. With them dropped, one found below could only
        // be Anna's new message.
        bob.clearUnread();
        anna.send("gLobby#a#hoerst du mich?");
        // Anna's echo shows that the server has handled the message, so a copy for Bob would
        // arrive before the answer to his sync.
        QCOMPARE(anna.expect("g"), QByteArray("gLobby#Anna#15#a#hoerst du mich?"));
        QVERIFY(bob.sync());
        QVERIFY(bob.unread("g").isEmpty());
        bob.send("OAnna");
        QCOMPARE(bob.expect("O"), QByteArray("OAnna"));
    }

    void joinRefusals() {
        ChatClient bob, anna;
        QVERIFY(online(bob, "Bob", "bob"));
        bob.send("cVIP Lounge##");
        // A refusal has the form of a join line, with another letter in place of "a" and rights of
        // 0: "I" here, "J" for a second channel, "F" for a wrong password.
        QCOMPARE(bob.expect("+"), "+VIP Lounge#I#Bob#x#0##" + addr("Bob"));
        bob.send("cLobby##");
        QVERIFY(bob.expect("+Lobby#a#").size() > 0);
        bob.send("cMusik##"); // a second channel needs VIP rights
        QCOMPARE(bob.expect("+"), "+Musik#J#Bob#x#0##" + addr("Bob"));
        QVERIFY(online(anna, "Anna", "anna"));
        anna.send("cHinterzimmer#falsch#");
        QCOMPARE(anna.expect("+"), "+Hinterzimmer#F#Anna#x#0##" + addr("Anna"));
        anna.send("oHinterzimmer"); // hidden from non-members
        QCOMPARE(anna.expect("v"), QByteArray("vHinterzimmer"));
        anna.send("cHinterzimmer#geheim#");
        QVERIFY(anna.expect("+Hinterzimmer#a#Anna").size() > 0);
        anna.send("oHinterzimmer");
        QCOMPARE(anna.expect("o"), QByteArray("oHinterzimmer#1##"));
        anna.send("jGibtsNicht");
        // A channel that does not exist gets the same "v" as a hidden one, so the answer does not
        // give a hidden channel away.
        QCOMPARE(anna.expect("v"), QByteArray("vGibtsNicht"));
    }

    void dialog() {
        ChatClient anna, bob;
        QVERIFY(online(anna, "Anna", "anna"));
        QVERIFY(online(bob, "Bob", "bob"));
        anna.send("hbob#1#a#Hallo Bob #1");
        // The field after the name is 0 for a received message and 1 for the sender's echo. The
        // next number is the server rights of the user named in the line: 256 for Anna, 0 for Bob.
        QCOMPARE(bob.expect("h"), QByteArray("hAnna#0#256#a#Hallo Bob #1"));
        QCOMPARE(anna.expect("h"), QByteArray("hBob#1#0#a#Hallo Bob #1")); // the echo
        // Client-to-client payloads are relayed without an echo.
        anna.send("hBob#0#0#pingabc");
        QCOMPARE(bob.expect("h"), QByteArray("hAnna#0#256#0#pingabc"));
        bob.send("hAnna#0#0#pongabc");
        QCOMPARE(anna.expect("h"), QByteArray("hBob#0#0#0#pongabc"));
        QVERIFY(anna.sync());
        QVERIFY(bob.sync());
        QVERIFY(anna.unread("h").isEmpty());
        QVERIFY(bob.unread("h").isEmpty());
        anna.send("hNiemand#1#a#Hallo?");
        QCOMPARE(anna.expect("x"), QByteArray("xNiemand"));
    }

    void operatorActions() {
        ChatClient bob, carl, test;
        QVERIFY(online(bob, "Bob", "bob"));
        QVERIFY(online(carl, "Carl", "carl"));
        QVERIFY(online(test, "Test", "test"));
        // A new channel: its first user becomes its permanent operator.
        bob.send("cBobs Raum##");
        QCOMPARE(bob.expect("o"), QByteArray("oBobs Raum#1##"));
        QVERIFY(bob.expect("+Bobs Raum#a#Bob#x#15#").size() > 0);
        carl.send("cBobs Raum##");
        QVERIFY(carl.expect("+Bobs Raum#a#Carl#x#3#").size() > 0);
        test.send("cBobs Raum##");
        QVERIFY(test.expect("+Bobs Raum#a#Test#x#3#").size() > 0);

        // Without operator rights nothing happens.
        carl.send("fTest#Bobs Raum");
        carl.send("|Bobs Raum#B#Test#");
        // The order matters: Carl's sync shows that his two lines were handled, then Test's shows
        // that anything they caused has reached Test.
        QVERIFY(carl.sync());
        QVERIFY(test.sync());
        QVERIFY(test.unread("+").size() + test.unread("|").size() == 0);

        bob.send("|Bobs Raum#a#Carl#");
        QCOMPARE(carl.expect("|"), QByteArray("|Bobs Raum#a#Carl#Bob"));
        QCOMPARE(test.expect("|"), QByteArray("|Bobs Raum#a#Carl#Bob"));
        // The server sends no notice for this line; otherwise the next expect("|") would return
        // it. The user list below still shows Bob with 15.
        carl.send("|Bobs Raum#A#Bob#"); // the owner keeps his rights
        carl.send("|Bobs Raum#B#Test#");
        QCOMPARE(test.expect("|"), QByteArray("|Bobs Raum#B#Test#Carl"));
        test.send("gBobs Raum#a#darf ich?"); // muted
        QVERIFY(test.sync());
        QVERIFY(test.unread("g").isEmpty());
        carl.send("|Bobs Raum#b#Test#");
        QCOMPARE(test.expect("|"), QByteArray("|Bobs Raum#b#Test#Carl"));
        test.send("jBobs Raum");
        // Bob has 15 as permanent operator, Carl 7 (1 + 2 + 4) since Bob appointed him, and Test
        // is back at 3 after the mute was lifted.
        QCOMPARE(test.expect("j"), QByteArray("jBobs Raum#Bob:15:#Carl:7:#Test:3:"));

        bob.send("HBobs Raum#Neues Thema");
        // The longer prefix skips channel lines still unread from the joins, which have no topic
        // yet.
        QCOMPARE(test.expect("oBobs Raum#3#Neues"), QByteArray("oBobs Raum#3#Neues Thema#"));
        // Both "#" and the control character turn into spaces, so the topic cannot break the
        // fields of the line; the second leaves a trailing space.
        bob.send("HBobs Raum#Neues#Thema\x01");
        QCOMPARE(test.expect("oBobs Raum#3#Neues"), QByteArray("oBobs Raum#3#Neues Thema #"));
        // Sets the topic without the trailing space again, as the check of the web address below
        // expects it.
        bob.send("HBobs Raum#Neues Thema");
        QCOMPARE(test.expect("oBobs Raum#3#Neues"), QByteArray("oBobs Raum#3#Neues Thema#"));
        bob.send("IBobs Raum#http://example.org/");
        QCOMPARE(test.expect("oBobs Raum#3#Neues Thema#h"),
                 QByteArray("oBobs Raum#3#Neues Thema#http://example.org/"));

        // Kick and ban.
        carl.send("tBobs Raum#e#a#Test");
        QCOMPARE(test.expect("n"), "nBobs Raum#e#Carl#" + addr("Test"));
        carl.send("fTest#Bobs Raum");
        QCOMPARE(test.expect("+"), "+Bobs Raum#B#Test#Carl#3##" + addr("Test"));
        QCOMPARE(bob.expect("+Bobs Raum#B"), "+Bobs Raum#B#Test#Carl#3##" + addr("Test"));
        test.send("cBobs Raum##");
        QCOMPARE(test.expect("+"), "+Bobs Raum#D#Test#x#0##" + addr("Test"));
        bob.send("tBobs Raum#1");
        const QByteArray banList = bob.expect("nBobs Raum#1");
        // The entry goes on after the address, and that part is left unchecked.
        QVERIFY2(banList.startsWith(QByteArray("nBobs Raum#1#" + addr("Test") + '#')), banList.constData());
        bob.send("tBobs Raum#E#" + addr("Test"));
        QCOMPARE(carl.expect("nBobs Raum#E"), "nBobs Raum#E#Bob#" + addr("Test"));
        bob.send("tBobs Raum#1");
        // With the ban lifted, the list is the bare line without entries.
        QCOMPARE(bob.expect("nBobs Raum#1"), QByteArray("nBobs Raum#1"));
        test.send("cBobs Raum##");
        QVERIFY(test.expect("+Bobs Raum#a#Test").size() > 0);

        // A temporary channel goes when its last user leaves.
        for (ChatClient* c : {&bob, &carl, &test})
            c->send("dBobs Raum#");
        QVERIFY(test.expect("+Bobs Raum#A#Test").size() > 0);
        QVERIFY(test.sync());
        test.send("oBobs Raum");
        QCOMPARE(test.expect("v"), QByteArray("vBobs Raum"));
    }

    void friendsAndSessions() {
        ChatClient bob;
        QVERIFY(online(bob, "Bob", "bob"));
        {
            ChatClient anna;
            QVERIFY(online(anna, "Anna", "anna"));
            // "=g" reports a friend's login and "=h" a logout. expect("=") takes the oldest such
            // line, so the checks in this test cover the whole sequence: one notice too many would
            // make a later one fail.
            QCOMPARE(bob.expect("="), QByteArray("=g#Anna"));
            // A second login replaces the first; the old one learns why.
            ChatClient again;
            QVERIFY(online(again, "Anna", "anna"));
            QCOMPARE(anna.expect("e"), QByteArray("eC#127.0.0.1"));
            QVERIFY(anna.waitClosed());
            // Replacing a session looks like a logout followed by a login to friends, in that
            // order.
            QCOMPARE(bob.expect("="), QByteArray("=h#Anna"));
            QCOMPARE(bob.expect("="), QByteArray("=g#Anna"));
            again.send("e");
            // A client's own "e" is confirmed by a bare "e" before the server closes the
            // connection.
            QCOMPARE(again.expect("e"), QByteArray("e"));
            QVERIFY(again.waitClosed());
            QCOMPARE(bob.expect("="), QByteArray("=h#Anna"));
        }
        // A dropped connection is a logout too.
        ChatClient anna;
        QVERIFY(online(anna, "Anna", "anna"));
        QCOMPARE(bob.expect("="), QByteArray("=g#Anna"));
        // Closes the socket without the "e" line.
        anna.socket().abort();
        QCOMPARE(bob.expect("="), QByteArray("=h#Anna"));
    }

    void adminCommands() {
        ChatClient anna, admin;
        QVERIFY(online(anna, "Anna", "anna"));
        QVERIFY(admin.connectTo(m_server->adminPort()));
        admin.send("notice Anna mail Carl");
        QCOMPARE(admin.expect("O"), QByteArray("OK"));
        QCOMPARE(anna.expect(">"), QByteArray(">a#Carl"));
        admin.send("notice anna friends");
        QCOMPARE(admin.expect("O"), QByteArray("OK"));
        QCOMPARE(anna.expect(">"), QByteArray(">l"));
        // The rest of the line reaches the user unchanged, as if the server had said it.
        admin.send("send Anna =g#Bob");
        QCOMPARE(admin.expect("O"), QByteArray("OK"));
        QCOMPARE(anna.expect("="), QByteArray("=g#Bob"));
        admin.send("notice Niemand mail Carl");
        QCOMPARE(admin.expect("E"), QByteArray("ERR no such user"));
        admin.send("users");
        // Gives the count and the names; the admin connection itself is not a user.
        QCOMPARE(admin.expect("O"), QByteArray("OK 1 Anna"));
        admin.send("frobnicate");
        QVERIFY(admin.expect("ERR unknown").size() > 0);
        // The second name is passed on to the kicked client as the one who did it.
        admin.send("kick Anna Dora");
        QCOMPARE(admin.expect("O"), QByteArray("OK"));
        QCOMPARE(anna.expect("e"), QByteArray("eA#Dora"));
        QVERIFY(anna.waitClosed());

        ChatClient bob;
        QVERIFY(online(bob, "Bob", "bob"));
        admin.send("drop Bob");
        QCOMPARE(admin.expect("O"), QByteArray("OK"));
        QVERIFY(bob.waitClosed());
        QVERIFY(bob.unread("e").isEmpty()); // a lost connection, no "e"
    }

    void serverOperator() {
        ChatClient dora, bob;
        QVERIFY(online(dora, "Dora", "dora"));
        QVERIFY(online(bob, "Bob", "bob"));
        bob.send("1Dora"); // not a server operator: nothing
        QVERIFY(bob.sync());
        dora.send("1Bob");
        QCOMPARE(bob.expect("e"), QByteArray("eA#Dora"));
        QVERIFY(bob.waitClosed());
        dora.send("2a#Bob");
        // The next login uses another connection, so the server must have handled Dora's line
        // first.
        QVERIFY(dora.sync());
        ChatClient again;
        // With the right password, the refusal is the one a banned account gets.
        QCOMPARE(again.login(chatPort(), "Bob", QByteArray(), "bob"), QByteArray("bD"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLocalServerChat)
#include "tst_localserver_chat.moc"
