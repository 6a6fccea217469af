/*
 * Checks the rules behind the main window as plain functions: values go in, and a word, a number
 * or a small result struct comes back, with no window built. A slot with a _data twin runs once
 * per row, and QFETCH reads the columns by name and type, so both halves must change together.
 * Checks in such a slot that use no column simply repeat with each row. Most cases stand alone,
 * but the lag text goes through a stored value: SetLag must run before LagText, and the default
 * locale set there stays for the slots after it.
 */
#include "ui/mainwindow/framelogic.h"

#include "support/formatting.h"

#include <QTest>

using namespace frame;

// QtTest finds the private slots through the meta-object and runs them in the order declared.
// Slots ending in _data are not tests themselves but feed rows to the slot of the same name.
class TestFrameLogic : public QObject {
    Q_OBJECT
private slots:
    void stateWordsAndIcons();
    void enablingTables_data();
    void enablingTables();
    void onlineTime_data();
    void onlineTime();
    void greeting_data();
    void greeting();
    void dialogAcceptance_data();
    void dialogAcceptance();
    void nextTab_data();
    void nextTab();
    void disconnectReason();
    void msgStatus();
    void lagMeter_data();
    void lagMeter();
    void tipsCycle();
    void links_data();
    void links();
    void profilePath();
    void commandKeys();
};

void TestFrameLogic::stateWordsAndIcons() {
    QCOMPARE(StateWord(0), QStringLiteral("Nicht verbunden"));
    QCOMPARE(StateWord(1), QStringLiteral("Verbinden..."));
    QCOMPARE(StateWord(2), QStringLiteral("Unsichtbar"));
    QCOMPARE(StateWord(3), QStringLiteral("Verbunden"));
    // The icon numbers do not rise with the state, so the list is compared position by position:
    // state 2 has 43, the lowest, and state 1 has 54, the highest.
    QCOMPARE(QList<int>({StateIcon(0), StateIcon(1), StateIcon(2), StateIcon(3)}),
             QList<int>({53, 54, 43, 52}));
}

// The position in the states string is the state number. For the toolbar's connect, "1010" means
// enabled in states 0 and 2 and disabled in 1 and 3.
void TestFrameLogic::enablingTables_data() {
    QTest::addColumn<bool>("toolbar");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("states"); // one character per state 0-3: 1 enabled
    QTest::newRow("tb connect") << true << "connect"
                                << "1010";
    QTest::newRow("tb disconnect") << true << "disconnect"
                                   << "0111";
    QTest::newRow("tb channels") << true << "channels"
                                 << "0001";
    QTest::newRow("tb chatlist") << true << "chatlist"
                                 << "0001";
    QTest::newRow("tb web") << true << "web"
                            << "0011";
    QTest::newRow("tb options (always)") << true << "options"
                                         << "1111";
    QTest::newRow("tb notepad (always)") << true << "notepad"
                                         << "1111";
    QTest::newRow("mn f_connect") << false << "f_connect"
                                  << "1000";
    QTest::newRow("mn f_disconnect") << false << "f_disconnect"
                                     << "0111";
    QTest::newRow("mn x_updgames") << false << "x_updgames"
                                   << "0001";
    QTest::newRow("mn x_mailcount") << false << "x_mailcount"
                                    << "0011";
    QTest::newRow("mn w_points") << false << "w_points"
                                 << "0011";
    QTest::newRow("mn w_max (always)") << false << "w_max"
                                       << "1111";
    QTest::newRow("mn h_credits (always)") << false << "h_credits"
                                           << "1111";
}

