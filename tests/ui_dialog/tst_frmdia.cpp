// The dialog window against a real engine on a fake socket and a frame that records its calls:
// what the window sends and when it shows it, its log path, its layout, and closing while its
// popup menu is open.
#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "common/findbarkeys.h"
#include "enginetester.h"
#include "support/norvoerror.h"
#include "ui/chat/chatcolor.h"
#include "ui/dialog/frmaway.h"
#include "ui/dialog/frmdia.h"
#include "ui/dialog/statuslog.h"

#include <functional>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <QWindow>

namespace {

// The test double for the main frame. Calls the tests care about are appended to calls as text,
// name and argument together, so order and number can be checked with one list comparison.
// Overrides with an empty body leave no trace, so a test cannot tell whether the window used them.
class RecordingFrame : public MainFrame {
public:
    // Both arguments are kept as references, so the engine and the application must outlive the
    // frame. Fixture ensures this by declaring them before it.
    RecordingFrame(NorvoEngine& e, NorvoApplication& a) : engine(e), app(a) {}
    NorvoEngine& engine;
    NorvoApplication& app;
    QStringList calls;
    QList<int> icons;

    NorvoEngine& Norvo() override { return engine; }
    NorvoApplication& App() override { return app; }
    // Reads the tag from the window at the moment of the call, so the nick must already be set
    // when the window plugs itself in.
    void ChildPlugIn(ChildWindow* x) override { calls << "ChildPlugIn(" + x->Tag() + ")"; }
    void ChildSelected(const QString& k) override { calls << "ChildSelected(" + k + ")"; }
    void ChildClosed(const QString&) override {}
    void ChannelClosed(const QString&) override {}
    void DialogClosed(const QString& n) override { calls << "DialogClosed(" + n + ")"; }
    // Icons go to a list of their own, without the key, so that an icon change does not disturb
    // tests comparing the whole of calls.
    void SetChildIcon(const QString&, int icon) override { icons << icon; }
    void NextChildZOrder(int n) override { calls << "NextChildZOrder(" + QString::number(n) + ")"; }
    void ChnQueueAdd(const QString&, const QString&, const QString&, bool) override {}
    void OpenDialog(const QString&) override {}
    // The address comes as a changeable reference but is only recorded and left as it is, so tests
    // see exactly what the window passed.
    void OpenURL(QString& u) override { calls << "OpenURL(" + u + ")"; }
    void OpenMail(const QString& n) override { calls << "OpenMail(" + n + ")"; }
    void OpenProfile(const QString& n) override { calls << "OpenProfile(" + n + ")"; }
    void UpdateSettings() override {}
    void MsgBoxCallback(int, int) override {}
    void TraceNet(const QString& ip) override { calls << "TraceNet(" + ip + ")"; }
    int ControlState() const override { return 3; }
    void SetControlState(int) override {}
    int NumChannels() const override { return 0; }
    bool DockFriends() const override { return false; }
    void SetDockFriends(bool) override {}
    bool away = false;
    bool Away() const override { return away; }
    // Besides recording the call, this updates what Away() answers. A window closed after the mode
    // has ended therefore sees it as off, which awayPaneAndClosing relies on. The flag is recorded
    // as a number, so switching off reads "SetAway(0)".
    void SetAway(bool a) override {
        calls << QStringLiteral("SetAway(%1)").arg(a);
        away = a;
    }
    void SetFlash(bool) override {}
    bool IsActive() const override { return true; }
    QWidget* frameWidget() override { return nullptr; }
};

// The setting shared by the dialog tests. The order of the members matters: the application and
// the profile need the path of dir, and the frame keeps references to the engine and the
// application. Destruction runs the other way round, so the frame goes before what it refers to.
struct Fixture {
    QTemporaryDir dir;
    EngineFixture fx{"Max"};
    NorvoApplication app{dir.path()};
    std::shared_ptr<NorvoProfile> profile = std::make_shared<NorvoProfile>(dir.path() + "/profiles/");
    RecordingFrame frame{fx.engine, app};
    // A QPointer, because several tests let the window go away by itself; it turns null then and
    // never dangles. It does not own the window, so the destructor has to delete it.
    QPointer<frmDia> win;

    // The log switches are parameters because they must be in the profile before the window loads;
    // setting them in the test body afterwards would come too late.
    explicit Fixture(bool autoLog = false, bool html = false) {
        app.SetSecretStore(nullptr);
        profile->Initialize("Max", QString());
        profile->DiaAutoLog = autoLog;
        profile->HTMLAutoLog = html;
        // Colours that tell the dialog's four apart.
        for (int n : {1, 2, 4, 5})
            profile->SetColor(n, quint32(0x30 * n) << (8 * (n % 3)));
        // The window is handed nothing but the frame and reaches the profile by way of its App(),
        // so the profile is put in place before the window is created.
        app.DefaultProfile = profile;
        win = new frmDia(&frame);
    }
    // Runs before any member is destroyed, so the window goes while frame, profile and engine
    // still exist. If a test has already closed or deleted it, win is null and the delete does
    // nothing.
    ~Fixture() { delete win; }
    // Returns the shown lines as plain text. The display is flushed first so that waiting output
    // is included, and a time such as " @ 12:34:56" becomes " @ T", so that expected lines can be
    // constants.
    QStringList lines() {
        win->display().flush();
        QStringList out;
        for (int i = 0; i < win->display().lineCount(); ++i)
            out << win->display().lineText(i).replace(QRegularExpression(" @ \\d\\d:\\d\\d:\\d\\d"), " @ T");
        return out;
    }
    // The colour number (1, 2, 4, 5) line `i` is shown in; 0 for any other colour.
    int colorOf(int i) {
        // The colour is taken from the first fragment of the block, so a line is judged by how it
        // begins. Flushing first makes sure the block is there.
        win->display().flush();
        const QColor c = win->display()
                             .document()
                             ->findBlockByNumber(i)
                             .begin()
                             .fragment()
                             .charFormat()
                             .foreground()
                             .color();
        // The constructor's formula gives four different values: 0x3000 for 1, 0x600000 for 2,
        // 0xC000 for 4 and 0xF00000 for 5. A match is therefore unambiguous.
        for (int n : {1, 2, 4, 5})
            if (ToQColor(profile->Color(n)) == c)
                return n;
        return 0;
    }
    // Splits what was written to the fake socket into lines and drops empty pieces, such as the
    // one after the last newline. The tests count on getting only what is new since the previous
    // call: inputLineAndImeRow sends twice and expects one line each time.
    QStringList wire() {
        QStringList out;
        for (const QByteArray& l : fx.written().split('\n'))
            if (!l.isEmpty())
                out << QString::fromUtf8(l);
        return out;
    }
};

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name, which then runs once per row. A new test must be declared here or it is not
// run. The dialog tests each build a fresh Fixture, so profile, frame and window start anew.
class TstFrmDia : public QObject {
    Q_OBJECT

private slots:
    void initializeNeedsUserAndPartner_data();
    void initializeNeedsUserAndPartner();
    void ownLineShownOnlyAsEcho();
    void partnerEvents_data();
    void partnerEvents();
    void captionAndReverseLookup();
    void captionShowsServerTextAsItIs();
    void menuCommandsReachTheEngine_data();
    void menuCommandsReachTheEngine();
    void rejectAndWordCount();
    void inputLineAndImeRow();
    void keysAndActivation();
    void linkOpensOnPress();
    void returnMessage();
    void autoLog_data();
    void autoLog();
    void logStaysInItsFolder();
    void findBarReadsTheDisplayOnly();
    void layoutKeepsTheInputAtTheBottom();
    void upAfterSendingRecallsTheLine();
    void closingWhileTheMenuIsOpen();
    void closingWhileTheSaveDialogIsOpen();
    void statusLogMenuAndItsEnd();
    void awayPaneAndClosing();
    void awayRowsStoredAtOnce();
    void awayEscapeFromEveryControl_data();
    void awayEscapeFromEveryControl();
};

// Each row leaves just one of the two arguments empty, so a check that looked at only one of them
// would fail in the other row.
void TstFrmDia::initializeNeedsUserAndPartner_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("nick");
    QTest::newRow("no user") << ""
                             << "Anna";
    QTest::newRow("no partner") << "Max"
                                << "";
}

