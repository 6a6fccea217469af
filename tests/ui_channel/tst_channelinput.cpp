/*
 * Checks how one line of channel input, typed, from a button or sent on going away, turns into a
 * list of ChannelAction values, without any window or server. Each test builds a ChannelInput on
 * the shared context m_ctx, calls it and compares the returned actions as text such as
 * "Kick(Bob)". The context supplies fixed names, clock and button sets, which init() puts back
 * before each test function and each data row. The last tests cover the helpers around the input
 * line: history, up key, nick completion and the buttons read from the sets.
 */
#include "common/actiontext.h"
#include "support/formatting.h"
#include "ui/channel/channelinput.h"
#include "ui/channel/userlistmodel.h"

#include <QtTest>

namespace {

const char* kindName(ChannelAction::Kind k) {
    // Indexed by the enum's value, so the names have to stand in the order of ChannelAction::Kind.
    // A kind inserted in the middle of the enum needs its name at the same place here, or the
    // expected texts below name the wrong action.
    static const char* names[] = {
        "ChnMsg",      "DiaMsg",      "Join",         "Leave",         "Ignore",      "UnIgnore",
        "Op",          "DeOp",        "Kick",         "KickBan",       "Ban",         "UnBan",
        "Mute",        "UnMute",      "Warn",         "SrvKick",       "SrvKickBan",  "SrvMute",
        "GetUserInfo", "ChnUrl",      "ChnTopic",     "GetChnBanList", "OpenProfile", "OpenURL",
        "OpenMail",    "OpenDialog",  "FrameAway",    "SetAwayMsg",    "SetReMsg",    "SetInfoNick",
        "ShowBanList", "HideBanList", "ClearDisplay", "SetInput",      "TakeInput",   "ListRules",
        "Notice"};
    return names[k];
}

// Writes each action as its kind with the arguments in brackets, joined by a space: muting and
// then banning Bob reads "Mute(Bob) Ban(Bob)". The order of the actions is therefore part of what
// every row checks.
QString describe(const QList<ChannelAction>& actions) {
    return describeActions(actions, kindName);
}

// One user-made set whose buttons each stand for a case in the tests: a command, plain text with
// leading spaces, a button that calls itself, one that takes the input line, and one without a
// command name. The last argument of SetButton is the name under which the button can be typed, so
// "k" makes "/k" work.
KeyedList<NorvoButtonSet> buttonSets() {
    KeyedList<NorvoButtonSet> sets;
    NorvoButtonSet s;
    s.Initialize("Eigene");
    s.SetButton(0, "Kick", "/kick @SELECTEDUSER@", "k");
    s.SetButton(1, "Hallo", "  hallo @SELECTEDUSER@", "hallo");
    s.SetButton(2, "Loop", "/loop", "loop");
    s.SetButton(3, "Sag", "/me sagt: @INPUT@", "sag");
    s.SetButton(4, "Winken", "/me winkt", "");
    sets.add(s.Name(), s);
    // The level sets are marked System, which is how buttonsFromSets() can expect only "Eigene"
    // among the emote tabs.
    for (int level = 0; level < 3; ++level) {
        NorvoButtonSet l = NorvoButtonSet::Level(level);
        l.System = true;
        sets.add(l.Name(), l);
    }
    return sets;
}

} // namespace

class TstChannelInput : public QObject {
    Q_OBJECT

private slots:
    void init();
    void commands_data();
    void commands();
    void enterLine_data();
    void enterLine();
    void imeKeepsVariables();
    void variables_data();
    void variables();
    void buttonCoolDown();
    void awayMessages_data();
    void awayMessages();
    void history();
    void upKey_data();
    void upKey();
    void completion_data();
    void completion();
    void buttonsFromSets();

private:
    // ChannelInput works on this object and not on a copy: buttonCoolDown() changes inputText
    // after the input was built and finds it emptied afterwards.
    ChannelInputContext m_ctx;
    // m_ctx.buttonSets points here, so this has to stay alive and in place while an input uses the
    // context.
    KeyedList<NorvoButtonSet> m_sets;
};

