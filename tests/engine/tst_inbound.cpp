// Inbound lines: framing, dispatch of every command letter, the events and their arguments,
// the state the engine keeps, and the flood, scroll and ring-up windows on a fake clock.
#include "enginetester.h"

#include "support/encoding.h"
#include "support/norvo32.h"
#include "support/norvoerror.h"

#include <QtTest>

// Feeds raw server bytes to an engine in an EngineFixture and compares the events recorded in its
// log, and where needed the bytes written back, with what is expected. Apart from the signal order
// check, each test builds its own fixture, so no session state passes from one to the next. Taking
// the log or the written bytes also empties them, so a later comparison sees just what came since.
// Time moves by advancing the fixture's platform clock, which lets the windows be tested to the
// millisecond without waiting.
class TestInbound : public QObject {
    Q_OBJECT
private slots:
    void eventsInDeclaredOrder();

    // QtTest pairs a test with its table by name: the slot with the _data suffix runs first and
    // the test then runs once per row. Renaming one of the two breaks the pairing, and QFETCH
    // finds no data.
    void dispatch_data();
    void dispatch();

    void halfLineWaitsForTheRest();
    void emptyLineIsReportedAndDropped();
    void carriageReturnBecomesSpace();
    void overLongLineIsDroppedAndReadingGoesOn();
    void lineAtTheCapIsDispatched();
    void bytesDuringAPassJoinThatPass();
    void overLongLineDuringAPassIsCapped();
    void overLongLineStartedBeforeAPassIsDroppedWhole_data();
    void overLongLineStartedBeforeAPassIsDroppedWhole();
    void failureInAHandlerDropsOnlyThatLine();
    void resetDropsTheUnfinishedLine();
    void serverEndDropsTheRestOfTheArrival();
    void keptTextsStayAsReceived();

    void channelRecordsFollowInfoAndUserLists();
    void friendOnlineStateUpdatesFriends();
    void ownRightsFromTheRightsEcho();
    void userInfoFirstFillsServerAlias();
    void loginAccepted();
    void loginAcceptedAfterReconnect();
    void challengeIsAnsweredRaw();
    void caseModeRestartsTheConnectTimeout();

    void dialogScrolling();
    void dialogScrollingEndsAtPause();
    void joinFlooding();
    void joinFloodingWindowExpires();
    void ringUpPause();

    void lostConnectionBeforeLogin();
    void lostConnectionAfterLogin();
    void resetClearsSessionState();
    void retryDropsTheUnfinishedLine();
    void disconnectWaitEndsTheSession();
    void sessionProperties();
};

// Reads the signals from the meta-object, where moc lists them in the order of the class
// declaration. A signal that is added, removed, moved or given other parameter types fails here,
// as does one with a default argument, because moc lists that one once per form.
void TestInbound::eventsInDeclaredOrder() {
    const QStringList expected = {
        "evStatusMsg(QString)",
        "evSessionID(QString)",
        "evConfirmConnect(QString,bool)",
        "evReconnect(bool)",
        "evServerFlags()",
        "evDiaMsg(QString,QString,qint32,bool,qint32)",
        "evAwayMsg(QString,QString)",
        "evChnMsg(QString,QString,QString,qint32,qint32)",
        "evChnAway(QString,QString,bool)",
        "evChnJoin(QString,QString,qint32,QString,QString)",
        "evChnOpped(QString,QString,QString,bool)",
        "evChnLeave(QString,QString,qint32,QString)",
        "evChnKicked(QString,QString,QString,qint32)",
        "evChnBanned(QString,QString,QString,bool)",
        "evChnMuted(QString,QString,QString,bool)",
        "evChnUserList(QString,NorvoChatUsers)",
        "evChnBanList(QString,NorvoChatUsers)",
        "evChnInfo(QString,qint32,QString,QString)",
        "evFlooding(QString,QString)",
        "evServerTime(QDateTime)",
        "evServerUsers(qint32)",
        "evPing(QString)",
        "evPingUser(QString,QString)",
        "evModule(QString,QString,QString,QString)",
        "evUserInfo(QString,QString,QString,QString)",
        "evNoSuchUser(QString)",
        "evNoSuchChannel(QString)",
        "evIgnored(QString,bool)",
        "evFriendOnOff(QString,bool)",
        "evChannelList()",
        "evUserList(NorvoChatUsers)",
        "evIgnoreList(NorvoChatUsers)",
        "evFriendsList()",
        "evMail(QString)",
        "evMsgStatus(qint32,qint32,qint32,qint32,qint32,qint32)",
        "evGuestbook(QString)",
        "evGift(QString)",
        "evWarned(QString,QString,QString,QString)",
        "evNoSpam()",
        "evRingUp(QString,qint32)",
        "evUpdate(qint32,QString)",
        "evDisconnect(QString,qint32)",
        "evSocket(bool)",
        "evError(qint32,QString,bool)",
    };
    // Starting at methodOffset() leaves out what QObject itself declares, such as destroyed().
    QStringList signalList;
    const QMetaObject& mo = NorvoEngine::staticMetaObject;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        if (mo.method(i).methodType() == QMetaMethod::Signal)
            signalList << QString::fromLatin1(mo.method(i).methodSignature()).replace("int", "qint32");
    QCOMPARE(signalList, expected);
}

