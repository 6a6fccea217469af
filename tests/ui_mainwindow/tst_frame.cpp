// The frame as a real window on the offscreen platform: start-up, connection state, taskbar,
// status log, notepad, links, status bar and the router reaching real sub-windows. The engine
// runs on a fake platform; the windows of other libraries are doubles.
#include "fakewindows.h"

#include "app/drawingiconengine.h"
#include "app/norvoprofile.h"
#include "app/programicons.h"
#include "common/fixtureicontheme.h"
#include "enginetester.h"
#include "support/formatting.h"
#include "support/norvoerror.h"
#include "support/windowtitle.h"
#include "ui/dialog/statuslog.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/settings/frmlogin.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

namespace {

// Catches the links the frame hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

// Counts the events of one type a watched object receives.
class EventCounter : public QObject {
public:
    EventCounter(QEvent::Type type, int* count) : m_type(type), m_count(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == m_type)
            ++*m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int* m_count;
};

struct FrameFixture {
    QTemporaryDir dir;
    Journal j;
    FakeFactory factory{j};
    FakePlatform platform;
    frmMain frame{dir.path(), &factory, &platform, false};
    FakeSocket* socket = nullptr;

    FrameFixture() {
        QVERIFY(frame.Load());
        socket = platform.lastSocket();
    }
    // A logged-in engine on the fake socket.
    void online(const QString& nick = QStringLiteral("Me"), qint32 rights = 0x100) {
        NorvoEngineTester::setUsername(frame.Norvo(), nick);
        NorvoEngineTester::setServerRights(frame.Norvo(), rights);
        socket->acceptConnection();
    }
    QString statusText() const { return frmStatus::instance() ? frmStatus::instance()->text() : QString(); }
    QList<QPair<QString, bool>> tabs() const {
        QList<QPair<QString, bool>> out;
        for (int i = 0; i < frame.taskbar()->count(); ++i) {
            const QString key = frame.taskbar()->tabData(i).toString();
            QMdiSubWindow* sub = frame.subWindow(key);
            out << qMakePair(key, sub && sub->isVisible());
        }
        return out;
    }
};

} // namespace

class TestFrame : public QObject {
    Q_OBJECT
private slots:
    void startUp();
    void controlStateEnablesCommands();
    void childRegistry();
    void childOpenedAgainBeforeTheOldSubWindowIsDeleted();
    void tabClickHidesAndShows();
    void tabStripIgnoresOtherButtonsWheelAndKeys();
    void namesWithAmpersandShowAsTyped();
    void tabsShowCaptionMarksAsTyped();
    void cyclingKeys();
    void statusLogKeepsNewest256Lines();
    void statusLogCloseOnlyHides();
    void notepadWritesProfile();
    void linksOpenOnlySafeSchemes();
    void noticeClicks();
    void updateWarningInTipsPane();
    void socketLightStaysFor400ms();
    void routerOpensRealSubWindows();
    void childIconsAfterClosesAndRepeats();
    void iconsFromTheThemeGreyWhenDisabled();
    void menuIconsDecodedWhenTheMenuIsShown();
    void disconnectKeepsDialogsLoginClosesThem();
    void loginWindowFromToolbar();
    void traceNet();
    void minuteTimerPingsEveryFourthMinute();
};

void TestFrame::startUp() {
    FrameFixture f;
    QVERIFY(f.frame.windowTitle().startsWith(QStringLiteral("Norvo Client FE buildID 0036")));
    QCOMPARE(f.frame.childKeys(), QStringList({"I status"}));
    const QString log = f.statusText();
    QVERIFY(log.startsWith(NorvoEngine::ClientID()));
    QVERIFY(log.contains(QStringLiteral("This is build 0036.")));
    QVERIFY(log.contains(QStringLiteral(" created on ")));
    QVERIFY(log.trimmed().endsWith(u'.') || log.trimmed().endsWith(u')'));
    QCOMPARE(f.frame.statusBarWidget()->statusText(), QStringLiteral("Nicht verbunden (00:00)"));
    QCOMPARE(f.frame.ControlState(), 0);
    QVERIFY(!f.frame.findChild<frmLogin*>()); // AutoShowLogin is off by default
}