void TestFrameLogic::enablingTables() {
    QFETCH(bool, toolbar);
    QFETCH(QString, key);
    QFETCH(QString, states);
    for (int s = 0; s < 4; ++s) {
        // QString::at needs an index inside the string, so a row must give four characters.
        // Anything but '1' counts as disabled.
        const bool expected = states.at(s) == u'1';
        QCOMPARE(toolbar ? ToolbarEnabled(key, s) : MenuEnabled(key, s), expected);
    }
    // The invisible login: "Verbinden..." in the menu is off while the toolbar's connect is on.
    QVERIFY(!MenuEnabled(QStringLiteral("f_connect"), Invisible));
    QVERIFY(ToolbarEnabled(QStringLiteral("connect"), Invisible));
}

void TestFrameLogic::onlineTime_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("loginTick");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");
    // State 1 gives an empty text even though a total is there to show.
    QTest::newRow("connecting") << 1 << qint64(0) << qint64(5000) << 100 << "";
    // The total is in seconds: 61380 / 60 = 1023 minutes, which is 17:03. Without a login tick the
    // session part is left out and the total stands alone in parentheses.
    QTest::newRow("no login") << 0 << qint64(0) << qint64(5000) << 61380 << "(17:03)";
    // Ticks are milliseconds. 42 * 60000 after the login makes a session of 00:42, and the total
    // in parentheses includes it: 17:03 + 0:42 = 17:45.
    QTest::newRow("session") << 3 << qint64(1000) << qint64(1000 + 42 * 60000) << 61380 << "00:42 (17:45)";
    // The present tick lies below the login tick, so no session length can be told. The text falls
    // back to the bare total, 3600 s = 01:00, instead of showing a negative time.
    QTest::newRow("wrapped counter") << 3 << qint64(9000) << qint64(100) << 3600 << "(01:00)";
}

void TestFrameLogic::onlineTime() {
    QFETCH(int, state);
    QFETCH(qint64, loginTick);
    QFETCH(qint64, now);
    QFETCH(int, total);
    QFETCH(QString, text);
    QCOMPARE(OnlineTimeText(state, loginTick, now, total), text);
    QCOMPARE(SessionSeconds(1000, 1000 + 5400 * 1000), qint64(5400));
    // A login tick of 0 means no login, so the result is 0 and not the 5 seconds that plain
    // subtraction would give.
    QCOMPARE(SessionSeconds(0, 5000), qint64(0));
}

// The rows sit on both sides of each change of text: 2/3, 3/4, 11/12 and 20/21. Hour 3 has a text
// to itself, and the night text of hour 21 is also that of hours 0 to 2.
void TestFrameLogic::greeting_data() {
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "Buenas noches.";
    QTest::newRow("2") << 2 << "Buenas noches.";
    QTest::newRow("3") << 3 << ".oO( Zzzzzzzzzzz )";
    QTest::newRow("4") << 4 << "Good morning.";
    QTest::newRow("11") << 11 << "Good morning.";
    QTest::newRow("12") << 12 << "Welcome.";
    QTest::newRow("20") << 20 << "Welcome.";
    QTest::newRow("21") << 21 << "Buenas noches.";
}

void TestFrameLogic::greeting() {
    QFETCH(int, hour);
    QFETCH(QString, text);
    QCOMPARE(Greeting(hour), text);
}