// Each row holds the bytes of one arrival, the events expected as Name(arg|arg) in order, and the
// reply expected on the wire. The column types must match the types streamed in by row() and
// fetched in dispatch().
void TestInbound::dispatch_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QByteArray>("wire");
    // Leaving out the wire argument is a check too: dispatch() then expects that the engine sent
    // nothing at all.
    auto row = [](const char* name, const QByteArray& bytes, const QStringList& events,
                  const QByteArray& wire = {}) { QTest::newRow(name) << bytes << events << wire; };
    // Turns UTF-8 source text into a QString, for expected values that contain umlauts.
    auto u = [](const char* s) { return QString::fromUtf8(s); };
    const QString gInvalid = "Error(4|PROTO: g invalid args|false)";
    const QString hInvalid = "Error(4|PROTO: h invalid args|false)";

    // Login replies
    row("b name too short", "b0\n", {"StatusMsg(Login denied: name too short)"});
    row("b name too long", "b1\n", {"StatusMsg(Login denied: name too long)"});
    row("b forbidden", "b2\n", {"StatusMsg(Login denied: name contains forbidden character)"});
    row("b in use", "b3\n", {"StatusMsg(Login denied: name already in use)"});
    row("b illegal", "b4\n", {"StatusMsg(Login denied: illegal name)"});
    // The reason codes distinguish case: a capital D stands for a banned nick here, while a and c
    // in the next rows are small letters.
    row("b banned", "bD\n", {"StatusMsg(Login denied: nick banned)"});
    row("b full", "ba\n", {"StatusMsg(Login denied: server full)"});
    row("b password", "bc\n", {"StatusMsg(Login denied: wrong password)"});
    // A code without a text of its own is reported as its character number: Z is 90.
    row("b other", "bZ\n", {"StatusMsg(Login denied: 90)"});
    row("b alone", "b\n", {"Error(4|PROTO: b missing 2nd byte|false)"});
    // The reply is the letter b followed by the password that dispatch() sets, "pw", so this row
    // depends on that setup.
    row("c password request", "c\n", {"StatusMsg(Sending password)"}, "bpw\n");
    row("e kicked by a person", "eA#Bob\n", {"Disconnect(Bob|1)"});
    // The number in Disconnect tells the cases apart: 1 for A, 2 for B, 3 for C and 0 when no
    // letter follows. For B the name stays empty.
    row("e kicked by the server", "eB\n", {"Disconnect(|2)"});
    row("e replaced", "eC#other client#x\n", {"Disconnect(other client|3)"});
    row("e plain", "e\n", {"Disconnect(|0)"});

    // Channel lines
    row("g message", "gLobby#Anna#6#a#Hallo#Welt\n", {"ChnMsg(Lobby|Anna|Hallo#Welt|97|6)"});
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows: "\x9Fe" would be read as one escape that is too large for a char.
    row("g UTF-8",
        "gLobby#Anna#6#b#Gr\xC3\xBC\xC3\x9F"
        "e\n",
        {u("ChnMsg(Lobby|Anna|Grüße|98|6)")});
    // FC DF is no valid UTF-8, so each byte becomes the character of the same number, ü and ß. The
    // text is neither lost nor filled with replacement characters.
    row("g invalid UTF-8 kept byte for byte",
        "gLobby#Anna#6#a#Gr\xFC\xDF"
        "e\n",
        {u("ChnMsg(Lobby|Anna|Grüße|97|6)")});
    // The type letter arrives as its character number, f as 102, and the rights field comes last
    // although it precedes the type on the wire.
    row("g latin-1 nick", "gLobby#J\xFCrgen#2#f#x\n", {u("ChnMsg(Lobby|Jürgen|x|102|2)")});
    row("g four fields", "gLobby#Anna#6#a\n", {gInvalid});
    row("g empty rights", "gLobby#Anna##a#Hallo\n", {gInvalid});
    row("g other type", "gLobby#Anna#6#x#Hallo\n", {gInvalid});
    row("g warning", "gLobby#Anna#6#0#warn#Bob#Benimm dich\n", {"Warned(Lobby|Bob|Anna|Benimm dich)"});
    row("g warning UTF-8", "gLobby#Anna#4#0#warn#Bob#L\xC3\xB6schen\n",
        {u("Warned(Lobby|Bob|Anna|Löschen)")});
    row("g warning without text", "gLobby#Anna#4#0#warn#Bob\n", {"Warned(Lobby|Bob|Anna|)"});
    // A warning counts when the sender's rights contain bit 4: 6 (4 + 2) and 4 pass in the rows
    // above, while 2 makes the whole line invalid.
    row("g warning without bit 4", "gLobby#Anna#2#0#warn#Bob#Benimm dich\n", {gInvalid});
    // The warned nick is required, but the text is not: without text the event carries an empty
    // string, as the row before last shows.
    row("g warning without nick", "gLobby#Anna#6#0#warn##x\n", {gInvalid});
    row("g warning cut short", "gLobby#Anna#6#0#warn#\n", {gInvalid});
    row("g away", "gLobby#Anna#2#0#away#1\n", {"ChnAway(Lobby|Anna|true)"});
    row("g back", "gLobby#Anna#2#0#away#0\n", {"ChnAway(Lobby|Anna|false)"});
    row("g other control", "gLobby#Anna#2#0#hello\n", {gInvalid});

    // Dialog lines
    row("h message", "hAnna#0#2#a#Hallo#du\n", {"DiaMsg(Anna|Hallo#du|97|false|2)"});
    // The second field marks an echo of one's own message: 1 gives true in the fourth event
    // argument, 0 gives false.
    row("h echo", "hAnna#1#2#c#Hallo\n", {"DiaMsg(Anna|Hallo|99|true|2)"});
    row("h four fields", "hAnna#0#2#a\n", {hInvalid});
    // An empty field in the header makes the line invalid, just as a missing one does.
    row("h empty field", "hAnna##2#a#x\n", {hInvalid});
    row("h away text", "hAnna#0#2#0#away#Bin weg \xC3\xA4\n", {u("AwayMsg(Anna|Bin weg ä)")});
    // A ping is answered on the wire with the same digits and raises no event. The opposite
    // direction, a pong, raises PingUser and sends nothing.
    row("h ping answered", "hAnna#0#2#0#ping12345\n", {}, "hAnna#0#0#pong12345\n");
    row("h pong", "hAnna#0#2#0#pong12345\n", {"PingUser(Anna|12345)"});
    row("h ring-up request", "hAnna#0#2#0#ringup#A\n", {"RingUp(Anna|65)"});
    row("h ring-up arrived", "hAnna#0#2#0#ringup#a\n", {"RingUp(Anna|97)"});
    row("h ring-up refused", "hAnna#0#2#0#ringup#b\n", {"RingUp(Anna|98)"});
    // The ring-up letters A, a and b are passed on as 65, 97 and 98; another letter is dropped
    // without an event or an error.
    row("h ring-up other", "hAnna#0#2#0#ringup#q\n", {});
    // A rights line counts when it bears the engine's own name, here "Me".
    // ownRightsFromTheRightsEcho covers the matching case.
    row("h rights of someone else", "hAnna#0#2#0#128#abc\n", {});
    row("h nospam from the server", "h[server]#0#0#0#nospam\n",
        {"StatusMsg(Warning: Stop flooding the server, or you risk getting kicked)", "NoSpam()"});
    // The same text that raises two events when it comes from [server] is ignored when a user
    // sends it, so a user cannot trigger the flood notice.
    row("h nospam from a user", "hAnna#0#0#0#nospam\n", {});
    // The module id is cut to eight characters, "chess001" out of "chess001xyz", while the first
    // argument after the nick keeps the whole text. A shorter id such as "ab" is taken as it is.
    row("h module start", "hAnna#0#2#0#startmodchess001xyz\n",
        {"Module(Anna|startmodchess001xyz|startmod|chess001)"});
    row("h module ok short id", "hAnna#0#2#0#okmodab\n", {"Module(Anna|okmodab|okmod|ab)"});
    row("h module none", "hAnna#0#2#0#nomodchess001\n", {"Module(Anna|nomodchess001|nomod|chess001)"});
    // Data lines leave the id empty; the receiver has to take it from the full text.
    row("h module data", "hAnna#0#2#0#datamodchess001#1#2\n", {"Module(Anna|datamodchess001#1#2|datamod|)"});
    row("h module deny", "hAnna#0#2#0#denymodchess001\n", {"Module(Anna|denymodchess001|denymod|chess001)"});
    row("h unmatched control", "hAnna#0#2#0#whatever\n", {});
    // Two events from one line: the game notice comes first, and the line is then reported as
    // invalid as well. The type "ix" in the next row gets the error alone.
    row("h game invite", "hAnna#0#2#invite#chess\n", {"StatusMsg(GAME MSG: chess)", hInvalid});
    row("h other i type", "hAnna#0#2#ix#chess\n", {hInvalid});
    row("h other type", "hAnna#0#2#z#x\n", {hInvalid});

    // Lists
    row("j user list", "jLobby#Anna:6:a#Bob:0:#Carl:4\n", {"ChnUserList(Lobby|[Anna:6:a,Bob:0:])"});
    // Names are compared without regard to case and the first entry wins, so "anna:2:a" gives way
    // to "Anna:6:". The empty entry and the one with an empty name are skipped without an error.
    row("j duplicate dropped", "jLobby#Anna:6:#anna:2:a##:1:a\n", {"ChnUserList(Lobby|[Anna:6:])"});
    row("j empty list", "jLobby\n", {"ChnUserList(Lobby|[])"});
    // Entries longer than sixteen bytes, one whose "#" is just past sixteen, fields after the
    // flags (an "a" there is no flag), a missing rights field, a trailing "#".
    row("j long entries",
        "jLobby#Annabelle_von_Hohenheim:6:a#Abcdefghijklm:1:#Bob:0::a#Carl:2:ba:more#Dora:1#\n",
        {"ChnUserList(Lobby|[Annabelle_von_Hohenheim:6:a,Abcdefghijklm:1:,Bob:0:,Carl:2:a])"});
    // With an empty channel field the line raises no event, although a user entry follows it.
    row("j pseudo channel", "j#norvo#Anna:2:\n", {});
    row("j no channel", "j\n", {});
    row("k invalid", "kAnna#srv1#1.2.3.4#x\n", {"Error(4|PROTO: k invalid args|false)"});
    // All five fields must be there and filled; an empty fourth field fails like a missing fifth
    // one.
    row("k empty field", "kAnna#srv1#1.2.3.4##125\n", {"Error(4|PROTO: k invalid args|false)"});
    row("n ban list", "nLobby#1#1.2.3.4#1700000000#5.6.7.8#1700000001\n",
        {"ChnBanList(Lobby|[1.2.3.4:1700000000:,5.6.7.8:1700000001:])"});
    // After the flag the list is read in pairs of address and time. The pair of two empty fields
    // left by the trailing separators ends up neither in the list nor as an error.
    row("n ban list trailing empty", "nLobby#1#1.2.3.4#17##\n", {"ChnBanList(Lobby|[1.2.3.4:17:])"});
    row("n ban list empty", "nLobby#1\n", {"ChnBanList(Lobby|[])"});
    // An address without its time is reported and left out, and the list event still follows, so a
    // receiver gets an event even from a damaged line.
    row("n ban list odd", "nLobby#1#1.2.3.4\n",
        {"Error(4|PROTO: n invalid args|false)", "ChnBanList(Lobby|[])"});
    row("n ban list empty address", "nLobby#1##5#9.9.9.9#6\n",
        {"Error(4|PROTO: n invalid args|false)", "ChnBanList(Lobby|[9.9.9.9:6:])"});
    row("n one field", "nLobby\n", {});
    row("n empty channel", "n#1\n", {"Error(4|PROTO: n invalid args|false)"});
    row("n banned", "nLobby#e#Op#1.2.3.4\n", {"ChnBanned(Lobby|Op|1.2.3.4|true)"});
    // Case decides the direction: small e bans, capital E lifts the ban.
    row("n unbanned", "nLobby#E#Op#1.2.3.4\n", {"ChnBanned(Lobby|Op|1.2.3.4|false)"});
    row("n banned short", "nLobby#e#Op\n", {});
    row("n hidden", "nLobby#c\n", {});
    row("n unknown", "nLobby#q#x\n", {"StatusMsg(UNKNOWN: doChnMode: q)"});
    row("o channel info", "oLobby#12#Willkommen \xE4#http://x.de/\n",
        {u("ChnInfo(Lobby|12|Willkommen ä|http://x.de/)")});
    row("o empty url", "oLobby#12#Thema#\n", {"ChnInfo(Lobby|12|Thema|)"});
    // The separator before the URL is what counts: "Thema#" gives an empty URL, while "Thema"
    // without it drops the line silently.
    row("o without url", "oLobby#12#Thema\n", {});
    row("o too short", "oLobby#12\n", {});
    row("o empty channel", "o#12#a#b\n", {});

    // Operator and mute changes
    row("| opped", "|Lobby#a#Anna#Op\n", {"ChnOpped(Lobby|Anna|Op|true)"});
    row("| deopped", "|Lobby#A#Anna#Op\n", {"ChnOpped(Lobby|Anna|Op|false)"});
    // Muting uses case the other way round from operator status: capital B mutes and small b
    // unmutes, whereas small a grants and capital A takes away.
    row("| muted", "|Lobby#B#Anna#Op\n", {"ChnMuted(Lobby|Anna|Op|true)"});
    row("| unmuted", "|Lobby#b#Anna#Op\n", {"ChnMuted(Lobby|Anna|Op|false)"});
    // An empty last field counts as missing, so the line is dropped.
    row("| too short", "|Lobby#a#Anna#\n", {});
    row("| other mode", "|Lobby#x#Anna#Op\n", {});

    // Joins and leaves
    row("+ join", "+Lobby#a#Anna#x#0#Hi#1.2.3.4\n", {"ChnJoin(Lobby|Anna|0|1.2.3.4|Hi)"});
    row("+ join missing field", "+Lobby#a#Anna#x#0#Hi\n", {"Error(4|PROTO: + missing args|false)"});
    // A separator at the very end does not make an empty address; the line counts as one field
    // short. The next row has one separator more and passes with an empty address.
    row("+ join, address cut off after its separator", "+Lobby#a#Anna#x#0#Hi#\n",
        {"Error(4|PROTO: + missing args|false)"});
    row("+ join, empty address", "+Lobby#a#Anna#x#0#Hi##\n", {"ChnJoin(Lobby|Anna|0||Hi)"});
    // Fields after the address are ignored, so a longer line still works. The event gives the
    // address before the text, the reverse of the order on the wire.
    row("+ join, fields after the address", "+Lobby#a#Anna#x#0#Hi#1.2.3.4#more#x\n",
        {"ChnJoin(Lobby|Anna|0|1.2.3.4|Hi)"});
    row("+ join UTF-8 text",
        "+Lobby#a#Anna#x#6#Gr\xC3\xBC\xC3\x9F"
        "e#1.2.3.4\n",
        {u("ChnJoin(Lobby|Anna|6|1.2.3.4|Grüße)")});
    row("+ join without nick", "+Lobby#a##x#0#Hi#1.2.3.4\n", {});
    row("+ leave", "+Lobby#A#Anna#x#2#Bye#1.2.3.4\n", {"ChnLeave(Lobby|Anna|2|Bye)"});
    row("+ kicked by op", "+Lobby#B#Anna#Op#2##1.2.3.4\n", {"ChnKicked(Lobby|Anna|Op|1)"});
    // Kind B needs the operator's nick and is dropped without it. Kinds C and L ignore that field,
    // as the "x" there shows, and report an empty name with the reasons 2 and 3.
    row("+ kicked without op", "+Lobby#B#Anna##2##1.2.3.4\n", {});
    row("+ kicked by server", "+Lobby#C#Anna#x#2##1.2.3.4\n", {"ChnKicked(Lobby|Anna||2)"});
    row("+ kicked idle", "+Lobby#L#Anna#x#2##1.2.3.4\n", {"ChnKicked(Lobby|Anna||3)"});
    // Letters D to K are refused joins. They give a status text and no join event, so no receiver
    // takes the channel for an open one.
    row("+ banned", "+Lobby#D#Me#x#0##1.2.3.4\n", {"StatusMsg(Joining Lobby failed: you are banned)"});
    row("+ full", "+Lobby#E#Me#x#0##1.2.3.4\n", {"StatusMsg(Joining Lobby failed: channel full)"});
    row("+ locked", "+Lobby#F#Me#x#0##1.2.3.4\n", {"StatusMsg(Joining Lobby failed: room is locked)"});
    row("+ no creation", "+Lobby#G#Me#x#0##1.2.3.4\n",
        {"StatusMsg(Joining Lobby failed: channel creation forbidden)"});
    row("+ registered only", "+Lobby#H#Me#x#0##1.2.3.4\n",
        {"StatusMsg(Joining Lobby failed: registered users only)"});
    row("+ VIPs only", "+Lobby#I#Me#x#0##1.2.3.4\n", {"StatusMsg(Joining Lobby failed: VIPs only)"});
    row("+ room limit", "+Lobby#J#Me#x#0##1.2.3.4\n",
        {"StatusMsg(Joining Lobby failed: server room limit exceeded)"});
    row("+ illegal name", "+Lobby#K#Me#x#0##1.2.3.4\n",
        {"StatusMsg(Joining Lobby failed: illegal room name)"});
    // An unknown capital letter is handled as a leave and an unknown small letter as a join, both
    // with the text left empty even though the line has one, followed by the notice. A digit gives
    // the notice alone.
    row("+ unknown upper", "+Lobby#Q#Anna#x#2#Bye#1.2.3.4\n",
        {"ChnLeave(Lobby|Anna|2|)", "StatusMsg(UNKNOWN: doChnJL mode)"});
    row("+ unknown lower", "+Lobby#q#Anna#x#2#Hi#1.2.3.4\n",
        {"ChnJoin(Lobby|Anna|2|1.2.3.4|)", "StatusMsg(UNKNOWN: doChnJL mode)"});
    row("+ unknown other", "+Lobby#1#Anna#x#2#Hi#1.2.3.4\n", {"StatusMsg(UNKNOWN: doChnJL mode)"});

    // Friends and web notices
    row("= online", "=g#Anna\n", {"FriendOnOff(Anna|true)"});
    row("= offline", "=h#Anna\n", {"FriendOnOff(Anna|false)"});
    // Just g and h are reported; another letter is dropped silently, while a line without any
    // second byte is an error.
    row("= other", "=x#Anna\n", {});
    row("= too short", "=g#\n", {});
    row("= alone", "=\n", {"Error(4|PROTO: = missing 2nd byte|false)"});
    row("> mail", ">a#Anna\n", {"Mail(Anna)"});
    row("> guestbook", ">b#Bob#x\n", {"Guestbook(Bob)"});
    row("> gift", ">c#Carl\n", {"Gift(Carl)"});
    row("> mail without sender", ">a#\n", {});
    // The letter l is accepted without an event, like the unknown letter z two rows below.
    row("> friends list", ">l\n", {});
    row("> game", ">n\n", {"StatusMsg(GAME START WEB)"});
    row("> other", ">z#x\n", {});
    row("> alone", ">\n", {"Error(4|PROTO: > missing 2nd byte|false)"});

    // Client authentication
    row("~ required", "~z\n", {"StatusMsg(Client authentication required, initiating challenge procedure)"},
        "~a\n");
    row("~ other", "~q\n", {});
    row("~ alone", "~\n", {"Error(4|PROTO: ~ missing 2nd byte|false)"});
    // A challenge takes five values and this one has four, so an error is raised and nothing is
    // sent. challengeIsAnsweredRaw covers the complete form.
    row("~ short challenge", "~a#1#2#3#4\n", {"Error(4|PROTO: invalid challenge|false)"});

    // Short replies
    row(": case mode", ":1\n", {"StatusMsg(Case mode 1)"});
    // The number is in seconds since 1970 and the event carries it as UTC.
    row("; server time", ";1700000000\n", {"ServerTime(2023-11-14T22:13:20Z)"});
    row("; not a number", ";abc\n", {});
    // Zero is treated like text that is no number: no event is raised, so a receiver never gets
    // 1970 as the server time.
    row("; zero", ";0\n", {});
    row("J ping echo", "J123456\n", {"Ping(123456)"});
    row("J alone", "J\n", {});
    // Empty fields between and after the names are skipped. The line has names alone, so the
    // rights are 0 and the flags empty.
    row("L ignore list", "LAnna#Bob##Carl#\n", {"IgnoreList([Anna:0:,Bob:0:,Carl:0:])"});
    row("L empty", "L\n", {"IgnoreList([])"});
    row("O unignored", "OAnna\n", {"Ignored(Anna|false)"});
    row("O alone", "O\n", {});
    row("P ignored", "PAnna\n", {"Ignored(Anna|true)"});
    row("p server id", "pServer7\n", {"StatusMsg(Server ID: Server7)"});
    row("s users", "s1234\n", {"ServerUsers(1234)"});
    row("v no channel", "vLobby\n", {"NoSuchChannel(Lobby)"});
    row("v alone", "v\n", {});
    row("x no user", "xAnna\n", {"NoSuchUser(Anna)"});
    row("x empty", "x#\n", {});
    row("! rights", "!2048\n", {"StatusMsg(Server rights 2048)"});
    row(", game", ",abc#def\n", {"StatusMsg(GAME: ,abc#def)"});
    // Ten lines in one arrival, each with a letter that is accepted without an event, an error or
    // a reply.
    row("ignored letters", "$a\n6\n7\nX\ni\nq\nr\nw\ny\nz\n", {});
    row("unknown", "Qfoo\n", {"StatusMsg(UNKNOWN: 81)"});
    // The byte must be read as unsigned: E4 is 228, and as a signed char it would come out as -28.
    row("unknown high byte", "\xE4x\n", {"StatusMsg(UNKNOWN: 228)"});
    // A control byte is replaced by a space before dispatch, so the command letter reported is 32
    // and not 1.
    row("control byte made safe", "\x01x\n", {"StatusMsg(UNKNOWN: 32)"});
}