void TestFrame::controlStateEnablesCommands() {
    FrameFixture f;
    for (int s : {0, 1, 2, 3, 0}) {
        f.frame.statusBarWidget()->setVipIcon(76);
        f.frame.SetNotice(QStringLiteral(" x"), QStringLiteral("http://a/"));
        if (QToolButton* chat = f.frame.toolButton(QStringLiteral("chatlist")))
            chat->setChecked(true);
        f.frame.SetControlState(s);
        for (const QString& key : frame::StateToolbarKeys())
            QCOMPARE(f.frame.toolButton(key)->isEnabled(), frame::ToolbarEnabled(key, s));
        for (const QString& key : frame::StateMenuKeys())
            QCOMPARE(f.frame.menuAction(key)->isEnabled(), frame::MenuEnabled(key, s));
        QVERIFY(f.frame.statusBarWidget()->statusText().startsWith(frame::StateWord(s)));
        QCOMPARE(f.frame.toolButton(QStringLiteral("chatlist"))->isChecked(), s == 3);
        QCOMPARE(f.frame.statusBarWidget()->vipIcon(), s == 3 ? 76 : 79);
        QCOMPARE(f.frame.NoticeURL().isEmpty(), s == 0);
    }
    // Connecting clears the status log.
    f.frame.SetControlState(1);
    QVERIFY(f.statusText().isEmpty());
    QCOMPARE(f.frame.statusBarWidget()->statusText(), QStringLiteral("Verbinden... "));
}

void TestFrame::childRegistry() {
    FrameFixture f;
    // A key in other letter case is the same key; an empty key is refused.
    class StatusTwin : public FakeChannel {
    public:
        using FakeChannel::FakeChannel;
        QString Tag() const override { return QStringLiteral("I STATUS"); }
    } twin(f.j);
    class NoTag : public FakeChannel {
    public:
        using FakeChannel::FakeChannel;
        QString Tag() const override { return QString(); }
    } none(f.j);
    for (ChildWindow* c : std::initializer_list<ChildWindow*>{&twin, &none}) {
        try {
            f.frame.ChildPlugIn(c);
            QFAIL("registered an invalid key");
        } catch (const NorvoError& e) {
            QCOMPARE(e.number(), NorvoError::AppBase);
            QCOMPARE(e.description(), QStringLiteral("frmMain.addChild: invalid key"));
        }
    }
    QCOMPARE(f.frame.childCount(), 1);
    f.frame.ChildClosed(QStringLiteral("unknown")); // ignored
    f.frame.ChannelClosed(QStringLiteral("unknown"));
    QCOMPARE(f.frame.childCount(), 1);
}