// Each row gives the inputs first, then the three expected results: reject, answer and notice.
// They are separate on purpose, since a dialog can be refused without an answer or without a
// notice.
void TestFrameLogic::dialogAcceptance_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("isFriend");
    QTest::addColumn<bool>("inChannel");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("rights");
    QTest::addColumn<bool>("rejectListed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sendMsg");
    QTest::addColumn<QString>("rejectMsg");
    QTest::addColumn<int>("remote"); // remote-initiated dialogs open; MaxDias 2, RejectMax on when >= 0
    QTest::addColumn<bool>("reject");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("notice");

    const QString rm = QStringLiteral("Keine Zeit");
    QTest::newRow("mode 0 accepts") << 0 << false << false << false << 0 << false << "hi" << true << rm << -1
                                    << false << "" << false;
    // Mode 1 refuses a new dialog even from a friend who shares a channel. The next row differs in
    // having the dialog open already, and that is enough to let the message through.
    QTest::newRow("mode 1 refuses new") << 1 << true << true << false << 0 << false << "hi" << true << rm
                                        << -1 << true << "NOTE: Keine Zeit" << true;
    QTest::newRow("mode 1, dialog open")
        << 1 << false << false << true << 0 << false << "hi" << true << rm << -1 << false << "" << false;
    QTest::newRow("mode 2 stranger") << 2 << false << true << false << 0 << false << "hi" << true << rm << -1
                                     << true << "NOTE: Keine Zeit" << true;
    // Switching the answer off empties only the answer; the refusal and the notice stay. An empty
    // reject text in the next row has the same effect.
    QTest::newRow("mode 2 stranger, no answer switched off")
        << 2 << false << false << false << 0 << false << "hi" << false << rm << -1 << true << "" << true;
    QTest::newRow("mode 2 stranger, empty text")
        << 2 << false << false << false << 0 << false << "hi" << true << "" << -1 << true << "" << true;
    QTest::newRow("mode 2 friend") << 2 << true << false << false << 0 << false << "hi" << true << rm << -1
                                   << false << "" << false;
    QTest::newRow("mode 3 channel user")
        << 3 << false << true << false << 0 << false << "hi" << true << rm << -1 << false << "" << false;
    QTest::newRow("mode 3 stranger") << 3 << false << false << false << 0 << false << "hi" << true << rm << -1
                                     << true << "NOTE: Keine Zeit" << true;
    // The answers sent here begin with "NOTE: " themselves. Leaving a NOTE unanswered keeps two
    // sides that refuse each other from replying back and forth without end.
    QTest::newRow("NOTE from stranger: no answer") << 1 << false << false << false << 0 << false
                                                   << "NOTE: busy" << true << rm << -1 << true << "" << true;
    // The reject list wins over mode 0 and over an open dialog, which would each let the message
    // in. The answer is still made, but the notice is dropped.
    QTest::newRow("reject list, open dialog: silent")
        << 0 << false << false << true << 0 << true << "hi" << true << rm << -1 << true << "NOTE: Keine Zeit"
        << false;
    // These rights are tested before the reject list and the mode: the sender is listed, is a
    // stranger and meets mode 1, yet gets through.
    QTest::newRow("rights 0x3F pass everything")
        << 1 << false << false << false << 0x3F << true << "hi" << true << rm << -1 << false << "" << false;
    QTest::newRow("rights 0xCF pass everything")
        << 2 << false << false << false << 0xCF << false << "hi" << true << rm << -1 << false << "" << false;
    // Refused although mode 0 accepts strangers. The answer is a fixed text, so it goes out even
    // with sendMsg off and an empty reject message, unlike the refusals by mode.
    QTest::newRow("unregistered sender")
        << 0 << false << false << false << 0x800 << false << "hi" << false << "" << -1 << true
        << "NOTE: Benutzer akzeptiert keine Dialoge von unregistrierten Chattern" << true;
    // remote counts the dialogs already open, not the new one. With 2 open and a limit of 2 this
    // would be the third and is refused; with 1 open, in the next row, it is the second and
    // passes.
    QTest::newRow("third remote dialog with MaxDias 2")
        << 0 << false << false << false << 0 << false << "hi" << true << rm << 2 << true << "NOTE: Keine Zeit"
        << true;
    QTest::newRow("second remote dialog with MaxDias 2")
        << 0 << false << false << false << 0 << false << "hi" << true << rm << 1 << false << "" << false;
}

