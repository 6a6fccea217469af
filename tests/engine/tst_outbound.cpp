// Every outbound command, byte-exact: what goes on the wire and which status lines it raises.
#include "enginetester.h"

#include <functional>
#include <QtTest>

using Command = std::function<void(NorvoEngine&)>;
// QtTest stores column values by meta-type, so the std::function needs this declaration before
// addColumn and QFETCH can use it. The macro has to stand at global scope, outside the namespace
// below.
Q_DECLARE_METATYPE(Command)

namespace {
// Registered is the absence of bits, not a bit of its own: a fixture made with it has rights 0,
// and code cannot find it with a mask test.
constexpr qint32 Registered = 0;
constexpr qint32 Unregistered = 0x800;
constexpr qint32 Vip = 0x100;
} // namespace

// QtTest calls the private slots in the order they are declared, and pairs commands_data() with
// commands(). The table covers single calls on a new engine; the slots after it cover what needs
// several steps, such as changing rights, lines fed in from the server or a failing socket.
class TestOutbound : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void loginLines();
    void secondJoinNeedsVip();
    void autoTextsTakeOnlyLegalValues();
    void nothingSentWhenNotConnected();
    void writeFailureIsReported();
    void eachLineRaisesSocketActivity();
};

// A row holds the call, the server rights it runs under, the exact bytes expected and the exact
// events expected. An empty wire value means the call must be refused before a byte goes out.
// Leaving out the events means none may be raised, so these refusals are silent too.
void TestOutbound::commands_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<qint32>("rights");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QStringList>("events");

    // U+00E4 takes two bytes in UTF-8, so the 900 characters kept from these 1000 make 1800 bytes
    // on the wire. That shows the limit counts characters and not bytes.
    const QString s1000ae(1000, QChar(0xE4));
    QByteArray ae900;
    for (int i = 0; i < 900; ++i)
        ae900 += "\xC3\xA4";
    // This one character lies outside the basic plane and fills two QChars, a surrogate pair,
    // which a cut at a fixed length could tear apart.
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    auto row = [](const char* name, Command c, qint32 rights, const QByteArray& wire,
                  QStringList events = {}) { QTest::newRow(name) << c << rights << wire << events; };
    auto u = [](const char* s) { return QString::fromUtf8(s); };

    // Channel messages
    row(
        "ChnMsg", [](NorvoEngine& e) { e.ChnMsg("Lobby", "Hallo", 97); }, Registered, "gLobby#a#Hallo\n");
    // A hash is legal here because the text is the last field: a receiver that stops splitting at
    // that field still gets "a#b" whole.
    row(
        "ChnMsg hash in text", [](NorvoEngine& e) { e.ChnMsg("Lobby", "a#b", 97); }, Registered,
        "gLobby#a#a#b\n");
    row(
        "ChnMsg only spaces", [](NorvoEngine& e) { e.ChnMsg("Lobby", "   ", 97); }, Registered, "");
    row(
        "ChnMsg empty", [](NorvoEngine& e) { e.ChnMsg("Lobby", "", 97); }, Registered, "");
    // A line feed ends a command on the wire, so "a\nb" would send "b" as a command of its own.
    // The message is refused as a whole, not cut at the line feed.
    row(
        "ChnMsg line feed", [](NorvoEngine& e) { e.ChnMsg("Lobby", "a\nb", 97); }, Registered, "");
    // In the channel name a hash would close the field early and shift the fields after it, so the
    // call is refused.
    row(
        "ChnMsg hash in channel", [](NorvoEngine& e) { e.ChnMsg("Lo#bby", "Hi", 97); }, Registered, "");
    // Channel names may hold spaces, which nicks may not. The number is a character code: 98 goes
    // out as "b", where 97 gave "a".
    row(
        "ChnMsg channel with space", [](NorvoEngine& e) { e.ChnMsg("Mein Raum", "Hi", 98); }, Registered,
        "gMein Raum#b#Hi\n");
    // The expected literal is split before the "e" because a hex escape takes in as many hex
    // digits as follow; "\x9Fe" would be read as one number.
    row(
        "ChnMsg UTF-8", [u](NorvoEngine& e) { e.ChnMsg("Lobby", u("Grüße"), 97); }, Registered,
        "gLobby#a#Gr\xC3\xBC\xC3\x9F"
        "e\n");
    row(
        "ChnMsg tab becomes space", [](NorvoEngine& e) { e.ChnMsg("Lobby", "a\tb", 97); }, Registered,
        "gLobby#a#a b\n");
    // These 14 characters in capitals are lowered, while the 10 characters of the next row stay as
    // they are. The rows fix those two lengths and leave the lengths between them open.
    row(
        "ChnMsg shouting lowered", [](NorvoEngine& e) { e.ChnMsg("Lobby", "HALLO IHR ALLE", 97); },
        Registered, "gLobby#a#hallo ihr alle\n");
    row(
        "ChnMsg 10 characters kept", [](NorvoEngine& e) { e.ChnMsg("Lobby", "HALLO ALLE", 97); }, Registered,
        "gLobby#a#HALLO ALLE\n");
    row(
        "ChnMsg cut at 900", [](NorvoEngine& e) { e.ChnMsg("Lobby", QString(1000, u'x'), 97); }, Registered,
        "gLobby#a#" + QByteArray(900, 'x') + "\n");
    // The text is 899 + 2 = 901 QChars long. A plain cut at 900 would keep the first half of the
    // pair, which has no valid UTF-8 form, so the whole pair goes and 899 characters remain.
    row(
        "ChnMsg never splits a pair",
        [smiley](NorvoEngine& e) { e.ChnMsg("Lobby", QString(899, u'x') + smiley, 97); }, Registered,
        "gLobby#a#" + QByteArray(899, 'x') + "\n");

    // Dialog messages
    row(
        "DiaMsg", [](NorvoEngine& e) { e.DiaMsg("Anna", "Hi", 97); }, Registered, "hAnna#1#a#Hi\n");
    row(
        "DiaMsg 1000 umlauts", [s1000ae](NorvoEngine& e) { e.DiaMsg("Anna", s1000ae, 99); }, Registered,
        "hAnna#1#c#" + ae900 + "\n");
    // Lowering belongs to channel messages: the same 14 characters that ChnMsg lowers pass through
    // a dialog unchanged.
    row(
        "DiaMsg shouting kept", [](NorvoEngine& e) { e.DiaMsg("Anna", "HALLO IHR ALLE", 97); }, Registered,
        "hAnna#1#a#HALLO IHR ALLE\n");
    row(
        "DiaMsg nick with space", [](NorvoEngine& e) { e.DiaMsg("An na", "Hi", 97); }, Registered, "");
    // The nick goes out with one byte per character, unlike the text after it. U+0141 has no
    // Latin-1 byte and becomes "?", so the command is still sent, but under a changed nick.
    row(
        "DiaMsg nick beyond one byte", [u](NorvoEngine& e) { e.DiaMsg(u("Łukas"), "Hi", 97); }, Registered,
        "h?ukas#1#a#Hi\n");

    // Away
    row(
        "Away empty", [](NorvoEngine& e) { e.Away(true, ""); }, Registered, "W1#a#\xC2\xA0\n");
    // A lone dash is doubled on its way out, and the row before has an empty text replaced by a
    // no-break space (C2 A0). Neither reaches the server as it was given.
    row(
        "Away dash", [](NorvoEngine& e) { e.Away(true, "-"); }, Registered, "W1#a#--\n");
    row(
        "Away text", [u](NorvoEngine& e) { e.Away(true, u("beim Essen ä")); }, Registered,
        "W1#a#beim Essen \xC3\xA4\n");
    // Under Unregistered rights both an empty text and a dash give way to the same fixed text, so
    // the special handling of the two rows for registered users does not show here.
    row(
        "Away empty unregistered", [](NorvoEngine& e) { e.Away(true, ""); }, Unregistered,
        "W1#a#bin kurz weg\n");
    row(
        "Away dash unregistered", [](NorvoEngine& e) { e.Away(true, "-"); }, Unregistered,
        "W1#a#bin kurz weg\n");
    // Coming back sends no text at all, so "egal" is dropped.
    row(
        "Away back", [](NorvoEngine& e) { e.Away(false, "egal"); }, Registered, "W2#a\n");
    // The text is checked before it is dropped: a hash blocks the way back from away, though the
    // text would not have been sent.
    row(
        "Away back with hash", [](NorvoEngine& e) { e.Away(false, "a#b"); }, Registered, "");
    row(
        "Away with hash", [](NorvoEngine& e) { e.Away(true, "a#b"); }, Registered, "");
    row(
        "ChnAway enter", [](NorvoEngine& e) { e.ChnAway("Lobby", true); }, Registered, "gLobby#0#away#1\n");
    row(
        "ChnAway back", [](NorvoEngine& e) { e.ChnAway("Lobby", false); }, Registered, "gLobby#0#away#0\n");

    // Join and leave
    row(
        "Join", [](NorvoEngine& e) { e.Join("Lobby"); }, Registered, "cLobby##\n");
    // Password and text fill the second and third field, and @channel@ in the text is replaced by
    // the channel's name.
    row(
        "Join with text", [](NorvoEngine& e) { e.Join("Lobby", "geheim", "Hallo @channel@!"); }, Registered,
        "cLobby#geheim#Hallo Lobby!\n");
    // With no text passed to Join, the stored one is used. The placeholder is found in either
    // spelling and replaced at both places, giving "Hi Lobby Lobby".
    row(
        "Join automatic text",
        [](NorvoEngine& e) {
            e.setAutoJoinMsg("Hi @CHANNEL@ @Channel@");
            e.Join("Lobby");
        },
        Registered, "cLobby##Hi Lobby Lobby\n");
    // Unregistered rights drop the text but not its separator, so the line keeps its three fields.
    row(
        "Join unregistered", [](NorvoEngine& e) { e.Join("Lobby", "", "Hallo @channel@!"); }, Unregistered,
        "cLobby##\n");
    row(
        "Join UTF-8 text", [u](NorvoEngine& e) { e.Join("Lobby", "", u("Grüß @channel@")); }, Registered,
        "cLobby##Gr\xC3\xBC\xC3\x9F Lobby\n");
    row(
        "Join password with hash", [](NorvoEngine& e) { e.Join("Lobby", "a#b"); }, Registered, "");
    // Join refuses a hash even in its last field, where ChnMsg lets one through. The two checks
    // must not be merged.
    row(
        "Join text with hash", [](NorvoEngine& e) { e.Join("Lobby", "", "a#b"); }, Registered, "");
    row(
        "Leave", [u](NorvoEngine& e) { e.Leave("Lobby", u("Tschüss")); }, Registered,
        "dLobby#Tsch\xC3\xBCss\n");
    row(
        "Leave automatic text",
        [](NorvoEngine& e) {
            e.setAutoLeaveMsg("Bye @channel@");
            e.Leave("Lobby");
        },
        Registered, "dLobby#Bye Lobby\n");
    // Leave follows Join here: the text goes, the separator stays.
    row(
        "Leave unregistered", [](NorvoEngine& e) { e.Leave("Lobby", "Bye"); }, Unregistered, "dLobby#\n");
    row(
        "Leave text with line feed", [](NorvoEngine& e) { e.Leave("Lobby", "a\nb"); }, Registered, "");

    // Operator actions
    row(
        "Op", [](NorvoEngine& e) { e.Op("Lobby", "Anna"); }, Registered, "|Lobby#a#Anna#\n");
    row(
        "DeOp", [](NorvoEngine& e) { e.DeOp("Lobby", "Anna"); }, Registered, "|Lobby#A#Anna#\n");
    // The letter case runs the other way round from Op and DeOp: there the small letter grants,
    // while here the capital B mutes and the small b lifts it.
    row(
        "Mute", [](NorvoEngine& e) { e.Mute("Lobby", "Anna"); }, Registered, "|Lobby#B#Anna#\n");
    row(
        "UnMute", [](NorvoEngine& e) { e.UnMute("Lobby", "Anna"); }, Registered, "|Lobby#b#Anna#\n");
    row(
        "Op bad nick", [](NorvoEngine& e) { e.Op("Lobby", "An na"); }, Registered, "");
    row(
        "Ban", [](NorvoEngine& e) { e.Ban("Lobby", "Anna"); }, Registered, "tLobby#e#a#Anna\n");
    // UnBan takes an address where Ban takes a nick, and its line has no "a" field before the
    // target.
    row(
        "UnBan", [](NorvoEngine& e) { e.UnBan("Lobby", "1.2.3.4"); }, Registered, "tLobby#E#1.2.3.4\n");
    row(
        "UnBan address with space", [](NorvoEngine& e) { e.UnBan("Lobby", "1.2.3.4 x"); }, Registered, "");
    // The nick comes first here and the channel second, the reverse of the ban line.
    row(
        "Kick", [](NorvoEngine& e) { e.Kick("Lobby", "Anna"); }, Registered, "fAnna#Lobby\n");
    // One call sends two lines, and the ban has to go out ahead of the kick. In the other order
    // the user could rejoin between the two.
    row(
        "KickBan", [](NorvoEngine& e) { e.KickBan("Lobby", "Anna"); }, Registered,
        "tLobby#e#a#Anna\nfAnna#Lobby\n");
    // The arguments are checked before the first line is written, so a bad channel cannot leave
    // half of the pair on the wire.
    row(
        "KickBan bad channel", [](NorvoEngine& e) { e.KickBan("", "Anna"); }, Registered, "");
    // The topic is sent with one byte per character, so "ä" is the single byte E4, where message
    // texts carry C3 A4. The status line holds the text as it was passed in.
    row("ChnTopic one byte per character", [u](NorvoEngine& e) { e.ChnTopic("Lobby", u("Willkommen ä")); },
        Registered, "HLobby#Willkommen \xE4\n",
        {u("StatusMsg(Setting channel topic for Lobby: Willkommen ä)")});
    row(
        "ChnTopic with hash", [](NorvoEngine& e) { e.ChnTopic("Lobby", "a#b"); }, Registered, "");
    row("ChnUrl", [](NorvoEngine& e) { e.ChnUrl("Lobby", "http://x.de/"); }, Registered,
        "ILobby#http://x.de/\n", {"StatusMsg(Setting channel URL for Lobby: http://x.de/)"});
    row("ChnHide", [](NorvoEngine& e) { e.ChnHide("Lobby"); }, Registered, "tLobby#c\n",
        {"StatusMsg(Hiding channel Lobby)"});
    row(
        "GetChnBanList", [](NorvoEngine& e) { e.GetChnBanList("Lobby"); }, Registered, "tLobby#1\n");
    row(
        "GetChnUserList", [](NorvoEngine& e) { e.GetChnUserList("Lobby"); }, Registered, "jLobby\n");
    row(
        "GetChnInfo", [](NorvoEngine& e) { e.GetChnInfo("Lobby"); }, Registered, "oLobby\n");
    row(
        "GetChnInfo empty", [](NorvoEngine& e) { e.GetChnInfo(""); }, Registered, "");
    // A warning travels as a channel line with "0" in the place where ChnMsg puts its character,
    // followed by "warn", the nick and the text.
    row(
        "Warn", [](NorvoEngine& e) { e.Warn("Lobby", "Bob", "Benimm dich"); }, Registered,
        "gLobby#0#warn#Bob#Benimm dich\n");
    row(
        "Warn text with hash", [](NorvoEngine& e) { e.Warn("Lobby", "Bob", "a#b"); }, Registered, "");

    // Queries
    row(
        "Ignore", [](NorvoEngine& e) { e.Ignore("Anna"); }, Registered, "wAnna\n");
    row(
        "UnIgnore", [](NorvoEngine& e) { e.UnIgnore("Anna"); }, Registered, "OAnna\n");
    row("GetIgnoreList", [](NorvoEngine& e) { e.GetIgnoreList(); }, Registered, "N\n",
        {"StatusMsg(Retrieving ignore list)"});
    row(
        "GetUserInfo", [](NorvoEngine& e) { e.GetUserInfo("Anna"); }, Registered, "kAnna\n");
    row(
        "GetServerTime", [](NorvoEngine& e) { e.GetServerTime(); }, Registered, ";\n");
    row(
        "GetServerID", [](NorvoEngine& e) { e.GetServerID(); }, Registered, "p\n");
    row(
        "GetServerUsers", [](NorvoEngine& e) { e.GetServerUsers(); }, Registered, "s\n");
    row(
        "Ping", [](NorvoEngine& e) { e.Ping("123456"); }, Registered, "J123456\n");
    // The ping text is passed on with its hash, but a blank one is refused as the next row shows.
    row(
        "Ping with hash", [](NorvoEngine& e) { e.Ping("1#2"); }, Registered, "J1#2\n");
    row(
        "Ping blank", [](NorvoEngine& e) { e.Ping("  "); }, Registered, "");

    // Client to client
    row(
        "SendC2C unchecked argument", [](NorvoEngine& e) { e.SendC2C("Anna", "x#y"); }, Registered,
        "hAnna#0#0#x#y\n");
    row(
        "PingUser", [](NorvoEngine& e) { e.PingUser("Anna", "123"); }, Registered, "hAnna#0#0#ping123\n");
    // PingUser checks its argument although SendC2C, with the same "hAnna#0#0#" head, lets a hash
    // through. The check therefore has to stay in PingUser.
    row(
        "PingUser with hash", [](NorvoEngine& e) { e.PingUser("Anna", "1#2"); }, Registered, "");
    // As with the messages, the number is a character code: 65 goes out as "A".
    row(
        "RingUp", [](NorvoEngine& e) { e.RingUp("Anna", 65); }, Registered, "hAnna#0#0#ringup#A\n");
    // The last argument picks the prefix and the status line together: 0 gives "nomod", 1
    // "startmod" and 2 "denymod". With 3, two rows further down, neither a line nor an event may
    // appear.
    row("ModuleMsg none", [](NorvoEngine& e) { e.ModuleMsg("Anna", "chess001", 0); }, Registered,
        "hAnna#0#0#nomodchess001\n", {"StatusMsg(Module n/a: chess001 (invoked by Anna))"});
    row("ModuleMsg start", [](NorvoEngine& e) { e.ModuleMsg("Anna", "chess001", 1); }, Registered,
        "hAnna#0#0#startmodchess001\n", {"StatusMsg(Invoking chess001 session with Anna)"});
    row("ModuleMsg deny", [](NorvoEngine& e) { e.ModuleMsg("Anna", "chess001", 2); }, Registered,
        "hAnna#0#0#denymodchess001\n", {"StatusMsg(Denied module chess001 to Anna)"});
    row(
        "ModuleMsg other type", [](NorvoEngine& e) { e.ModuleMsg("Anna", "chess001", 3); }, Registered, "");
    row(
        "ModuleMsg blank id", [](NorvoEngine& e) { e.ModuleMsg("Anna", " ", 1); }, Registered, "");

    // Server operators
    row(
        "SrvKick", [](NorvoEngine& e) { e.SrvKick("Anna"); }, Registered, "1Anna\n");
    // Three lines from one call: two bans, marked "c" and "a", and then the kick.
    // eachLineRaisesSocketActivity() counts on this number.
    row(
        "SrvKickBan", [](NorvoEngine& e) { e.SrvKickBan("Anna"); }, Registered, "2c#Anna\n2a#Anna\n1Anna\n");
    row(
        "SrvKickBan bad nick", [](NorvoEngine& e) { e.SrvKickBan("A#"); }, Registered, "");
    row(
        "SrvMute", [](NorvoEngine& e) { e.SrvMute("Anna"); }, Registered, "EAnna\n");
}

