// The channel window against a real engine on a fake socket and a recording frame.
#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "common/findbarkeys.h"
#include "enginetester.h"
#include "support/norvoerror.h"
#include "ui/channel/frmchn.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <QWheelEvent>
#include <QWindow>

namespace {

// Stands in for the main window. It hands out the fixture's engine and application and notes the
// callbacks the tests check as text, in the order they come. Callbacks with an empty body leave no
// trace, so a comparison of the whole list is not upset by them.
class RecordingFrame : public MainFrame {
public:
    explicit RecordingFrame(NorvoEngine& e, NorvoApplication& a) : engine(e), app(a) {}
    NorvoEngine& engine;
    NorvoApplication& app;
    QStringList calls;
    // Kept apart from calls, so that icon changes do not get into the exact comparisons of the
    // call list.
    QList<int> icons;
    int numChannels = 1;

    NorvoEngine& Norvo() override { return engine; }
    NorvoApplication& App() override { return app; }
    void ChildPlugIn(ChildWindow* x) override { calls << "ChildPlugIn(" + x->Tag() + ")"; }
    void ChildSelected(const QString&) override {}
    void FavoritesChanged() override { calls << "FavoritesChanged()"; }
    void ChildClosed(const QString& k) override { calls << "ChildClosed(" + k + ")"; }
    void ChannelClosed(const QString& c) override { calls << "ChannelClosed(" + c + ")"; }
    void DialogClosed(const QString&) override {}
    void SetChildIcon(const QString&, int icon) override { icons << icon; }
    void NextChildZOrder(int n) override { calls << "NextChildZOrder(" + QString::number(n) + ")"; }
    void ChnQueueAdd(const QString&, const QString&, const QString&, bool) override {}
    void OpenDialog(const QString& n) override { calls << "OpenDialog(" + n + ")"; }
    void OpenURL(QString& u) override { calls << "OpenURL(" + u + ")"; }
    void OpenMail(const QString& n) override { calls << "OpenMail(" + n + ")"; }
    void OpenProfile(const QString& n) override { calls << "OpenProfile(" + n + ")"; }
    void UpdateSettings() override {}
    void MsgBoxCallback(int, int) override {}
    void TraceNet(const QString& ip) override { calls << "TraceNet(" + ip + ")"; }
    int ControlState() const override { return 3; }
    void SetControlState(int) override {}
    int NumChannels() const override { return numChannels; }
    bool DockFriends() const override { return false; }
    void SetDockFriends(bool) override {}
    bool Away() const override { return false; }
    void SetAway(bool a) override { calls << QStringLiteral("SetAway(%1)").arg(a); }
    void SetFlash(bool f) override { calls << QStringLiteral("SetFlash(%1)").arg(f); }
    bool IsActive() const override { return true; }
    QWidget* frameWidget() override { return nullptr; }
};

// One complete set-up for a test. The order of the members matters: the directory comes first
// because the application and the profile take their paths from it, and the frame comes after the
// engine and the application it refers to. Destruction runs the other way round, so the directory
// goes last.
struct Fixture {
    QTemporaryDir dir;
    EngineFixture fx{"Me"};
    NorvoApplication app{dir.path()};
    std::shared_ptr<NorvoProfile> profile = std::make_shared<NorvoProfile>(dir.path() + "/profiles/");
    RecordingFrame frame{fx.engine, app};
    frmChn* win = nullptr;