void TstFrmDia::initializeNeedsUserAndPartner() {
    QFETCH(QString, user);
    QFETCH(QString, nick);
    Fixture f;
    try {
        f.win->Initialize(user, nick, false);
        // QFAIL leaves the test function by returning or by an exception other than NorvoError, so
        // the handler below cannot hide a missing error.
        QFAIL("no error raised");
    } catch (const NorvoError& e) {
        QCOMPARE(e.number(), NorvoError::AppBase);
        QCOMPARE(e.description(), QString("frmDia.Initialize: Invalid arguments"));
    }
    // The refused window must not have announced itself: ChildPlugIn is recorded on a successful
    // Initialize, so an empty list shows that the arguments are checked first.
    QVERIFY(f.frame.calls.isEmpty());
}

// Sending and showing are separate: SendDiaText only writes to the engine, and the line appears
// when DiaMsg delivers it with the own flag set. Showing it on sending as well would give every
// own line twice.
void TstFrmDia::ownLineShownOnlyAsEcho() {
    Fixture f;
    f.win->Initialize("Max", "Anna", true);
    // The comparison covers the whole list, so Initialize must plug the window in exactly once.
    // The tag is the nick with "D " in front, and the third argument comes back from
    // RemoteInitiated().
    QCOMPARE(f.frame.calls, QStringList{"ChildPlugIn(D Anna)"});
    QCOMPARE(f.win->Tag(), QString("D Anna"));
    QVERIFY(f.win->RemoteInitiated());
    f.win->SendDiaText("/me winkt");
    // The "/me " prefix is taken off and turned into the letter c, where an ordinary line carries
    // a. The codes 99 and 97 given to DiaMsg below are the character codes of these letters: the
    // first shows "Max winkt", the second puts a colon after the name.
    QCOMPARE(f.fx.written(), QByteArray("hAnna#1#c#winkt\n"));
    QCOMPARE(f.lines(), QStringList());
    f.win->DiaMsg("winkt", 99, true, 0);
    f.win->DiaMsg("hallo <b>Max</b>", 97, false, 0);
    QCOMPARE(f.lines(), (QStringList{"Max winkt", "Anna: hallo <b>Max</b>"}));
    // Plain text still holding the tags proves that the message went in as text. Had it been
    // inserted as HTML, "<b>" would have become formatting and be missing here.
    QCOMPARE(f.win->display().document()->toPlainText(), QString("Max winkt\nAnna: hallo <b>Max</b>"));
    // Links open through the frame's scheme check; the display offers only web addresses.
    f.win->DiaMsg("siehe javascript:alert(1) und www.example.org", 97, false, 0);
    QVERIFY(!f.win->display().document()->toHtml().contains("href=\"javascript"));
}

// Every event about the partner: its line, the colour number it is shown in and the tab icon.
void TstFrmDia::partnerEvents_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("color");
    QTest::addColumn<int>("icon"); // -1: the icon stays
    // The lag is shown with the system's decimal separator, so the expected line is built with the
    // same one and the row passes under German and English settings alike.
    const QString sep = QLocale::system().decimalPoint();
    // The tag and the entity in this text must come out exactly as sent, neither interpreted nor
    // escaped twice.
    QTest::newRow("received") << "received"
                              << "Anna: hallo <b>du</b> &amp;" << 2 << 10;
    QTest::newRow("echoed") << "echoed"
                            << "Max: hallo" << 1 << 5;
    // The message sent is "NOTE:  bin gleich da ": the prefix and the surrounding spaces are
    // dropped, the rest is put in brackets, and the colour is 4 instead of the partner's usual 2.
    QTest::newRow("note") << "note"
                          << "[bin gleich da]" << 4 << 10;
    QTest::newRow("away") << "away"
                          << "[Benutzer ist gerade weg: Essen]" << 4 << -1;
    QTest::newRow("offline") << "offline"
                             << "[Anna ist nicht mehr online]" << 5 << 12;
    QTest::newRow("friend online") << "friend on"
                                   << "[Anna ist online]" << 4 << -1;
    QTest::newRow("friend left") << "friend off"
                                 << "[Anna hat den Chat verlassen]" << 4 << -1;
    QTest::newRow("ignored") << "ignored"
                             << "[Anna wird ignoriert @ T]" << 5 << 12;
    QTest::newRow("not ignored") << "unignored"
                                 << "[Anna wird nicht mehr ignoriert @ T]" << 4 << 10;
    // The test passes 1060 / 2000.0 = 0.53, which is shown with two decimals as "0.53s" or
    // "0,53s".
    QTest::newRow("ping") << "ping"
                          << "[Lag: 0" + sep + "53s]" << 4 << -1;
    QTest::newRow("server notice") << "generic"
                                   << "[SERVERWARNUNG]" << 5 << -1;
}