void TestFrame::childOpenedAgainBeforeTheOldSubWindowIsDeleted() {
    FrameFixture f;
    f.online();
    f.frame.OpenDialog(QStringLiteral("Bob"));
    QPointer<QMdiSubWindow> first = f.frame.subWindow(QStringLiteral("D Bob"));
    QVERIFY(first);
    // The dialog reports its close, its sub-window goes later; a new dialog with the same partner
    // opens before that.
    f.frame.DialogClosed(QStringLiteral("Bob"));
    first->close();
    f.frame.OpenDialog(QStringLiteral("Bob"));
    QMdiSubWindow* second = f.frame.subWindow(QStringLiteral("D Bob"));
    QVERIFY(second && second != first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    // The old sub-window's end leaves the new window registered, with its tab.
    QCOMPARE(f.frame.subWindow(QStringLiteral("D Bob")), second);
    QVERIFY(f.frame.childKeys().contains(QStringLiteral("D Bob")));
    int tabs = 0;
    for (int i = 0; i < f.frame.taskbar()->count(); ++i)
        tabs += f.frame.taskbar()->tabData(i).toString() == QLatin1String("D Bob") ? 1 : 0;
    QCOMPARE(tabs, 1);
    QVERIFY(f.frame.windows().dialogs.contains(QStringLiteral("Bob")));
}

void TestFrame::tabClickHidesAndShows() {
    FrameFixture f;
    QMdiSubWindow* status = f.frame.subWindow(QStringLiteral("I status"));
    f.frame.mdiArea()->setActiveSubWindow(status);
    QVERIFY(status->isVisible());
    // The tab of the window in front hides it; clicking again shows it.
    const QPoint tab = f.frame.taskbar()->tabRect(0).center();
    QTest::mouseClick(f.frame.taskbar(), Qt::LeftButton, {}, tab);
    QVERIFY(!status->isVisible());
    QTest::mouseClick(f.frame.taskbar(), Qt::LeftButton, {}, tab);
    QVERIFY(status->isVisible());
}

void TestFrame::tabStripIgnoresOtherButtonsWheelAndKeys() {
    FrameFixture f;
    f.online();
    f.socket->receive("+Lobby#a#Me#x#2##1.2.3.4\n");
    QMdiSubWindow* lobby = f.frame.subWindow(QStringLiteral("C Lobby"));
    QVERIFY(lobby);
    f.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.frame));
    QTabBar* bar = f.frame.taskbar();
    // A left press on a background tab brings its window up and selects the tab.
    f.frame.mdiArea()->setActiveSubWindow(f.frame.subWindow(QStringLiteral("I status")));
    QCOMPARE(bar->currentIndex(), 0);
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QVERIFY(lobby->isVisible());
    QCOMPARE(bar->currentIndex(), 1);
    // The middle button, the wheel and the arrow keys change nothing.
    QTest::mouseClick(bar, Qt::MiddleButton, {}, bar->tabRect(1).center());
    QVERIFY(lobby->isVisible());
    QWheelEvent wheel(bar->tabRect(0).center(), bar->mapToGlobal(bar->tabRect(0).center()), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(bar, &wheel);
    QTest::keyClick(bar, Qt::Key_Left);
    QCOMPARE(bar->currentIndex(), 1);
    QVERIFY(lobby->isVisible());
}

void TestFrame::namesWithAmpersandShowAsTyped() {
    QCOMPARE(frame::MenuText(QStringLiteral("R&B & Soul")), QStringLiteral("R&&B && Soul"));
    FrameFixture f;
    f.online();
    f.socket->receive("+R&B#a#Me#x#2##1.2.3.4\n");
    QCOMPARE(f.frame.taskbar()->tabText(1), QStringLiteral("R&&B"));
    // Server text in the tips pane is never markup.
    f.frame.updateNotice(9999, QStringLiteral("WARN:<b>fett</b>"));
    QStringList shown;
    for (const QLabel* l : f.frame.tipsPane()->findChildren<QLabel*>())
        if (l->textFormat() == Qt::PlainText)
            shown << l->text();
    QVERIFY(shown.contains(QStringLiteral("<b>fett</b>")));
}

void TestFrame::tabsShowCaptionMarksAsTyped() {
    FrameFixture f;
    f.online();
    f.socket->receive("+R[*]B#a#Me#x#2##1.2.3.4\n");
    QCOMPARE(f.frame.taskbar()->tabText(1), QStringLiteral("R[*]B"));
    // The tab follows its window's caption as the caption shows it.
    QWidget* w = f.frame.child(QStringLiteral("C R[*]B"))->widget();
    w->setWindowTitle(LiteralWindowTitle(QStringLiteral("R[*]B (12)")));
    QCOMPARE(f.frame.taskbar()->tabText(1), QStringLiteral("R[*]B (12)"));
}