    // The two logging switches go into the profile before the window is built; by default nothing
    // is logged.
    explicit Fixture(bool autoLog = false, bool html = false) {
        app.SetSecretStore(nullptr);
        profile->Initialize("Me", QString());
        profile->ChnAutoLog = autoLog;
        profile->HTMLAutoLog = html;
        app.DefaultProfile = profile;
        // The alias turns up in the text of the operator notice, "von Server Alpha".
        NorvoEngineTester::setServerAlias(fx.engine, "Alpha");
        win = new frmChn(&frame);
        // The fixture owns the window. If closing deleted it, a test could not look at it after
        // close(), and the destructor would delete it a second time.
        win->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // Runs before the members are destroyed, so the window goes while its frame, engine and
    // profile still exist. A test that has deleted the window itself sets win to null, which
    // delete accepts.
    ~Fixture() { delete win; }
    // The text of the display, line by line. Pending output is flushed first, and the time of day
    // is replaced to keep the expected text constant: "[Anna betritt Channel Lobby @ 12:34:56]"
    // becomes "[Anna betritt Channel Lobby @ T]".
    QStringList lines() {
        win->display().flush();
        QStringList out;
        for (int i = 0; i < win->display().lineCount(); ++i)
            out << win->display().lineText(i).replace(QRegularExpression(" @ \\d\\d:\\d\\d:\\d\\d"), " @ T");
        return out;
    }
    // The lines the engine has sent since the last call. Reading uses them up, which is why some
    // tests call wire() and drop the result: the join and operator requests of Initialize are then
    // out of the way.
    QStringList wire() {
        QStringList out;
        for (const QByteArray& l : fx.written().split('\n'))
            if (!l.isEmpty())
                out << QString::fromUtf8(l);
        return out;
    }
};

} // namespace

// Each test builds its own Fixture, so none depends on what another left behind. Events from the
// server are played by calling the window's methods directly; what the window does in return shows
// in lines(), wire() and the frame's records.
class TstFrmChn : public QObject {
    Q_OBJECT

private slots:
    void initializeNeedsChannelAndNick();
    void initializeRegistersAndAsks();
    void captionShowsTheChannelNameAsItIs();
    void ownJoinAsOperator();
    void joinsLeavesAndMessages();
    void buttonMessagesHiddenCompletely();
    void kickedStaysOpen();
    void viewsPerLevel();
    void leftColumnLayout();
    void typedCommandsReachTheEngine();
    void upAfterSendingRecallsTheLine();
    void linkOpensOnPressWithItsText();
    void floodingAndShortcut();
    void findBarTakesEscapeFromTheOperatorTools();
    void floodDefence_data();
    void floodDefence();
    void autoLog();
    void userMenuCommands();
    void closingLeaves();
    void favouriteReachesTheChannelList();
    void emoteButtonsFollowTheTab_data();
    void emoteButtonsFollowTheTab();
    void deletedUnderItsMenuOrDialog_data();
    void deletedUnderItsMenuOrDialog();
    void highlightColourFromTheMenu();
};

void TstFrmChn::initializeNeedsChannelAndNick() {
    Fixture f;
    // The nick is still "Me" here, so the empty channel name alone has to cause the error.
    QVERIFY_THROWS_EXCEPTION(NorvoError, f.win->Initialize(""));
    // Now the other way round: a valid channel name, but no nick.
    NorvoEngineTester::setUsername(f.fx.engine, "");
    try {
        f.win->Initialize("Lobby");
        QFAIL("no error");
    } catch (const NorvoError& e) {
        // Number and text are both checked, as callers can tell errors apart by either.
        QCOMPARE(e.number(), NorvoError::AppBase);
        QCOMPARE(e.description(), QString("frmChn.Initialize: invalid arguments"));
    }
}

void TstFrmChn::initializeRegistersAndAsks() {
    Fixture f;
    f.win->Initialize("Lobby");
    QCOMPARE(f.win->Tag(), QString("C Lobby"));
    QCOMPARE(f.win->windowTitle(), QString("Lobby"));
    QCOMPARE(f.frame.calls, QStringList{"ChildPlugIn(C Lobby)"});
    // The join of the channel and the request for its operators.
    QCOMPARE(f.wire(), (QStringList{"jLobby", "oLobby"}));
    // Asking to join shows nothing yet; the first lines come with ChnJoin.
    QVERIFY(f.lines().isEmpty());
}

void TstFrmChn::captionShowsTheChannelNameAsItIs() {
    // "[*]" would be taken for the place of the window's modified mark and vanish.
    Fixture f;
    f.win->Initialize("Lo[*]bby");
    QCOMPARE(f.win->Title(), QString("Lo[*]bby"));
    // The native window exists only once the widget has been shown. Its title is the one Qt has
    // already worked on, so a swallowed "[*]" would be noticed here and not in Title().
    f.win->show();
    QVERIFY(f.win->windowHandle());
    QCOMPARE(f.win->windowHandle()->title(), QString("Lo[*]bby"));
}

void TstFrmChn::ownJoinAsOperator() {
    Fixture f;
    NorvoChannel c;
    c.Name = "Lobby";
    c.Topic = "Plaudern";
    c.URL = "http://x.de";
    // Topic and address have to be in the engine's channel list before the own join, which prints
    // them ahead of the join line.
    NorvoEngineTester::channels(f.fx.engine).add("Lobby", c);
    f.profile->ApplyRules = true; // unregistered (rights 0x800 clear means registered)
    f.win->Initialize("Lobby");
    // Bit 8 leads to level 2; with bit 4 in its place, as in kickedStaysOpen, the level is 1.
    f.win->ChnJoin("Me", 1 | 2 | 8, "1.2.3.4", "");
    QCOMPARE(f.win->OwnLevel(), 2);
    // 114 is 64 + 32 + 16 + 2. Before the join the window has 66, so 32 and 16 come with the
    // level.
    QCOMPARE(f.win->ViewFlags(), 114);
    QCOMPARE(f.lines(),
             (QStringList{"[Thema: Plaudern]", "[URL: http://x.de ]",
                          "[Me (1.2.3.4) betritt Channel Lobby @ T]", "[Me erhält Oprechte von Server Alpha]",
                          "[Operator-Tools aktiv - zum Deaktivieren <Esc> drücken]"}));
    QCOMPARE(f.frame.icons.last(), 69);
    QVERIFY(f.win->IsUser("Me"));
    // User names are looked up with their exact case.
    QVERIFY(!f.win->IsUser("me"));
}

void TstFrmChn::joinsLeavesAndMessages() {
    Fixture f;
    f.win->Initialize("Lobby");
    f.win->ChnJoin("Me", 1 | 2, "", "");
    // A text given with the join becomes a message line of its own after the join line. The
    // address is not shown here, whereas the own join with bit 8 in ownJoinAsOperator does show
    // it.
    f.win->ChnJoin("Anna", 1, "9.9.9.9", "hallo alle");
    // The own nick "Me" is found although it is written in lower case and stands between tags, and
    // the tags appear in the display as plain text.
    f.win->ChnMsg("Anna", "hi <b>me</b>", 97, 1);
    QCOMPARE(f.frame.icons.last(), 8); // own nick highlighted
    // Type 99 is shown without the colon, "Anna wie gehts", where type 97 gives "Anna: ...".
    f.win->ChnMsg("Anna", "wie gehts", 99, 1);
    QCOMPARE(f.frame.icons.last(), 6);
    f.win->ChnLeave("Anna", 1, "");
    QCOMPARE(f.frame.icons.last(), 70);
    f.win->ChnMuted("Bob", "Op", true);
    f.win->Ignored("Bob", true); // not listed: nothing
    f.win->FriendOnOff("Bob", true);
    // Going offline adds no line for Bob; the expected list holds only "[Bob ist online]".
    f.win->FriendOnOff("Bob", false);
    // "ME" is taken as the own nick, so here, unlike in IsUser, case does not count. The reason is
    // put at the end of the warning.
    f.win->Warned("ME", "Op", "Regeln!");
    QCOMPARE(f.lines(), (QStringList{"[Me betritt Channel Lobby @ T]", "[Anna betritt Channel Lobby @ T]",
                                     "Anna: hallo alle", "Anna: hi <b>me</b>", "Anna wie gehts",
                                     "[Anna verlässt Channel Lobby @ T]",
                                     "[Bob wurde von Op stummgeschaltet @ T]", "[Bob ist online]",
                                     "[WARNUNG: Du wurdest von Op verwarnt, weil du gegen die Channelregeln "
                                     "verstoßen hast. Regeln!]"}));
    QVERIFY(!f.win->IsUser("Anna"));
    // The frame reports itself as active, and even the message with the own nick asked for no
    // flashing.
    QVERIFY(f.frame.calls.filter("SetFlash").isEmpty());
}

void TstFrmChn::buttonMessagesHiddenCompletely() {
    Fixture f;
    f.profile->HideButtonMsgs = true;
    f.win->Initialize("Lobby");
    // Drops the icons set so far, so that the check below sees the message's effect alone.
    f.frame.icons.clear();
    // The text is the own nick: if highlighting ran in spite of the hiding, an icon would be
    // recorded.
    f.win->ChnMsg("Anna", "Me", 100, 1);
    QVERIFY(f.lines().isEmpty());
    QVERIFY(f.frame.icons.isEmpty());
}

// A kick takes away the level and the entry in the user list, but the window remains with its
// text. Only the own ChnLeave, see closingLeaves, reports the channel as closed.
void TstFrmChn::kickedStaysOpen() {
    Fixture f;
    f.win->Initialize("Lobby");
    f.win->ChnJoin("Me", 1 | 4, "", "");
    QCOMPARE(f.win->OwnLevel(), 1);
    f.win->ChnKicked("Me", "Op", 0);
    QCOMPARE(f.win->OwnLevel(), 0);
    QCOMPARE(f.frame.icons.last(), 9);
    QVERIFY(!f.win->IsUser("Me"));
    QCOMPARE(f.lines().last(), QString("[Me wurde von Op gekickt @ T]"));
    QVERIFY(f.frame.calls.filter("ChannelClosed").isEmpty());
}

// The view is kept per level. What is switched at level 2 must not touch level 0, and must be back
// when level 2 is reached again.
void TstFrmChn::viewsPerLevel() {
    Fixture f;
    f.win->Initialize("Lobby");
    QCOMPARE(f.win->ViewFlags(), 66);
    f.win->ChnJoin("Me", 1 | 8, "", "");
    QCOMPARE(f.win->ViewFlags(), 114);
    f.win->MenuCommand("v_perm"); // hide the permanent-operator buttons at level 2
    // 98: just the bit with the value 16 is gone.
    QCOMPARE(f.win->ViewFlags(), 114 & ~16);
    f.win->Opped("Me", "Op", false);
    QCOMPARE(f.win->OwnLevel(), 0);
    QCOMPARE(f.win->ViewFlags(), 66);
    f.win->ChnJoin("Me", 1 | 8, "", "");
    // 98 again and not the 114 of the first join, although level 0 showed 66 in between.
    QCOMPARE(f.win->ViewFlags(), 114 & ~16);
}

void TstFrmChn::leftColumnLayout() {
    Fixture f;
    f.win->Initialize("Lobby");
    f.win->resize(600, 400);
    // ApplyView sets the whole combination, it does not add to the old one. The second call below
    // leaves out Left, and the column moves back to the right.
    f.win->ApplyView(ChnView::Left | ChnView::UserButtons);
    const ChannelLayout& l = f.win->layoutRects();
    // 1440 twips make an inch, so the width follows the screen's resolution: at 96 dpi 1950 twips
    // are 130 pixels. The fraction is cut off, not rounded.
    const int column = int(1950.0 * f.win->logicalDpiX() / 1440.0);
    QCOMPARE(l.input.x(), column);
    QCOMPARE(l.chat.x(), column);
    // QRect::bottom() is the last row inside the rectangle, hence the 1 to get the edge at 400.
    QCOMPARE(l.userButtons.bottom() + 1, 400);
    QCOMPARE(l.users.x(), 0);
    f.win->ApplyView(ChnView::UserButtons);
    QCOMPARE(f.win->layoutRects().input.x(), 0);
    // On the right the column begins its own width before the window's edge, at 470 with 96 dpi.
    QCOMPARE(f.win->layoutRects().users.x(), 600 - column);
}

void TstFrmChn::typedCommandsReachTheEngine() {
    Fixture f;
    f.win->Initialize("Lobby");
    // Takes out the lines sent by Initialize; the comparison below expects the typed ones only.
    f.wire();
    f.win->show();
    // Keyboard focus needs an active window; without it focusWidget() would not give the input.
    QApplication::setActiveWindow(f.win);
    QVERIFY(QTest::qWaitForWindowActive(f.win));
    // Keys go where a user's keys go: to the focused input (the combo box is the line edit's
    // focus proxy).
    auto* combo = f.win->findChild<QComboBox*>();
    QLineEdit* line = combo->lineEdit();
    line->setFocus();
    QWidget* input = QApplication::focusWidget();
    QVERIFY(input == combo || input == line);
    auto typeLine = [&](const QString& text) {
        QTest::keyClicks(input, text);
        QTest::keyClick(input, Qt::Key_Return);
    };
    // Command names are accepted in any case, and the placeholder @CHANNEL@ is replaced by the
    // channel's name before sending. An unknown command is answered in the display and does not
    // reach the server.
    typeLine("/ME winkt");
    typeLine("hallo @CHANNEL@");
    typeLine("/foo");
    QCOMPARE(f.wire(), (QStringList{"gLobby#c#winkt", "gLobby#a#hallo Lobby"}));
    // Sent messages are not shown on sending, so the notice is the only line.
    QCOMPARE(f.lines(), QStringList{"[Unbekannter Befehl: /foo]"});
    // The history takes every entered line, the rejected command too, with the newest at index 0.
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QString("/foo"));