void TstChannelInput::init() {
    m_sets = buttonSets();
    m_ctx = ChannelInputContext();
    m_ctx.channel = "Lobby";
    m_ctx.ownNick = "me";
    m_ctx.selectedUser = "Sel";
    m_ctx.lastJoined = "Last";
    m_ctx.selectedIP = "1.2.3.4";
    m_ctx.localIP = "10.0.0.1";
    m_ctx.warning = "Halt dich an die Regeln!";
    m_ctx.nowPlayingMsg = "is listening to @NP@";
    // Song, lag and clock are callbacks, so the tests can give them fixed answers and the results
    // don't depend on the machine or the time of the run.
    m_ctx.nowPlaying = [] { return QStringLiteral("Song"); };
    m_ctx.lagText = [] { return QStringLiteral("0.25s"); };
    m_ctx.now = [] { return QDateTime(QDate(2007, 11, 17), QTime(12, 3, 4)); };
    // 11107 seconds; @ONLINETIME@ shows hours and minutes only, hence "03:05" with the 7 seconds
    // dropped.
    m_ctx.onlineTime = 3 * 3600 + 5 * 60 + 7;
    m_ctx.buttonSets = &m_sets;
    m_ctx.lookup = LookupAddresses{"S", "D", "T"};
}

void TstChannelInput::commands_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fromButton");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("actions");
    // Unless a row says otherwise, its line is typed, by a user of level 0 who is in one channel.
    auto row = [](const char* name, const char* text, const char* actions, bool button = false, int level = 0,
                  int channels = 1) {
        QTest::newRow(name) << QString::fromUtf8(text) << button << level << channels
                            << QString::fromUtf8(actions);
    };
    // Command names ignore case and may start with a dot instead of a slash. The number after the
    // text depends on the source: the same "/me winkt" gives 99 when typed and 100 from a button.
    row("me", "/ME winkt", "ChnMsg(winkt;99)");
    row("me with dot", ".me winkt", "ChnMsg(winkt;99)");
    row("me from a button", "/me winkt", "ChnMsg(winkt;100)", true);
    // The rest of the line is sent as it is and not run again, so this is the way to say something
    // that begins with a slash.
    row("talk keeps slash", "/talk /me", "ChnMsg(/me;97)");
    // A leading ".ME" in the echoed text comes out as "/me", but it stays part of the message and
    // is not run.
    row("echo", "/echo .ME geht", "ChnMsg(/me geht;101)");
    row("think", "/think hmm", "ChnMsg(.oO( hmm );99)");
    row("ooc", "/ooc brb", "ChnMsg([ brb ];99)");
    // The message comes from nowPlayingMsg with @NP@ filled in by the callback; the argument
    // "laut" is appended.
    row("np", "/np laut", "ChnMsg(is listening to Song laut;99)");
    row("join", "/join Flirt", "Join(Flirt)");
    // Ten channels are the limit, so with ten already open the join yields a notice and no Join
    // action.
    row("join at ten channels", "/join x",
        "Notice([Sorry... Es sind maximal 10 Channels pro Benutzer erlaubt];9)", false, 0, 10);
    row("ignore", "/ignore Bob", "Ignore(Bob)");
    row("unignore", "/unignore Bob", "UnIgnore(Bob)");
    row("profile", "/profile Bob", "OpenProfile(Bob)");
    row("op", "/op Bob", "Op(Bob)");
    row("deop", "/deop Bob", "DeOp(Bob)");
    row("kick", "/kick Bob", "Kick(Bob)");
    row("kb", "/kb Bob", "KickBan(Bob)");
    row("bankick", "/bankick Bob", "KickBan(Bob)");
    row("ban", "/ban Bob", "Ban(Bob)");
    row("muteban", "/mb Bob", "Mute(Bob) Ban(Bob)");
    row("deban", "/deban 1.2.3.?", "UnBan(1.2.3.?)");
    row("mute", "/mute Bob", "Mute(Bob)");
    row("unmute", "/unmute Bob", "UnMute(Bob)");
    // At level 0 a warning gives no action and no notice either; the two rows below show it
    // working from level 1, with the context's warning as the text when none is typed.
    row("warn as user", "/warn Bob", "");
    row("warn with default text", "/warn Bob", "Warn(Bob|Halt dich an die Regeln!)", false, 1);
    row("warn with text", "/warn Bob sei nett", "Warn(Bob|sei nett)", false, 2);
    row("server kick", "/sk Bob", "SrvKick(Bob)");
    row("server kickban", "/srvkickban Bob", "SrvKickBan(Bob)");
    row("server mute", "/servermute Bob", "SrvMute(Bob)");
    // Search text is percent-encoded. A raw "&" would end the q parameter early, so "a b&c" has to
    // become "a%20b%26c".
    row("google", "/goo a b&c", "OpenURL(S/search?q=a%20b%26c)");
    row("leo", "/leo Haus", "OpenURL(D/?searchLoc=0&relink=on&deStem=standard&lang=de&search=Haus)");
    // The first word is the language pair and the rest is the text; the "|" in the pair is encoded
    // as %7C.
    row("translate", "/translate de|en guten Tag",
        "OpenURL(T/translate_t?hl=de&langpair=de%7Cen&text=guten%20Tag)");
    row("launchurl", "/launchurl http://x.de", "OpenURL(http://x.de)");
    row("mail", "/mail Bob", "OpenMail(Bob)");
    row("whois", "/whois Bob", "GetUserInfo(Bob) SetInfoNick(Bob)");
    row("clear", "/clear", "ClearDisplay()");
    row("url", "/url http://x.de", "ChnUrl(http://x.de)");
    row("topic", "/topic Neues Thema", "ChnTopic(Neues Thema)");
    row("banlist", "/banlist", "GetChnBanList() ShowBanList()");
    row("hidebanlist", "/hidebanlist", "HideBanList()");
    // With a text the message goes out directly; with a name alone the dialog is opened instead.
    row("msg sends", "/msg Bob hallo du", "DiaMsg(Bob|hallo du;97)");
    row("msg opens", "/msg Bob", "OpenDialog(Bob)");
    row("afk with text", "/afk bin weg", "SetAwayMsg(bin weg) FrameAway(;1)");
    row("away", "/away", "FrameAway(;1)");
    row("re", "/re da", "SetReMsg(da) FrameAway()");
    row("leave", "/leave", "Leave()");
    row("input", "/input text hier", "SetInput(text hier)");
    row("rules", "/rules", "ListRules()");
    row("trailing spaces", "/kick Bob   ", "Kick(Bob)");
    // Trailing spaces are cut from the notice while the space inside stays.
    row("unknown", "/foo bar  ", "Notice([Unbekannter Befehl: /foo bar];16)");
    // Typed markers such as %1 have to come through unchanged, so the text must not be treated as
    // a pattern for QString::arg.
    row("unknown with placeholder", "/%1 %2", "Notice([Unbekannter Befehl: /%1 %2];16)");
    // "/K" is no built-in command but button 0 of the set, found without regard to case. The
    // argument takes the place of @SELECTEDUSER@; without one, as two rows below, the selected
    // user "Sel" is used.
    row("button command", "/K Anna", "Kick(Anna)");
    row("button command with text", "/hallo Anna", "ChnMsg(hallo Anna;98)");
    row("button command without user", "/hallo", "ChnMsg(hallo Sel;98)");
    // The button's text is its own command, so looking it up again would never end. It is reported
    // as unknown instead.
    row("button calling itself", "/loop", "Notice([Unbekannter Befehl: /loop];16)");
    // The argument fills @INPUT@, yet TakeInput still comes first, and the number is that of a
    // button although the line was typed.
    row("button input with argument", "/sag hi", "TakeInput() ChnMsg(sagt: hi;100)");
    row("bare slash", "/", "Notice([Unbekannter Befehl: /];16)");
}