void TestFrame::cyclingKeys() {
    FrameFixture f;
    f.online();
    f.socket->receive("+A#a#Me#x#2##1.2.3.4\n+B#a#Me#x#2##1.2.3.4\n");
    QCOMPARE(f.frame.childKeys(), QStringList({"I status", "C A", "C B"}));
    f.frame.raiseChild(f.frame.child(QStringLiteral("C B")));
    QCOMPARE(f.frame.taskbar()->currentIndex(), 2);
    // Ctrl+Tab from the last tab skips the status log and goes to A.
    QWidget* focus = f.frame.child(QStringLiteral("C B"))->widget();
    QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(f.frame.taskbar()->currentIndex(), 1);
    // Alt+5 with three tabs selects tab 3.
    QTest::keyClick(focus, Qt::Key_5, Qt::AltModifier);
    QCOMPARE(f.frame.taskbar()->currentIndex(), 2);
    QCOMPARE(f.frame.mdiArea()->activeSubWindow(), f.frame.subWindow(QStringLiteral("C B")));
}

void TestFrame::statusLogKeepsNewest256Lines() {
    FrameFixture f;
    frmStatus* s = frmStatus::instance();
    QVERIFY(s);
    s->Clear();
    // One event-loop turn with more lines than the log keeps (tst_statuslog checks that the
    // dropped ones are never written).
    for (int i = 1; i <= 300; ++i)
        s->StatusMsg(u"line " + QString::number(i), true, false);
    QCOMPARE(s->lineCount(), frmStatus::MaxLines);
    QVERIFY(s->text().startsWith(QStringLiteral("line 45\n")));
    s->StatusMsg(QStringLiteral("no break "), false, false);
    s->StatusMsg(QStringLiteral("continued"), true, true);
    QVERIFY(s->text().endsWith(QStringLiteral("no break continued\n")));
    QCOMPARE(s->lineCount(), frmStatus::MaxLines);
}

void TestFrame::statusLogCloseOnlyHides() {
    FrameFixture f;
    f.frame.log(QStringLiteral("keep me"));
    f.frame.taskbar()->setCurrentIndex(0);
    f.frame.TaskbarCommand(QStringLiteral("w_close"));
    QVERIFY(!f.frame.subWindow(QStringLiteral("I status"))->isVisible());
    // The close box only hides, too.
    f.frame.subWindow(QStringLiteral("I status"))->show();
    f.frame.subWindow(QStringLiteral("I status"))->close();
    QCoreApplication::processEvents();
    QVERIFY(frmStatus::instance());
    QCOMPARE(f.frame.childCount(), 1);
    QVERIFY(f.statusText().contains(QStringLiteral("keep me")));
}