    // What goes out is what was typed: no completion from the history, no history entry that
    // only differs in case.
    typeLine("Ok bis spaeter");
    // "ok" is the beginning of "Ok bis spaeter" in the history, and "Hallo @channel@" below
    // differs from an earlier entry only in case. Both would go out changed if the combo box
    // completed or matched without regard to case.
    typeLine("ok");
    typeLine("Hallo @channel@");
    QCOMPARE(f.wire(), (QStringList{"gLobby#a#Ok bis spaeter", "gLobby#a#ok", "gLobby#a#Hallo Lobby"}));

    // Down walks into the history (newest first), Up back; Up over the newest line brings back
    // what was being typed, and Up on typed text keeps it.
    QTest::keyClicks(input, "halb");
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(line->text(), QString("halb"));
    QTest::keyClick(input, Qt::Key_Down);
    QCOMPARE(line->text(), QString("Hallo @channel@"));
    QTest::keyClick(input, Qt::Key_Down);
    QCOMPARE(line->text(), QString("ok"));
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(line->text(), QString("Hallo @channel@"));
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(line->text(), QString("halb"));
    // Otherwise the next keys would be added to "halb".
    line->clear();

    // Tab completes from the user list and keeps the focus in the input.
    f.win->ChnJoin("Annabell", 1, "", "");
    // The last word alone is completed, whatever its case: "ann" becomes "Annabell" with a blank
    // after it, and "hi" stays.
    QTest::keyClicks(input, "hi ann");
    QTest::keyClick(input, Qt::Key_Tab);
    QCOMPARE(line->text(), QString("hi Annabell "));
    // Tab usually moves the focus to the next widget, so the input has to catch the key first.
    QCOMPARE(QApplication::focusWidget(), input);
}