void TstChannelInput::commands() {
    QFETCH(QString, text);
    QFETCH(bool, fromButton);
    QFETCH(int, level);
    QFETCH(int, channels);
    QFETCH(QString, actions);
    // Rights and channel count reach runCommand through the context; the warn rows and the
    // ten-channel row depend on them.
    m_ctx.ownLevel = level;
    m_ctx.numChannels = channels;
    ChannelInput input(m_ctx);
    QCOMPARE(describe(input.runCommand(text, fromButton)), actions);
}

void TstChannelInput::enterLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("history");
    // Plain text loses its trailing spaces both in the message and in the history.
    QTest::newRow("text") << "hallo  "
                          << "ChnMsg(hallo;97)"
                          << "hallo";
    // The history keeps the variable as typed, so a recalled line is filled in afresh when it is
    // sent again.
    QTest::newRow("variables") << "in @channel@"
                               << "ChnMsg(in Lobby;97)"
                               << "in @channel@";
    QTest::newRow("blank") << "   "
                           << ""
                           << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // Unlike plain text, a command goes to the history with its trailing space.
    QTest::newRow("command") << "/me grüßt @CHANNEL@ "
                             << "ChnMsg(grüßt Lobby;99)"
                             << "/me grüßt @CHANNEL@ ";
    QTest::newRow("unknown command") << "/x"
                                     << "Notice([Unbekannter Befehl: /x];16)"
                                     << "/x";
}

