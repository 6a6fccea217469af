// The dialog's window-free rules: what a sent line becomes, how messages and notices show, the
// word counts, the menu's enabling and the away text with its timers on a fake clock.
#include "common/actiontext.h"
#include "platform/testing/fakeplatform.h"
#include "ui/dialog/awaystate.h"
#include "ui/dialog/dialoginput.h"
#include "ui/dialog/dialogtext.h"

#include <QtTest>

namespace {

// The kind's value is the index into the table, so the names must stand in the order of the
// enumerators; a new kind needs its name at the same place here.
const char* kindName(DialogAction::Kind k) {
    static const char* names[] = {"DiaMsg",   "Join",      "OpenURL", "SetAwayMsg",
                                  "SetReMsg", "FrameAway", "RingUp"};
    return names[k];
}

// One string for the whole list lets a single comparison check kinds, arguments and order
// together, as in "SetAwayMsg(Essen) FrameAway(;1)".
QString describe(const QList<DialogAction>& actions) {
    return describeActions(actions, kindName);
}

// Fixed values stand in for everything a sent line can draw on, so the expected texts don't depend
// on the machine or the time of day.
DialogInputContext context() {
    DialogInputContext c;
    c.partner = "Anna";
    c.vars.ownNick = "Max";
    // 11100 seconds, which the "variables" row expects as 03:05.
    c.vars.onlineTime = 3 * 3600 + 5 * 60;
    c.vars.nowPlaying = [] { return QStringLiteral("Band - Lied"); };
    c.vars.lagText = [] { return QStringLiteral("0,25s"); };
    c.vars.now = [] { return QDateTime(QDate(2026, 12, 15), QTime(14, 3, 12)); };
    // Holds a second variable on purpose: the "np" row expects @NP@ to be filled in and @ME@ to
    // stay as it is.
    c.nowPlayingMsg = "hört @NP@ (@ME@)";
    return c;
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs its partner once per row; the other
// slots run once. Each test builds its own context or objects, so none relies on another having
// run.
class TstDialogInput : public QObject {
    Q_OBJECT

private slots:
    void sending_data();
    void sending();
    void returnMessage_data();
    void returnMessage();
    void messageLines_data();
    void messageLines();
    void wordCounts();
    void notices();
    void menuEnabling();
    void awayText_data();
    void awayText();
    void awayTimers();
    void awaySwitchAndDelay();
};

// The number after the semicolon is the message type handed on with the text: 97 for plain lines,
// 99 for the emotes, 101 for /echo. messageLines_data shows how the same types are displayed.
void TstDialogInput::sending_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("actions");
    // No action at all, rather than a message without text.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("plain") << "hallo du"
                           << "DiaMsg(hallo du;97)";
    QTest::newRow("spaces kept") << "  hallo  "
                                 << "DiaMsg(  hallo  ;97)";
    QTest::newRow("emoji") << "hi 😀"
                           << "DiaMsg(hi 😀;97)";
    QTest::newRow("me") << "/me winkt"
                        << "DiaMsg(winkt;99)";
    // A dot introduces a command as well as a slash does, and case doesn't matter.
    QTest::newRow("me any case, dot") << ".ME winkt"
                                      << "DiaMsg(winkt;99)";
    QTest::newRow("think") << "/think hm"
                           << "DiaMsg(.oO( hm );99)";
    QTest::newRow("ooc") << "/ooc kurz weg"
                         << "DiaMsg([ kurz weg ];99)";
    // The .ME inside the text is normalised to /me and travels unresolved. The display side puts
    // the name in later, as the "echo" row of messageLines_data shows.
    QTest::newRow("echo") << "/echo Es regnet. .ME lacht"
                          << "DiaMsg(Es regnet. /me lacht;101)";
    // The text after the command is appended to the filled-in template, separated by a space.
    QTest::newRow("np") << "/np laut"
                        << "DiaMsg(hört Band - Lied (@ME@) laut;99)";
    // Unlike the other commands, /uu is replaced wherever it stands in the line, each time it
    // occurs.
    QTest::newRow("uu") << "hallo /uu und .UU"
                        << "DiaMsg(hallo Anna und Anna;97)";
    // The expected @NOW@ comes from GeneralDate itself, so the row holds whatever format that
    // yields. @CHANNEL@ has no value in a dialog's context and must pass through unchanged.
    QTest::newRow("variables") << "@me@ @NOW@ @TIMESTAMP@ @LAG@ @ONLINETIME@ @CHANNEL@"
                               << "DiaMsg(Max " +
                                      GeneralDate(QDateTime(QDate(2026, 12, 15), QTime(14, 3, 12))) +
                                      " 20261215140312 0,25s 03:05 @CHANNEL@;97)";
    QTest::newRow("join") << "/join Lobby"
                          << "Join(Lobby)";
    // The search text is percent-encoded, so a space becomes %20 and can't break the address.
    QTest::newRow("google") << "/google a b"
                            << "OpenURL(https://www.google.de/search?q=a%20b)";
    QTest::newRow("translate")
        << "/translate en hallo welt"
        << "OpenURL(https://translate.google.de/translate_t?hl=de&langpair=en&text=hallo%20welt)";
    // The order counts: the new text is stored before away mode is entered. Plain /afk below
    // leaves the stored text alone.
    QTest::newRow("away with text") << "/away Essen"
                                    << "SetAwayMsg(Essen) FrameAway(;1)";
    QTest::newRow("afk") << "/afk"
                         << "FrameAway(;1)";
    // The text goes to the return message instead of the away message, and FrameAway carries no 1
    // here.
    QTest::newRow("re") << "/re da"
                        << "SetReMsg(da) FrameAway()";
    QTest::newRow("ringup") << "/ringup"
                            << "RingUp(;65)";
    QTest::newRow("unknown command goes as text") << "/foo bar"
                                                  << "DiaMsg(/foo bar;97)";
    QTest::newRow("nick that looks like a variable") << "/uu"
                                                     << "DiaMsg(Anna;97)";
}

void TstDialogInput::sending() {
    QFETCH(QString, text);
    QFETCH(QString, actions);
    QCOMPARE(describe(SendDiaText(text, context())), actions);
}

// A return message is run through the same commands as a typed line, so /me still gives type 99,
// but a few results are held back.
void TstDialogInput::returnMessage_data() {
    QTest::addColumn<QString>("reMsg");
    QTest::addColumn<QString>("actions");
    QTest::newRow("text") << "wieder da"
                          << "DiaMsg(wieder da;97)";
    QTest::newRow("emote") << "/me ist zurück"
                           << "DiaMsg(ist zurück;99)";
    // Coming back must not lead straight into away mode again, so /away and /afk yield nothing,
    // not even their text as a message.
    QTest::newRow("away never switches again") << "/away"
                                               << "";
    QTest::newRow("afk any case") << "/AFK weg"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TstDialogInput::returnMessage() {
    QFETCH(QString, reMsg);
    QFETCH(QString, actions);
    QCOMPARE(describe(ReturnMessage(reMsg, context())), actions);
}

// The colour follows the direction for ordinary lines, 1 for the own echo and 2 for the partner's,
// whatever the type. Only the note gets 4.
void TstDialogInput::messageLines_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("echoed");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("color");
    QTest::newRow("received") << "Anna"
                              << "hallo" << 97 << false << "Anna: hallo" << 2;
    QTest::newRow("own echo") << "Max"
                              << "hallo" << 97 << true << "Max: hallo" << 1;
    QTest::newRow("emote") << "Max"
                           << "winkt" << 99 << true << "Max winkt" << 1;
    QTest::newRow("button emote") << "Anna"
                                  << "lacht" << 100 << false << "Anna lacht" << 2;
    QTest::newRow("echo") << "Anna"
                          << "Es regnet, /ME lacht" << 101 << false << "Es regnet, Anna lacht" << 2;
    // The prefix goes, the rest is trimmed and bracketed, and the sender's name is left out.
    QTest::newRow("note") << "Anna"
                          << "NOTE:   bitte nicht stören  " << 97 << false << "[bitte nicht stören]" << 4;
    QTest::newRow("note only plain") << "Anna"
                                     << "NOTE: x" << 99 << false << "Anna NOTE: x" << 2;
    // Type 48 isn't one of the emote types, so it falls back to "name: text". The tags stay as
    // literal characters.
    QTest::newRow("unknown type as text") << "Anna"
                                          << "<b>x</b>" << 48 << false << "Anna: <b>x</b>" << 2;
}

void TstDialogInput::messageLines() {
    QFETCH(QString, name);
    QFETCH(QString, msg);
    QFETCH(int, type);
    QFETCH(bool, echoed);
    QFETCH(QString, line);
    QFETCH(int, color);
    const DialogLine l = FormatDiaMsg(name, msg, type, echoed);
    QCOMPARE(l.text, line);
    QCOMPARE(l.color, color);
}

void TstDialogInput::wordCounts() {
    DialogCounters c;
    // Any run of spaces or line breaks separates words, giving 3, while the character count takes
    // in every one of them: 2+4+3+4+2+4+1 = 20.
    c.count("  eins   zwei\r\ndrei ", false);
    c.count("", false);
    // Characters are UTF-16 units, so the emoji counts as two: 5+1+2 = 8. It also counts as a word
    // of its own.
    c.count("hallo 😀", true);
    QCOMPARE(c.recvWords, 3);
    QCOMPARE(c.recvChars, 20);
    QCOMPARE(c.sentWords, 2);
    QCOMPARE(c.sentChars, 8);
    QCOMPARE(c.notice("Anna", "Max"), QString("[Anna: 3 Wörter, 20 Zeichen; Max: 2 Wörter, 8 Zeichen]"));
    // Counts saturate instead of wrapping.
    c.recvChars = INT32_MAX - 1;
    // Three more characters would pass the largest 32-bit value by two, so the count must stop
    // there.
    c.count("abc", false);
    QCOMPARE(c.recvChars, INT32_MAX);
}

void TstDialogInput::notices() {
    // Each masked character becomes a 1, which turns the pattern into an address that can be
    // looked up: "1?" gives 11, "*" gives 1.
    QCOMPARE(TraceAddress("84.12.*.*"), QString("84.12.1.1"));
    QCOMPARE(TraceAddress("84.1?.3.4"), QString("84.11.3.4"));
    // The last argument decides about the first label of the host name: false hides it behind a
    // question mark, true shows it in brackets.
    QCOMPARE(DialogNotices::Traced(true, "84.12.*.*", "dsl.example.net", false),
             (DialogLine{"[84.12.*.* aufgelöst als ?.example.net]", 4}));
    QCOMPARE(DialogNotices::Traced(true, "84.12.*.*", "dsl.example.net", true),
             (DialogLine{"[84.12.*.* aufgelöst als (dsl).example.net]", 4}));
    QCOMPARE(DialogNotices::Traced(false, "84.12.*.*", "", false),
             (DialogLine{"[Host 84.12.*.* konnte nicht aufgelöst werden]", 5}));
    // The time suffix brings its own leading space and is put inside the bracket as it is; an
    // empty one leaves no gap.
    QCOMPARE(DialogNotices::Ignored("Anna", true, " @ 12:00:00"),
             (DialogLine{"[Anna wird ignoriert @ 12:00:00]", 5}));
    QCOMPARE(DialogNotices::Ignored("Anna", false, ""), (DialogLine{"[Anna wird nicht mehr ignoriert]", 4}));
    QCOMPARE(DialogCaption("Anna", "84.12.*.*", "0:05"), QString("Anna (84.12.*.* 0:05)"));
    // Truncated, not rounded, with the system's separator.
    const QString sep = QLocale::system().decimalPoint();
    // Rounding to two places would give 30 here, which is why 0.299 is used.
    QCOMPARE(DialogNotices::Ping(0.299f).text, "[Lag: 0" + sep + "29s]");
    QCOMPARE(DialogNotices::Ping(1.0f).text, QString("[Lag: 1s]"));
}

// Starts from the default state, with nothing selected and no rejecting possible, then sets the
// flags and looks at the same entries again. The pair {"7", "Schach"} becomes the entry with key
// "g_7".
void TstDialogInput::menuEnabling() {
    DialogMenuState s;
    QList<MenuItem> m = DialogMenu(s, {{"7", "Schach"}});
    QVERIFY(!FindMenuItem(m, "copy")->enabled);
    QVERIFY(!FindMenuItem(m, "c_sendmsg")->enabled);
    QVERIFY(!FindMenuItem(m, "freeze")->checked);
    QCOMPARE(FindMenuItem(m, "g_7")->caption, QString("Schach"));
    // These entries don't depend on the state and must be enabled even in the default one. The
    // pointer is tested first, so a missing entry fails with its key instead of crashing.
    for (const char* key : {"info", "profile", "mail", "ringup", "friendadd", "c_rctadd", "c_ignore",
                            "c_unignore", "e_ip", "e_trace", "e_ping", "e_wc", "e_ime"})
        QVERIFY2(FindMenuItem(m, key) && FindMenuItem(m, key)->enabled, key);
    s.hasSelection = true;
    s.canReject = true;
    s.freeze = true;
    s.imeInput = true;
    m = DialogMenu(s, {});
    QVERIFY(FindMenuItem(m, "copy")->enabled);
    QVERIFY(FindMenuItem(m, "c_sendmsg")->enabled);
    QVERIFY(FindMenuItem(m, "freeze")->checked);
    QVERIFY(FindMenuItem(m, "e_ime")->checked);
}

// Elapsed time is cut to whole minutes, so 359999 ms is still 0:05. Hours have no leading zero,
// unlike the 03:05 of @ONLINETIME@.
void TstDialogInput::awayText_data() {
    QTest::addColumn<QString>("msg");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << "bin weg seit @AFKTIME@" << qint64(0) << "bin weg seit 0:00";
    QTest::newRow("five minutes") << "@afktime@" << qint64(5 * 60000 + 59999) << "0:05";
    QTest::newRow("hours not padded") << "@AFKTIME@" << qint64(12 * 3600000 + 30 * 60000) << "12:30";
    QTest::newRow("now playing") << "hört @np@" << qint64(0) << "hört Band - Lied";
}

void TstDialogInput::awayText() {
    QFETCH(QString, msg);
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(AwayText(msg, "Band - Lied", AwayTimeText(ms)), text);
}

namespace {

// The hooks read the fields when they are called, so a test changes a field and the next tick sees
// it. They capture this, so the fixture must stay where it was built. The timers come last so that
// all they read exists before them and outlives them.
struct AwayFixture {
    FakePlatform platform;
    bool frameAway = true;
    QString awayMsg = "bin weg seit @AFKTIME@";
    bool sendAwayMsg = true;
    QStringList sent;
    AwayTimers timers{platform,
                      AwayHooks{[this] { return frameAway; }, [this] { return awayMsg; },
                                [this] { return sendAwayMsg; }, [] { return QStringLiteral("Lied"); },
                                [this](const QString& t) { sent << t; }}};
};

} // namespace

// The fake clock is stepped to 1 ms before the minute and then onto it, which pins the interval to
// exactly 60000 ms.
void TstDialogInput::awayTimers() {
    AwayFixture f;
    QCOMPARE(f.timers.awayText(), QString("bin weg seit 0:00"));
    f.platform.advance(59999);
    QCOMPARE(f.sent, QStringList());
    f.platform.advance(1);
    QCOMPARE(f.sent, QStringList{"bin weg seit 0:01"});
    f.platform.advance(60000);
    QCOMPARE(f.sent, (QStringList{"bin weg seit 0:01", "bin weg seit 0:02"}));

    // The title playing is kept current too.
    f.sent.clear();
    f.awayMsg = "hört @Np@";
    f.platform.advance(60000);
    QCOMPARE(f.sent, QStringList{"hört Lied"});

    // Without a variable the text is not sent again; nor while the switch is off.
    f.sent.clear();
    f.awayMsg = "bin weg";
    f.platform.advance(60000);
    // Each of the three minutes fails just one condition: first no variable, then the switch off,
    // then not away. The others are restored in between, so no case hides another.
    f.awayMsg = "@AFKTIME@";
    f.sendAwayMsg = false;
    f.platform.advance(60000);
    f.sendAwayMsg = true;
    f.frameAway = false;
    f.platform.advance(60000);
    QCOMPARE(f.sent, QStringList());
}

void TstDialogInput::awaySwitchAndDelay() {
    AwayFixture f;
    f.awayMsg = "Essen";
    // Typing sends nothing until 5 s after the last change.
    f.timers.awayMessageEdited();
    f.platform.advance(4000);
    f.awayMsg = "Essen gehen";
    // The second edit restarts the delay. Counted from the first it would end at 5000 ms; nothing
    // may be sent up to 8999, and the text as it stands at 9000 is the one sent.
    f.timers.awayMessageEdited();
    f.platform.advance(4999);
    QCOMPARE(f.sent, QStringList());
    f.platform.advance(1);
    QCOMPARE(f.sent, QStringList{"Essen gehen"});
    QVERIFY(!f.timers.delayActive());
    // The delay fires once per edit. The total of 19 s stays below the minute tick, so that can't
    // add a message here.
    f.platform.advance(10000);
    QCOMPARE(f.sent.size(), 1);

    // The switch: an empty away text when off, the text when on; nothing outside away mode.
    f.sent.clear();
    f.timers.awaySwitchChanged(false);
    f.timers.awaySwitchChanged(true);
    f.frameAway = false;
    f.timers.awaySwitchChanged(true);
    QCOMPARE(f.sent, (QStringList{"", "Essen gehen"}));
}

QTEST_MAIN(TstDialogInput)
#include "tst_dialoginput.moc"