// The fixture is built anew for each row, so an automatic text set in one row cannot reach the
// next. Events are compared as a whole list, which makes an unexpected status line fail the row
// just as a wrong byte does.
void TestOutbound::commands() {
    QFETCH(Command, command);
    QFETCH(qint32, rights);
    QFETCH(QByteArray, wire);
    QFETCH(QStringList, events);
    EngineFixture fx(QStringLiteral("Me"), rights);
    command(fx.engine);
    QCOMPARE(fx.written(), wire);
    QCOMPARE(fx.log.events, events);
}

// Calls the login senders directly, without a server's answers in between, and compares the seven
// lines in one go.
void TestOutbound::loginLines() {
    EngineFixture fx(QStringLiteral("Anna"));
    NorvoEngineTester::setPassword(fx.engine, QStringLiteral("geheim"));
    NorvoEngineTester::sendProtocolHello(fx.engine);
    NorvoEngineTester::sendClientId(fx.engine);
    NorvoEngineTester::sendLogin(fx.engine);
    // The login sent before this has just the nick. Once a sid is set, the same sender adds it as
    // a second field: "aAnna" becomes "aAnna#abcdefghijkl".
    NorvoEngineTester::setSid(fx.engine, QStringLiteral("abcdefghijkl"));
    NorvoEngineTester::sendLogin(fx.engine);
    NorvoEngineTester::sendPassword(fx.engine);
    NorvoEngineTester::sendAuthRequest(fx.engine);
    NorvoEngineTester::sendQuit(fx.engine);
    QCOMPARE(fx.written(), QByteArray("{2\n"
                                      "AClient: XNorvoClient/0036 (FE; win32; de)\n"
                                      "aAnna\n"
                                      "aAnna#abcdefghijkl\n"
                                      "bgeheim\n"
                                      "~a\n"
                                      "e\n"));
    QCOMPARE(fx.log.socketSent, 7);
}