// With an empty input, Up fetches the line sent last. This differs from the "halb" case above,
// where Up leaves unsent text as it is.
void TstFrmChn::upAfterSendingRecallsTheLine() {
    Fixture f;
    f.win->Initialize("Lobby");
    f.win->show();
    QApplication::setActiveWindow(f.win);
    QVERIFY(QTest::qWaitForWindowActive(f.win));
    QLineEdit* line = f.win->findChild<QComboBox*>()->lineEdit();
    line->setFocus();
    QWidget* input = QApplication::focusWidget();
    QTest::keyClicks(input, "hallo");
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(line->text(), QString());
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(line->text(), QString("hallo"));
}

void TstFrmChn::linkOpensOnPressWithItsText() {
    Fixture f;
    f.win->Initialize("Lobby");
    f.win->resize(600, 400);
    f.win->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.win));
    f.win->ChnMsg("Anna", "siehe www.example.org/a%20b hier", 97, 1);
    // The message must be in the document before its text can be searched.
    f.win->display().flush();
    auto* view = f.win->findChild<QTextBrowser*>();
    QVERIFY(view);
    // The text is used to find a spot inside the link; the index serves as the cursor position in
    // the document.
    const int at = view->document()->toPlainText().indexOf("example");
    QVERIFY(at > 0);
    QTextCursor c(view->document());
    c.setPosition(at);
    // cursorRect() gives viewport coordinates, so the mouse events have to go to the viewport and
    // not to the view itself.
    const QPoint p = view->cursorRect(c).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, p);
    // The link goes to the frame as written, with "%20" kept and no scheme put in front.
    QCOMPARE(f.frame.calls.filter("OpenURL"), QStringList{"OpenURL(www.example.org/a%20b)"});
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, p);
    // Still one: the release must not open the link a second time.
    QCOMPARE(f.frame.calls.filter("OpenURL").size(), 1);
}