// Turns the event name of the row into one call on the window. A name without a branch would call
// nothing and fail at the comparison of the lines, so a new row needs a branch here too.
void TstFrmDia::partnerEvents() {
    QFETCH(QString, event);
    QFETCH(QString, line);
    QFETCH(int, color);
    QFETCH(int, icon);
    Fixture f;
    f.win->Initialize("Max", "Anna", false);
    if (event == "received")
        f.win->DiaMsg("hallo <b>du</b> &amp;", 97, false, 0);
    else if (event == "echoed")
        f.win->DiaMsg("hallo", 97, true, 0);
    else if (event == "note")
        f.win->DiaMsg("NOTE:  bin gleich da ", 97, false, 0);
    else if (event == "away")
        f.win->AwayMsg("Essen");
    else if (event == "offline")
        f.win->UserOff();
    else if (event == "friend on" || event == "friend off")
        f.win->FriendOnOff(event == "friend on");
    else if (event == "ignored" || event == "unignored")
        f.win->Ignored(event == "ignored");
    else if (event == "ping")
        f.win->Ping(float(1060 / 2000.0)); // a round trip of 1060 ms, as the frame halves it
    else if (event == "generic")
        f.win->GenericMsg("[SERVERWARNUNG]", 5);
    // A list of exactly one line: an event that also printed a second notice would fail, as would
    // one printing none.
    QCOMPARE(f.lines(), QStringList{line});
    QCOMPARE(f.colorOf(0), color);
    // An icon of -1 expects no SetChildIcon call at all, not a call with the old value; any other
    // number expects exactly one call.
    QCOMPARE(f.frame.icons, icon < 0 ? QList<int>() : QList<int>{icon});
    // The window stays open whatever happened to the partner.
    QCOMPARE(f.frame.calls, QStringList{"ChildPlugIn(D Anna)"});
}

// Follows the partner's address from the caption to a lookup and its answer. The window must tell
// its own answers from those meant for others, so answers come before the request, with a foreign
// address, and then with the right one.
void TstFrmDia::captionAndReverseLookup() {
    Fixture f;
    f.win->Initialize("Max", "Anna", false);
    QCOMPARE(f.win->windowTitle(), QString("Anna"));
    f.win->UserInfo("2m5s", "84.12.*.*");
    // The address comes first in the caption although it is the second argument. Title() and Tag()
    // keep to the bare nick, so the keys used by the frame do not change when user information
    // arrives.
    QCOMPARE(f.win->windowTitle(), QString("Anna (84.12.*.* 2m5s)"));
    QCOMPARE(f.win->Title(), QString("Anna"));
    QCOMPARE(f.win->Tag(), QString("D Anna"));

    // Results of lookups this window did not ask for are not its business.
    f.win->Traced(false, "", "");
    // Even the right address is ignored here, because no lookup has been requested yet.
    f.win->Traced(true, "84.12.1.1", "dsl.example.net");
    QCOMPARE(f.lines(), QStringList());
    f.win->MenuCommand("e_trace");
    QCOMPARE(f.frame.calls.last(), QString("TraceNet(84.12.1.1)"));
    // Belongs to some other request: a lookup is pending, but the address differs, so this call
    // adds no line. Of the four answers from here on, only three are shown.
    f.win->Traced(true, "9.9.9.9", "other.example.net");
    f.win->Traced(true, "84.12.1.1", "dsl.example.net");
    // Decides how the first label of the host is shown. While off, "dsl.example.net" becomes
    // "?.example.net"; once on, it becomes "(dsl).example.net". It is read for each answer, as the
    // change takes effect without a new window.
    f.profile->FullTracedHost = true;
    f.win->Traced(true, "84.12.1.1", "dsl.example.net");
    f.win->Traced(false, "84.12.1.1", "");
    QCOMPARE(f.lines(), (QStringList{"[84.12.*.* aufgelöst als ?.example.net]",
                                     "[84.12.*.* aufgelöst als (dsl).example.net]",
                                     "[Host 84.12.*.* konnte nicht aufgelöst werden]"}));
    QCOMPARE(f.colorOf(0), 4);
    QCOMPARE(f.colorOf(2), 5);
}

void TstFrmDia::captionShowsServerTextAsItIs() {
    // "[*]" in a nick or the user information would be taken for the modified mark and vanish.
    Fixture f;
    f.win->Initialize("Max", "An[*]na", false);
    // The native window exists only once the widget is shown, and the checks need its title.
    // windowTitle() would give back the string as set, with Qt's placeholder still in it, and
    // prove nothing about what the user sees.
    f.win->show();
    QVERIFY(f.win->windowHandle());
    QCOMPARE(f.win->windowHandle()->title(), QString("An[*]na"));
    // Two marks in a row are the hard case: Qt reads such a pair as one literal mark, so passing
    // the text on unchanged would show only one of them. Each has to be escaped by itself.
    f.win->UserInfo("2m[*][*]5s", "84.12.*.*");
    QCOMPARE(f.win->windowHandle()->title(), QString("An[*]na (84.12.*.* 2m[*][*]5s)"));
    QCOMPARE(f.win->Title(), QString("An[*]na"));
}