void TestOutbound::secondJoinNeedsVip() {
    EngineFixture fx(QStringLiteral("Me"));
    // The server reports the engine's own nick "Me" as joined. It is this report that raises the
    // joined count to 1.
    fx.feed("+Lobby#a#Me#x#2##1.2.3.4\n");
    QCOMPARE(NorvoEngineTester::joinedCount(fx.engine), 1);
    // Empties the log of what the fed line raised, so that the comparison below sees nothing but
    // the refusal.
    fx.log.take();
    fx.engine.Join(QStringLiteral("Keller"));
    QCOMPARE(fx.written(), QByteArray());
    QCOMPARE(fx.log.take(),
             QStringList{"StatusMsg(Joining Keller denied: get VIP rights to join more than one "
                         "channel at a time)"});

    NorvoEngineTester::setServerRights(fx.engine, Vip);
    fx.engine.Join(QStringLiteral("Keller"));
    QCOMPARE(fx.written(), QByteArray("cKeller##\n"));

    // With the VIP right gone again, the last two joins depend on the joined count alone.
    NorvoEngineTester::setServerRights(fx.engine, 0);
    fx.feed("+Lobby#A#Me#x#2##1.2.3.4\n");
    // The count is back at 0 although Keller was asked for above: a Join that the server has not
    // confirmed does not count as joined.
    QCOMPARE(NorvoEngineTester::joinedCount(fx.engine), 0);
    fx.engine.Join(QStringLiteral("Keller"));
    // written() hands out what was sent since the last call; otherwise the first join of Keller
    // would appear here as well.
    QCOMPARE(fx.written(), QByteArray("cKeller##\n"));

    // A stray own leave never drives the count below zero.
    fx.feed("+Lobby#A#Me#x#2##1.2.3.4\n+Lobby#a#Me#x#2##1.2.3.4\n");
    // The count stood at 0 when the stray leave came. Had it dropped to -1, the join after it
    // would give 0, and the next Join would wrongly be sent.
    QCOMPARE(NorvoEngineTester::joinedCount(fx.engine), 1);
    fx.engine.Join(QStringLiteral("Keller"));
    QCOMPARE(fx.written(), QByteArray());
}

