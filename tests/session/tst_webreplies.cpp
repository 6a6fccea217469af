// Parsing of the web replies: rooms with the category mapping, friends (JSON, duplicates),
// message counts, games and client users; the request forms and the "not supported" operations.
#include "enginetester.h"
#include "fakeweb.h"

#include <QtTest>

namespace {

// Hands raw reply bodies to a NorvoEngine through NorvoEngineTester::webReply, under a four-letter
// code such as CHNL or FRDL, then compares the engine's lists and its logged events with expected
// text. The two helpers flatten the room and friend lists into one string, so a failing row shows
// a readable difference. The later tests call the engine's request methods instead and look at the
// paths caught by FakeWeb or at the events. Session id, server rights and connection are set up
// first there, because they decide whether a request goes out and in which form.
QString channels(const NorvoEngine& e) {
    QStringList out;
    for (const auto& entry : e.Channels()) {
        const NorvoChannel& c = entry.value;
        out << QStringList{c.Name,
                           QString::number(c.Category),
                           QString::number(c.MaxUsers),
                           QString::number(c.CurUsers),
                           c.Topic,
                           c.URL}
                   .join(u'/');
    }
    return out.join(u';');
}

// Entries are joined with ";" and their six fields with "/", empty fields included. A friend who
// is on, not away and without text or picture therefore reads "Bob/2/on///".
QString friends(const NorvoEngine& e) {
    QStringList out;
    for (const auto& entry : e.Friends()) {
        const NorvoChatUser& u = entry.value;
        out << QStringList{u.Name,
                           QString::number(u.ChnRights),
                           u.IsOn ? "on" : "off",
                           u.Away ? "away" : "",
                           u.AwayMsg,
                           u.ImageUrl}
                   .join(u'/');
    }
    return out.join(u';');
}

} // namespace

// Qt Test finds the rows of a test by name: rooms() runs once per row of rooms_data(), so the two
// must be renamed together.
class TestWebReplies : public QObject {
    Q_OBJECT
private slots:
    void rooms_data();
    void rooms();
    void categoryMapping();
    void friendsList_data();
    void friendsList();
    void msgInfo_data();
    void msgInfo();
    void games();
    void clientUsers();
    void roomsRequestForm_data();
    void roomsRequestForm();
    void requestsNeedTheirPrecondition();
    void notSupported();
};

void TestWebReplies::rooms_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // Splitting at "#" gives eight fields here, the last one empty. Field 1 is the percent-encoded
    // name, field 4 the service's category (10 becomes 1), then the maximum and current users, the
    // topic and the URL. Fields 2 and 3 do not reach the result.
    QTest::newRow("example") << QByteArray("Treff%20Punkt#x#y#10#50#12#Hallo#\n")
                             << "Treff Punkt/1/50/12/Hallo/";
    // Without the closing "#" the line has seven fields, one short, and is dropped although the
    // URL would have been empty anyway.
    QTest::newRow("seven fields skipped") << QByteArray("A#1#0#10#50#12#Hallo") << "";
    // The name is percent-decoded but a plus stays a plus. Category 12 becomes 8.
    QTest::newRow("url and plus") << QByteArray("A+B#1#0#12#5#1#T#http://x/\n") << "A+B/8/5/1/T/http://x/";
    // A bad line costs just itself: B on the next line is still read. Its category 99 is not in
    // the table and falls to 16.
    QTest::newRow("empty name skipped")
        << QByteArray("#1#0#10#50#12#Hallo#u\nB#1#0#99#1#2##\n") << "B/16/1/2//";
    // Names are compared without regard to case, and the first entry wins: "a" is dropped with its
    // own category, counts and topic.
    QTest::newRow("duplicate dropped")
        << QByteArray("A#1#0#10#5#1#first#\na#1#0#11#9#9#second#\n") << "A/1/5/1/first/";
    // The topic arrives as single bytes, not as UTF-8: the lone byte E4 becomes the character
    // U+00E4.
    QTest::newRow("topic bytes") << QByteArray("A#1#0#10#5#1#K\xe4se#\n") << "A/1/5/1/K\u00e4se/";
    // A "#" inside the URL ends it: "v" becomes a ninth field, which is ignored.
    QTest::newRow("hash in url") << QByteArray("A#1#0#10#5#1#T#u#v\n") << "A/1/5/1/T/u";
    QTest::newRow("empty body") << QByteArray() << "";
}