// Each row names a menu key and everything it may cause: lines to the server, calls to the frame
// and a line in the display. Empty columns are checked too, so a side effect in the wrong place
// fails.
void TstFrmDia::menuCommandsReachTheEngine_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("line");
    QTest::newRow("info") << "info" << QStringList{"kAnna"} << QStringList() << "";
    QTest::newRow("profile") << "profile" << QStringList() << QStringList{"OpenProfile(Anna)"} << "";
    QTest::newRow("mail") << "mail" << QStringList() << QStringList{"OpenMail(Anna)"} << "";
    QTest::newRow("ring up") << "ringup" << QStringList{"hAnna#0#0#ringup#A"} << QStringList() << "";
    // The part after "g_" is the game's id. It goes out as "startmod7", while the display uses the
    // name registered for that id.
    QTest::newRow("game") << "g_7" << QStringList{"hAnna#0#0#startmod7"} << QStringList()
                          << "[Schach wird geladen]";
    // No game with id 8 is registered, so the command must be dropped without sending or showing
    // anything.
    QTest::newRow("unknown game") << "g_8" << QStringList() << QStringList() << "";
    // The reject text goes out as an ordinary line with "NOTE: " in front, the prefix a receiving
    // window turns into a bracketed notice. The own display shows only that the dialog was
    // rejected.
    QTest::newRow("reject") << "c_sendmsg" << QStringList{"hAnna#1#a#NOTE: Keine Zeit"} << QStringList()
                            << "[Dialog wurde von dir abgelehnt]";
    QTest::newRow("ignore") << "c_ignore" << QStringList{"wAnna"} << QStringList() << "";
    QTest::newRow("unignore") << "c_unignore" << QStringList{"OAnna"} << QStringList() << "";
    // The number is the sender's tick count at the time of sending, which the test sets to 123456.
    QTest::newRow("ping") << "e_ping" << QStringList{"hAnna#0#0#ping123456"} << QStringList() << "";
}

void TstFrmDia::menuCommandsReachTheEngine() {
    QFETCH(QString, key);
    QFETCH(QStringList, wire);
    QFETCH(QStringList, calls);
    QFETCH(QString, line);
    Fixture f;
    f.profile->DiaRejectMsg = "Keine Zeit";
    f.app.Games.add("7", NorvoGame{"7", "de.norvo.Chess", "Schach"});
    // Moves the fake clock by the difference, so that it stands at exactly 123456 wherever it
    // started: from 1000 it would advance by 122456.
    f.fx.platform.advance(123456 - f.fx.platform.tickCount());
    f.win->Initialize("Max", "Anna", false);
    // Forgets the ChildPlugIn call from Initialize, leaving only what the menu command causes.
    f.frame.calls.clear();
    // A key must also be offered by the menu, or the row would test a command nobody can choose.
    // Only the unregistered game is exempt, since it has no entry.
    QVERIFY(FindMenuItem(f.win->menuItems(), key) || key == "g_8");
    f.win->MenuCommand(key);
    QCOMPARE(f.wire(), wire);
    QCOMPARE(f.frame.calls, calls);
    QCOMPARE(f.lines(), line.isEmpty() ? QStringList() : QStringList{line});
    if (!line.isEmpty())
        QCOMPARE(f.colorOf(0), 4);
    // Nothing a menu entry sends shows before the server echoes it.
    QVERIFY(f.lines().filter("Keine Zeit").isEmpty());
}

void TstFrmDia::rejectAndWordCount() {
    Fixture f;
    f.profile->DiaRejectMsg.clear();
    f.win->Initialize("Max", "Anna", false);
    // Without a reject text there is nothing to send.
    QVERIFY(!FindMenuItem(f.win->menuItems(), "c_sendmsg")->enabled);
    // The command is called directly, past the disabled entry, so it has to refuse an empty reject
    // text itself.
    f.win->MenuCommand("c_sendmsg");
    QCOMPARE(f.wire(), QStringList());
    f.win->MenuCommand("c_rctadd");
    QVERIFY(f.profile->RejectUsers.contains("anna"));
    QCOMPARE(f.lines(), QStringList{"[User auf Rejectliste gesetzt]"});
    QCOMPARE(f.colorOf(0), 5);

    // Only the lines shown count: the own text once its echo arrives.
    f.win->display().clear();
    // Two words but ten characters: 4 + 2 + 4, as both spaces count. The second space must not
    // produce an empty word, and the "Anna: " in front is not counted.
    f.win->DiaMsg("eins  zwei", 97, false, 0);
    // Sent but not yet echoed, so the first count still gives Max 0 words. After the echo it is 3
    // words and 4 + 1 + 4 + 1 + 5 = 15 characters, with "ü" counting as one. The notice from the
    // first count is not included in the second.
    f.win->SendDiaText("vier fünf sechs");
    f.win->MenuCommand("e_wc");
    f.win->DiaMsg("vier fünf sechs", 97, true, 0);
    f.win->MenuCommand("e_wc");
    QCOMPARE(
        f.lines(),
        (QStringList{"Anna: eins  zwei", "[Anna: 2 Wörter, 10 Zeichen; Max: 0 Wörter, 0 Zeichen]",
                     "Max: vier fünf sechs", "[Anna: 2 Wörter, 10 Zeichen; Max: 3 Wörter, 15 Zeichen]"}));
    QCOMPARE(f.colorOf(3), 4);
}