// The setters and Initialize() treat an illegal text differently: a setter keeps the value it had,
// while Initialize() stores an empty one.
void TestOutbound::autoTextsTakeOnlyLegalValues() {
    FakePlatform platform;
    NorvoEngine engine(platform);
    engine.setAutoJoinMsg(QStringLiteral("Hallo"));
    engine.setAutoJoinMsg(QStringLiteral("a#b"));
    engine.setAutoLeaveMsg(QStringLiteral("Bye"));
    engine.setAutoLeaveMsg(QStringLiteral("a\rb"));
    QCOMPARE(engine.AutoJoinMsg(), QStringLiteral("Hallo"));
    QCOMPARE(engine.AutoLeaveMsg(), QStringLiteral("Bye"));
    // The login's texts too: a line feed would send the rest as a command of its own.
    QVERIFY(engine.Initialize("Me", "pw", "127.0.0.1", "127.0.0.1", 3003, "hi\neEvil", "a#b"));
    // Initialize() still returns true with illegal texts. The "Hallo" set earlier is gone as well,
    // so the old value does not shine through.
    QCOMPARE(engine.AutoJoinMsg(), QString());
    QCOMPARE(engine.AutoLeaveMsg(), QString());
    QVERIFY(engine.Initialize("Me", "pw", "127.0.0.1", "127.0.0.1", 3003, "Hallo @CHANNEL@", "Bye"));
    // The placeholder is stored as written and filled in when a channel is joined, since the name
    // is not known before then.
    QCOMPARE(engine.AutoJoinMsg(), QStringLiteral("Hallo @CHANNEL@"));
}