void TestWebReplies::rooms() {
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    EngineFixture fx;
    // An earlier entry shows that the reply replaces the list instead of adding to it. It has to
    // be gone even after an empty body, and ChannelList is raised in that case too.
    NorvoEngineTester::channels(fx.engine).add(QStringLiteral("Old"), NorvoChannel{});
    NorvoEngineTester::webReply(fx.engine, QStringLiteral("CHNL"), body);
    QCOMPARE(channels(fx.engine), expected);
    QCOMPARE(fx.log.take(), QStringList{"ChannelList()"});
}

void TestWebReplies::categoryMapping() {
    // Pairs of service category and own category. 2 and 21 stand for the numbers without a mapping
    // of their own, which end up at 16.
    const QList<QPair<int, int>> table = {{0, 0},  {1, 3},   {3, 4},   {4, 5},   {5, 6},   {10, 1},
                                          {11, 2}, {12, 8},  {13, 13}, {14, 7},  {15, 12}, {16, 14},
                                          {17, 9}, {18, 10}, {19, 11}, {20, 15}, {2, 16},  {21, 16}};
    EngineFixture fx;
    QByteArray body;
    for (const auto& [service, category] : table)
        body += "C" + QByteArray::number(service) + "#1#0#" + QByteArray::number(service) + "#1#1##\n";
    NorvoEngineTester::webReply(fx.engine, QStringLiteral("CHNL"), body);
    for (const auto& [service, category] : table)
        QCOMPARE(fx.engine.Channels().find("C" + QString::number(service))->Category, category);
}

void TestWebReplies::friendsList_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("events");
    // By position in the inner array: the second element is the name, the third the online state
    // as string or number, the fourth the away text and the sixth the picture. A non-empty away
    // text goes together with the away flag, as for Bob.
    QTest::newRow("example")
        << QByteArray(R"([["1","Anna","1","","x","a.jpg","y"],["2","Bob",0,"bin weg","x","","n"]])")
        << "Anna/2/on///a.jpg;Bob/0/off/away/bin weg/" << QStringList{"FriendsList()"};
    // Anna's array has six elements instead of seven, so she is left out while Bob is kept and no
    // error is raised.
    QTest::newRow("short element skipped")
        << QByteArray(R"([["1","Anna",1,"","x","a.jpg"],["2","Bob",1,"","","","y"]])") << "Bob/2/on///"
        << QStringList{"FriendsList()"};
    // The "de" after the umlaut is written as \x64\x65 because d and e are hex digits and would
    // otherwise be taken into the escape \xbc.
    QTest::newRow("utf8 away text") << QByteArray(
                                           "[[\"1\",\"Anna\",1,\"m\xc3\xbc\x64\x65\",\"\",\"\",\"y\"]]")
                                    << "Anna/2/on/away/m\u00fcde/" << QStringList{"FriendsList()"};
    QTest::newRow("empty") << QByteArray("[]") << "" << QStringList{"FriendsList()"};
    // This answer raises no event at all, yet the list is emptied.
    QTest::newRow("invalidlogin") << QByteArray("invalidlogin") << "" << QStringList{};
    QTest::newRow("too many") << QByteArray("toomanyfriends") << ""
                              << QStringList{"Error(3|FRDL: too many friends, restrictions apply|false)"};
    // Unlike in the rooms, a repeated name rejects the whole reply: not even the first Anna stays.
    // The error quotes the second spelling.
    QTest::newRow("duplicate") << QByteArray(R"([["1","Anna",1,"","","","y"],["2","anna",0,"","","","y"]])")
                               << "" << QStringList{"Error(1|FRDL: JSON: duplicate name anna|false)"};
    QTest::newRow("not json") << QByteArray("[[\"1\",") << ""
                              << QStringList{"Error(1|FRDL: JSON: unterminated array|false)"};
    QTest::newRow("object") << QByteArray("{}") << ""
                            << QStringList{"Error(1|FRDL: JSON: not an array|false)"};
}