void TstFrmDia::inputLineAndImeRow() {
    Fixture f;
    // Gives the engine an address of its own, which the e_ip command inserts further down.
    NorvoEngineTester::setWanAddress(f.fx.engine, "84.12.5.6");
    f.win->Initialize("Max", "Anna", false);
    f.win->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.win));
    auto* combo = f.win->findChild<QComboBox*>();
    QTextEdit* ime = nullptr;
    // QTextBrowser is derived from QTextEdit, so the search also finds the display. Leaving out
    // the browsers leaves the IME row.
    for (QTextEdit* e : f.win->findChildren<QTextEdit*>())
        if (!qobject_cast<QTextBrowser*>(e))
            ime = e;
    QVERIFY(combo && ime && !ime->isVisible());

    // The combo box: variables replaced, the line as typed in the history.
    combo->lineEdit()->setText("hallo @ME@ und /uu");
    // The variables are replaced on the way out: "@ME@" becomes the own name and "/uu" the
    // partner's. The history keeps the unreplaced line, so that a recalled line is expanded
    // afresh.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    QCOMPARE(f.wire(), QStringList{"hAnna#1#a#hallo Max und Anna"});
    QCOMPARE(combo->currentText(), QString());
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->itemText(0), QString("hallo @ME@ und /uu"));
    combo->lineEdit()->setText("meine Adresse: ");
    // The address is added to the text already typed and does not replace it. Nothing is sent, as
    // the next check of the wire shows.
    f.win->MenuCommand("e_ip");
    QCOMPARE(combo->currentText(), QString("meine Adresse: 84.12.5.6"));
    combo->lineEdit()->clear();

    // The IME row takes the place of the combo box and sends the same way, without history.
    QVERIFY(!FindMenuItem(f.win->menuItems(), "e_ime")->checked);
    f.win->MenuCommand("e_ime");
    QVERIFY(FindMenuItem(f.win->menuItems(), "e_ime")->checked);
    QVERIFY(ime->isVisible() && !combo->isVisible());
    f.win->Activate();
    // The pasted tags must arrive at the server as characters, while "/uu" between them is still
    // replaced; the expected line shows both.
    QApplication::clipboard()->setText("<b>/uu</b>");
    ime->insertPlainText("/me grüßt ");
    QTest::keyClick(ime, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(ime, Qt::Key_Return);
    QCOMPARE(f.wire(), QStringList{"hAnna#1#c#grüßt <b>Anna</b>"});
    QCOMPARE(ime->toPlainText(), QString());
    // Still the single entry from the combo box: a line sent from the IME row is not added to the
    // history.
    QCOMPARE(combo->count(), 1);
    f.win->MenuCommand("e_ime");
    QVERIFY(!ime->isVisible() && combo->isVisible());
    // Two lines have been sent by now, one from each input, and neither may show without its echo.
    QCOMPARE(f.lines(), QStringList());

    // Copy needs a selection; freeze is a check mark; clear empties the display.
    f.win->DiaMsg("zum Kopieren", 97, false, 0);
    f.win->display().flush();
    QVERIFY(!FindMenuItem(f.win->menuItems(), "copy")->enabled);
    f.win->findChild<QTextBrowser*>()->selectAll();
    QVERIFY(FindMenuItem(f.win->menuItems(), "copy")->enabled);
    f.win->MenuCommand("copy");
    QCOMPARE(QApplication::clipboard()->text(), QString("Anna: zum Kopieren"));
    f.win->MenuCommand("freeze");
    QVERIFY(FindMenuItem(f.win->menuItems(), "freeze")->checked);
    f.win->DiaMsg("x", 97, false, 0);
    QVERIFY(f.win->display().freeze());
    // The display is frozen at this point and has just been given another line. Clearing must work
    // all the same and leave nothing behind to appear later.
    f.win->MenuCommand("clear");
    QCOMPARE(f.lines(), QStringList());
}

void TstFrmDia::keysAndActivation() {
    Fixture f;
    f.win->Initialize("Max", "Anna", false);
    f.win->show();
    QApplication::setActiveWindow(f.win);
    QVERIFY(QTest::qWaitForWindowActive(f.win));
    // Activation is delivered through the event loop, so the call is waited for. It is then
    // removed from the list, because the key checks compare the whole of it.
    QTRY_VERIFY(f.frame.calls.contains("ChildSelected(D Anna)"));
    f.frame.calls.clear();
    QLineEdit* line = f.win->findChild<QComboBox*>()->lineEdit();
    // The keys go to the input line, which has the focus in normal use and must not swallow them.
    // Ctrl+Tab asks for -1 and Alt with a digit for that digit, so Alt+0 remains distinct from
    // Ctrl+Tab.
    QTest::keyClick(line, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(line, Qt::Key_3, Qt::AltModifier);
    QTest::keyClick(line, Qt::Key_0, Qt::AltModifier);
    QCOMPARE(f.frame.calls, (QStringList{"NextChildZOrder(-1)", "NextChildZOrder(3)", "NextChildZOrder(0)"}));
    QCOMPARE(f.wire(), QStringList());
}

// Clicks on real text positions, so it covers both which parts of a message become links and what
// the window hands to the frame.
void TstFrmDia::linkOpensOnPress() {
    Fixture f;
    f.win->Initialize("Max", "Anna", false);
    f.win->resize(600, 300);
    f.win->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.win));
    f.win->DiaMsg("javascript:alert(1) file:///etc/passwd siehe www.example.org/a%20b", 97, false, 0);
    f.win->display().flush();
    auto* view = f.win->findChild<QTextBrowser*>();
    // Finds the first occurrence of the text and aims two characters into it, away from the edge
    // of the word. In "Anna: javascript" the word starts at 6, so the cursor is put at 8. The text
    // must occur in the display, as a failed search is not noticed here.
    auto pointAt = [&](const QString& text) {
        QTextCursor c(view->document());
        c.setPosition(int(view->document()->toPlainText().indexOf(text)) + 2);
        return view->cursorRect(c).center();
    };
    // Only web addresses are links; a press elsewhere opens nothing.
    for (const char* text : {"javascript", "file:", "siehe"}) {
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, pointAt(text));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, pointAt(text));
    }
    QCOMPARE(f.frame.calls.filter("OpenURL"), QStringList());
    // Press and release are both sent, yet exactly one OpenURL is expected, so the release must
    // not open the link again.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, pointAt("example"));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, pointAt("example"));
    // The address is passed on as written in the message: no scheme is put in front and "%20" is
    // not decoded.
    QCOMPARE(f.frame.calls.filter("OpenURL"), QStringList{"OpenURL(www.example.org/a%20b)"});
}

// Both return messages are tried before the wire is read, so its single line proves that the first
// was sent with "/uu" replaced and that the second was dropped.
void TstFrmDia::returnMessage() {
    Fixture f;
    f.win->Initialize("Max", "Anna", false);
    f.profile->ReMsg = "wieder da, /uu";
    f.win->Re();
    // A return message that would switch the away mode again is not sent.
    f.profile->ReMsg = "/Away noch mal";
    f.win->Re();
    QCOMPARE(f.wire(), QStringList{"hAnna#1#a#wieder da, Anna"});
    // The refused message must not be carried out as a command either, so the frame's away mode is
    // left alone.
    QCOMPARE(f.frame.calls.filter("SetAway"), QStringList());
}

void TstFrmDia::autoLog_data() {
    QTest::addColumn<bool>("html");
    QTest::addColumn<QString>("extension");
    QTest::newRow("text") << false << ".txt";
    QTest::newRow("html") << true << ".html";
}