// Builds the engine by hand because EngineFixture hands out one that is already connected.
void TestOutbound::nothingSentWhenNotConnected() {
    FakePlatform platform;
    NorvoEngine engine(platform);
    EventLog log(engine, true);
    engine.ChnMsg(QStringLiteral("Lobby"), QStringLiteral("Hallo"), 97);
    engine.GetServerTime();
    QCOMPARE(platform.lastSocket()->written(), QByteArray());
    QCOMPARE(log.events, QStringList());
}

// The error code is reported in hexadecimal: 10054 is 0x2746, hence the 2746 in the expected
// event.
void TestOutbound::writeFailureIsReported() {
    EngineFixture fx;
    fx.socket->setWriteError(10054, QStringLiteral("Connection reset by peer"));
    fx.engine.GetServerTime();
    QCOMPARE(fx.log.take(),
             QStringList{"Error(2|Socket.Write critical error! 2746 Connection reset by peer|false)"});
    // The line that failed is not counted as sent, and the failure by itself does not end the
    // connection.
    QCOMPARE(fx.log.socketSent, 0);
    QVERIFY(fx.engine.Connected());
}

// Activity is raised for each line and not for each call: one SrvKickBan gives three.
void TestOutbound::eachLineRaisesSocketActivity() {
    EngineFixture fx;
    fx.engine.SrvKickBan(QStringLiteral("Anna"));
    QCOMPARE(fx.log.socketSent, 3);
    QCOMPARE(fx.log.socketRecv, 0);
}

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestOutbound)
#include "tst_outbound.moc"