void TestWebReplies::friendsList() {
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QFETCH(QStringList, events);
    EngineFixture fx;
    // The old friend must vanish in all rows, including those that end in an error.
    NorvoEngineTester::friends(fx.engine).AddBy(QStringLiteral("Old"));
    NorvoEngineTester::webReply(fx.engine, QStringLiteral("FRDL"), body);
    QCOMPARE(friends(fx.engine), expected);
    QCOMPARE(fx.log.take(), events);
}

void TestWebReplies::msgInfo_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("event");
    QTest::newRow("example")
        << QByteArray(
               R"({"unreadmails":2,"totalmails":10,"unreadgbentries":0,"totalgbentries":5,"pendinggifts":1,"totalgifts":3})")
        << "MsgStatus(2|10|0|5|1|3)";
    // Values are found by key, so order and spaces do not matter. The string "x" is not a number
    // and counts as 0, which gives the leading 0 in the event.
    QTest::newRow("order and spaces")
        << QByteArray(
               R"({ "totalgifts" : 3, "pendinggifts":1,"totalgbentries":5,"unreadgbentries":0,"totalmails":10,"unreadmails":"x"})")
        << "MsgStatus(0|10|0|5|1|3)";
    // Six members are accepted whatever their names. The values of a, b, c and d are ignored, and
    // the four counts that were not sent stay 0.
    QTest::newRow("unknown key") << QByteArray(R"({"a":2,"totalmails":10,"b":0,"c":5,"d":1,"totalgifts":3})")
                                 << "MsgStatus(0|10|0|0|0|3)";
    // The six known keys are all there, but a seventh member makes the reply unknown and no
    // MsgStatus is raised.
    QTest::newRow("seventh key")
        << QByteArray(
               R"({"unreadmails":2,"totalmails":10,"unreadgbentries":0,"totalgbentries":5,"pendinggifts":1,"totalgifts":3,"x":1})")
        << "Error(3|MSIN: unknown response|false)";
    QTest::newRow("invalidlogin") << QByteArray("invalidlogin") << "Error(3|MSIN: unknown response|false)";
}

void TestWebReplies::msgInfo() {
    QFETCH(QByteArray, body);
    QFETCH(QString, event);
    EngineFixture fx;
    NorvoEngineTester::webReply(fx.engine, QStringLiteral("MSIN"), body);
    QCOMPARE(fx.log.take(), QStringList{event});
}

void TestWebReplies::games() {
    EngineFixture fx;
    FakeAppServices app;
    fx.engine.setAppServices(&app);
    NorvoEngineTester::webReply(fx.engine, QStringLiteral("PROP"),
                                "mod1=Schach:chess001:de.norvo.Chess\nmod2=Vier gewinnt:four0001:x\n");
    // The body is passed on unchanged, in one call. The engine's own result is the count in the
    // status message, here one game per line.
    QCOMPARE(app.properties,
             QStringList{"mod1=Schach:chess001:de.norvo.Chess\nmod2=Vier gewinnt:four0001:x\n"});
    QCOMPARE(fx.log.take(), QStringList{"StatusMsg(Updated games list, found 2 games)"});
}

void TestWebReplies::clientUsers() {
    EngineFixture fx;
    // A missing number counts as 0 (Carl), and "1x" is read like 1 (Dora). The blank line, the
    // line with a leading space and the second anna add nothing, so four users remain.
    NorvoEngineTester::webReply(fx.engine, QStringLiteral("CUSR"),
                                "Anna 1\nBob 0\n\nCarl\n anna\nanna 1\nDora 1x\n");
    QCOMPARE(fx.log.take(), QStringList{"ChnUserList(#norvo|[Anna:2:,Bob:0:,Carl:0:,Dora:2:])"});
}

void TestWebReplies::roomsRequestForm_data() {
    QTest::addColumn<qint32>("rights");
    QTest::addColumn<QByteArray>("path");
    // The session id is set in all four rows, so the rights alone choose the form. 0x100 and 0x900
    // keep the port form; 0x101, which adds the lowest bit, switches to the session form.
    QTest::newRow("none") << 0 << QByteArray("/api/rooms?port=3003;format=text");
    QTest::newRow("vip") << 0x100 << QByteArray("/api/rooms?port=3003;format=text");
    QTest::newRow("guest vip") << 0x900 << QByteArray("/api/rooms?port=3003;format=text");
    QTest::newRow("staff") << 0x101 << QByteArray("/api/rooms?session=abcdefghijkl;format=text");
}