// Checks the notice about logging, the file name and the bytes of the log in both formats.
void TstFrmDia::autoLog() {
    QFETCH(bool, html);
    QFETCH(QString, extension);
    Fixture f(true, html);
    f.win->Initialize("Max", "Anna", false);
    // The switches are read when the window loads: later changes are for later windows.
    f.profile->DiaAutoLog = false;
    f.win->DiaMsg("hallo €", 97, false, 0);
    const QStringList shown = f.lines();
    // Two lines, the notice and then the message: the log was started although the switch has been
    // turned off since Initialize.
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown.at(0).startsWith("[Auto-Logging aktiv - ") && shown.at(0).endsWith("]") &&
                 shown.at(0).contains(QString::number(QDate::currentDate().year())),
             qPrintable(shown.at(0)));
    QCOMPARE(f.colorOf(0), 4);
    // Taken before the window is closed, since closing leads to its deletion.
    const QString path = f.win->logPath();
    QCOMPARE(QFileInfo(path).fileName(), "Anna_" + QDate::currentDate().toString("yyyyMMdd") + extension);
    f.win->close();
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray bytes = log.readAll();
    QVERIFY(bytes.contains(html ? QByteArray("[Auto-Logging aktiv - ") : shown.at(0).toUtf8()));
    // Both formats end the line with CR LF but write the euro sign differently: as the numeric
    // entity &#8364; in HTML, which stays plain ASCII, and as the three UTF-8 bytes E2 82 AC in
    // the text file.
    QVERIFY(bytes.contains(html ? QByteArray("Anna: hallo &#8364;</span><br>\r\n")
                                : QByteArray("Anna: hallo \xE2\x82\xAC\r\n")));
}

// Ctrl+F in the dialog finds in its display; neither the display nor the log changes.
void TstFrmDia::findBarReadsTheDisplayOnly() {
    // Logging is switched on so that there is a file to compare; without it only the display could
    // be checked.
    Fixture f(true);
    f.win->Initialize("Max", "Anna", true);
    for (int i = 0; i < 30; ++i)
        f.win->DiaMsg(i % 10 == 3 ? "wo ist <b>Max</b>?" : "bla", 97, false, 0);
    f.win->display().flush();
    QFile log(f.win->logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Log and display are recorded before the bar is opened and compared again after searching,
    // stepping on and closing.
    const QByteArray logged = log.readAll();
    const QString html = f.win->display().document()->toHtml();
    ChatFindBar* bar = OpenFindBarByKey(f.win);
    QVERIFY(bar);
    // Finds the lines with i = 3, 13 and 23, hence three matches. It also shows that the search
    // ignores case and takes the tag literally, as "<b>max" matches "<b>Max".
    QTest::keyClicks(bar->textField(), "<b>max");
    QCOMPARE(bar->matchCount(), 3);
    QTest::keyClick(bar->textField(), Qt::Key_F3);
    QTest::keyClick(bar->textField(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    // Compares the HTML and not the plain text, so a highlight left behind in the document's
    // formatting would show up as well.
    QCOMPARE(f.win->display().document()->toHtml(), html);
    QVERIFY(log.seek(0));
    QCOMPARE(log.readAll(), logged);
}

void TstFrmDia::logStaysInItsFolder() {
    Fixture f(true);
    // A nick comes from the server and ends up in the file name. This one holds both kinds of
    // slashes, steps upwards and a letter outside ASCII.
    f.win->Initialize("Max", "../../x/..\\böse", false);
    f.win->DiaMsg("hallo", 97, false, 0);
    f.win->close();
    // The window is deleted later through the event loop, so it is normally still there after
    // close(). Should it be gone, the path is empty and the next check fails instead of reading
    // through a null pointer.
    const QString path = f.win ? f.win->logPath() : QString();
    // Only the directory is compared: a separator that survived in the file name would make it a
    // different one. Path() has to end with a slash, since the folder is simply appended.
    QVERIFY2(QFileInfo(path).absolutePath() == QDir(f.app.Path() + "chatlog/dialogs").absolutePath(),
             qPrintable(path));
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("hallo"));
    // Neither the group nor others may read the log; both bits are masked out and must be unset.
    QCOMPARE(log.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void TstFrmDia::layoutKeepsTheInputAtTheBottom() {
    Fixture f;
    f.win->Initialize("Max", "Anna", false);
    f.win->resize(400, 300);
    f.win->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.win));
    auto* input = f.win->findChild<QComboBox*>();
    auto* chat = f.win->findChild<QTextBrowser*>();
    // In Qt the bottom of a rectangle is top + height - 1, so the last row of pixels in a window
    // of height 300 is 299.
    QCOMPARE(input->geometry().bottom(), f.win->height() - 1);
    QCOMPARE(input->width(), f.win->width());
    QCOMPARE(chat->width(), f.win->width());
    // The display reaches a little over the input's top edge.
    QVERIFY(chat->geometry().bottom() >= input->geometry().top());
    // Together with the line above this allows the display to reach from 0 to 3 pixels below the
    // input's top edge: no gap, and no noticeable covering.
    QVERIFY(chat->geometry().bottom() < input->geometry().top() + 4);
}

// As in the channel window: sending empties the line, and Up brings back the line as last typed.
void TstFrmDia::upAfterSendingRecallsTheLine() {
    Fixture f;
    f.win->Initialize("Max", "Anna", false);
    f.win->show();
    QApplication::setActiveWindow(f.win);
    QVERIFY(QTest::qWaitForWindowActive(f.win));
    QLineEdit* line = f.win->findChild<QComboBox*>()->lineEdit();
    line->setFocus();
    // Keys are sent to whichever widget really holds the focus, as with a user typing, so the test
    // also covers how the combo box and its line edit share key events.
    QWidget* input = QApplication::focusWidget();
    QTest::keyClicks(input, "hallo");
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(line->text(), QString());
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(line->text(), QString("hallo"));
}

void TstFrmDia::closingWhileTheMenuIsOpen() {
    Fixture f;
    f.win->Initialize("Max", "Anna", false);
    f.win->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.win));
    auto* chat = f.win->findChild<QTextBrowser*>();
    // A menu that blocks would keep the test waiting: it is closed, and the test fails on it.
    bool blocked = false;
    QTimer closer;
    closer.setSingleShot(true);
    // Watches for a menu run with its own event loop. In that case the emit below would not return
    // until the menu is closed; after 3 s this closes it and sets blocked, so the test fails
    // instead of hanging. With a menu that does not block, the emit returns at once.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (QWidget* p = QApplication::activePopupWidget()) {
            blocked = true;
            p->close();
        }
    });
    closer.start(3000);
    emit chat->customContextMenuRequested(QPoint(5, 5));
    QVERIFY2(!blocked, "the menu ran in a nested event loop");
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
    // The menu's own lifetime is followed separately from the window's, because it must disappear
    // together with it.
    QPointer<QMenu> guard = menu;
    QAction* wc = nullptr;
    // Looks for the word count by the key stored in the action. Finding it proves that this is the
    // dialog's menu and not the standard one of the text browser.
    for (QAction* a : menu->findChildren<QAction*>())
        if (a->data().toString() == "e_wc")
            wc = a;
    QVERIFY(wc);
    // The frame closes the window (a session end) while the menu is open.
    f.win->close();
    // Checked without waiting, so the frame must be told during close() itself. It gets the bare
    // nick here, not the tag "D Anna". The deletion of window and menu follows through the event
    // loop and is waited for.
    QVERIFY(f.frame.calls.contains("DialogClosed(Anna)"));
    QTRY_VERIFY(f.win.isNull());
    QTRY_VERIFY(guard.isNull());
}