void TstChannelInput::enterLine() {
    QFETCH(QString, text);
    QFETCH(QString, actions);
    QFETCH(QString, history);
    ChannelInput input(m_ctx);
    // Filled by enterLine with the line for the history; it stays empty for blank input, which is
    // thus not remembered.
    QString line;
    QCOMPARE(describe(input.enterLine(text, &line)), actions);
    QCOMPARE(line, history);
}

// Here a command leaves its variables alone, whereas plain text still gets them filled in and its
// trailing spaces cut.
void TstChannelInput::imeKeepsVariables() {
    ChannelInput input(m_ctx);
    QCOMPARE(describe(input.enterImeLine("/me grüßt @CHANNEL@")), QString("ChnMsg(grüßt @CHANNEL@;99)"));
    QCOMPARE(describe(input.enterImeLine("hallo @ME@  ")), QString("ChnMsg(hallo me;97)"));
}

void TstChannelInput::variables_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("result");
    QTest::newRow("all") << "@CHANNEL@ @LASTENTERED@ @SELECTEDUSER@ @SELECTEDIP@ @ME@ @NP@ @TIMESTAMP@ @IP@ "
                            "@LAG@ @ONLINETIME@"
                         << ""
                         << "Lobby Last Sel 1.2.3.4 me Song 20071117120304 10.0.0.1 0.25s 03:05";
    QTest::newRow("any case") << "@me@ @Channel@"
                              << ""
                              << "me Lobby";
    // A user passed in goes before the one selected in the context.
    QTest::newRow("given user") << "@SELECTEDUSER@"
                                << "Anna"
                                << "Anna";
    // A lone "@" or a mail address is left alone. In "@@ME@" the first "@" stays and the rest is
    // the variable, giving "@me".
    QTest::newRow("no variable") << "a@b.de @ @@ME@"
                                 << ""
                                 << "a@b.de @ @me";
}

void TstChannelInput::variables() {
    QFETCH(QString, text);
    QFETCH(QString, user);
    QFETCH(QString, result);
    QCOMPARE(SubstituteVars(text, m_ctx, user), result);
    // A value holding a variable name is not replaced again.
    m_ctx.lastJoined = "@IP@";
    QCOMPARE(SubstituteVars("hi @LASTENTERED@", m_ctx), QString("hi @IP@"));
    // The general date format: the system's date with the full year, the time with seconds.
    const QString now = SubstituteVars("@NOW@", m_ctx);
    QCOMPARE(now, GeneralDateTime(QDateTime(QDate(2007, 11, 17), QTime(12, 3, 4))));
    QVERIFY2(now.contains("2007") && now.endsWith(" 12:03:04"), qPrintable(now));
    // The suite runs once more under a German locale (tests/ui_channel/CMakeLists.txt), whose
    // short date has a two-digit year.
    if (qgetenv("LANG").startsWith("de_DE"))
        QCOMPARE(now, QString("17.11.2007 12:03:04"));
}