// Runs one row of the table. The name "Me", the password and the alias are fixed for all rows, and
// some rows rely on them.
void TestInbound::dispatch() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, events);
    QFETCH(QByteArray, wire);
    EngineFixture fx(QStringLiteral("Me"));
    NorvoEngineTester::setPassword(fx.engine, QStringLiteral("pw"));
    // With an alias already set, the first user information line is not used up to fill it; see
    // userInfoFirstFillsServerAlias.
    NorvoEngineTester::setServerAlias(fx.engine, QStringLiteral("srv0"));
    fx.feed(bytes);
    QCOMPARE(fx.log.events, events);
    QCOMPARE(fx.written(), wire);
    // Counts arrivals and not lines: the row with ten lines also expects 1.
    QCOMPARE(fx.log.socketRecv, 1);
}

void TestInbound::halfLineWaitsForTheRest() {
    EngineFixture fx;
    // "J3" has no line feed yet and stays in the buffer. The next two arrivals add "4" and then
    // "5" with the line feed, so one ping with 345 comes out.
    fx.feed("J1\nJ2\nJ3");
    QCOMPARE(fx.log.take(), (QStringList{"Ping(1)", "Ping(2)"}));
    fx.feed("4");
    QCOMPARE(fx.log.take(), QStringList());
    fx.feed("5\n");
    QCOMPARE(fx.log.take(), QStringList{"Ping(345)"});
    // An arrival is counted even if it completes no line, as the second one here.
    QCOMPARE(fx.log.socketRecv, 3);
}