void TstFrmChn::floodingAndShortcut() {
    Fixture f;
    f.win->Initialize("Lobby");
    f.win->ChnJoin("Me", 1 | 8, "", "");
    f.win->ChnJoin("Flo", 1, "", "");
    f.wire();
    f.win->show();
    QApplication::setActiveWindow(f.win);
    QVERIFY(QTest::qWaitForWindowActive(f.win));
    QTest::keyClick(f.win->findChild<QComboBox*>()->lineEdit(), Qt::Key_F12, Qt::ControlModifier);
    QVERIFY(f.wire().isEmpty()); // nobody reported yet
    // The window remembers the reported name; Ctrl+F12 has its target from here on.
    f.win->Flooding("Flo");
    QCOMPARE(f.lines().last(),
             QString("[FLOODING - ignoriere Nachrichten - User: Flo - <Strg-F12> für Kickban]"));
    QTest::keyClick(f.win->findChild<QComboBox*>()->lineEdit(), Qt::Key_F12, Qt::ControlModifier);
    // The engine's kick-ban: the ban line, then the kick line.
    QCOMPARE(f.wire(), (QStringList{"tLobby#e#a#Flo", "fFlo#Lobby"}));
}

// Esc in the find bar closes the bar; only Esc elsewhere switches the operator tools off.
void TstFrmChn::findBarTakesEscapeFromTheOperatorTools() {
    Fixture f;
    // Stands for active operator tools; the second Esc at the end has to clear it.
    f.profile->ApplyRules = true;
    f.win->Initialize("Lobby");
    f.win->ChnJoin("Me", 1 | 2 | 8, "", "");
    f.win->ChnMsg("Anna", "Hallo Me", 97, 1);
    ChatFindBar* bar = OpenFindBarByKey(f.win);
    QVERIFY(bar);
    QLineEdit* input = f.win->findChild<QComboBox*>()->lineEdit();
    // The search ignores case: "hallo" finds the one "Hallo" in Anna's message.
    QTest::keyClicks(bar->textField(), "hallo");
    QCOMPARE(bar->matchCount(), 1);
    // Taken before Esc, to show that closing the bar adds no line to the display.
    const QStringList before = f.lines();
    QTest::keyClick(bar->textField(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(f.profile->ApplyRules);
    QCOMPARE(f.lines(), before);
    // Closing the bar returns the focus to the input, so the next Esc goes to the window.
    QVERIFY(input->hasFocus());
    QTest::keyClick(input, Qt::Key_Escape);
    QVERIFY(!f.profile->ApplyRules);
}

// The automatic kick-ban needs three things at once: AntiFlood, ApplyRules and bit 8 in the own
// rights. The first row has them all and each other row lacks one. A temporary operator, bit 4,
// also gets the notice without the hint at Ctrl+F12.
void TstFrmChn::floodDefence_data() {
    QTest::addColumn<bool>("antiFlood");
    QTest::addColumn<bool>("applyRules");
    QTest::addColumn<int>("ownRights");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("kickBan");
    const QString manual = "[FLOODING - ignoriere Nachrichten - User: Flo - <Strg-F12> für Kickban]";
    QTest::newRow("defence on") << true << true << (1 | 8) << "[FLOODING - auto kickban Flo]" << true;
    QTest::newRow("defence off") << false << true << (1 | 8) << manual << false;
    QTest::newRow("operator tools off") << true << false << (1 | 8) << manual << false;
    QTest::newRow("temporary operator")
        << true << true << (1 | 4) << "[FLOODING - ignoriere Nachrichten - User: Flo]" << false;
}

void TstFrmChn::floodDefence() {
    QFETCH(bool, antiFlood);
    QFETCH(bool, applyRules);
    QFETCH(int, ownRights);
    QFETCH(QString, notice);
    QFETCH(bool, kickBan);
    Fixture f;
    f.win->Initialize("Lobby");
    f.win->ChnJoin("Me", ownRights, "", "");
    f.win->ChnJoin("Flo", 1, "", "");
    // Set after Initialize and the joins, so the window has to read the switches when the flooding
    // is reported.
    f.profile->AntiFlood = antiFlood;
    f.profile->ApplyRules = applyRules;
    f.wire();
    f.win->Flooding("Flo");
    QCOMPARE(f.lines().last(), notice);
    // The engine's kick-ban is the ban line, then the kick line: a kick alone is no defence.
    const QStringList kickBanLines{"tLobby#e#a#Flo", "fFlo#Lobby"};
    QCOMPARE(f.wire(), kickBan ? kickBanLines : QStringList());
    // Ctrl+F12 still knows the last flooder either way.
    if (ownRights & 8) {
        // Only for rows with bit 8. In the row "defence on" this is a second kick-ban for the same
        // name: the comparison above has used up the first one, so the expected lines are the same
        // again.
        f.win->show();
        QApplication::setActiveWindow(f.win);
        QVERIFY(QTest::qWaitForWindowActive(f.win));
        QTest::keyClick(f.win->findChild<QComboBox*>()->lineEdit(), Qt::Key_F12, Qt::ControlModifier);
        QCOMPARE(f.wire(), kickBanLines);
    }
}

void TstFrmChn::autoLog() {
    // Both switches on: logging from the start, and as HTML.
    Fixture f(true, true);
    f.win->Initialize("Lobby");
    f.win->ChnMsg("Anna", "<b>ä", 97, 1);
    f.win->display().flush();
    const QString path = f.win->logPath();
    // The path is compared in canonical form, since the temporary directory may be reached through
    // a symbolic link.
    QVERIFY(path.startsWith(QDir(f.dir.path() + "/chatlog/channels").canonicalPath()));
    QVERIFY(path.endsWith(".html"));
    // Closing ends the log; the final "</body>" is checked in the file as it is after that. The
    // window object itself survives and is deleted by the fixture.
    f.win->close();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    QVERIFY(log.contains("[Auto-Logging aktiv - "));
    // Typed markup is escaped, so it cannot become part of the page, and the umlaut is stored as
    // UTF-8, the two bytes C3 A4.
    QVERIFY(log.contains("Anna: &lt;b&gt;\xC3\xA4</p>"));
    QVERIFY(log.endsWith("</body>"));
}

void TstFrmChn::userMenuCommands() {
    Fixture f;
    f.win->Initialize("Lobby");
    f.win->ChnJoin("Anna", 3, "", "");
    f.wire();
    f.win->MenuCommand("u_dia", "Anna");
    f.win->MenuCommand("u_info", "Anna");
    // Plays the server's answer to the "kAnna" request; showing it switches on the info box.
    f.win->DisplayUserInfo("Anna", "1.2.3.4", "12");
    QVERIFY(f.win->ViewFlags() & ChnView::InfoBox);
    f.win->UpdateBanList([] {
        NorvoChatUsers b;
        b.AddBy("84.12.5.?", 1195300800);
        return b;
    }());
    f.win->MenuCommand("b_trace");
    // The answer belongs to the address just traced. The first part of the host name is shown as
    // "?", in keeping with the wildcard: "a.b.c" becomes "?.b.c".
    f.win->Traced(true, "84.12.5.1", "a.b.c");
    // Nobody asked for this address, so it must not add a line.
    f.win->Traced(true, "9.9.9.9", "x.y");
    // mid(1) skips the ChildPlugIn call of Initialize, and in the lines below Anna's join.
    QCOMPARE(f.frame.calls.mid(1), (QStringList{"OpenDialog(Anna)", "TraceNet(84.12.5.1)"}));
    QCOMPARE(f.lines().mid(1), QStringList{"[84.12.5.1 aufgelöst als ?.b.c]"});
    QCOMPARE(f.wire(), QStringList{"kAnna"}); // the user-info request
}

void TstFrmChn::closingLeaves() {
    Fixture f;
    f.win->Initialize("Lobby");
    f.wire();
    // The own leave closes the window, and the frame has to hear of it exactly once.
    f.win->ChnLeave("Me", 0, "");
    QVERIFY(f.frame.calls.contains("ChannelClosed(Lobby)"));
    QCOMPARE(f.frame.calls.filter("ChannelClosed").size(), 1);
    QVERIFY(!f.win->isVisible());
}

void TstFrmChn::favouriteReachesTheChannelList() {
    Fixture f;
    f.win->Initialize("Lobby");
    // The command does two things: it enters the channel in the profile and tells the frame, which
    // would otherwise not know that its list is out of date.
    f.win->MenuCommand("fav");
    QVERIFY(f.profile->Favorites.contains("Lobby"));
    QCOMPARE(f.frame.calls.filter("FavoritesChanged"), QStringList{"FavoritesChanged()"});
}

void TstFrmChn::emoteButtonsFollowTheTab_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("arrow key") << "key";
    QTest::newRow("mouse wheel") << "wheel";
    QTest::newRow("click") << "click";
}

// However the tab is changed, by key, wheel or mouse, the buttons must show the set of the current
// tab and send its texts. An own set with recognisable names is used for this.
void TstFrmChn::emoteButtonsFollowTheTab() {
    QFETCH(QString, how);
    Fixture f;
    NorvoButtonSet mine;
    mine.Initialize("Meine");
    for (int i = 0; i < NorvoButtonSet::ButtonCount; ++i)
        mine.SetButton(i, QStringLiteral("M%1").arg(i), QStringLiteral("meins %1").arg(i), QString());
    // In the profile before Initialize and UpdateButtons, so that the set gets a tab, the last
    // one.
    f.profile->ButtonSets.add(mine.Name(), mine);
    f.win->Initialize("Lobby");
    f.win->UpdateButtons();
    f.win->resize(700, 500);
    f.win->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.win));
    auto* tabs = f.win->findChild<QTabBar*>();
    QVERIFY(tabs);
    const int target = tabs->count() - 1;
    QCOMPARE(tabs->tabText(target), QString("Meine"));
    QVERIFY(tabs->currentIndex() != target);
    QList<QPushButton*> buttons;
    // Only the direct children of the tab bar's parent, to keep out push buttons elsewhere in the
    // window. The count must match, because the buttons are addressed by index below.
    for (QPushButton* b : tabs->parentWidget()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        buttons << b;
    QCOMPARE(buttons.size(), NorvoButtonSet::ButtonCount);
    const QString before = buttons.first()->text();
    // Makes sure the own set is not showing already; otherwise the final check would prove
    // nothing.
    QVERIFY(before != "M0");

    // Key and wheel go step by step to the last tab, so several rounds may be needed; a click gets
    // there in one.
    while (tabs->currentIndex() != target) {
        const int was = tabs->currentIndex();
        if (how == "key") {
            QTest::keyClick(tabs, Qt::Key_Right);
        } else if (how == "wheel") {
            const QPointF at = tabs->tabRect(was).center();
            // An angle of -120 is one notch downwards, which moves to the next tab.
            QWheelEvent wheel(at, tabs->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(tabs, &wheel);
        } else {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(target).center());
        }
        // Ends the test if a step had no effect; without this the loop would never stop.
        QVERIFY2(tabs->currentIndex() != was, "the tab did not change");
    }
    for (int i = 0; i < NorvoButtonSet::ButtonCount; ++i)
        QCOMPARE(buttons.at(i)->text(), QStringLiteral("M%1").arg(i));
    f.wire();
    buttons.at(2)->click();
    // The button sends its text "meins 2" and not its label "M2".
    QCOMPARE(f.wire(), QStringList{"gLobby#b#meins 2"});
}