void TstChannelInput::buttonCoolDown() {
    ChannelInput input(m_ctx);
    const QString wait = "Notice([Bitte warte, bevor du die Buttons wieder benutzt];9)";
    // The first use is never refused, whatever the tick.
    QCOMPARE(describe(input.useButton("/me winkt", 5)), QString("ChnMsg(winkt;100)"));
    // 2000 ticks after the first use, so refused.
    QCOMPARE(describe(input.useButton("/me winkt", 2005)), wait);
    // Each early press restarts the wait.
    QCOMPARE(describe(input.useButton("/me winkt", 4305)), wait);
    // 2301 ticks after the press at 4305. That press came 2300 after the one at 2005 and was still
    // refused, so the wait is over only when more than 2300 ticks have passed.
    QCOMPARE(describe(input.useButton("/me winkt", 6606)), QString("ChnMsg(winkt;100)"));
    // A button that runs a command without cool-down can be pressed again at once, and does
    // not restart the clock.
    QCOMPARE(describe(input.useButton("/kick @SELECTEDUSER@", 20000)), QString("Kick(Sel)"));
    QCOMPARE(describe(input.useButton("/kick @SELECTEDUSER@", 20001)), QString("Kick(Sel)"));
    // Plain text counts as a use with cool-down and restarts the clock at 20002.
    QCOMPARE(describe(input.useButton("hallo", 20002)), QString("ChnMsg(hallo;98)"));
    // A command without a cool-down of its own still has to wait for the one begun by another
    // button, here one tick earlier.
    QCOMPARE(describe(input.useButton("/kick x", 20003)), wait);
    // @INPUT@ takes the input line, which goes to the history.
    m_ctx.inputText = "toll";
    QCOMPARE(describe(input.useButton("/me sagt: @INPUT@", 30000)),
             QString("TakeInput() ChnMsg(sagt: toll;100)"));
    // The call itself has emptied the context's input, so a second press would not send the same
    // text again.
    QVERIFY(m_ctx.inputText.isEmpty());
    // A warn that did nothing keeps the cool-down.
    QCOMPARE(describe(input.useButton("/warn x", 40000)), QString());
    QCOMPARE(describe(input.useButton("/warn x", 40001)), wait);
    QCOMPARE(describe(input.useButton("", 50000)), QString());
}

void TstChannelInput::awayMessages_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("send");
    QTest::addColumn<QString>("actions");
    QTest::newRow("emote") << "/me ist weg" << true << "ChnMsg(ist weg;99)";
    // Run as commands, /afk and /away would ask for the away state again, as the rows in
    // commands_data() show. As an away message they are therefore sent as plain text.
    QTest::newRow("afk stays text") << "/afk bin weg" << true << "ChnMsg(/afk bin weg;97)";
    QTest::newRow("away stays text") << "/Away" << true << "ChnMsg(/Away;97)";
    QTest::newRow("text") << "bin weg @ME@" << true << "ChnMsg(bin weg @ME@;97)";
    QTest::newRow("switched off") << "bin weg" << false << "";
    QTest::newRow("command without variables")
        << "/me geht aus @CHANNEL@" << true << "ChnMsg(geht aus @CHANNEL@;99)";
}

void TstChannelInput::awayMessages() {
    QFETCH(QString, text);
    QFETCH(bool, send);
    QFETCH(QString, actions);
    ChannelInput input(m_ctx);
    ChannelAwaySettings s;
    s.awayChnMsg = text;
    s.sendAwayChnMsg = send;
    s.reChnMsg = "/me ist wieder da.";
    QCOMPARE(describe(input.away(true, s)), actions);
    // Coming back has a switch of its own: nothing is sent until sendReChnMsg is set, whatever
    // sendAwayChnMsg says.
    QCOMPARE(describe(input.away(false, s)), QString());
    s.sendReChnMsg = true;
    QCOMPARE(describe(input.away(false, s)), QString("ChnMsg(ist wieder da.;99)"));
}

void TstChannelInput::history() {
    InputHistory h;
    for (int i = 0; i < 45; ++i)
        h.add(QString::number(i));
    h.add("");
    QCOMPARE(h.entries().size(), 40);
    QCOMPARE(h.entries().first(), QString("44"));
    QCOMPARE(h.entries().last(), QString("5"));
}

// "shown" is the index of the history entry on display, 0 being the newest and -1 none. Only an
// older entry leaves the key to its default handling.
void TstChannelInput::upKey_data() {
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::newRow("typed text stays") << -1 << "abc" << int(InputHistory::UpKey::Swallow);
    QTest::newRow("older entry moves newer") << 3 << "abc" << int(InputHistory::UpKey::Default);
    QTest::newRow("newest entry restores typed") << 0 << "abc" << int(InputHistory::UpKey::RestoreTyped);
    QTest::newRow("empty text restores typed") << -1 << "" << int(InputHistory::UpKey::RestoreTyped);
}