// An empty line raises an error whose last argument is false, and the lines on both sides of it
// are still dispatched.
void TestInbound::emptyLineIsReportedAndDropped() {
    EngineFixture fx;
    fx.feed("J1\n\nJ2\n");
    QCOMPARE(fx.log.take(),
             (QStringList{"Ping(1)", "Error(2|Socket.Read critical error! (empty line)|false)", "Ping(2)"}));
}

// A line ends at the line feed alone. The carriage return before it stays part of the text as a
// space, hence the blank after the 1.
void TestInbound::carriageReturnBecomesSpace() {
    EngineFixture fx;
    fx.feed("J1\r\n");
    QCOMPARE(fx.log.take(), QStringList{"Ping(1 )"});
}

// Sends 128 pieces of 64 KiB, 8 MiB in all, without a line feed against a cap of 1 MiB. The line
// starts with x, a valid command letter, so handing on a shortened line would show up as
// NoSuchUser.
void TestInbound::overLongLineIsDroppedAndReadingGoesOn() {
    EngineFixture fx;
    const QByteArray piece(64 * 1024, 'x');
    for (int i = 0; i < 128; ++i) {
        fx.feed(piece);
        // Checked after each piece, since the memory in use matters and not just the final
        // outcome. One piece above the cap is allowed: 1048576 + 65536 bytes.
        QVERIFY(NorvoEngineTester::buffered(fx.engine) <= LineCutter::MaxLineLength + piece.size());
    }
    // The line feed ends the dropped line. The whole line causes one error, however many pieces it
    // came in, and the next line is read normally.
    fx.feed("x\nJ1\n");
    QCOMPARE(fx.log.take(),
             (QStringList{"Error(4|PROTO: line longer than 1048576 bytes dropped|false)", "Ping(1)"}));
}