void TestFrameLogic::dialogAcceptance() {
    QFETCH(int, mode);
    QFETCH(bool, isFriend);
    QFETCH(bool, inChannel);
    QFETCH(bool, open);
    QFETCH(int, rights);
    QFETCH(bool, rejectListed);
    QFETCH(QString, message);
    QFETCH(bool, sendMsg);
    QFETCH(QString, rejectMsg);
    QFETCH(int, remote);
    QFETCH(bool, reject);
    QFETCH(QString, answer);
    QFETCH(bool, notice);

    DiaInput in;
    in.nick = QStringLiteral("Stranger");
    in.message = message;
    in.serverRights = rights;
    in.dialogOpen = open;
    in.diaReject = mode;
    in.isFriend = isFriend;
    in.inAnyChannel = inChannel;
    in.maxDias = 2;
    // One column drives two fields: -1 turns the limit off and is raised to a count of 0 in the
    // next line, while 0 or more turns the limit on with that count.
    in.rejectMax = remote >= 0;
    in.remoteDialogs = qMax(0, remote);
    // Both flags are on for all rows, so the refusal of unregistered senders is armed throughout
    // and the rights value alone decides whether it strikes.
    in.rejectUnreg = true;
    in.ownRegistered = true;
    in.inRejectUsers = rejectListed;
    in.rejectMsg = rejectMsg;
    in.sendRejectMsg = sendMsg;
    const DiaDecision d = DecideDialog(in);
    QCOMPARE(d.reject, reject);
    QCOMPARE(d.answer, answer);
    QCOMPARE(d.notice, notice);
    // The log line is checked for refusals only; for an accepted dialog this test lays down
    // nothing about it. The message "hi" gives "Rejected dialog: Stranger (hi)".
    if (reject)
        QCOMPARE(d.logLine, u"Rejected dialog: Stranger (" + message + u')');

    // The echo of an own message is never judged.
    in.echoed = true;
    QVERIFY(!DecideDialog(in).reject);
}

// Tabs count from 1, the status log being tab 1, and 0 stands for no tab. An lTab of -1 asks for
// the next tab in turn; 0 or more is the digit pressed with Alt.
void TestFrameLogic::nextTab_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("lTab");
    QTest::addColumn<int>("tab");
    QTest::newRow("only the status log") << 1 << 1 << -1 << 1;
    // Stepping on from the last of 3 tabs lands on 2, not 1: the cycle leaves out the status log
    // as long as there is another tab.
    QTest::newRow("status, A, B with B selected: skip status") << 3 << 3 << -1 << 2;
    QTest::newRow("status selected: next") << 1 << 3 << -1 << 2;
    QTest::newRow("A selected: B") << 2 << 3 << -1 << 3;
    // The digit leads to tab digit + 1, held to the last tab: 5 would be tab 6 and becomes 3, 0 is
    // the status log and 1 is the first tab after it.
    QTest::newRow("alt+5 of 3") << 1 << 3 << 5 << 3;
    QTest::newRow("alt+0") << 2 << 3 << 0 << 1;
    QTest::newRow("alt+1") << 1 << 3 << 1 << 2;
    QTest::newRow("no tabs") << 0 << 0 << -1 << 0;
}

void TestFrameLogic::nextTab() {
    QFETCH(int, selected);
    QFETCH(int, n);
    QFETCH(int, lTab);
    QFETCH(int, tab);
    QCOMPARE(NextTab(selected, n, lTab), tab);
}

void TestFrameLogic::disconnectReason() {
    QCOMPARE(DisconnectReason(1, QStringLiteral("Op")), QStringLiteral("(serverkick by Op)"));
    // The second argument counts for codes 1 and 3 only. Code 2 names the server whatever is
    // passed, and code 0 gives an empty text.
    QCOMPARE(DisconnectReason(2, QStringLiteral("x")), QStringLiteral("(serverkick by server)"));
    QCOMPARE(DisconnectReason(3, QStringLiteral("127.0.0.1")), QStringLiteral("(replaced by 127.0.0.1)"));
    QCOMPARE(DisconnectReason(0, QStringLiteral("x")), QString());
}