void TstChannelInput::upKey() {
    QFETCH(int, shown);
    QFETCH(QString, text);
    QFETCH(int, result);
    QCOMPARE(int(InputHistory::onUp(shown, text)), result);
}

void TstChannelInput::completion_data() {
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<bool>("swallow");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("newCaret");
    // No letter can be added, yet the key counts as handled with text and caret unchanged; swallow
    // is true only in rows where a single nick fits.
    QTest::newRow("nothing shared") << QStringList{"Anna", "Andreas"} << "An" << 2 << true << false << "An"
                                    << 2;
    QTest::newRow("shared prefix") << QStringList{"Anna", "Annabell"} << "An" << 2 << true << false << "Anna"
                                   << 4;
    // A shared prefix only appends the missing letters and keeps the typed ones. A single match,
    // as in the next row, takes the spelling from the list and adds a space.
    QTest::newRow("typed case kept") << QStringList{"Anna", "Annabell"} << "an" << 2 << true << false
                                     << "anna" << 4;
    QTest::newRow("one") << QStringList{"Anna", "Bob"} << "an" << 2 << true << true << "Anna " << 5;
    // The fragment is what stands between the last space and the caret, "bo". "Bob " replaces it,
    // the old space stays behind it, and the caret moves to 3 + 4 = 7.
    QTest::newRow("mid text") << QStringList{"Anna", "Bob"} << "hi bo und" << 5 << true << true
                              << "hi Bob  und" << 7;
    QTest::newRow("none") << QStringList{"Anna"} << "x" << 1 << false << false << "" << 0;
    // At the start of the line the fragment is empty: it never takes the text after the caret.
    QTest::newRow("start of line") << QStringList{"Anna"} << "hi Anna" << 0 << true << true << "Anna hi Anna"
                                   << 5;
}

void TstChannelInput::completion() {
    QFETCH(QStringList, users);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(bool, handled);
    QFETCH(bool, swallow);
    QFETCH(QString, result);
    QFETCH(int, newCaret);
    UserListModel m;
    for (const QString& u : users)
        m.addUser(u, 1);
    const Completion c = CompleteNick(text, caret, m);
    QCOMPARE(c.handled, handled);
    QCOMPARE(c.swallow, swallow);
    // For an unhandled key the text and caret have no meaning, so the values in the "none" row are
    // only fillers.
    if (handled) {
        QCOMPARE(c.text, result);
        QCOMPARE(c.caret, newCaret);
    }
}

void TstChannelInput::buttonsFromSets() {
    QCOMPARE(EmoteTabs(m_sets), QStringList{"Eigene"});
    const auto emotes = EmoteButtons(*m_sets.find("Eigene"));
    QCOMPARE(emotes[0].caption, QString("Kick"));
    // The tooltip is the button's text followed by its typed name in brackets; button 4 has no
    // such name and shows the text alone.
    QCOMPARE(emotes[0].tooltip, QString("/kick @SELECTEDUSER@ [/k]"));
    QCOMPARE(emotes[4].tooltip, QString("/me winkt"));
    QCOMPARE(emotes[4].tag, QString("/me winkt"));
    const auto rows = CommandButtons(m_sets);
    QVERIFY(rows[1]);
    QCOMPARE(rows[1]->caption, QString("Dialog..."));
    QVERIFY(rows[1]->bold);
    QCOMPARE(rows[0]->caption, QString("Info"));
    QVERIFY(!rows[0]->bold);
    QCOMPARE(rows[8]->tag, QString("/kb @SELECTEDUSER@"));
    QCOMPARE(rows[8]->caption, QString("Kickban"));
    // Without this level set entry 4 is empty, so an entry has to be tested before it is read, as
    // is done for rows[1] above.
    m_sets.remove("Level: Temp");
    QVERIFY(!CommandButtons(m_sets)[4]);
}

QTEST_MAIN(TstChannelInput)
#include "tst_channelinput.moc"