void TestInbound::lineAtTheCapIsDispatched() {
    // A user list of 10 000 users is about 250 KB; the cap leaves room for four times that.
    QByteArray line = "jLobby";
    for (int i = 0; i < 10000; ++i)
        line += "#User" + QByteArray::number(i) + ":2:a";
    // Guards the premise of the test: the line built here has 128896 bytes, far below a third of
    // the cap. Lowering the cap too much fails here with a clear cause.
    QVERIFY(line.size() < LineCutter::MaxLineLength / 3);
    EngineFixture fx;
    NorvoChatUsers got;
    QObject::connect(&fx.engine, &NorvoEngine::evChnUserList, &fx.log,
                     [&got](const QString&, const NorvoChatUsers& users) { got = users; });
    // The cut at 100000 falls inside the list, so the line has to be joined from two arrivals
    // before it is dispatched.
    fx.feed(line.left(100000));
    fx.feed(line.mid(100000) + '\n');
    QCOMPARE(got.Count(), 10000);
    // Item() counts from 1 and the names from 0, so entry 10000 is User9999.
    QCOMPARE(got.Item(10000)->Name, QStringLiteral("User9999"));
}

void TestInbound::bytesDuringAPassJoinThatPass() {
    // A handler that lets other events run may bring new bytes in the middle of a pass.
    EngineFixture fx;
    // Without this flag the handler would feed a new J3 for each ping it gets, and the pass would
    // never end.
    bool once = true;
    QObject::connect(&fx.engine, &NorvoEngine::evPing, &fx.log, [&](const QString&) {
        if (std::exchange(once, false))
            fx.feed("J3\nJ");
    });
    // The handler of J1 adds its bytes behind J2, so the order is 1, 2, 3. The lone "J" from the
    // nested feed stays in the buffer until the "4" completes it.
    fx.feed("J1\nJ2\n");
    QCOMPARE(fx.log.take(), (QStringList{"Ping(1)", "Ping(2)", "Ping(3)"}));
    // The nested arrival is taken up by the running pass and is not counted separately.
    QCOMPARE(fx.log.socketRecv, 1);
    fx.feed("4\n");
    QCOMPARE(fx.log.take(), QStringList{"Ping(4)"});
}

void TestInbound::overLongLineDuringAPassIsCapped() {
    // While a handler waits (a modal dialog, say), the server sends 3 MiB without a line feed.
    EngineFixture fx;
    bool once = true;
    qsizetype most = 0;
    QObject::connect(&fx.engine, &NorvoEngine::evPing, &fx.log, [&](const QString&) {
        if (!std::exchange(once, false))
            return;
        // The long line begins with "J" right behind a complete line, so a piece of it that
        // slipped through would be dispatched as a ping.
        fx.feed("J2\nJ");
        const QByteArray piece(64 * 1024, 'x');
        for (int i = 0; i < 48; ++i) {
            fx.feed(piece);
            // The maximum is taken while the handler is still running, because the cap has to hold
            // before the outer pass goes on reading.
            most = qMax(most, NorvoEngineTester::buffered(fx.engine));
        }
    });
    fx.feed("J1\n");
    // Allows the cap, one piece and 16 bytes for the short lines around them: 1114128 in all,
    // against 3 MiB sent.
    QVERIFY(most <= LineCutter::MaxLineLength + 64 * 1024 + 16);
    // Ends the dropped line. One error and then Ping(3) show that the "xx" still counted as part
    // of it.
    fx.feed("xx\nJ3\n");
    QCOMPARE(fx.log.take(),
             (QStringList{"Ping(1)", "Ping(2)",
                          "Error(4|PROTO: line longer than 1048576 bytes dropped|false)", "Ping(3)"}));
}

// The two rows differ in where the line feed arrives: in a new arrival after the pass, or while
// the handler is still running.
void TestInbound::overLongLineStartedBeforeAPassIsDroppedWhole_data() {
    QTest::addColumn<bool>("restDuringThePass");
    QTest::newRow("rest after the pass") << false;
    QTest::newRow("rest during the pass") << true;
}

void TestInbound::overLongLineStartedBeforeAPassIsDroppedWhole() {
    // The line's first byte came with the line before it; the rest (over the cap) comes while a
    // handler waits. None of it may end up in front of a later line.
    QFETCH(bool, restDuringThePass);
    EngineFixture fx;
    bool once = true;
    QObject::connect(&fx.engine, &NorvoEngine::evPing, &fx.log, [&](const QString&) {
        if (!std::exchange(once, false))
            return;
        // Twenty pieces make 1310720 bytes, above the cap of 1048576, so the line is too long
        // before its end is known.
        const QByteArray piece(64 * 1024, 'x');
        for (int i = 0; i < 20; ++i)
            fx.feed(piece);
        if (restDuringThePass)
            fx.feed("xx\nJ3\n");
    });
    // When the handler runs for J1, the "J" of the long line is already in the buffer, which is
    // what this test is about.
    fx.feed("J1\nJ");
    if (!restDuringThePass)
        fx.feed("xx\nJ3\n");
    // Both rows expect the same events. A first byte left over would join the next line into "JJ3"
    // and give Ping(J3), and a tail left over would show as NoSuchUser(x).
    QCOMPARE(
        fx.log.take(),
        (QStringList{"Ping(1)", "Error(4|PROTO: line longer than 1048576 bytes dropped|false)", "Ping(3)"}));
}

// An exception from a receiver is turned into an error event that carries its text and is not
// final. Reading then goes on with the next line of the same arrival.
void TestInbound::failureInAHandlerDropsOnlyThatLine() {
    EngineFixture fx;
    QObject::connect(&fx.engine, &NorvoEngine::evPing, &fx.log, [](const QString& args) {
        // The expected log holds Ping(boom), so the recorder must be connected before this lambda:
        // Qt calls receivers in the order of connection, and the throw keeps later ones from
        // running.
        if (args == u"boom")
            throw NorvoError(5, QStringLiteral("test"), QStringLiteral("Invalid procedure call"));
    });
    fx.feed("Jboom\nJ2\n");
    QCOMPARE(fx.log.take(), (QStringList{"Ping(boom)",
                                         "Error(2|Socket.Read critical error! (Invalid procedure "
                                         "call)|false)",
                                         "Ping(2)"}));
}

// The "J12" belongs to the old session. If it survived the reset, the "3" of the new connection
// would complete it to Ping(123); instead "3" stands as a line of its own and is reported as the
// unknown letter 51.
void TestInbound::resetDropsTheUnfinishedLine() {
    EngineFixture fx;
    fx.feed("J12");
    NorvoEngineTester::resetSession(fx.engine);
    fx.socket->acceptConnection();
    fx.log.take(); // the login lines of the new connection
    fx.feed("3\nJ4\n");
    QCOMPARE(fx.log.take(), (QStringList{"StatusMsg(UNKNOWN: 51)", "Ping(4)"}));
}

void TestInbound::serverEndDropsTheRestOfTheArrival() {
    EngineFixture fx;
    // The arrival holds a complete line and half a line behind the end notice. Neither may be
    // dispatched or stay in the buffer, where it would get in front of the next session's first
    // line.
    fx.feed("J1\neB\nJ2\nJ3");
    QCOMPARE(fx.log.take(), (QStringList{"Ping(1)", "Disconnect(|2)"}));
    QVERIFY(!fx.engine.Connected());
    QCOMPARE(NorvoEngineTester::buffered(fx.engine), 0);
}