void TestFrameLogic::msgStatus() {
    const QString s = QStringLiteral("http://w/login/setsession?sid=1&target=/");
    // All three unread: only the mail notice stays (it comes last).
    MsgStatusResult r = MsgStatusTexts(2, 5, 3, 1, s, s + u"mail", QStringLiteral("Me"));
    // The second argument is the number of all mails, read and unread: 5 with 2 unread leaves "3
    // read". The log runs in the order gifts, guestbook, mail, and the notices follow the same
    // order.
    QCOMPARE(r.log, QStringList({"You got 1 new gift(s)", "You got 3 new guestbook entries",
                                 "You got 2 new mail(s), 3 read"}));
    QCOMPARE(r.notices.size(), 3);
    QCOMPARE(r.notices.last().text, QStringLiteral(" Du hast 2 neue Mail(s)"));
    QCOMPARE(r.notices.last().url, QString(s + u"mail"));
    QCOMPARE(r.notices.at(0).text, QStringLiteral(" Du hast 1 neue(s) Geschenk(e)"));
    // The base address ends in "target=/", so the page path is simply appended and becomes the
    // rest of that value.
    QCOMPARE(r.notices.at(0).url, QString(s + u"gifts/listby"));
    QCOMPARE(r.notices.at(1).text, QStringLiteral(" Du hast 3 neue Gästebucheinträge"));
    QCOMPARE(r.notices.at(1).url, QString(s + u"hp/Me/guestbook"));

    // Zero counts differ by kind: no gifts leave no trace, while no new mail still writes a log
    // line but raises no notice. A single guestbook entry has a notice wording of its own, though
    // the log keeps the plural.
    r = MsgStatusTexts(0, 7, 1, 0, s, s + u"mail", QStringLiteral("Me"));
    QCOMPARE(r.log, QStringList({"You got 1 new guestbook entries", "No mail (7 read)"}));
    QCOMPARE(r.notices.size(), 1);
    QCOMPARE(r.notices.at(0).text, QStringLiteral(" Du hast einen neuen Gästebucheintrag"));
}

void TestFrameLogic::lagMeter_data() {
    QTest::addColumn<float>("lag");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("high");
    QTest::addColumn<QString>("text");
    QTest::newRow("7.5 s fills the panel, red") << 7.5f << 126 << true << QStringLiteral("7.5s");
    // The text is cut after two decimals, not rounded: 0.4567 gives 0.45, where rounding would
    // give 0.46.
    QTest::newRow("0.4567 s") << 0.4567f << 12 << false << QStringLiteral("0.45s");
    QTest::newRow("zero: empty") << 0.0f << 0 << false << QString();
    QTest::newRow("ended: empty") << -1.0f << 0 << false << QString();
}

void TestFrameLogic::lagMeter() {
    QFETCH(float, lag);
    QFETCH(int, width);
    QFETCH(bool, high);
    QFETCH(QString, text);
    QCOMPARE(LagBarWidth(lag, 126), width);
    QCOMPARE(LagIsHigh(lag), high);
    // Rows with an empty text check the bar and the colour flag only, and leave the stored lag as
    // it was.
    if (!text.isEmpty()) {
        // The rows expect a decimal point, and a German default locale would bring a comma. The
        // setting holds for the whole process, not just this row.
        QLocale::setDefault(QLocale::c());
        SetLag(lag);
        QCOMPARE(LagText(), text);
    }
    // The two flags add up independently: the first is worth 15, the second 30, and both together
    // 45.
    QCOMPARE(ActivityFrame(false, false), 0);
    QCOMPARE(ActivityFrame(true, false), 15);
    QCOMPARE(ActivityFrame(false, true), 30);
    QCOMPARE(ActivityFrame(true, true), 45);
}

void TestFrameLogic::tipsCycle() {
    TipCycle c;
    // With no tips there is nothing to take, so the result is -1. The call does not count as a
    // start either, because ensureStarted can still set the index afterwards.
    QCOMPARE(c.take(0), -1);
    c.ensureStarted(3, 2);
    QCOMPARE(c.index(), 2);
    c.ensureStarted(3, 3); // chosen once only
    QCOMPARE(c.index(), 2);
    // index() counts from 1 and take() returns a position from 0. Starting at index 2 of 3 the
    // first take gives 1, then 2, then it wraps to 0.
    QList<int> shown;
    for (int i = 0; i < 5; ++i)
        shown << c.take(3);
    QCOMPARE(shown, QList<int>({1, 2, 0, 1, 2})); // after the last tip comes tip 1 again
}