void TestFrame::notepadWritesProfile() {
    FrameFixture f;
    auto profile = f.frame.App().NewProfile();
    QVERIFY(profile->Initialize(QStringLiteral("Me"), QString()));
    f.frame.App().AddProfile(profile);
    f.frame.App().SetCurrentProfile(profile);
    f.frame.ToolbarClick(QStringLiteral("notepad"));
    QVERIFY(frmNotepad::instance());
    QCOMPARE(f.frame.childKeys().last(), QStringLiteral("I notepad"));
    // The window keeps the size it chose (6640 x 4600 twips), not the layout's smaller hint.
    QCOMPARE(frmNotepad::instance()->size(), QSize(6640 / 15, 4600 / 15));
    QPlainTextEdit* note = frmNotepad::instance()->editor();
    QTest::keyClicks(note, QStringLiteral("Notiz"));
    QCOMPARE(profile->Notepad, QStringLiteral("Notiz"));
    note->setPlainText(QString(frmNotepad::MaxChars, u'x'));
    QTest::keyClicks(note, QStringLiteral("y"));
    QCOMPARE(profile->Notepad.size(), frmNotepad::MaxChars);
    QVERIFY(!profile->Notepad.contains(u'y'));
    // A paste goes in as far as there is room; the text keeps non-breaking spaces and lines.
    note->setPlainText(QString(frmNotepad::MaxChars - 3, u'x'));
    note->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QStringLiteral("12345"));
    note->paste();
    QCOMPARE(profile->Notepad.size(), frmNotepad::MaxChars);
    QVERIFY(profile->Notepad.endsWith(QStringLiteral("x123")));
    note->setPlainText(QStringLiteral("a\u00A0b\nc"));
    QCOMPARE(profile->Notepad, QStringLiteral("a\u00A0b\nc"));
    note->setPlainText(QString(frmNotepad::MaxChars, u'x'));
    // A session end closes the notepad; its text stays in the profile.
    f.frame.ResetSession(true);
    QCoreApplication::processEvents();
    QVERIFY(!f.frame.childKeys().contains(QStringLiteral("I notepad")));
    QCOMPARE(profile->Notepad.size(), frmNotepad::MaxChars);
    // ...and the next "notepad" opens it again, with the profile's text.
    f.frame.ToolbarClick(QStringLiteral("notepad"));
    QCoreApplication::processEvents();
    QVERIFY(f.frame.childKeys().contains(QStringLiteral("I notepad")));
    QVERIFY(f.frame.subWindow(QStringLiteral("I notepad"))->isVisible());
    QCOMPARE(frmNotepad::instance()->editor()->toPlainText().size(), frmNotepad::MaxChars);
    // Another profile under the open notepad: its own notes show, and typing keeps them.
    auto other = f.frame.App().NewProfile();
    QVERIFY(other->Initialize(QStringLiteral("Other"), QString()));
    other->Notepad = QStringLiteral("Andere");
    f.frame.App().AddProfile(other);
    f.frame.App().SetCurrentProfile(other);
    QPlainTextEdit* reopened = frmNotepad::instance()->editor();
    QCOMPARE(reopened->toPlainText(), QStringLiteral("Andere"));
    reopened->moveCursor(QTextCursor::End);
    QTest::keyClicks(reopened, QStringLiteral("!"));
    QCOMPARE(other->Notepad, QStringLiteral("Andere!"));
    QCOMPARE(profile->Notepad.size(), frmNotepad::MaxChars);
}