// The receive pass hands a text's allocation on to the next line when no receiver kept the
// text: one that keeps some of them (and changes one) finds each as it came, whatever followed.
void TestInbound::keptTextsStayAsReceived() {
    EngineFixture fx;
    QStringList kept;
    int seen = 0;
    // One counter serves all four signals, so it follows the order of the lines: texts 0, 2, 4, 6
    // and 8 are kept and the others let go. This mixes texts whose storage is still in use with
    // texts whose storage may be reused.
    const auto keepEverySecond = [&](const QString& text) {
        if (seen++ % 2 == 0)
            kept << text;
    };
    QObject::connect(
        &fx.engine, &NorvoEngine::evChnMsg, &fx.log,
        [&](const QString&, const QString&, const QString& text, qint32, qint32) { keepEverySecond(text); });
    QObject::connect(
        &fx.engine, &NorvoEngine::evDiaMsg, &fx.log,
        [&](const QString&, const QString& text, qint32, bool, qint32) { keepEverySecond(text); });
    // Addresses are kept from each join, since they are strings from the same pass and could be
    // overwritten in the same way.
    QStringList addresses;
    QObject::connect(
        &fx.engine, &NorvoEngine::evChnJoin, &fx.log,
        [&](const QString&, const QString&, qint32, const QString& address, const QString& text) {
            addresses << address;
            keepEverySecond(text);
        });
    QObject::connect(
        &fx.engine, &NorvoEngine::evChnLeave, &fx.log,
        [&](const QString&, const QString&, qint32, const QString& text) { keepEverySecond(text); });
    // The lengths vary on purpose, from four bytes to over 300, and one text is valid UTF-8 while
    // another is not. Reuse of storage thus meets shorter, longer and differently decoded
    // successors.
    const QList<QByteArray> texts = {"eins",    "zwei, l\xC3\xA4nger als eins",
                                     "drei",    "vier " + QByteArray(300, 'x'),
                                     "f\xFCnf", "sechs",
                                     "sieben",  "acht",
                                     "neun",    "zehn"};
    QByteArray lines;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The kinds of line alternate. Even indexes fall on channel messages and joins, odd ones
        // on dialog lines and leaves. Two joins and three dialog lines stay below the flood and
        // scroll limits, which would otherwise swallow texts.
        switch (i % 4) {
        case 0:
            lines += "gLobby#Anna#2#a#" + texts[i] + '\n';
            break;
        case 1:
            lines += "hAnna#0#2#a#" + texts[i] + '\n';
            break;
        case 2:
            // The third number is i * 50, so the joins at 2 and 6 get different addresses, 100 and
            // 300.
            lines += "+Lobby#a#Anna#x#2#" + texts[i] + "#10.0." + QByteArray::number(i * 50) + ".1\n";
            break;
        default:
            lines += "+Lobby#A#Anna#x#2#" + texts[i] + "#10.0.0.1\n";
            break;
        }
    }
    // The lines come to 568 bytes, so the cut at 284 falls inside the long "vier" line. By then
    // "eins" and "drei" have been kept.
    fx.feed(lines.left(lines.size() / 2));
    // Changes a kept text between the two arrivals: the change must survive the second one and
    // must not show up in texts delivered later.
    kept.first().append(QStringLiteral(" (kept)"));
    fx.feed(lines.mid(lines.size() / 2));
    QStringList expected;
    // Steps by two to match the texts that keepEverySecond keeps, decoded with the same conversion
    // that the events are expected to follow.
    for (qsizetype i = 0; i < texts.size(); i += 2)
        expected << Utf8ToText(texts[i]);
    expected.first().append(QStringLiteral(" (kept)"));
    // Every line must have raised exactly one event; otherwise the counter and the index i would
    // drift apart and the wrong texts would be kept.
    QCOMPARE(seen, int(texts.size()));
    QCOMPARE(kept, expected);
    QCOMPARE(addresses, (QStringList{"10.0.100.1", "10.0.300.1"}));
}

void TestInbound::channelRecordsFollowInfoAndUserLists() {
    EngineFixture fx;
    // A user list alone creates no channel record. The record comes with the channel information,
    // and later lists just update its user count.
    fx.feed("jLobby#Anna:2:\n");
    QVERIFY(fx.engine.Channels().isEmpty());
    fx.feed("oLobby#12#Thema#http://x.de/\n");
    QCOMPARE(fx.engine.Channels().count(), 1);
    // The lookup ignores case, while Name keeps the spelling from the server.
    const NorvoChannel* c = fx.engine.Channels().find(QStringLiteral("lobby"));
    QVERIFY(c);
    QCOMPARE(c->Name, QStringLiteral("Lobby"));
    QCOMPARE(c->CurUsers, 12);
    QCOMPARE(c->Topic, QStringLiteral("Thema"));
    QCOMPARE(c->URL, QStringLiteral("http://x.de/"));
    // "Carl:2" lacks its second colon and is dropped from the list, so the count taken from it is
    // 2 and not 3.
    fx.feed("jLobby#Anna:2:#Bob:2:#Carl:2\n");
    QCOMPARE(fx.engine.Channels().find(QStringLiteral("Lobby"))->CurUsers, 2);
    // Another spelling of the name updates the same record. The pointer c from above is read again
    // afterwards, so the record must be changed in place and not replaced.
    fx.feed("oLOBBY#3#Neu#\n");
    QCOMPARE(fx.engine.Channels().count(), 1);
    QCOMPARE(c->CurUsers, 3);
    QCOMPARE(c->Topic, QStringLiteral("Neu"));
    // The empty URL overwrites the old one; an old link must not stay with a new topic.
    QCOMPARE(c->URL, QString());
}

void TestInbound::friendOnlineStateUpdatesFriends() {
    EngineFixture fx;
    NorvoEngineTester::friends(fx.engine).AddBy(QStringLiteral("Anna"));
    // The friend is found regardless of case, but the event gives the name as the server sent it,
    // "anna".
    fx.feed("=g#anna\n");
    QVERIFY(fx.engine.Friends().Item(QStringLiteral("Anna"))->IsOn);
    fx.feed("=x#Anna\n");
    QVERIFY(fx.engine.Friends().Item(QStringLiteral("Anna"))->IsOn);
    // Bob is no friend: the event is raised all the same, but he is not added to the list, which
    // stays at one entry.
    fx.feed("=h#Anna\n=g#Bob\n");
    QVERIFY(!fx.engine.Friends().Item(QStringLiteral("Anna"))->IsOn);
    QCOMPARE(fx.engine.Friends().Count(), 1);
    QCOMPARE(fx.log.take(),
             (QStringList{"FriendOnOff(anna|true)", "FriendOnOff(Anna|false)", "FriendOnOff(Bob|true)"}));
}

// Starts with the rights 0x800, with which Registered() is false. The echo is recognised by the
// engine's own name in any case.
void TestInbound::ownRightsFromTheRightsEcho() {
    EngineFixture fx(QStringLiteral("Anna"), 0x800);
    QVERIFY(!fx.engine.Registered());
    fx.feed("hANNA#0#258#0#128#xyz\n");
    QCOMPARE(fx.log.take(), QStringList{"ServerFlags()"});
    // The value of the line replaces the old rights and is not merged with them; merged, 2048 and
    // 258 would give 2306.
    QCOMPARE(fx.engine.ServerRights(), 258);
    QVERIFY(fx.engine.VIP());
    QVERIFY(fx.engine.Registered());
}

// While the alias is empty, the first user information line fills it and raises no event. Later
// lines are reported and leave the alias alone, even if they name another server.
void TestInbound::userInfoFirstFillsServerAlias() {
    EngineFixture fx;
    fx.feed("kAnna#srv1#1.2.3.4#x#125\n");
    QCOMPARE(fx.log.take(), QStringList());
    QCOMPARE(fx.engine.ServerAlias(), QStringLiteral("srv1"));
    fx.feed("kAnna#srv2#1.2.3.4#x#125\nkBob#srv1#5.6.7.8#x#45\n");
    // The last field is a number of seconds written out for display: 125 is 2 * 60 + 5, so "2m5s".
    // Below a minute the minutes are left out.
    QCOMPARE(fx.log.take(),
             (QStringList{"UserInfo(Anna|srv2|1.2.3.4|2m5s)", "UserInfo(Bob|srv1|5.6.7.8|45s)"}));
    QCOMPARE(fx.engine.ServerAlias(), QStringLiteral("srv1"));
}