void TestFrameLogic::links_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("completed");
    QTest::addColumn<bool>("opens");
    QTest::newRow("no scheme") << "www.example.org"
                               << "http://www.example.org" << true;
    // The scheme is recognised in capitals too, and the address is kept as typed.
    QTest::newRow("https") << "HTTPS://x.org"
                           << "HTTPS://x.org" << true;
    QTest::newRow("mailto") << "mailto:a@b.c"
                            << "mailto:a@b.c" << true;
    QTest::newRow("ftp stays") << "ftp://f.org"
                               << "ftp://f.org" << true;
    // A file address is not among the schemes left alone, so it gets the http prefix like a bare
    // host name. What is opened is then an http address and no longer a local path.
    QTest::newRow("file gets http") << "file:///etc/passwd"
                                    << "http://file:///etc/passwd" << true;
}

void TestFrameLogic::links() {
    QFETCH(QString, url);
    QFETCH(QString, completed);
    QFETCH(bool, opens);
    QCOMPARE(CompleteUrl(url), completed);
    QCOMPARE(MayOpenUrl(CompleteUrl(url)), opens);
    // Passed without CompleteUrl, which is what the rows go through; this is the one case here in
    // which opening is refused.
    QVERIFY(!MayOpenUrl(QStringLiteral("javascript:alert(1)")));
    QCOMPARE(NoticeScheme(QStringLiteral("sdia://Bob")), QStringLiteral("sdia"));
    // Without "://" the whole text comes back, so a caller gets no empty string to mark a missing
    // scheme.
    QCOMPARE(NoticeScheme(QStringLiteral("plain")), QStringLiteral("plain"));
}

void TestFrameLogic::profilePath() {
    QCOMPARE(ProfilePath(QStringLiteral("abc")), QStringLiteral("whois?hn=616263"));
    // One byte per character in Latin-1, written as two hex digits: J ö r g gives 4A F6 72 67.
    // UTF-8 would turn the ö into C3B6 and ask for another name.
    QCOMPARE(ProfilePath(QStringLiteral("Jörg")), QStringLiteral("whois?hn=4AF67267"));
}

void TestFrameLogic::commandKeys() {
    QCOMPARE(MenuToToolbarKey(QStringLiteral("f_connect")), QStringLiteral("connect"));
    QCOMPARE(MenuToToolbarKey(QStringLiteral("v_options")), QStringLiteral("options"));
    QCOMPARE(MenuToToolbarKey(QStringLiteral("x_away")), QStringLiteral("away"));
    // An empty result means that the menu command has no toolbar button, so callers have to expect
    // it. WebPath answers in the same way for w_inbox.
    QCOMPARE(MenuToToolbarKey(QStringLiteral("f_quit")), QString());
    QCOMPARE(WebPath(QStringLiteral("w_reject")), QStringLiteral("relations/editfriends?type=ignore"));
    QCOMPARE(WebPath(QStringLiteral("w_inbox")), QString());
    QCOMPARE(RejectModeOfKey(QStringLiteral("r_friendschn")), 3);
    // -1 marks a key that is not a reject mode, because 0 is itself a mode. The modes are the
    // numbers used in the dialogAcceptance rows.
    QCOMPARE(RejectModeOfKey(QStringLiteral("x_dia")), -1);
    QCOMPARE(KeyOfRejectMode(1), QStringLiteral("r_rctnew"));
}

// Runs without an application object, so a function tested here must not come to need an event
// loop or a GUI.
QTEST_APPLESS_MAIN(TestFrameLogic)
#include "tst_framelogic.moc"