void TestFrame::linksOpenOnlySafeSchemes() {
    FrameFixture f;
    UrlCatcher catcher;
    for (const char* scheme : {"http", "https", "mailto", "ftp", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    QString url = QStringLiteral("www.example.org/x");
    f.frame.OpenURL(url);
    QCOMPARE(url, QStringLiteral("http://www.example.org/x"));
    f.frame.OpenURL(QStringLiteral("mailto:a@b.de"));
    f.frame.OpenURL(QStringLiteral("ftp://files.example.org/"));
    QCOMPARE(catcher.urls,
             QStringList({"http://www.example.org/x", "mailto:a@b.de", "ftp://files.example.org/"}));
    // The profile link carries the nickname's bytes in hexadecimal.
    f.frame.OpenProfile(QStringLiteral("abc"));
    QVERIFY(catcher.urls.last().endsWith(QStringLiteral("whois?hn=616263")));
    for (const char* scheme : {"http", "https", "mailto", "ftp", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestFrame::noticeClicks() {
    FrameFixture f;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    f.frame.SetNotice(QStringLiteral(" Dialog mit Bob abgelehnt"), QStringLiteral("sdia://Bob"));
    QTest::mouseDClick(f.frame.statusBarWidget()->noticeLabel(), Qt::LeftButton);
    QVERIFY(catcher.urls.isEmpty());
    QCOMPARE(f.frame.statusBarWidget()->noticeText(), QString());
    f.frame.SetNotice(QStringLiteral(" Du hast Mail"), QStringLiteral("http://x.de/mail"));
    QTest::mouseDClick(f.frame.statusBarWidget()->noticeLabel(), Qt::LeftButton);
    QCOMPARE(catcher.urls, QStringList({"http://x.de/mail"}));
    QVERIFY(f.frame.NoticeURL().isEmpty());
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void TestFrame::updateWarningInTipsPane() {
    FrameFixture f;
    f.frame.tipsPane()->hide();
    f.frame.updateNotice(9999, QStringLiteral("WARN:a|b"));
    QVERIFY(f.frame.tipsPane()->isVisible());
    QCOMPARE(f.frame.tipsPane()->heading(), QStringLiteral("Wichtige Information"));
    QCOMPARE(f.frame.tipsPane()->text(), QStringLiteral("a\nb"));
    QVERIFY(f.frame.tipsPane()->warningShown());
    QVERIFY(f.frame.statusBarWidget()->noticeText().startsWith(QStringLiteral(" Neue Version verfügbar - ")));
    QVERIFY(f.frame.NoticeURL().endsWith(QStringLiteral("?rfrom=update")));
}

void TestFrame::socketLightStaysFor400ms() {
    FrameFixture f;
    ActivityLight* light = f.frame.statusBarWidget()->activity();
    f.frame.socketActivity(false);
    f.platform.advance(300);
    f.frame.socketActivity(true);
    QVERIFY(light->sent() && light->received());
    f.platform.advance(300);
    QVERIFY(light->sent() && light->received());
    f.platform.advance(100);
    QVERIFY(!light->sent() && !light->received());
}

void TestFrame::routerOpensRealSubWindows() {
    FrameFixture f;
    f.online();
    f.socket->receive("+Lobby#a#Me#x#2##1.2.3.4\nhAnna#0#2#a#Hallo\n");
    QCOMPARE(f.frame.childKeys(), QStringList({"I status", "C Lobby", "D Anna"}));
    QCOMPARE(f.frame.NumChannels(), 1);
    QCOMPARE(f.frame.taskbar()->tabText(1), QStringLiteral("Lobby"));
    // Activity icons come back to the default when the child is activated.
    f.frame.SetChildIcon(QStringLiteral("C Lobby"), 9);
    f.frame.ChildSelected(QStringLiteral("C Lobby"));
    QCOMPARE(f.frame.taskbar()->currentIndex(), 1);
    QVERIFY(f.j.calls.contains(QStringLiteral("D:Anna.DiaMsg(Hallo|97|0|2)")));
    // The lag meter: a ping answer 1.5 s after sending.
    const qint64 sent = f.platform.tickCount();
    f.platform.setTickCount(sent + 1500);
    f.socket->receive("J" + QByteArray::number(sent) + "\n");
    QCOMPARE(LagText(), QLocale().toString(1.5, 'f', 1) + u's');
}

// Icons reach the right tab and sub-window after a tab in the middle went away; an icon set
// again changes nothing, and the sub-window takes only the last icon of an event-loop turn (each
// change re-lays its title).
void TestFrame::childIconsAfterClosesAndRepeats() {
    FrameFixture f;
    FakeChannel a(f.j), b(f.j), c(f.j);
    a.Initialize(QStringLiteral("Alpha"));
    b.Initialize(QStringLiteral("Beta"));
    c.Initialize(QStringLiteral("Gamma"));
    f.frame.ChannelClosed(QStringLiteral("Beta"));
    QCOMPARE(f.frame.childKeys(), QStringList({"I status", "C Alpha", "C Gamma"}));
    int iconChanges = 0;
    QMdiSubWindow* gamma = f.frame.subWindow(QStringLiteral("C Gamma"));
    QVERIFY(gamma);
    EventCounter counter(QEvent::WindowIconChange, &iconChanges);
    gamma->installEventFilter(&counter);
    const auto key = [](const QIcon& i) { return i.cacheKey(); };
    const QIcon busy = f.frame.App().Icon(9), normal = f.frame.App().Icon(3);
    for (int i = 0; i < 3; ++i)
        f.frame.SetChildIcon(QStringLiteral("c GAMMA"), 9);
    QCoreApplication::processEvents();
    QCOMPARE(iconChanges, 1);
    QCOMPARE(f.frame.taskbar()->tabData(2).toString(), QStringLiteral("C Gamma"));
    QCOMPARE(key(f.frame.taskbar()->tabIcon(2)), key(busy));
    QCOMPARE(key(gamma->windowIcon()), key(busy));
    QCOMPARE(key(f.frame.taskbar()->tabIcon(1)), key(normal));
    QCOMPARE(key(f.frame.subWindow(QStringLiteral("C Alpha"))->windowIcon()), key(normal));
    // Changes back and forth within one event-loop turn reach the sub-window as the last one.
    for (int icon : {3, 9, 3, 9, 3})
        f.frame.SetChildIcon(QStringLiteral("C Gamma"), icon);
    QCOMPARE(key(f.frame.taskbar()->tabIcon(2)), key(normal));
    QCoreApplication::processEvents();
    QCOMPARE(iconChanges, 2);
    QCOMPARE(key(gamma->windowIcon()), key(normal));
    // A window plugged in after the close gets the last tab, and its icons go there.
    FakeChannel d(f.j);
    d.Initialize(QStringLiteral("Delta"));
    f.frame.SetChildIcon(QStringLiteral("C Delta"), 9);
    QCOMPARE(f.frame.taskbar()->tabData(3).toString(), QStringLiteral("C Delta"));
    QCOMPARE(key(f.frame.taskbar()->tabIcon(3)), key(busy));
    QCOMPARE(key(f.frame.taskbar()->tabIcon(2)), key(normal));
}

void TestFrame::iconsFromTheThemeGreyWhenDisabled() {
    const norvotest::FixtureIconTheme theme({"norvo-client", "preferences-system", "network-disconnect"});
    FrameFixture f;
    const auto image = [](const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
        return icon.pixmap(QSize(16, 16), mode).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QColor themed = norvotest::FixtureIconTheme::colour();
    QCOMPARE(QColor(image(f.frame.windowIcon()).pixel(8, 8)), themed);
    QCOMPARE(QColor(image(f.frame.toolButton(QStringLiteral("options"))->icon()).pixel(8, 8)), themed);
    QCOMPARE(QColor(image(f.frame.menuAction(QStringLiteral("f_options"))->icon()).pixel(8, 8)), themed);
    // Where the theme has nothing, the program's own drawing.
    QVERIFY(image(f.frame.toolButton(QStringLiteral("channels"))->icon()) ==
            image(ProgramIcons::bundled(36)));
    QVERIFY(image(f.frame.menuAction(QStringLiteral("w_cascade"))->icon()) ==
            image(ProgramIcons::bundled(44)));

    // Not connected: "disconnect" (the theme's) and "away" (the own drawing) are disabled and grey.
    f.frame.SetControlState(0);
    for (const char* key : {"disconnect", "away"}) {
        QToolButton* button = f.frame.toolButton(QString::fromLatin1(key));
        QVERIFY(!button->isEnabled());
        const QImage normal = image(button->icon()), disabled = image(button->icon(), QIcon::Disabled);
        QVERIFY2(normal != disabled, key);
        int inked = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QColor c(disabled.pixel(x, y));
                if (qAlpha(disabled.pixel(x, y)) == 0)
                    continue;
                ++inked;
                QVERIFY2(
                    qMax(c.red(), qMax(c.green(), c.blue())) - qMin(c.red(), qMin(c.green(), c.blue())) <= 16,
                    qPrintable(QStringLiteral("%1 at %2,%3: %4").arg(key).arg(x).arg(y).arg(c.name())));
            }
        }
        QVERIFY2(inked > 0, key);
    }
}

// A menu's icons are read when the menu is first shown, each at the one size painted; the frame
// at start-up holds none of them.
void TestFrame::menuIconsDecodedWhenTheMenuIsShown() {
    FrameFixture f;
    f.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.frame));
    QCoreApplication::processEvents();
    auto* menu = f.frame.findChild<QMenu*>(QStringLiteral("win"));
    QVERIFY(menu);
    int ownIcons = 0;
    for (QAction* a : menu->actions())
        ownIcons += a->icon().isNull() ? 0 : 1;
    QCOMPARE(ownIcons, 4); // none of them on the toolbar
    const int atStart = DrawingIconEngine::decodedDrawings();
    menu->popup(f.frame.mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTRY_COMPARE(DrawingIconEngine::decodedDrawings(), atStart + ownIcons);
    menu->hide();
    menu->popup(f.frame.mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QCoreApplication::processEvents();
    QCOMPARE(DrawingIconEngine::decodedDrawings(), atStart + ownIcons);
    menu->hide();
}

void TestFrame::disconnectKeepsDialogsLoginClosesThem() {
    FrameFixture f;
    f.online();
    f.socket->receive("+Lobby#a#Me#x#2##1.2.3.4\nhAnna#0#2#a#Hallo\n");
    f.frame.SetControlState(3);
    f.socket->receive("e\n");
    QCoreApplication::processEvents();
    QCOMPARE(f.frame.ControlState(), 0);
    QCOMPARE(f.frame.childKeys(), QStringList({"I status", "D Anna"}));
    QCOMPARE(Lag(), -1.0f);
    // "Login..." ends the session with the dialogs and shows the login window.
    f.frame.DropDownClick(QStringLiteral("login"), QString());
    QCoreApplication::processEvents();
    QCOMPARE(f.frame.childKeys(), QStringList({"I status"}));
    QVERIFY(f.frame.findChild<frmLogin*>());
}

void TestFrame::loginWindowFromToolbar() {
    FrameFixture f;
    QToolButton* connect = f.frame.toolButton(QStringLiteral("connect"));
    QVERIFY(connect->isEnabled());
    QTest::mouseClick(connect, Qt::LeftButton, {}, QPoint(4, connect->height() / 2));
    auto* login = f.frame.findChild<frmLogin*>();
    QVERIFY(login);
    QVERIFY(login->isVisible());
    QCOMPARE(login->windowTitle(), QStringLiteral("Verbinden"));
    QVERIFY(!login->cmdConnect->isEnabled());
}

void TestFrame::traceNet() {
    FrameFixture f;
    f.online();
    f.socket->receive("+Lobby#a#Me#x#2##1.2.3.4\n");
    f.j.take();
    // Loopback has a name; 192.0.2.1 (reserved for documentation, RFC 5737) has none on any
    // machine: a failed lookup.
    f.frame.TraceNet(QStringLiteral("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.j.with(QStringLiteral("Lobby.Traced(")).isEmpty(), 5000);
    QVERIFY2(f.j.calls.first().startsWith(QStringLiteral("Lobby.Traced(1|127.0.0.1|")),
             qPrintable(f.j.calls.first()));
    f.j.take();
    f.frame.TraceNet(QStringLiteral("192.0.2.1"));
    // A resolver that asks a name server may take a while to give up.
    QTRY_VERIFY_WITH_TIMEOUT(!f.j.with(QStringLiteral("Lobby.Traced(")).isEmpty(), 30000);
    QCOMPARE(f.j.calls.first(), QStringLiteral("Lobby.Traced(0|192.0.2.1|)"));
    QVERIFY2(f.statusText().contains(QStringLiteral("Trace network failed: 192.0.2.1: ")),
             qPrintable(f.statusText()));
}

void TestFrame::minuteTimerPingsEveryFourthMinute() {
    FrameFixture f;
    f.online();
    f.socket->takeWritten();
    f.platform.advance(3 * 60000);
    QVERIFY(f.socket->writtenLines().isEmpty());
    f.platform.advance(60000);
    const QList<QByteArray> lines = f.socket->writtenLines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first(), "J" + QByteArray::number(f.platform.tickCount()));
}

QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