void TstFrmChn::deletedUnderItsMenuOrDialog_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("chat menu") << "chat";
    QTest::newRow("user menu") << "users";
    QTest::newRow("ban list menu") << "bans";
    QTest::newRow("highlight colour") << "colour";
    QTest::newRow("save dialog") << "save";
}

// The frame closes a channel window when the session ends, which may happen while one of the
// window's menus or dialogs is open.
void TstFrmChn::deletedUnderItsMenuOrDialog() {
    QFETCH(QString, what);
    Fixture f;
    f.win->Initialize("Lobby");
    f.win->ChnJoin("Me", 1 | 8, "", "");
    f.win->ChnJoin("Anna", 1, "", "");
    f.win->ChnMsg("Anna", "hallo", 97, 1);
    f.win->resize(700, 500);
    f.win->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.win));

    // Counts the dialogs and menus now visible as top-level windows.
    auto openDialogs = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->isVisible() && (qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w));
        return n;
    };
    // Guards against an empty success: it shows that something really was open when the window was
    // deleted.
    bool seenOpen = false;
    QPointer<frmChn> watch(f.win);
    // Runs as soon as an event loop turns again, be it one started by the menu or dialog or the
    // waiting loop at the end. It is set up before opening, because opening may not return until
    // the menu is closed.
    QTimer::singleShot(0, [&] {
        seenOpen = openDialogs() > 0;
        delete f.win;
        // Keeps the fixture's destructor from deleting the window again.
        f.win = nullptr;
    });
    // Should a menu or dialog still be up (it would block the test), it is closed.
    // The timer is the test's own, so it never fires into a later test.
    QTimer closer;
    closer.setSingleShot(true);
    connect(&closer, &QTimer::timeout, this, [] {
        if (QWidget* p = QApplication::activePopupWidget())
            p->close();
        if (QWidget* m = QApplication::activeModalWidget())
            m->close();
    });
    // Shorter than the 5000 ms waited below, so that a stuck menu is gone before the check gives
    // up.
    closer.start(3000);
    const QPoint at(10, 10);
    if (what == "chat") {
        auto* view = f.win->findChild<QTextBrowser*>();
        QVERIFY(view);
        // The signal is raised directly, which spares the test a right click that platforms
        // deliver differently.
        emit view->customContextMenuRequested(at);
    } else if (what == "users" || what == "bans") {
        // A QListWidget is a QListView too, so this finds both lists. The cast below tells them
        // apart: the ban list is a QListWidget, the user list is not.
        QList<QListView*> lists = f.win->findChildren<QListView*>();
        QListView* list = nullptr;
        for (QListView* l : lists)
            if ((what == "bans") == (qobject_cast<QListWidget*>(l) != nullptr))
                list = l;
        QVERIFY(list);
        emit list->customContextMenuRequested(at);
    } else if (what == "colour") {
        f.win->MenuCommand("u_color", "Anna");
    } else {
        f.win->MenuCommand("save");
    }
    // The QPointer turns null when the window is destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(!watch, 5000);
    QVERIFY2(seenOpen, "no menu or dialog was open when the window went");
    // Nothing the window had opened may stay on the screen after it.
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(), 0, 5000);
}

void TstFrmChn::highlightColourFromTheMenu() {
    Fixture f;
    f.win->Initialize("Lobby");
    f.win->ChnJoin("Anna", 1, "", "");
    f.win->show();
    // Returns with the dialog still open; the colour is stored only when the dialog is accepted.
    f.win->MenuCommand("u_color", "Anna");
    QColorDialog* dialog = nullptr;
    // The search is repeated on each try, so the dialog may appear late.
    QTRY_VERIFY_WITH_TIMEOUT((dialog = f.win->findChild<QColorDialog*>()) && dialog->isVisible(), 5000);
    dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
    dialog->accept();
    QVERIFY(f.profile->HighUsersEnabled);
    const NorvoHighlight* h = f.profile->HighUsers.find("Anna");
    QVERIFY(h);
    // Red 0x12, green 0x34 and blue 0x56 give 0x12 + (0x34 << 8) + (0x56 << 16).
    QCOMPARE(h->Color, quint32(0x563412)); // stored the Windows way, red in the low byte
}

QTEST_MAIN(TstFrmChn)
#include "tst_frmchn.moc"