void TestInbound::loginAccepted() {
    EngineFixture fx(QStringLiteral("Anna"));
    // Tag 1 is the connect timeout, as caseModeRestartsTheConnectTimeout shows. The login has to
    // stop it, or it would end the accepted session later.
    NorvoEngineTester::timer(fx.engine)->start(35000, 1);
    // The first "a" is the command, the rest the name. The server's spelling differs from "Anna",
    // so the engine takes it over and both lines below use it.
    fx.feed("aanna\n");
    QCOMPARE(fx.log.take(), (QStringList{"StatusMsg(Server changed nickname case, you're now known as anna)",
                                         "ConfirmConnect(anna|false)"}));
    QCOMPARE(fx.engine.Username(), QStringLiteral("anna"));
    QVERIFY(!NorvoEngineTester::timer(fx.engine)->isActive());
    const QList<QByteArray> lines = fx.socket->writtenLines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QByteArray("kanna"));
    QVERIFY(lines[1].startsWith("hanna#0#0#128#"));
    // The prefix "hanna#0#0#128#" has 14 characters, so this checks that something follows it.
    QVERIFY(lines[1].size() > 14);
    QVERIFY(NorvoEngineTester::loggedIn(fx.engine));

    // The first user information answers the login's own query; the rights echo sets the rights.
    const QByteArray echo = "hanna#0#2#0#" + lines[1].mid(int(qstrlen("hanna#0#0#")));
    // The echo is the engine's own line with "hanna#0#0#" swapped for "hanna#0#2#0#", as the
    // server would return it: rights 2, type 0, and the rest from 128 on unchanged.
    fx.feed("kanna#srv1#1.2.3.4#x#0\n" + echo + '\n');
    QCOMPARE(fx.engine.ServerAlias(), QStringLiteral("srv1"));
    QCOMPARE(fx.engine.ServerRights(), 2);
    QCOMPARE(fx.log.take(), QStringList{"ServerFlags()"});
}

// During a reconnect the same login line raises Reconnect(false) in place of ConfirmConnect, so
// receivers do not start a new session. The attempts go back to 0, which gives the next loss its
// full number of tries.
void TestInbound::loginAcceptedAfterReconnect() {
    EngineFixture fx(QStringLiteral("Anna"));
    NorvoEngineTester::setReconnecting(fx.engine, true);
    NorvoEngineTester::setAttempts(fx.engine, 3);
    fx.feed("aAnna\n");
    QCOMPARE(fx.log.take(), QStringList{"Reconnect(false)"});
    QCOMPARE(NorvoEngineTester::attempts(fx.engine), 0);
}

void TestInbound::challengeIsAnsweredRaw() {
    EngineFixture fx;
    fx.feed("~a#1#2#3#4#5\n");
    QCOMPARE(fx.log.take(), QStringList{"StatusMsg(Challenge received, sending answer)"});
    const QByteArray sent = fx.written();
    // Six bytes of header, eight of answer and the line feed.
    QCOMPARE(sent.size(), 15);
    QVERIFY(sent.startsWith("~b#21#"));
    QVERIFY(sent.endsWith('\n'));
    // The answer is compared as bytes, for a conversion to text on the way out could change it.
    QCOMPARE(sent.mid(6, 8), norvo32::Challenge({1, 2, 3, 4, 5}, norvo32::ChallengeKey()));
    QCOMPARE(fx.log.socketSent, 0);
}

void TestInbound::caseModeRestartsTheConnectTimeout() {
    EngineFixture fx;
    TaggedTimer* timer = NorvoEngineTester::timer(fx.engine);
    timer->start(35000, 1);
    // 30 s, then the restart, then 30 s again: 60 s in all exceed the 35 s of the timer, yet it
    // still runs. The last 5 s complete 35 s counted from the case mode line.
    fx.platform.advance(30000);
    fx.feed(":1\n");
    fx.platform.advance(30000);
    QVERIFY(timer->isActive());
    QCOMPARE(fx.log.take(), QStringList{"StatusMsg(Case mode 1)"});
    fx.platform.advance(5000);
    QVERIFY(!timer->isActive());
    QCOMPARE(fx.log.take(), QStringList{"Error(2|SOCKET: 30060: Connect failed: Timeout|true)"});
}

// The first five messages pass, the sixth gives the notice in place of its text, and the seventh
// vanishes silently, so the notice is not repeated.
void TestInbound::dialogScrolling() {
    EngineFixture fx;
    for (int i = 1; i <= 7; ++i) {
        fx.feed("hAnna#0#2#a#m" + QByteArray::number(i) + '\n');
        fx.platform.advance(500);
    }
    QCOMPARE(
        fx.log.take(),
        (QStringList{"DiaMsg(Anna|m1|97|false|2)", "DiaMsg(Anna|m2|97|false|2)", "DiaMsg(Anna|m3|97|false|2)",
                     "DiaMsg(Anna|m4|97|false|2)", "DiaMsg(Anna|m5|97|false|2)",
                     "StatusMsg(Detected scrolling attempt by Anna, ignoring messages)"}));
    // Someone else is not affected, and ends Anna's burst.
    fx.feed("hBob#0#2#a#b1\nhAnna#0#2#a#m8\n");
    QCOMPARE(fx.log.take(), (QStringList{"DiaMsg(Bob|b1|97|false|2)", "DiaMsg(Anna|m8|97|false|2)"}));
}

void TestInbound::dialogScrollingEndsAtPause() {
    EngineFixture fx;
    for (int i = 1; i <= 6; ++i) {
        // The sixth message is refused but still restarts the pause: "still" comes 999 ms after it
        // and 1998 ms after the fifth, and is refused too. A full 1000 ms of silence ends the
        // burst.
        fx.feed("hAnna#0#2#a#m\n");
        fx.platform.advance(999);
    }
    QCOMPARE(fx.log.take().size(), 6); // five messages and the notice
    fx.feed("hAnna#0#2#a#still\n");    // 999 ms later: still the same burst
    QCOMPARE(fx.log.take(), QStringList());
    fx.platform.advance(1000);
    fx.feed("hAnna#0#2#a#later\n");
    QCOMPARE(fx.log.take(), QStringList{"DiaMsg(Anna|later|97|false|2)"});
}

// The first three joins pass, the fourth is replaced by Flooding and the fifth is silent.
void TestInbound::joinFlooding() {
    EngineFixture fx;
    for (int i = 0; i < 5; ++i) {
        fx.feed("+Lobby#a#Anna#x#2#Hi#1.2.3.4\n");
        fx.platform.advance(100);
    }
    // The leave from Lobby is swallowed while the silence lasts. The join to another channel ends
    // it, so the second leave from Lobby is reported again.
    fx.feed("+Lobby#A#Anna#x#2#Bye#1.2.3.4\n+Keller#a#Anna#x#2#Hi#1.2.3.4\n+Lobby#A#Anna#x#2#Bye#1.2.3.4\n");
    const QString join = "ChnJoin(Lobby|Anna|2|1.2.3.4|Hi)";
    QCOMPARE(fx.log.take(), (QStringList{join, join, join, "Flooding(Lobby|Anna)",
                                         "StatusMsg(Message processing re-activated for channel Keller)",
                                         "ChnJoin(Keller|Anna|2|1.2.3.4|Hi)", "ChnLeave(Lobby|Anna|2|Bye)"}));
}

// The window is fixed at its first join and does not slide: joins at 0 and twice at 1199 ms fill
// it, and the one at 1200 ms opens the next. That one is the first of three, so of the three that
// follow, the last is flooding.
void TestInbound::joinFloodingWindowExpires() {
    EngineFixture fx;
    const QByteArray join = "+Lobby#a#Anna#x#2##1.2.3.4\n";
    fx.feed(join);
    fx.platform.advance(1199);
    fx.feed(join + join); // still in the first window: second and third
    fx.platform.advance(1);
    fx.feed(join); // 1200 ms after the window started: a new window
    QCOMPARE(fx.log.take().size(), 4);
    fx.feed(join + join + join);
    QCOMPARE(fx.log.take(), (QStringList{"ChnJoin(Lobby|Anna|2|1.2.3.4|)", "ChnJoin(Lobby|Anna|2|1.2.3.4|)",
                                         "Flooding(Lobby|Anna)"}));
    fx.platform.advance(1200);
    fx.feed(join);
    QCOMPARE(fx.log.take(), QStringList{"ChnJoin(Lobby|Anna|2|1.2.3.4|)"});
}