void TstFrmDia::closingWhileTheSaveDialogIsOpen() {
    Fixture f;
    f.win->Initialize("Max", "Anna", false);
    f.win->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.win));
    bool dialogSeen = false;
    // The frame closes the window (a session end) while the file dialog is open.
    QTimer::singleShot(0, this, [&] {
        // Runs as soon as events are processed, whether inside a blocking dialog or in the wait
        // below. It notes whether the file dialog is open and then deletes the window outright,
        // which is harsher than close(): code that resumed after the dialog and touched the window
        // would use a deleted object.
        dialogSeen =
            f.win && f.win->findChild<QFileDialog*>() && f.win->findChild<QFileDialog*>()->isVisible();
        delete f.win;
    });
    // Should the dialog block (it would keep the test waiting), it is closed.
    // The timer is the test's own, so it never fires into a later test.
    QTimer closer;
    closer.setSingleShot(true);
    connect(&closer, &QTimer::timeout, this, [] {
        if (QWidget* m = QApplication::activeModalWidget())
            m->close();
    });
    closer.start(3000);
    f.win->MenuCommand("save");
    QTRY_VERIFY(f.win.isNull());
    // Without this the test would also pass if the window were deleted before any dialog had
    // appeared.
    QVERIFY2(dialogSeen, "no file dialog was open when the window went");
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

// The status log's menu acts, and a log unloaded while its menu is open takes the menu along.
void TstFrmDia::statusLogMenuAndItsEnd() {
    QPointer<frmStatus> log = new frmStatus(nullptr);
    // The test calls no show() itself; it expects the status window to come up by its own doing.
    log->StatusMsg("erste Zeile", true, false);
    QVERIFY(QTest::qWaitForWindowExposed(log));
    auto* view = log->findChild<QPlainTextEdit*>("rtfStatus");
    QVERIFY(view);
    // Polls every 10 ms until a popup menu is up and then hands it to act. A timer is used because
    // it also fires if the menu runs an event loop of its own. It has to be started before the
    // menu is requested.
    auto whenMenuUp = [this](std::function<void(QMenu*)> act) {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [poll, act] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                // The timer is stopped before act runs, because act may process events and must
                // not be called a second time. It is removed with deleteLater() because this code
                // is running in the timer's own signal.
                poll->deleteLater();
                poll->stop();
                act(menu);
            }
        });
        poll->start(10);
    };
    whenMenuUp([](QMenu* menu) {
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8("&Löschen"))
                a->trigger();
        // Triggering an action from code does not close the menu as a click would, so it is closed
        // explicitly.
        menu->close();
    });
    emit view->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(log->text().isEmpty());
    QTRY_VERIFY(!QApplication::activePopupWidget());

    bool menuSeen = false;
    whenMenuUp([&](QMenu*) {
        menuSeen = true;
        // Deletes the window while its menu is still open. Nothing after the emit below may use
        // view any more, since it is a child of the log.
        delete log;
    });
    emit view->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(log.isNull());
    QVERIFY(menuSeen);
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

void TstFrmDia::awayPaneAndClosing() {
    Fixture f;
    f.frame.away = true;
    QPointer<frmAway> away = new frmAway(&f.frame);
    away->DiaMsg("Anna", "winkt", 99);
    away->DiaMsg("Anna", "<b>hallo</b>", 97);
    // Each entry starts with the time and ends with a newline. Code 99 joins name and text with a
    // space, 97 with a colon, and the tags stay readable as text.
    QVERIFY2(QRegularExpression(
                 "^\\[\\d\\d:\\d\\d:\\d\\d\\] Anna winkt\n\\[\\d\\d:\\d\\d:\\d\\d\\] Anna: <b>hallo</b>\n$")
                 .match(away->received())
                 .hasMatch(),
             qPrintable(away->received()));
    // A flood keeps the newest lines only.
    for (int i = 0; i < frmAway::MaxReceivedLines + 10; ++i)
        away->DiaMsg("Anna", QString::number(i), 97);
    const QStringList kept = away->received().split('\n', Qt::SkipEmptyParts);
    // One less than the limit, because the text ends with a newline and the empty last line counts
    // as well. Were the limit 100, the loop would send 0 to 109, 99 lines with text would remain,
    // and the last would be 109.
    QCOMPARE(kept.size(), frmAway::MaxReceivedLines - 1);
    QVERIFY(kept.last().endsWith(": " + QString::number(frmAway::MaxReceivedLines + 9)));

    // Closing ends away mode once; a close while the mode is already off asks nothing.
    away->close();
    // Joining the filtered calls makes this fail on a second SetAway too, not only on a missing
    // one.
    QCOMPARE(f.frame.calls.filter("SetAway").join(' '), QString("SetAway(0)"));
    QTRY_VERIFY(away.isNull());
    // The recording frame has stored the end of away mode, so this window is opened and closed
    // with the mode already off.
    QPointer<frmAway> again = new frmAway(&f.frame);
    again->close();
    QCOMPARE(f.frame.calls.filter("SetAway").size(), 1);
}

