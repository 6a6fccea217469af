// The web API and the maker's endpoints over real sockets: every reply the client reads, gzip,
// and requests the HTTP side must refuse.
#include "server/chatserver.h"
#include "server/directory.h"
#include "server/httpserver.h"
#include "server/localserver.h"
#include "testclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace servertest;

// Sends HTTP requests to the web port and the maker port of a LocalServer and compares status,
// headers and body with the exact text expected. Several tests also log chat clients in, because
// the two sides share state: a session id from the web login is used for the chat login, and
// presence in the chat then shows up in the room, friend and user lists. The parser and
// configuration tests call their functions directly, and the last test starts the built server as
// a separate process.
class TestLocalServerWeb : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LocalServer> m_server;
    quint16 web() const { return m_server->webPort(); }
    quint16 maker() const { return m_server->makerPort(); }

private slots:
    // Qt Test calls this before each test function and before each data row, so sessions, counters
    // and logins from one case cannot leak into the next. The accounts added here extend those of
    // testConfig, each for one kind of refusal.
    void init() {
        ServerConfig config = testConfig();
        AccountConfig banned;
        banned.name = QStringLiteral("Emil");
        banned.password = QStringLiteral("emil");
        banned.webBanned = true;
        // Two separate restrictions on one account: "only" limits which chat server the web login
        // accepts, while clientBanned shows up at the maker's login.
        AccountConfig erotic;
        erotic.name = QStringLiteral("Frieda");
        erotic.password = QStringLiteral("frieda");
        erotic.only = QStringLiteral("erotic");
        erotic.clientBanned = true;
        // The umlaut in the name and the space in the password make this account a test of
        // percent-decoding as well.
        AccountConfig normal;
        normal.name = QStringLiteral("G\u00fcnter");
        normal.password = QStringLiteral("a b");
        normal.only = QStringLiteral("normal");
        config.accounts << banned << erotic << normal;
        // Users on other servers: counted, never members here.
        for (ChannelConfig& c : config.channels)
            if (c.name == QLatin1String("Musik"))
                c.otherUsers = 25;
        m_server = startServer(config);
        QVERIFY(m_server);
    }
    void cleanup() { m_server.reset(); }

    void login_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("ok") << QByteArray("login=Anna;pw=anna;format=text;server=3003;client=norvo")
                            << QByteArray("OK ");
        // Parameters may be separated by '&' as well as by ';'.
        QTest::newRow("ampersands") << QByteArray("login=Anna&pw=anna&server=3003") << QByteArray("OK ");
        QTest::newRow("wrong password")
            << QByteArray("login=Anna;pw=x;server=3003") << QByteArray("WRONG LOGIN");
        // %20 decodes to a space, which a user name may not contain.
        QTest::newRow("illegal name")
            << QByteArray("login=A%20B;pw=;server=3003") << QByteArray("ILLEGAL NAME");
        QTest::newRow("banned") << QByteArray("login=Emil;pw=emil;server=3003") << QByteArray("LOGIN BANNED");
        // Bob is a registered account, so an empty password does not let a guest take the name.
        // The guest row below, with an unregistered name, succeeds the same way.
        QTest::newRow("name used") << QByteArray("login=Bob;pw=;server=3003") << QByteArray("NAME USED");
        QTest::newRow("erotic only") << QByteArray("login=Frieda;pw=frieda;server=3003")
                                     << QByteArray("EROTICONLY");
        QTest::newRow("erotic server")
            << QByteArray("login=Frieda;pw=frieda;server=3004") << QByteArray("OK ");
        // Windows-1252 percent-encoding, as the client's UrlEncode writes it.
        QTest::newRow("normal only") << QByteArray("login=G%FCnter;pw=a%20b;server=3004")
                                     << QByteArray("NORMALONLY");
        QTest::newRow("encoded name")
            << QByteArray("login=G%FCnter;pw=a%20b;server=3001") << QByteArray("OK ");
        QTest::newRow("guest") << QByteArray("login=Gast7;pw=;server=3001") << QByteArray("OK ");
    }
    void login() {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, reply);
        const HttpReply r = httpGet(web(), "/api/login?" + query);
        // A refused login is still status 200; the outcome is told by the body alone.
        QCOMPARE(r.status, 200);
        QVERIFY2(r.body.startsWith(reply), r.body.constData());
        if (reply == "OK ") {
            QVERIFY(r.body.endsWith('\n'));
            // "OK " takes 3 characters, so 14 in all leaves the 11 the client needs.
            QVERIFY(r.body.trimmed().size() >= 14); // the client needs at least 11 characters
        } else {
            // A refusal is compared as a whole, so even a trailing line feed would fail the test.
            QCOMPARE(r.body, reply);
        }
    }

    void gzipOnlyWhenAccepted() {
        const HttpReply zipped = httpGet(web(), "/api/rooms?port=3003;format=text", QByteArray(), true);
        QVERIFY(zipped.gzipped);
        const HttpReply plain = httpGet(web(), "/api/rooms?port=3003;format=text", QByteArray(), false);
        QVERIFY(!plain.gzipped);
        QCOMPARE(plain.header("Content-Encoding"), QByteArray());
        // The two bodies can be compared because httpGet returns the zipped one already unpacked.
        QCOMPARE(zipped.body, plain.body);
        QCOMPARE(plain.header("Connection"), QByteArray("close"));
    }

    void rooms() {
        ChatClient anna;
        // The session id from the web login takes the place of a password in the chat login.
        const QByteArray sid = webLogin(web(), "Anna", "anna");
        QVERIFY(anna.login(m_server->chatPorts()[1], "Anna", sid).startsWith('a'));
        anna.send("cTreff Punkt##");
        // Waiting for the join line makes sure Anna is counted in the channel before the list is
        // fetched over another connection.
        QVERIFY(anna.expect("+").size() > 0);
        const HttpReply r = httpGet(web(), "/api/rooms?port=3003;format=text");
        const QList<QByteArray> lines = r.body.split('\n');
        // The name is percent-encoded while the topic in the next lines keeps its spaces. The 11
        // is the category, and the 1 after the 100 is the number of users, here Anna.
        QVERIFY(lines.contains("Treff%20Punkt#2#0#11#100#1#Hallo#"));
        QVERIFY(lines.contains("Lobby#1#0#10#100#0#Willkommen in der Lobby#"));
        QVERIFY(lines.contains("Spielhalle#3#0#12#100#0#Spiele und Raetsel#http://127.0.0.1:8080/spiele"));
        // Nobody has joined this channel here, so the 25 comes entirely from otherUsers. The
        // chat's own answer to "oMusik" has to give the same number.
        QVERIFY(lines.contains("Musik#4#0#18#100#25#Was laeuft gerade?#"));
        anna.send("oMusik");
        QCOMPARE(anna.expect("oMusik"), QByteArray("oMusik#25#Was laeuft gerade?#"));
        QVERIFY(!r.body.contains("Hinterzimmer")); // hidden
        // The session form: a VIP is no staff and sees the same list.
        QCOMPARE(httpGet(web(), "/api/rooms?session=" + sid + ";format=text").body, r.body);
        // Staff (a server operator) also sees hidden channels.
        const QByteArray dora = webLogin(web(), "Dora", "dora");
        // The third field is 1 for this hidden channel and 0 for the visible ones above.
        QVERIFY(httpGet(web(), "/api/rooms?session=" + dora + ";format=text")
                    .body.contains("Hinterzimmer#6#1#10#100#0##\n"));
        // An unknown session is answered with this word in the body, as the other session calls do
        // too.
        QCOMPARE(httpGet(web(), "/api/rooms?session=nosuchsession;format=text").body,
                 QByteArray("invalidlogin"));
    }

    void friends() {
        // Bob has a web session but no chat connection, which is enough to ask for his friends.
        const QByteArray bob = webLogin(web(), "Bob", "bob");
        QVERIFY(!bob.isEmpty());
        ChatClient anna;
        QVERIFY(
            anna.login(m_server->chatPorts()[1], "Anna", webLogin(web(), "Anna", "anna")).startsWith('a'));
        anna.send("W1#a#bin weg");
        // The away text travels over the chat socket and the request below over another one, so
        // without the sync the list could be built before the text is set.
        QVERIFY(anna.sync());
        const HttpReply r = httpGet(web(), "/api/friends?session=" + bob + ";photo=1");
        QCOMPARE(r.status, 200);
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        QVERIFY2(doc.isArray(), r.body.constData());
        const QJsonArray list = doc.array();
        QCOMPARE(list.size(), 2);
        // Each friend is an array whose positions carry the meaning: 1 is the name, 2 the state
        // and 3 the away text. Anna is in the chat and has state 1; Carl is not and has 0.
        QCOMPARE(list[0].toArray().size(), 7);
        QCOMPARE(list[0].toArray()[1].toString(), QStringLiteral("Anna"));
        QCOMPARE(list[0].toArray()[2].toInt(), 1);
        QCOMPARE(list[0].toArray()[3].toString(), QStringLiteral("bin weg"));
        QCOMPARE(list[0].toArray()[6].toString(), QStringLiteral("y"));
        QCOMPARE(list[1].toArray()[1].toString(), QStringLiteral("Carl"));
        QCOMPARE(list[1].toArray()[2].toInt(), 0);
        // The session also travels as the cookie alone.
        QCOMPARE(httpGet(web(), "/api/friends?photo=1", bob).body, r.body);
        QCOMPARE(httpGet(web(), "/api/friends?session=falsch;photo=1").body, QByteArray("invalidlogin"));
    }

    void msgInfoAndNotices() {
        const QByteArray sid = webLogin(web(), "Anna", "anna");
        QCOMPARE(httpGet(web(), "/api/msginfo?session=" + sid).body,
                 QByteArray("{\"unreadmails\":2,\"totalmails\":10,\"unreadgbentries\":0,\"totalgbentries\":5,"
                            "\"pendinggifts\":1,\"totalgifts\":3}"));
        // The false return says that no chat user was there to be told. The notice still counts,
        // as the next request shows the unread entries going from 0 to 1.
        QVERIFY(m_server->chat().webNotice(QStringLiteral("Anna"), 'b', "Bob") == false); // not in chat
        QVERIFY(httpGet(web(), "/api/msginfo?session=" + sid).body.contains("\"unreadgbentries\":1,"));
        QCOMPARE(httpGet(web(), "/api/msginfo?session=x").body, QByteArray("invalidlogin"));
        // Here the session id is passed as the cookie, not in the query.
        QCOMPARE(httpGet(web(), "/api/ping", sid).body, QByteArray("OK"));
    }

    void sessionPages() {
        const QByteArray sid = webLogin(web(), "Anna", "anna");
        // This link turns a session id in the query into the cookie session1 and then redirects to
        // the target, so that the page behind it can be opened with the cookie alone.
        const HttpReply r = httpGet(web(), "/login/setsession?session=" + sid + ";target=/mail");
        QCOMPARE(r.status, 302);
        QCOMPARE(r.header("Location"), QByteArray("/mail"));
        QVERIFY(r.header("Set-Cookie").startsWith(QByteArray("session1=" + sid)));
        QCOMPARE(httpGet(web(), "/mail", sid).status, 200);
        // Only paths on this host are redirect targets.
        QCOMPARE(
            httpGet(web(), "/login/setsession?session=" + sid + ";target=http://evil/").header("Location"),
            QByteArray("/"));
        // A line break in the target must not end the Location header and start one of its own.
        const HttpReply split = httpGet(web(), "/login/setsession?session=" + sid +
                                                   ";target=/mail%0D%0ASet-Cookie:%20session1=x");
        // %0D%0A decodes to a carriage return and a line feed. The whole target is given up for
        // "/", not cut at the break, and the one cookie set is still that of the real session.
        QCOMPARE(split.header("Location"), QByteArray("/"));
        QCOMPARE(split.header("Set-Cookie"), "session1=" + sid + "; path=/");

        const HttpReply games = httpGet(web(), "/session/prop-de.txt", sid);
        QCOMPARE(games.body, QByteArray("mod1=Schach:chess001:de.norvo.Chess\n"
                                        "mod2=Vier gewinnt:four0001:de.norvo.FourInARow\n"));
        // The reply is OK for both values, so the flag itself is read from the directory after
        // each call: i=y sets it and i=n clears it.
        QCOMPARE(httpGet(web(), "/session/" + sid + "/prefs/invis?i=y", sid).body, QByteArray("OK"));
        QVERIFY(m_server->directory().session(QString::fromLatin1(sid))->hiddenFromPartnerList);
        QCOMPARE(httpGet(web(), "/session/" + sid + "/prefs/invis?i=n", sid).body, QByteArray("OK"));
        QVERIFY(!m_server->directory().session(QString::fromLatin1(sid))->hiddenFromPartnerList);

        // The client's web logout is the session link with the target "/logout".
        QCOMPARE(httpGet(web(), "/login/setsession?session=" + sid + ";target=/logout").body,
                 QByteArray("OK"));
        // The logout ends the session on the server, so the same id is refused from here on. That
        // is why this step has to come last in the test.
        QCOMPARE(httpGet(web(), "/api/msginfo?session=" + sid).body, QByteArray("invalidlogin"));
    }

    void makerHost() {
        const HttpReply ok = httpPost(maker(), "/client/login", "b=0036&l=de&n=Anna&r=1&s=3&u=abc");
        QCOMPARE(ok.status, 200);
        QCOMPARE(ok.body, QByteArray("OK#36#"));
        // The header carries the address the directory holds for the user who logs in.
        QCOMPARE(ok.header("X-Norvo-WAN-IP"),
                 m_server->directory().addressOf(QStringLiteral("Anna")).toLatin1());
        // Frieda's web login works on the erotic server, so with s=4 this refusal comes from
        // clientBanned and not from the server restriction.
        QCOMPARE(httpPost(maker(), "/client/login", "b=0036&l=de&n=Frieda&r=1&s=4&u=abc").body,
                 QByteArray("BANNED#0#"));
        QCOMPARE(httpPost(maker(), "/client/logout", "n=Anna&s=3").body, QByteArray("OK"));

        ChatClient anna, bob;
        QVERIFY(
            anna.login(m_server->chatPorts()[1], "Anna", webLogin(web(), "Anna", "anna")).startsWith('a'));
        QVERIFY(bob.login(m_server->chatPorts()[0], "Gast1").startsWith('a'));
        // The number s picks the chat server: the second chat port belongs to s=3 and the first to
        // s=1, so each list shows one of the two users. The digit is 1 for Anna, who came with a
        // web session, and 0 for the guest.
        QCOMPARE(httpGet(maker(), "/client/userlist?s=3").body, QByteArray("Anna 1\n"));
        QCOMPARE(httpGet(maker(), "/client/userlist?s=1").body, QByteArray("Gast1 0\n"));
        // The service host does not answer the maker's paths and the other way round.
        QCOMPARE(httpGet(maker(), "/api/ping").status, 404);
    }

    void badRequests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("garbage") << QByteArray("hello\r\n\r\n") << 400;
        QTest::newRow("no path") << QByteArray("GET api HTTP/1.0\r\n\r\n") << 400;
        QTest::newRow("bad header") << QByteArray("GET / HTTP/1.0\r\nNoColon\r\n\r\n") << 400;
        QTest::newRow("bad length") << QByteArray("POST / HTTP/1.0\r\nContent-Length: -5\r\n\r\n") << 400;
        // No body is sent at all, so the refusal must come from the announced length alone.
        QTest::newRow("huge body") << QByteArray("POST / HTTP/1.0\r\nContent-Length: 99999999\r\n\r\n")
                                   << 413;
        QTest::newRow("huge header") << "GET / HTTP/1.0\r\nX: " + QByteArray(40000, 'a') + "\r\n\r\n" << 431;
        QTest::newRow("unknown path") << QByteArray("GET /nothing HTTP/1.0\r\n\r\n") << 404;
        // The one row that is no refusal: lines that end in a bare line feed are accepted.
        QTest::newRow("bare line feeds") << QByteArray("GET /api/ping HTTP/1.0\n\n") << 200;
    }
    void badRequests() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QCOMPARE(httpRaw(web(), request).status, status);
        // The server still answers afterwards.
        QCOMPARE(httpGet(web(), "/api/ping").status, 200);
    }

    // A request that arrives in pieces (header split, body later) is answered once complete.
    void requestInPieces() {
        QTcpSocket s;
        QByteArray data;
        connect(&s, &QTcpSocket::readyRead, &s, [&] { data += s.readAll(); });
        s.connectToHost(QHostAddress::LocalHost, maker());
        QTRY_VERIFY(s.state() == QAbstractSocket::ConnectedState);
        const QByteArray body = "b=0036&l=de&n=Bob&r=1&s=3&u=x";
        // The split falls inside the name Content-Length, so the server has to keep the half
        // header line until the rest arrives.
        s.write("POST /client/login HTTP/1.0\r\nContent-Le");
        // The pause runs the event loop, which sends this piece on its own. Without it the pieces
        // could reach the server as one.
        QTest::qWait(50);
        s.write("ngth: " + QByteArray::number(body.size()) + "\r\n\r\n" + body.left(5));
        QTest::qWait(50);
        // The header is complete by now, but just 5 bytes of the body are there, so an answer
        // would be too early.
        QVERIFY(data.isEmpty());
        s.write(body.mid(5));
        // The server closes the connection after its reply, so the end of the connection marks the
        // end of the data.
        QTRY_VERIFY(s.state() == QAbstractSocket::UnconnectedState);
        QVERIFY2(data.startsWith("HTTP/1.0 200 OK\r\n"), data.constData());
        QVERIFY(data.endsWith("\r\n\r\nOK#36#"));
    }

    // Random and mutated requests through the parser: it must answer need-more, a refusal or
    // a request, never read past the data (the sanitiser build checks that).
    void parserSurvivesJunk() {
        // Unchanged, this is a valid request whose Content-Length matches the 5 bytes of "hello".
        // Starting from it, the edits reach deeper into the parser than pure noise would.
        const QByteArray seed = "POST /client/login?a=1;b=%E4 HTTP/1.0\r\nCookie: session1=abc; x=y\r\n"
                                "Content-Length: 5\r\n\r\nhello";
        QRandomGenerator rng(7);
        for (int i = 0; i < 20000; ++i) {
            QByteArray data = seed;
            const int edits = rng.bounded(1, 8);
            for (int e = 0; e < edits; ++e) {
                // The range includes the position just past the end, so bytes can be appended. It
                // also keeps the bound at 1 or more once earlier edits have emptied the data.
                const qsizetype at = rng.bounded(qsizetype(data.size() + 1));
                switch (rng.bounded(3)) {
                case 0:
                    data.insert(at, char(rng.bounded(256)));
                    break;
                case 1:
                    // Takes out 1 to 5 bytes; QByteArray stops at the end if fewer are left.
                    data.remove(at, rng.bounded(1, 6));
                    break;
                default:
                    data = data.left(at);
                    break;
                }
            }
            WebRequest req;
            const int r = parseWebRequest(data, req);
            // 0 means that more data is needed, 200 that req is filled in, and the rest are
            // refusals.
            QVERIFY(r == 0 || r == 200 || r == 400 || r == 413 || r == 431);
            if (r == 200) {
                QVERIFY(req.path.startsWith('/'));
                // The results do not matter here: the lookups run so that damaged queries and
                // cookies pass through that code too.
                req.queryParam("a");
                req.cookie("session1");
            }
        }
    }

    void configRoundTrip() {
        ServerConfig in = demoConfig();
        // The changed values differ from the demo configuration, so a field that is written but
        // not read back shows up as a difference.
        in.webPort = 1234;
        in.chatPorts = {11, 12, 13};
        in.accounts[2].only = QStringLiteral("erotic");
        in.channels[0].password = QStringLiteral("pw");
        in.channels[1].otherUsers = 7;
        ServerConfig out;
        QString error;
        QVERIFY2(parseConfig(configToJson(in), out, error), qPrintable(error));
        QCOMPARE(configToJson(out), configToJson(in));
        // A field that configToJson leaves out would be missing on both sides of the comparison
        // above, so some values are also checked directly.
        QCOMPARE(out.chatPorts, (QList<quint16>{11, 12, 13}));
        QCOMPARE(out.accounts.size(), in.accounts.size());
        QCOMPARE(out.accounts[0].counts.totalMails, 10);
        QCOMPARE(out.channels[1].otherUsers, 7);
    }

    void configErrors_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("{ports:");
        QTest::newRow("array") << QByteArray("[]");
        // Exactly two ports are refused here, while the three of the round trip are accepted.
        QTest::newRow("two chat ports") << QByteArray("{\"ports\":{\"chat\":[1,2]}}");
        // A port has 16 bits, so 65535 is the highest.
        QTest::newRow("port range") << QByteArray("{\"ports\":{\"web\":70000}}");
        QTest::newRow("nameless account") << QByteArray("{\"accounts\":[{\"password\":\"x\"}]}");
        // '#' separates the fields in chat lines and in the room list, so a name that contains it
        // could not be told apart from two fields.
        QTest::newRow("channel with #") << QByteArray("{\"channels\":[{\"name\":\"a#b\"}]}");
        QTest::newRow("tiny output limit") << QByteArray("{\"outputQueueLimit\":10}");
    }
    void configErrors() {
        QFETCH(QByteArray, json);
        ServerConfig out;
        QString error;
        QVERIFY(!parseConfig(json, out, error));
        QVERIFY(!error.isEmpty());
    }

    // The program itself: a configuration file, free ports, the ports line on stdout.
    void program() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("server.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"accounts\":[{\"name\":\"Ida\",\"password\":\"ida\"}],\"channels\":[{\"name\":\"Hier\","
                "\"category\":13}]}");
        // Closing writes out the buffered text before the program opens the file.
        f.close();
        QProcess p;
        p.start(QStringLiteral(NORVO_BIN_DIR "/norvo-localserver"),
                {QStringLiteral("--config"), path, QStringLiteral("--port-base"), QStringLiteral("0")});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine(), 10000);
        const QByteArray line = p.readLine();
        const qsizetype at = line.indexOf("web 127.0.0.1:");
        QVERIFY2(at >= 0, line.constData());
        const quint16 port = quint16(line.mid(at + 14).split(' ').value(0).toUInt());
        QVERIFY(port > 0);
        QVERIFY(httpGet(port, "/api/login?login=Ida;pw=ida;server=3003").body.startsWith("OK "));
        // The file's channel is the whole list, so no demo channels are mixed in. Category 13
        // comes from the file.
        QCOMPARE(httpGet(port, "/api/rooms?port=3003;format=text").body, QByteArray("Hier#1#0#13#100#0##\n"));
        // The server runs until it is stopped, and waiting afterwards keeps the QProcess from
        // being destroyed while its program is still running.
        p.kill();
        p.waitForFinished();

        QProcess bad;
        bad.start(QStringLiteral(NORVO_BIN_DIR "/norvo-localserver"),
                  {QStringLiteral("--config"), dir.filePath(QStringLiteral("missing.json"))});
        QVERIFY(bad.waitForFinished(10000));
        // A configuration file that cannot be found ends the program with code 2 instead of
        // starting it with defaults.
        QCOMPARE(bad.exitCode(), 2);
    }
};

QTEST_GUILESS_MAIN(TestLocalServerWeb)
#include "tst_localserver_web.moc"