void TestWebReplies::roomsRequestForm() {
    QFETCH(qint32, rights);
    QFETCH(QByteArray, path);
    FakePlatform platform;
    NorvoEngine engine{platform};
    FakeWeb web{platform};
    EventLog log{engine};
    engine.Initialize(QStringLiteral("Anna"), QString(), QStringLiteral("c"), QStringLiteral("w:1"), 3003);
    NorvoEngineTester::setSid(engine, QStringLiteral("abcdefghijkl"));
    NorvoEngineTester::setServerRights(engine, rights);
    engine.GetChnList();
    QCOMPARE(web.takeOne().path(), path);
    QCOMPARE(log.take(), QStringList{"StatusMsg(Retrieving channel list)"});
}

void TestWebReplies::requestsNeedTheirPrecondition() {
    FakePlatform platform;
    NorvoEngine engine{platform};
    FakeWeb web{platform};
    EventLog log{engine};
    engine.Initialize(QStringLiteral("Anna"), QString(), QStringLiteral("c"), QStringLiteral("w"), 3003);
    // With neither session nor connection these calls must stay silent: no request and no event,
    // not even a status message.
    engine.GetChnList();
    engine.GetFriendList();
    engine.GetMsgInfo();
    engine.SIDPing();
    engine.UpdateGames();
    engine.setUserListMode(true);
    QVERIFY(web.take().isEmpty());
    QVERIFY(log.events.isEmpty());
    // With a session and a connection, each goes out with its own form.
    NorvoEngineTester::setSid(engine, QStringLiteral("abcdefghijkl"));
    platform.sockets().first()->acceptConnection();
    // Accepting the connection may log events of its own. They are discarded so that the
    // comparison below sees just the four calls.
    log.take();
    engine.SIDPing();
    engine.UpdateGames();
    // Leaving the list asks for invis?i=y and joining it again for i=n, so the flag is the reverse
    // of the argument.
    engine.setUserListMode(false);
    engine.setUserListMode(true);
    QStringList paths;
    for (const auto& x : web.take())
        paths << QString::fromLatin1(x.path());
    QCOMPARE(paths, (QStringList{"/api/ping", "/session/prop-de.txt", "/session/abcdefghijkl/prefs/invis?i=y",
                                 "/session/abcdefghijkl/prefs/invis?i=n"}));
    // Three messages for four requests: UpdateGames sends its request without a status message.
    QCOMPARE(log.take(),
             (QStringList{"StatusMsg(Calling session keep-alive)", "StatusMsg(Leaving chat partner list)",
                          "StatusMsg(Joining chat partner list)"}));
}

void TestWebReplies::notSupported() {
    EngineFixture fx;
    fx.engine.GetUserList();
    fx.engine.FriendAdd(QStringLiteral("Bob"));
    QVERIFY(fx.log.events.isEmpty()); // no session: nothing
    NorvoEngineTester::setSid(fx.engine, QStringLiteral("abcdefghijkl"));
    fx.engine.GetUserList();
    fx.engine.UserSearch(1, QStringLiteral("x"));
    fx.engine.GetStaticRejectList();
    fx.engine.FriendAdd(QStringLiteral("Bob"));
    fx.engine.FriendRemove(QStringLiteral("Bob"));
    fx.engine.FriendAdd(QStringLiteral("B b")); // illegal nick: nothing
    const QString e = QStringLiteral("Error(4|PROTO: Action not supported in current version|false)");
    // Five errors for six calls. FriendAdd("B b") leaves none, so the nick is checked before the
    // refusal is reported.
    QCOMPARE(fx.log.take(), (QStringList{e, e, e, e, e}));
    // The refused operations must not put anything on the connection either.
    QCOMPARE(fx.written(), QByteArray());
}

QTEST_GUILESS_MAIN(TestWebReplies)
#include "tst_webreplies.moc"