// Exactly 5000 ms is still too soon, and 5001 ms is enough. Bob's request comes 10 s after the
// accepted one but 5 s after the refused one, which shows that a refusal restarts the pause.
void TestInbound::ringUpPause() {
    EngineFixture fx;
    const QByteArray ring = "hAnna#0#2#0#ringup#A\n";
    fx.feed(ring);
    fx.platform.advance(5000);
    fx.feed(ring); // too soon: refused without an event, and the pause starts again
    QCOMPARE(fx.written(), QByteArray("hAnna#0#0#ringup#b\n"));
    fx.platform.advance(5000);
    fx.feed("hBob#0#2#0#ringup#A\n"); // one pause for all senders
    QCOMPARE(fx.written(), QByteArray("hBob#0#0#ringup#b\n"));
    fx.platform.advance(5001);
    fx.feed(ring);
    // An accepted request sends nothing by itself; the receiver of RingUp has to answer.
    QCOMPARE(fx.written(), QByteArray());
    QCOMPARE(fx.log.take(), (QStringList{"RingUp(Anna|65)", "RingUp(Anna|65)"}));
}

// Before the login a lost connection is final: the last argument of the error is true, the session
// id is cleared and no retry is started.
void TestInbound::lostConnectionBeforeLogin() {
    EngineFixture fx;
    NorvoEngineTester::setSid(fx.engine, QStringLiteral("abcdefghijkl"));
    fx.socket->peerClose();
    QCOMPARE(fx.log.take(), QStringList{"Error(2|SOCKET: 10053: Connection closed by peer|true)"});
    QCOMPARE(fx.engine.SID(), QString());
    QVERIFY(!fx.engine.Connected());
}

void TestInbound::lostConnectionAfterLogin() {
    EngineFixture fx;
    NorvoEngineTester::setSid(fx.engine, QStringLiteral("abcdefghijkl"));
    NorvoEngineTester::setLoggedIn(fx.engine, true);
    fx.socket->peerClose();
    QCOMPARE(fx.log.take(),
             (QStringList{"Error(2|SOCKET: 10053: Connection closed by peer|false)",
                          "StatusMsg(Connection lost, reconnecting in 15 seconds)", "Reconnect(true)"}));
    // The session id is kept for the retry, unlike in the case before the login.
    QCOMPARE(fx.engine.SID(), QStringLiteral("abcdefghijkl"));
    TaggedTimer* timer = NorvoEngineTester::timer(fx.engine);
    // Tag 3 is the wait before a reconnect, set to the 15 seconds named in the status text.
    QCOMPARE(timer->tag(), 3);
    QCOMPARE(timer->interval(), 15000);
    fx.socket->fail(10054, QStringLiteral("Connection reset by peer"));
    QCOMPARE(fx.log.take(),
             (QStringList{"Error(2|SOCKET: 10054: Connection reset by peer|false)",
                          "StatusMsg(Reconnect failed, trying again in 15 seconds)", "Reconnect(true)"}));
    // With the attempts at 5 the next failure is final: the error turns true, no further retry is
    // announced and the session id is cleared.
    NorvoEngineTester::setAttempts(fx.engine, 5);
    fx.socket->fail(10054, QStringLiteral("Connection reset by peer"));
    QCOMPARE(fx.log.take(), QStringList{"Error(2|SOCKET: 10054: Connection reset by peer|true)"});
    QCOMPARE(fx.engine.SID(), QString());
}

void TestInbound::resetClearsSessionState() {
    EngineFixture fx(QStringLiteral("Me"), 0x100);
    NorvoEngineTester::friends(fx.engine).AddBy(QStringLiteral("Anna"));
    fx.feed("kMe#srv1#1.2.3.4#x#0\n");
    // The join bears the engine's own name, so it concerns the engine's own channels and not just
    // another user.
    fx.feed("oLobby#12#Thema#\n+Lobby#a#Me#x#2##1.2.3.4\n");
    QCOMPARE(fx.engine.ServerAlias(), QStringLiteral("srv1"));
    // Alias, rights, joined channels, channel records and friends must all go, or the next session
    // would start with data from another server.
    NorvoEngineTester::resetSession(fx.engine);
    QCOMPARE(fx.engine.ServerAlias(), QString());
    QCOMPARE(fx.engine.ServerRights(), 0);
    QCOMPARE(NorvoEngineTester::joinedCount(fx.engine), 0);
    QVERIFY(fx.engine.Channels().isEmpty());
    QCOMPARE(fx.engine.Friends().Count(), 0);
    QVERIFY(!fx.engine.Connected());
}

// Like resetDropsTheUnfinishedLine, but by way of the automatic retry, which keeps the session and
// so must drop the buffered "J12" separately.
void TestInbound::retryDropsTheUnfinishedLine() {
    EngineFixture fx;
    NorvoEngineTester::setLoggedIn(fx.engine, true);
    fx.feed("J1\nJ12");
    fx.socket->peerClose();
    QCOMPARE(fx.log.take(),
             (QStringList{"Ping(1)", "Error(2|SOCKET: 10053: Connection closed by peer|false)",
                          "StatusMsg(Connection lost, reconnecting in 15 seconds)", "Reconnect(true)"}));
    fx.socket->acceptConnection();
    fx.log.take(); // the login lines of the new connection
    fx.feed("3\nJ4\n");
    QCOMPARE(fx.log.take(), (QStringList{"StatusMsg(UNKNOWN: 51)", "Ping(4)"}));
}

void TestInbound::disconnectWaitEndsTheSession() {
    EngineFixture fx;
    NorvoEngineTester::setSid(fx.engine, QStringLiteral("abcdefghijkl"));
    // Tag 2 is the wait after a disconnect. When its 5 s run out without an end notice from the
    // server, the engine ends the session itself with reason 0.
    NorvoEngineTester::timer(fx.engine)->start(5000, 2);
    fx.platform.advance(4999);
    QCOMPARE(fx.log.take(), QStringList());
    fx.platform.advance(1);
    QCOMPARE(fx.log.take(), QStringList{"Disconnect(|0)"});
    QVERIFY(!fx.engine.Connected());
    QCOMPARE(fx.engine.SID(), QString());
    QVERIFY(!NorvoEngineTester::timer(fx.engine)->isActive());
}

void TestInbound::sessionProperties() {
    EngineFixture fx;
    NorvoEngineTester::setHttpServer(fx.engine, QStringLiteral("web.example:8080"));
    NorvoEngineTester::setSid(fx.engine, QStringLiteral("abcdefghijkl"));
    // The target comes last in the address; the mail link differs from the session link in that
    // part alone.
    QCOMPARE(fx.engine.URLSession(),
             QStringLiteral("http://web.example:8080/login/setsession?session=abcdefghijkl;target=/"));
    QCOMPARE(fx.engine.URLMail(),
             QStringLiteral("http://web.example:8080/login/setsession?session=abcdefghijkl;target=/mail"));
    fx.socket->setLocalAddress(QStringLiteral("192.168.1.5"));
    // The socket's own address serves until a WAN address is known, which then takes precedence.
    QCOMPARE(fx.engine.LocalIP(), QStringLiteral("192.168.1.5"));
    NorvoEngineTester::setWanAddress(fx.engine, QStringLiteral("203.0.113.7"));
    QCOMPARE(fx.engine.LocalIP(), QStringLiteral("203.0.113.7"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this source, which is why the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestInbound)
#include "tst_inbound.moc"