// The four rows show the profile's messages and switches, and every change is stored at once;
// row 0 reaches the engine 5 s after the last edit, and at once when its switch changes.
void TstFrmDia::awayRowsStoredAtOnce() {
    Fixture f;
    const auto p = f.profile;
    // The four texts all differ and the switches alternate, so a row tied to the wrong setting is
    // noticed. They are set before the window is created, because it loads them then.
    p->AwayMsg = "weg";
    p->ReMsg = "da";
    p->AwayChnMsg = "alle weg";
    p->ReChnMsg = "alle da";
    p->SendAwayMsg = true;
    p->SendReMsg = false;
    p->SendAwayChnMsg = true;
    p->SendReChnMsg = false;
    f.frame.away = true;
    QPointer<frmAway> away = new frmAway(&f.frame);
    QCOMPARE(away->windowTitle(), QString("Away-Modus"));
    const QStringList texts = {"weg", "da", "alle weg", "alle da"};
    const QList<bool> on = {true, false, true, false};
    const QStringList captions = {"Dialog &Away", "Dialog &Re", "Channel Awa&y", "Channel R&e"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(away->comboBox(i)->currentText(), texts.at(i));
        QCOMPARE(away->checkBox(i)->text(), captions.at(i));
        QCOMPARE(away->checkBox(i)->isChecked(), on.at(i));
        // A row's text can be edited only while its switch is on.
        QCOMPARE(away->comboBox(i)->isEnabled(), on.at(i));
        QCOMPARE(away->comboBox(i)->lineEdit()->maxLength(), 900);
    }
    // Loading wrote nothing back and told the engine nothing.
    QCOMPARE(p->AwayMsg, QString("weg"));
    // Filling the controls changes them just as an edit does, so loading must not be mistaken for
    // one, or the away text would go out merely because the window was opened.
    QCOMPARE(f.wire(), QStringList());

    // Each row writes its own setting.
    away->checkBox(1)->setChecked(true);
    away->checkBox(2)->setChecked(false);
    away->checkBox(3)->setChecked(true);
    // The fourth term is the switch that was not touched: it must still be on.
    QVERIFY(p->SendReMsg && !p->SendAwayChnMsg && p->SendReChnMsg && p->SendAwayMsg);
    QVERIFY(away->comboBox(1)->isEnabled() && !away->comboBox(2)->isEnabled());
    away->comboBox(1)->setEditText("wieder da");
    away->comboBox(3)->setEditText("wieder alle da");
    QCOMPARE(p->ReMsg, QString("wieder da"));
    QCOMPARE(p->ReChnMsg, QString("wieder alle da"));
    QCOMPARE(p->AwayChnMsg, QString("alle weg"));
    // Rows 1 to 3 are only stored. None of these changes, switches included, sends anything.
    QCOMPARE(f.wire(), QStringList());

    // Row 0: stored at once, given to the engine 5 s after the last change.
    away->comboBox(0)->setEditText("bin ess");
    // The second edit comes 3 s after the first and must restart the wait. After 4999 ms more,
    // 7999 ms have passed since the first edit and still nothing is sent; one more millisecond
    // completes the 5 s since the last one.
    f.fx.platform.advance(3000);
    away->comboBox(0)->setEditText("bin essen @AFKTIME@");
    QCOMPARE(p->AwayMsg, QString("bin essen @AFKTIME@"));
    f.fx.platform.advance(4999);
    QCOMPARE(f.wire(), QStringList());
    f.fx.platform.advance(1);
    QCOMPARE(f.wire(), QStringList{"W1#a#bin essen 0:00"});
    // Its switch: an empty away text when unticked, the text again when ticked.
    away->checkBox(0)->setChecked(false);
    QVERIFY(!p->SendAwayMsg && !away->comboBox(0)->isEnabled());
    // Sent at once, without the clock moving. The empty text is represented by a no-break space,
    // so the line still has a text part.
    QCOMPARE(f.wire(), QStringList{QString::fromUtf8("W1#a#\u00A0")});
    f.fx.platform.advance(60000); // the refresh sends nothing while unticked
    QCOMPARE(f.wire(), QStringList());
    away->checkBox(0)->setChecked(true);
    // The clock has advanced 3000 + 5000 + 60000 ms since the window opened, that is 68 s, and the
    // time is given in hours and whole minutes: 0:01.
    QCOMPARE(f.wire(), QStringList{"W1#a#bin essen 0:01"});
    QCOMPARE(f.frame.calls.filter("SetAway"), QStringList());
    // Deleted and not closed, since closing would end away mode. QPointer does not own the window,
    // so it has to be deleted by hand while the frame still exists.
    delete away;
}

void TstFrmDia::awayEscapeFromEveryControl_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("message row") << "combo";
    QTest::newRow("check box") << "check";
    QTest::newRow("received pane") << "pane";
    QTest::newRow("close button") << "button";
}

// Escape is sent to the focused control, because a combo box or text pane may keep the key to
// itself. From each kind of control it must end away mode exactly once and close the window.
void TstFrmDia::awayEscapeFromEveryControl() {
    QFETCH(QString, control);
    Fixture f;
    // Row 1 is the one that gets the focus, and it is enabled only while its switch is on; a
    // disabled control could not take the focus.
    f.profile->SendReMsg = true;
    f.frame.away = true;
    QPointer<frmAway> away = new frmAway(&f.frame);
    away->show();
    QApplication::setActiveWindow(away);
    QVERIFY(QTest::qWaitForWindowActive(away));
    // Any name other than the three tested here ends up at the received pane, so a new row in the
    // table needs its own branch.
    QWidget* target = control == "combo"    ? static_cast<QWidget*>(away->comboBox(1))
                      : control == "check"  ? static_cast<QWidget*>(away->checkBox(2))
                      : control == "button" ? static_cast<QWidget*>(away->closeButton())
                                            : away->findChild<QTextEdit*>();
    QVERIFY(target);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_Escape);
    QCOMPARE(f.frame.calls.filter("SetAway"), QStringList{"SetAway(0)"});
    QTRY_VERIFY(away.isNull());
}

QTEST_MAIN(TstFrmDia)
#include "tst_frmdia.moc"
