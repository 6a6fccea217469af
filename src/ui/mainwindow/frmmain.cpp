/*
 * Builds the main window and keeps its child windows, tab strip, menus and status bar in step with
 * the connection. Load reads the settings, then builds the bars, then shows the frame; until then
 * the bars and the MDI area do not exist. A child enters through ChildPlugIn under a text key
 * shared by the child list, the sub-window table and the tabs, and removeChild takes it out of
 * them again. Tab clicks and keys come in through eventFilter and reach TabClick, with
 * m_tabSelecting and m_tabClicking keeping the strip and the MDI area from answering each other.
 * SetControlState spreads a new connection state, and ResetSession clears up after a session.
 */
#include "ui/mainwindow/frmmain.h"

#include "app/norvoprofile.h"
#include "http/httpuseragent.h"
#include "platform/netmodule.h"
#include "platform/platform.h"
#include "platform/taggedtimer.h"
#include "support/deployment.h"
#include "support/encoding.h"
#include "support/formatting.h"
#include "support/norvoerror.h"
#include "support/nowplaying.h"
#include "support/serveraddress.h"
#include "support/textfields.h"
#include "support/windowtitle.h"
#include "ui/dialog/statuslog.h"
#include "ui/mainwindow/deferredstyleicons.h"
#include "ui/mainwindow/desktopnotifier.h"
#include "ui/mainwindow/flashwindow.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/settings/frmlogin.h"
#include "ui/settings/smalldialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTabBar>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int MinuteMs = 60000;
// How long the activity light stays lit before tmrPing clears it.
constexpr int ActivityMs = 400;
// The frame's placement and the friends window's offset are stored in twips, so they are divided
// by this on reading, and the placement is multiplied by it on saving.
constexpr int TwipsPerPixel = NorvoApplication::TwipsPerPixel;
constexpr int MaxChannels = 10;

QString faqSentence() {
    return u"\n\nZur Problemlösung die FAQ unter " + Deployment::current().faqUrl + u" lesen!";
}

} // namespace

// Makes the objects that need no visible frame, in order of dependence: the services wrap the
// application, the engine is given the services, and the router refers to the engine and to this
// frame.
frmMain::frmMain(const QString& dataDir, WindowFactory* factory, Platform* platform, bool systemKeyring)
    : m_platform(platform ? platform : &Platform::system()) {
    setObjectName(QStringLiteral("frmMain"));
    // The fallback factory belongs to the frame. A factory passed in is only pointed to, so it has
    // to outlive the frame.
    if (!factory) {
        m_nullFactory = std::make_unique<WindowFactory>();
        factory = m_nullFactory.get();
    }
    m_factory = factory;
    m_app = new NorvoApplication(dataDir, this);
    if (!systemKeyring)
        m_app->SetSecretStore(nullptr);
    m_engine = new NorvoEngine(*m_platform, this);
    m_appServices = std::make_unique<ApplicationServices>(*m_app);
    m_engine->setAppServices(m_appServices.get());
    connect(m_app, &NorvoApplication::ProfileChanged, this, &frmMain::profileChanged);
    m_router = new EventRouter(*m_engine, *this, this);
    m_notifier = new DesktopNotifier(this);
    connect(m_notifier, &DesktopNotifier::activated, this, &frmMain::NoticeClicked);
    // Context object of the "destroyed" connections made in ChildPlugIn; deleting it cuts them in
    // one go.
    m_subWatch = new QObject(this);
    tmrMin = m_platform->createTimer(this);
    tmrPing = m_platform->createTimer(this);
    connect(tmrMin, &TaggedTimer::timeout, this, &frmMain::minuteTick);
    // Stopped by hand so that it fires once per start; socketActivity starts it again.
    connect(tmrPing, &TaggedTimer::timeout, this, [this] {
        tmrPing->stop();
        m_status->activity()->setFlags(false, false);
    });
    s_instance = this;
}

// m_mdi is null when Load failed before the interface was built, which is why the loop below
// allows for it.
frmMain::~frmMain() {
    m_shuttingDown = true;
    qApp->removeEventFilter(this);
    delete m_subWatch; // sub-windows deleted with the frame no longer report back
    m_subWatch = nullptr;
    // A frame created later may have taken the pointer over; then it is left alone.
    if (s_instance == this)
        s_instance = nullptr;
    // Children first: they report back to the frame while they close.
    for (QMdiSubWindow* sub : m_mdi ? m_mdi->subWindowList() : QList<QMdiSubWindow*>())
        delete sub;
}

// Returns false when the application data cannot be initialized; in that case there are no bars
// and no MDI area. Initialize has to come before InitInterface and the placement, because both
// read settings from m_app.
bool frmMain::Load() {
    setWindowTitle(NorvoEngine::ClientName() + u' ' + NorvoEngine::ClientVersion() + u" buildID " +
                   NorvoEngine::ClientBuildID());
    setWindowIcon(m_app->Icon(1));
    DeferredIconStyle::install(m_app->Icon(1)); // before the bars and the first sub-window are made
    // Qt fills a large area with as many helper threads as the machine has cores, each with a
    // stack and a heap of its own that stay when it ends; the frame paints a little at a time.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    try {
        m_app->Initialize();
    } catch (const NorvoError& e) {
        // The error number is shown as unsigned hex, so -1 appears as 0xFFFFFFFF rather than with
        // a minus sign.
        QMessageBox::critical(
            nullptr, QStringLiteral("Fehler"),
            FormatArgs(QStringLiteral("Norvo Client wurde wahrscheinlich nicht richtig installiert "
                                      "und kann nicht ausgeführt werden. (Ursache: %1)"),
                       {e.source() + u": 0x" + QString::number(quint32(e.number()), 16).toUpper() + u": " +
                        e.description()}) +
                faqSentence());
        return false;
    }
    m_engine->httpAgent().setDebugLogFolder(m_app->Path());
    InitInterface();

    // The stored placement; a bad one is ignored.
    const QRect work = QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, 1024, 768);
    // Twips become whole pixels here; closeEvent does the reverse when it stores the placement.
    QRect r(int(m_app->FMLeft) / TwipsPerPixel, int(m_app->FMTop) / TwipsPerPixel,
            int(m_app->FMWidth) / TwipsPerPixel, int(m_app->FMHeight) / TwipsPerPixel);
    // Settings that hold no usable size end up here too: 0 by 0 is replaced by at most 1000 by 700
    // at the corner of the work area.
    if (r.width() < 300 || r.height() < 200)
        r = QRect(work.topLeft(), QSize(qMin(1000, work.width()), qMin(700, work.height())));
    // A frame lying wholly outside the work area, for example on a screen no longer attached,
    // moves to its corner and keeps its size. One that overlaps it even partly stays where it was.
    setGeometry(r.intersected(work).isEmpty() ? QRect(work.topLeft(), r.size()) : r);
    show();
    // Lets the frame paint before the status log and the login window are made.
    processEvents();

    m_statusLog = new frmStatus(this);
    writeStartLines();
    if (m_app->AutoShowLogin)
        ShowLogin();
    processEvents();
    tmrMin->start(MinuteMs, 0);
    // Installed on the application, so eventFilter sees the events of every widget, dialogs
    // included, and has to check whom they are for. Both closeEvent and the destructor take it off
    // again.
    qApp->installEventFilter(this);
    return true;
}

void frmMain::writeStartLines() {
    frmStatus* s = statusLog();
    if (!s)
        return;
    s->StatusMsg(NorvoEngine::ClientID() + u"\n" +
                     QStringLiteral("Copyright (c) 2026 Norvo Client developers. All rights reserved."),
                 true, true);
    const QString program = QCoreApplication::applicationFilePath();
    const QDateTime modified = QFileInfo(program).lastModified();
    // The "build" date is the modification time of the program file; "0" stands in when it cannot
    // be read.
    const QString date =
        modified.isValid() ? modified.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QStringLiteral("0");
    s->StatusMsg(u"\nThis is build " + NorvoEngine::ClientBuildID() + u'.' + QStringLiteral(NORVO_REVISION) +
                     u" created on " + date,
                 true, true);
    s->StatusMsg(frame::Greeting(QTime::currentTime().hour()), true, true);
}

// ---------------------------------------------------------------------------------------------
// Interface

void frmMain::InitInterface() {
    // The order matters: buildTaskbar creates m_tabs, which goes into the layout next, and
    // SetControlState comes last because it works on the menu actions, tool buttons and status bar
    // made before it.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTaskbar();
    column->addWidget(m_tabs);
    m_mdi = new QMdiArea(central);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setViewMode(QMdiArea::SubWindowView);
    m_mdi->setBackground(QColor(0x80, 0x80, 0x80));
    column->addWidget(m_mdi, 1);
    m_tips = new TipsPane([this](int i) { return m_app->Icon(i); }, central);
    column->addWidget(m_tips);
    setCentralWidget(central);
    // Tells the frame which child came to the front, whether by mouse, keyboard or code. The table
    // is searched by value, since the signal carries the sub-window and not its key.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        // Qt reports null when no sub-window is active any more; the strip then keeps its
        // selection.
        if (!sub)
            return;
        for (auto it = m_subs.cbegin(); it != m_subs.cend(); ++it) {
            if (it.value() == sub) {
                if (ChildWindow* c = child(it.key()))
                    ChildSelected(c->Tag());
                return;
            }
        }
    });

    buildMenu();
    buildToolbar();
    buildDropDowns();

    m_status = new FrameStatusBar([this](int i) { return m_app->Icon(i); }, this);
    setStatusBar(m_status);
    // The tick count travels as the text of the ping, as it does in minuteTick.
    connect(m_status->lag(), &LagMeter::doubleClicked, this,
            [this] { m_engine->Ping(QString::number(tickCount())); });
    connect(m_status, &FrameStatusBar::noticeDoubleClicked, this, &frmMain::NoticeDoubleClick);
    connect(m_status, &FrameStatusBar::noticeRightClicked, this, [this](const QPoint& pos) {
        if (m_noticeUrl.startsWith(QLatin1String("sdia://")))
            m_statusMenu->popup(pos);
    });

    // Tips: the first one as if the link had been clicked.
    connect(m_tips, &TipsPane::nextClicked, this, &frmMain::NextTip);
    connect(m_tips, &TipsPane::labelClicked, this, [this] {
        m_tips->showTip(m_tips->text());
        m_tipCycle.ensureStarted(m_app->TipCount(),
                                 1 + int(QDateTime::currentMSecsSinceEpoch() % qMax(1, m_app->TipCount())));
    });
    // Only the setting changes here; it reaches the disk with the Save in closeEvent.
    connect(m_tips, &TipsPane::closeClicked, this, [this] {
        m_tips->hide();
        m_app->ShowTips = false;
    });
    // A tip is loaded even when the pane stays hidden, so it has a text if it is shown later.
    NextTip();
    m_tips->setVisible(m_app->ShowTips);

    SetControlState(0);
}

// The clock serves as the random number: 1234567 ms with 40 tips leaves 7, so the cycle starts at
// 8 and shows Tip(7). qMax avoids a division by zero when there are no tips.
void frmMain::NextTip() {
    const int count = m_app->TipCount();
    m_tipCycle.ensureStarted(count, 1 + int(QDateTime::currentMSecsSinceEpoch() % qMax(1, count)));
    const int index = m_tipCycle.take(count);
    m_tips->showTip(index >= 0 ? m_app->Tip(index) : QStringLiteral("Keine Tipps vorhanden."));
}

void frmMain::buildTaskbar() {
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tabTaskbar"));
    m_tabs->setShape(QTabBar::RoundedNorth);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setElideMode(Qt::ElideRight);
    // Once Load has also put the filter on the application, that one sees the strip's events
    // first. A press it handles goes no further, so it does not count twice.
    m_tabs->installEventFilter(this);
    m_tabs->setFocusPolicy(Qt::NoFocus); // arrow keys must not move the selection on their own

    m_taskbarMenu = new QMenu(this);
    const struct {
        const char* key;
        const char* caption;
        int icon;
    } items[] = {{"w_normal", "&Wiederherstellen", 29},
                 {nullptr, nullptr, 0},
                 {"w_max", "Ma&ximieren", 31},
                 {"w_min", "Mi&nimieren", 30},
                 {"w_close", "S&chließen", 32}};
    for (const auto& it : items) {
        // An entry without a key stands for a separator.
        if (!it.key) {
            m_taskbarMenu->addSeparator();
            continue;
        }
        QAction* a = m_taskbarMenu->addAction(m_app->Icon(it.icon), QString::fromUtf8(it.caption));
        const QString key = QString::fromLatin1(it.key);
        connect(a, &QAction::triggered, this, [this, key] { TaskbarCommand(key); });
        if (key == QLatin1String("w_normal"))
            m_taskbarMenu->setDefaultAction(a);
    }

    // Opened by a right click on a notice; its commands end in StatusCommand.
    m_statusMenu = new QMenu(this);
    const struct {
        const char* key;
        const char* caption;
        int icon;
    } sitems[] = {{"s_clear", "&Löschen", 14},
                  {"s_dia", "Dialog...", 5},
                  {"s_profile", "Benutzer&profil...", 17},
                  {"s_ignore", "I&gnorieren", 22}};
    for (const auto& it : sitems) {
        QAction* a = m_statusMenu->addAction(m_app->Icon(it.icon), QString::fromUtf8(it.caption));
        const QString key = QString::fromLatin1(it.key);
        connect(a, &QAction::triggered, this, [this, key] { StatusCommand(key); });
        if (key == QLatin1String("s_clear"))
            m_statusMenu->setDefaultAction(a);
    }
}

// ---------------------------------------------------------------------------------------------
// Child registry and taskbar

ChildWindow* frmMain::child(const QString& key) const {
    ChildWindow* const* c = m_children.find(key);
    return c ? *c : nullptr;
}

// m_subs is keyed by the folded key, so the lookup has to fold as well. Its entries are guarded
// pointers, and a deleted sub-window reads as null.
QMdiSubWindow* frmMain::subWindow(const QString& key) const {
    return m_subs.value(KeyedList<int>::fold(key));
}

int frmMain::tabIndex(const QString& key) const {
    return tabIndexFolded(key, KeyedList<int>::fold(key));
}

// Looked up for every channel message, so the index kept per key is used, checked against the
// tab's own key; only a tab bar changed behind the registry's back costs a walk over the tabs.
int frmMain::tabIndexFolded(const QString& key, const QString& folded) const {
    const int kept = m_tabOf.value(folded, -1);
    if (kept >= 0 && kept < m_tabs->count() &&
        m_tabs->tabData(kept).toString().compare(key, Qt::CaseInsensitive) == 0)
        return kept;
    // The index found here is not written back to m_tabOf, so the walk repeats for as long as the
    // kept index is off.
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (KeyedList<int>::fold(m_tabs->tabData(i).toString()) == folded)
            return i;
    }
    return -1;
}

QString frmMain::activeKey() const {
    // The window in front, also while the frame or a tool window has the focus (activeSubWindow
    // is empty then).
    QMdiSubWindow* active = m_mdi->currentSubWindow();
    // A hidden window counts as not active. TabClick relies on this: the click that hides a window
    // makes the next one bring it back.
    if (!active || active->isHidden())
        return QString();
    for (auto it = m_subs.cbegin(); it != m_subs.cend(); ++it) {
        if (it.value() == active) {
            // The child's own Tag is returned, because the table holds only the folded spelling.
            if (ChildWindow* c = child(it.key()))
                return c->Tag();
        }
    }
    return QString();
}

// Checks the key before anything changes, so a null window, an empty key or a key in use throws
// and leaves the tables as they were. From here on, the child list, m_subs, m_tabOf and the tab's
// data must agree on the key.
void frmMain::ChildPlugIn(ChildWindow* xForm) {
    const QString key = xForm ? xForm->Tag() : QString();
    if (key.isEmpty() || m_children.contains(key))
        throw NorvoError(NorvoError::AppBase, QStringLiteral("frmMain"),
                         QStringLiteral("frmMain.addChild: invalid key"));
    const int icon = xForm->DefaultIcon();
    // The remembered icon may belong to an earlier window with this key, so SetChildIcon must not
    // take its short cut.
    m_lastIcon = {};
    m_children.add(key, xForm);
    QWidget* w = xForm->widget();
    // A window that chose its size keeps it inside the sub-window's frame (the MDI area would
    // otherwise size it from its layout's hint).
    const QSize chosen = w->testAttribute(Qt::WA_Resized) ? w->size() : QSize();
    QMdiSubWindow* sub = m_mdi->addSubWindow(w);
    // Closing the sub-window deletes it, which in the end runs the "destroyed" handler below.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The difference of the two hints is the sub-window's border and title. With hints of 220x130
    // and 200x100, a chosen size of 400x300 becomes 420x330.
    if (chosen.isValid())
        sub->resize(sub->sizeHint() - w->sizeHint() + chosen);
    if (icon > 0)
        sub->setWindowIcon(m_app->Icon(icon));
    m_subs.insert(KeyedList<int>::fold(key), sub);
    // Lets eventFilter carry later title changes over to the tab.
    w->installEventFilter(this);
    // A child deleted without reporting back leaves no stale entry.
    connect(sub, &QObject::destroyed, m_subWatch, [this, key] {
        // Only while the key still stands for this sub-window, whose guard is cleared by now: a
        // window plugged in under the same key before this one was deleted (a dialog closed and
        // opened again at once) keeps its entry and tab.
        if (m_children.contains(key) && !m_subs.value(KeyedList<int>::fold(key)))
            removeChild(key);
    });
    const int index = m_tabs->addTab(
        frame::MenuText(xForm->Title().isEmpty() ? WindowTitleText(w->windowTitle()) : xForm->Title()));
    // Clicks read the key from the tab, since its position shifts when an earlier tab goes.
    m_tabs->setTabData(index, key);
    m_tabOf.insert(KeyedList<int>::fold(key), index);
    if (icon > 0)
        m_tabs->setTabIcon(index, m_app->Icon(icon));
}

// Takes the child out of the tables but deletes no window. It may be called several times for one
// window, by its close report and again by the "destroyed" handler; the first check makes the
// repeats harmless.
void frmMain::removeChild(const QString& key) {
    if (!m_children.contains(key))
        return;
    m_lastIcon = {};
    const QString folded = KeyedList<int>::fold(key);
    const int index = tabIndexFolded(key, folded);
    if (index >= 0) {
        // Removing the current tab makes the strip select another one; the guard keeps TabClick
        // from acting meanwhile.
        const bool guard = std::exchange(m_tabSelecting, true);
        m_tabs->removeTab(index);
        m_tabSelecting = guard;
        // Kept indexes behind the removed tab move down by one: when tab 2 of 0..4 goes, 3 becomes
        // 2 and 4 becomes 3.
        for (int& later : m_tabOf) {
            if (later > index)
                --later;
        }
    }
    m_tabOf.remove(folded);
    // An icon change still waiting in SetChildIcon's timer finds no entry and does nothing.
    m_dueIcons.remove(folded);
    m_children.remove(key);
    m_subs.remove(folded);
}

// Runs when a child comes to the front. Its default icon replaces the one that marked new
// activity, because the user now sees the window.
void frmMain::ChildSelected(const QString& rstrKey) {
    // During a tab click the strip already shows the tab; the window is looked at all the same.
    if (!m_tabClicking) {
        m_tabSelecting = true;
        const int index = tabIndex(rstrKey);
        if (index >= 0)
            m_tabs->setCurrentIndex(index);
        m_tabSelecting = false;
    }
    if (ChildWindow* c = child(rstrKey))
        SetChildIcon(rstrKey, c->DefaultIcon());
}

void frmMain::ChildClosed(const QString& rstrKey) {
    removeChild(rstrKey);
}

// The prefix tells the kinds of window apart: "C " for channels, "D " for dialogs and "I " for the
// frame's own windows, so a channel and a dialog of the same name do not share a tab.
void frmMain::ChannelClosed(const QString& rstrChannel) {
    m_windows.channels.remove(rstrChannel);
    removeChild(u"C " + rstrChannel);
}

void frmMain::DialogClosed(const QString& rstrNick) {
    m_windows.dialogs.remove(rstrNick);
    removeChild(u"D " + rstrNick);
}

void frmMain::SetChildIcon(const QString& rstrKey, int eIcon) {
    if (eIcon <= 0)
        return;
    // Called for every message: an icon set again makes the sub-window re-lay its title, so only
    // a change is set (the application hands out one shared icon per number).
    // Every message of a flood asks for the icon it asked for before: nothing to look up then.
    if (eIcon == m_lastIcon.icon && rstrKey == m_lastIcon.key)
        return;
    const QIcon icon = m_app->Icon(eIcon);
    const QString folded = KeyedList<int>::fold(rstrKey);
    const int index = tabIndexFolded(rstrKey, folded);
    if (index >= 0 && m_tabs->tabIcon(index).cacheKey() != icon.cacheKey())
        m_tabs->setTabIcon(index, icon);
    m_lastIcon = {rstrKey, eIcon};
    QMdiSubWindow* sub = m_subs.value(folded);
    if (!sub)
        return;
    // A new sub-window icon re-lays its title bar, and in a crowded channel joins and leaves
    // change the icon back and forth many times per read: the sub-window takes the last icon of
    // the event-loop turn (the tab shows it at once).
    const auto due = m_dueIcons.find(folded);
    // A timer is already waiting for this window, so only its number changes. An icon that goes
    // from A to B and back to A within one turn leaves the title bar untouched.
    if (due != m_dueIcons.end()) {
        *due = eIcon;
        return;
    }
    // A sub-window without an icon of its own may report an inherited one, so equal cache keys
    // count only when the attribute says that an icon was set.
    if (sub->testAttribute(Qt::WA_SetWindowIcon) && sub->windowIcon().cacheKey() == icon.cacheKey())
        return;
    m_dueIcons.insert(folded, eIcon);
    // With the sub-window as context, Qt drops the call if it is deleted first.
    QTimer::singleShot(0, sub, [this, sub, folded] {
        // A window unplugged meanwhile (its key perhaps taken by a new one) is left alone.
        if (m_subs.value(folded) != sub)
            return;
        const int number = m_dueIcons.take(folded);
        if (number <= 0)
            return;
        const QIcon due = m_app->Icon(number);
        if (!sub->testAttribute(Qt::WA_SetWindowIcon) || sub->windowIcon().cacheKey() != due.cacheKey())
            sub->setWindowIcon(due);
    });
}

// lTab is 1-based. A left click on the tab of the window in front hides it, a click on another tab
// brings that window up, and a minimized window in front is restored. A right click does not hide,
// because the taskbar menu is about to open for it.
void frmMain::TabClick(int lTab, Qt::MouseButton button) {
    const QString active = activeKey();
    if (m_tabSelecting)
        return;
    if (lTab < 1 || lTab > m_tabs->count())
        return;
    // Tells ChildSelected, which runs during the activation, that the strip is already taken care
    // of.
    m_tabClicking = true;
    const QString key = m_tabs->tabData(lTab - 1).toString();
    QMdiSubWindow* sub = subWindow(key);
    if (sub) {
        if (!active.isEmpty() && KeyedList<int>::fold(key) == KeyedList<int>::fold(active)) {
            m_tabs->setFocus();
            if (sub->isMinimized())
                sub->showNormal();
            else if (button == Qt::LeftButton)
                sub->hide();
        } else {
            bringChildForward(key, lTab - 1);
        }
    }
    m_tabClicking = false;
}

// Restores and shows the sub-window before activating it, since a hidden one cannot come to the
// front. Callers set m_tabClicking first, because the activation reports back to ChildSelected.
void frmMain::bringChildForward(const QString& key, int tabIndex) {
    QMdiSubWindow* sub = subWindow(key);
    if (!sub)
        return;
    if (sub->isMinimized())
        sub->showNormal();
    if (sub->isHidden())
        sub->show();
    sub->raise();
    m_mdi->setActiveSubWindow(sub);
    // The strip does not move its selection by itself (the press is taken from it).
    m_tabs->setCurrentIndex(tabIndex);
    if (ChildWindow* c = child(key)) {
        // Activate may end with the child unplugged; the second lookup then skips the icon.
        c->Activate();
        // Brought up by its tab, Ctrl+Tab, Alt+digit or a notice: the activity has been seen,
        // even when the sub-window was already the MDI area's active one.
        if (child(key) == c)
            SetChildIcon(key, c->DefaultIcon());
    }
}

// lTab is -1 for Ctrl+Tab or a digit from 0 to 9. With 3 tabs and the first selected, NextTab is
// given 1 and returns 2, so index 1 is selected and tab 2 clicked.
void frmMain::NextChildZOrder(int lTab) {
    const int n = m_tabs->count();
    const int t = frame::NextTab(m_tabs->currentIndex() + 1, n, lTab);
    if (t < 1)
        return;
    const bool guard = std::exchange(m_tabSelecting, true);
    m_tabs->setCurrentIndex(t - 1);
    // Restored before the call below, as TabClick returns at once while the flag is set.
    m_tabSelecting = guard;
    TabClick(t, Qt::LeftButton);
}

// Works on the tab selected in the strip, which need not be the active sub-window; the right press
// in eventFilter selects the tab before the menu opens.
void frmMain::TaskbarCommand(const QString& key) {
    const int index = m_tabs->currentIndex();
    if (index < 0)
        return;
    const QString childKey = m_tabs->tabData(index).toString();
    QMdiSubWindow* sub = subWindow(childKey);
    if (!sub)
        return;
    if (key == QLatin1String("w_normal")) {
        sub->showNormal();
        sub->show();
    } else if (key == QLatin1String("w_max")) {
        sub->showMaximized();
    } else if (key == QLatin1String("w_min")) {
        sub->showMinimized();
    } else if (key == QLatin1String("w_close")) {
        // The status log is made once, in Load, and closing would delete it, so it is only hidden.
        if (childKey.compare(QLatin1String("I status"), Qt::CaseInsensitive) == 0)
            sub->hide();
        else
            sub->close();
    }
}

// ---------------------------------------------------------------------------------------------
// Window handling for the router

NorvoProfile* frmMain::profile() {
    // Null while no profile is current, so the result needs a check at each use.
    return m_app->CurrentProfile().get();
}

qint64 frmMain::tickCount() const {
    return m_platform->tickCount();
}

// The text is dropped when the status log does not exist, for instance early in Load.
void frmMain::log(const QString& text) {
    if (frmStatus* s = statusLog())
        s->StatusMsg(text, true, false);
}

frmStatus* frmMain::statusLog() const {
    return m_statusLog.data();
}

// The window is held twice: the guarded widget pointer tells whether it still exists, and only
// then is the raw interface pointer used. With create false, nothing is made and null may come
// back. The friends and users windows work the same way.
ChannelListWindow* frmMain::channelListWindow(bool create) {
    if (!m_channelListW && create) {
        m_channelList = m_factory->createChannelListWindow(this);
        m_channelListW = m_channelList ? m_channelList->widget() : nullptr;
    }
    return m_channelListW ? m_channelList : nullptr;
}

FriendsWindow* frmMain::friendsWindow(bool create) {
    if (!m_friendsW && create) {
        m_friends = m_factory->createFriendsWindow(this);
        m_friendsW = m_friends ? m_friends->widget() : nullptr;
    }
    return m_friendsW ? m_friends : nullptr;
}

UsersWindow* frmMain::usersWindow(bool create) {
    if (!m_usersW && create) {
        m_users = m_factory->createUsersWindow(this);
        m_usersW = m_users ? m_users->widget() : nullptr;
    }
    return m_usersW ? m_users : nullptr;
}

// Made in SetAway only, so there is no way to ask for its creation here.
AwayWindow* frmMain::awayWindow() {
    return m_awayW ? m_awayWin : nullptr;
}

void frmMain::showTool(ToolWindow* window) {
    if (!window || !window->widget())
        return;
    if (isMinimized())
        showNormal();
    QWidget* w = window->widget();
    // Changing a window flag hides the widget in Qt, so this has to come before show.
    if (!w->isWindow())
        w->setWindowFlag(Qt::Tool, true);
    w->show();
    w->raise();
}

// A pending request is cancelled first. A window without a sub-window is shown on its own.
void frmMain::showChild(ChildWindow* window) {
    if (m_app->RequestPending) {
        if (frmRequest* r = frmRequest::pending())
            r->Cancel();
    }
    if (QMdiSubWindow* sub = subWindow(window->Tag())) {
        sub->show();
        m_mdi->setActiveSubWindow(sub);
    } else if (window->widget()) {
        window->widget()->show();
    }
}

ChildWindow* frmMain::activeChild() {
    const QString key = activeKey();
    return key.isEmpty() ? nullptr : child(key);
}

// Unlike bringChildForward, this neither selects the tab nor calls Activate; the strip follows
// through the MDI area's activation signal.
void frmMain::raiseChild(ChildWindow* window) {
    if (!window)
        return;
    if (QMdiSubWindow* sub = subWindow(window->Tag())) {
        if (sub->isMinimized())
            sub->showNormal();
        sub->show();
        sub->raise();
        m_mdi->setActiveSubWindow(sub);
    }
}

void frmMain::processEvents() {
    QCoreApplication::processEvents();
}

void frmMain::closeTool(QPointer<QWidget>& w) {
    if (w) {
        // Later, not now: this may run inside one of the window's own handlers (its "back" or
        // "connect" button).
        w->close();
        w->deleteLater();
    }
    // Cleared at once through the reference, so a window asked for before the deferred deletion is
    // made anew instead of reusing the dying one.
    w = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Operations

void frmMain::ChnQueueAdd(const QString& rstrChannel, const QString& rstrURL, const QString& rstrTopic,
                          bool bHidden) {
    m_router->ChnQueueAdd(rstrChannel, rstrURL, rstrTopic, bHidden);
}

void frmMain::OpenDialog(const QString& rstrNick) {
    m_router->OpenDialog(rstrNick);
}

void frmMain::OpenURL(QString& rstrURL) {
    rstrURL = frame::CompleteUrl(rstrURL);
    if (!frame::MayOpenUrl(rstrURL)) {
        log(u"Refused to open " + rstrURL + u": only http, https, ftp and mailto links are opened");
        return;
    }
    emit urlOpened(rstrURL);
    QDesktopServices::openUrl(QUrl(rstrURL, QUrl::TolerantMode)); // a failure is ignored
}

void frmMain::OpenMail(const QString& rstrTo) {
    OpenURL(m_engine->URLSession() + u"mail/create?user=" + UrlEncode(rstrTo, false));
}

void frmMain::OpenProfile(const QString& rstrNick) {
    if (rstrNick.isEmpty())
        return;
    OpenURL(m_engine->URLSession() + frame::ProfilePath(rstrNick));
}

void frmMain::openWeb(const QString& path) {
    OpenURL(m_engine->URLSession() + path);
}

void frmMain::UpdateSettings() {
    profileChanged();
    if (FriendsWindow* f = friendsWindow(false))
        f->UpdateSettings();
}

// Runs when the profile changes and also after its settings were edited. An automatic message that
// is switched off goes to the engine as an empty string; without a profile, the engine keeps what
// it had.
void frmMain::profileChanged() {
    NorvoProfile* p = profile();
    if (p) {
        m_engine->setAutoJoinMsg(p->ChnSendJoinAutoMsg ? p->ChnJoinAutoMsg : QString());
        m_engine->setAutoLeaveMsg(p->ChnSendLeaveAutoMsg ? p->ChnLeaveAutoMsg : QString());
    }
    for (const auto& e : m_windows.channels)
        e.value->UpdateSettings();
    for (const auto& e : m_windows.dialogs)
        e.value->UpdateSettings();
    setWindowTitle(NorvoEngine::ClientName() + u' ' + NorvoEngine::ClientVersion() + u" buildID " +
                   NorvoEngine::ClientBuildID() +
                   (p ? u" (" + LiteralWindowTitle(p->Name()) + u')' : QString()));
}

void frmMain::MsgBoxCallback(int, int) {
    // Module invitations are not recorded anywhere, so there is nothing to decline.
}

// The host name arrives later through the callback, and every path ends in the router's
// TraceResult. A missing network module is reported at once with its reason.
void frmMain::TraceNet(const QString& rstrIP) {
    const QString ip = rstrIP;
    QString why;
    NetModule* net = LoadNetModule(&why);
    if (!net) {
        m_router->TraceResult(false, ip, QString(), QStringLiteral("No network module:") + why);
        return;
    }
    net->lookUpHostName(ip, this, [this, ip](const QString& host, const QString& error) {
        if (!host.isEmpty())
            m_router->TraceResult(true, ip, host, QString());
        else
            m_router->TraceResult(false, ip, QString(),
                                  error.isEmpty() ? QStringLiteral("Host not found") : error);
    });
}

void frmMain::SetControlState(int eState) {
    // Stored first, because applyControlState and refreshStatusPanel read the member rather than
    // the parameter.
    m_controlState = eState;
    applyControlState();
    if (eState != frame::Connected) {
        if (QToolButton* b = m_toolButtons.value(QStringLiteral("chatlist")))
            b->setChecked(false);
    }
    if (eState == frame::NotConnected)
        SetNotice(QString(), QString());
    // A new connection attempt starts with an empty log, whereas a disconnect leaves the old lines
    // readable.
    if (eState == frame::Connecting) {
        if (frmStatus* s = statusLog())
            s->Clear();
    }
    m_stateWord = frame::StateWord(eState);
    refreshStatusPanel();
    // setVip only switches to icon 76, so this is where the icon goes back when the connection
    // ends.
    if (eState != frame::Connected && m_status)
        m_status->setVipIcon(79);
}

// Walks the keys of the two state tables; a key without a button or menu action in this frame is
// skipped.
void frmMain::applyControlState() {
    for (const QString& key : frame::StateToolbarKeys()) {
        if (QToolButton* b = m_toolButtons.value(key))
            b->setEnabled(frame::ToolbarEnabled(key, m_controlState));
    }
    for (const QString& key : frame::StateMenuKeys()) {
        if (QAction* a = m_menuActions.value(key))
            a->setEnabled(frame::MenuEnabled(key, m_controlState));
    }
}

// Called on a state change and once a minute, so the session time moves on. After ResetSession the
// login tick is 0 and the panel shows the stored total alone.
void frmMain::refreshStatusPanel() {
    if (!m_status)
        return;
    NorvoProfile* p = profile();
    const QString online =
        frame::OnlineTimeText(m_controlState, m_loginTick, tickCount(), p ? p->OnlineTime : 0);
    m_status->setStatus(frame::StateIcon(m_controlState), frame::StateWord(m_controlState) + u' ' + online);
}

void frmMain::SetAway(bool bAway) {
    // A repeated call changes nothing, so the channels are not told twice.
    if (bAway == m_away)
        return;
    m_away = bAway;
    NorvoProfile* p = profile();
    QString text = p ? p->AwayMsg : QString();
    // Placeholders are filled in at this moment; the time away is still "0:00" because the absence
    // has only begun.
    text.replace(QStringLiteral("@NP@"), NowPlaying(), Qt::CaseInsensitive);
    text.replace(QStringLiteral("@AFKTIME@"), QStringLiteral("0:00"), Qt::CaseInsensitive);
    m_engine->Away(bAway, p && p->SendAwayMsg ? text : QString());
    // A copy is walked, so a window that closes meanwhile does not upset the loop.
    const KeyedList<ChannelWindow*> channels = m_windows.channels;
    for (const auto& e : channels) {
        m_engine->ChnAway(e.value->ChannelName(), bAway);
        e.value->Away(bAway);
    }
    if (bAway) {
        if (!m_awayW) {
            m_awayWin = m_factory->createAwayWindow(this);
            m_awayW = m_awayWin ? m_awayWin->widget() : nullptr;
        }
        if (m_awayW)
            showTool(m_awayWin);
        return;
    }
    closeTool(m_awayW);
    if (p && p->SendReMsg) {
        const KeyedList<DialogWindow*> dialogs = m_windows.dialogs;
        for (const auto& e : dialogs)
            e.value->Re();
    }
}

// Asks for attention only when the profile wants it and the frame is not in front. m_flashing
// keeps a run of messages from asking again before the user has come back.
void frmMain::SetFlash(bool bFlash) {
    if (bFlash && !m_flashing) {
        NorvoProfile* p = profile();
        if (p && p->NotifyFlash && !m_isActive) {
            QApplication::alert(this, 0);
            m_flashing = true;
        }
    } else if (!bFlash && m_flashing) {
        stopFlashing();
    }
}

void frmMain::stopFlashing() {
    ClearAttention(this);
    m_flashing = false;
}

void frmMain::SetDockFriends(bool bDocked) {
    m_dockFriends = bDocked;
    dockFriends();
    if (NorvoProfile* p = profile())
        p->DockFriends = bDocked;
}

// Places the friends window by the frame's right edge: a frame at 100 with width 1000, a friends
// window 200 wide and an offset of -10 give x = 100 + 1000 - 200 - 10 = 890. Moving or resizing
// the frame runs this again.
void frmMain::dockFriends() {
    if (!m_dockFriends || isMinimized() || !m_friendsW)
        return;
    NorvoProfile* p = profile();
    const QRect f = frameGeometry();
    const int topBar = menuBar()->height() + (m_toolbar ? m_toolbar->height() : 0) + m_tabs->height();
    const int relLeft = p ? int(p->FRRelLeft) / TwipsPerPixel : -10;
    const int relTop = p ? int(p->FRRelTop) / TwipsPerPixel : 10;
    m_friendsW->move(f.left() + f.width() - m_friendsW->frameGeometry().width() + relLeft,
                     f.top() + topBar + relTop);
}

// The next tick then comes a full minute from now.
void frmMain::restartMinuteTimer() {
    tmrMin->stop();
    tmrMin->start(MinuteMs, 0);
}

void frmMain::minuteTick() {
    if (m_shuttingDown)
        return;
    // Only connected minutes are counted. Every 4th sends a ping and every 120th a SIDPing as
    // well, so minute 120 sends both.
    if (m_engine->Connected()) {
        ++m_minutes;
        if (m_minutes % 120 == 0)
            m_engine->SIDPing();
        if (m_minutes % 4 == 0)
            m_engine->Ping(QString::number(tickCount()));
    }
    refreshStatusPanel();
}

void frmMain::closeToolWindows() {
    closeTool(m_loginW);
    closeTool(m_channelListW);
    closeTool(m_usersW);
    closeTool(m_friendsW);
    closeTool(m_optionsW);
    closeTool(m_awayW);
    closeTool(m_creditsW);
    closeTool(m_msgBoxW);
}

// Brings the frame back to its state before a login. Dialogs stay open when bKeepDialogs is set;
// channels are closed either way.
void frmMain::ResetSession(bool bKeepDialogs) {
    // Reset directly, since SetAway would tell the engine and the channels about a return.
    m_away = false;
    if (frmRequest* r = frmRequest::pending())
        r->Cancel();
    closeToolWindows();
    if (QMdiSubWindow* sub = subWindow(QStringLiteral("I notepad")))
        sub->close(); // deletes the notepad with it, so the next "notepad" opens a new one
    else if (m_notepad)
        m_notepad->close();

    // Closing a window removes it from m_windows, so the loop runs over a copy.
    const KeyedList<ChannelWindow*> channels = m_windows.channels;
    for (const auto& e : channels) {
        if (QMdiSubWindow* sub = subWindow(e.value->Tag()))
            sub->close();
        // Whether or not the window reported back, it is gone from the registry.
        if (m_windows.channels.contains(e.key))
            ChannelClosed(e.key);
    }
    if (!bKeepDialogs) {
        const KeyedList<DialogWindow*> dialogs = m_windows.dialogs;
        for (const auto& e : dialogs) {
            if (QMdiSubWindow* sub = subWindow(e.value->Tag()))
                sub->close();
            if (m_windows.dialogs.contains(e.key))
                DialogClosed(e.key);
        }
    }
    SetLag(-1);
    lagChanged();
    // Has to come before SetControlState, which redraws the status panel from this tick. Code that
    // needs the length of the session must read it before calling ResetSession.
    m_loginTick = 0;
    SetControlState(frame::NotConnected);
}

// ---------------------------------------------------------------------------------------------
// Status bar

void frmMain::SetNotice(const QString& text, const QString& url) {
    if (m_status)
        m_status->setNotice(text);
    // Kept because the double click and the status menu decide by this address what to do.
    m_noticeUrl = url;
}

void frmMain::NoticeDoubleClick() {
    const QString scheme = frame::NoticeScheme(m_noticeUrl).toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        OpenURL(m_noticeUrl);
    SetNotice(QString(), QString());
}

void frmMain::StatusCommand(const QString& key) {
    const bool sdia = m_noticeUrl.startsWith(QLatin1String("sdia://"));
    const QString nick = sdia ? m_noticeUrl.mid(7) : QString();
    if (key == QLatin1String("s_clear")) {
        SetNotice(QString(), QString());
    } else if (key == QLatin1String("s_dia")) {
        if (sdia)
            OpenDialog(nick);
        SetNotice(QString(), QString());
    } else if (key == QLatin1String("s_profile")) {
        // The one command that leaves the notice in place, so a dialog or ignoring can still
        // follow.
        if (sdia)
            OpenProfile(nick);
    } else if (key == QLatin1String("s_ignore")) {
        if (sdia)
            m_engine->Ignore(nick);
        SetNotice(QString(), QString());
    }
}

void frmMain::lagChanged() {
    if (m_status)
        m_status->lag()->update();
}

void frmMain::socketActivity(bool bRecv) {
    if (!m_status)
        return;
    ActivityLight* light = m_status->activity();
    // A new flag is added to those already lit: a send followed by a receive before the timer
    // fires shows both.
    light->setFlags(light->sent() || !bRecv, light->received() || bRecv);
    tmrPing->start(ActivityMs, 0);
}

void frmMain::setVip(bool vip) {
    if (vip && m_status)
        m_status->setVipIcon(76);
}

void frmMain::updateNotice(qint32 lBuild, const QString& strMsg) {
    // A build ID that is not a number counts as 0, so any positive lBuild then shows the update
    // notice.
    if (NorvoEngine::ClientBuildID().toInt() < lBuild) {
        const QString web = Deployment::current().productUrl;
        SetNotice(u" Neue Version verfügbar - " + web, web + u"?rfrom=update");
    }
    // "WARN:a|b" shows a and b on two lines. The tips pane opens even if the user had closed it,
    // but the ShowTips setting stays as it is.
    if (strMsg.startsWith(QLatin1String("WARN:"))) {
        QString text = strMsg.mid(5);
        text.replace(u'|', u'\n');
        m_tips->showWarning(text);
        m_tips->show();
        QApplication::beep();
    }
}

// ---------------------------------------------------------------------------------------------
// Windows of the frame

void frmMain::ShowLogin() {
    // closeTool clears this pointer, so a login window closed with the session is made afresh
    // here.
    if (!m_loginW)
        m_loginW = new frmLogin(this, this);
    m_loginW->show();
    m_loginW->raise();
    m_loginW->activateWindow();
}

void frmMain::ShowNotepad() {
    // A notepad whose sub-window was closed is on its way out (deleted later with it).
    if (m_notepad && !subWindow(QStringLiteral("I notepad")))
        m_notepad = nullptr;
    if (!m_notepad)
        m_notepad = new frmNotepad(this);
    if (QMdiSubWindow* sub = subWindow(QStringLiteral("I notepad"))) {
        sub->show();
        m_mdi->setActiveSubWindow(sub);
    }
}

void frmMain::ShowCredits() {
    if (!m_creditsW)
        m_creditsW = new frmCredits(this, this);
    m_creditsW->show();
    m_creditsW->raise();
}

// ---------------------------------------------------------------------------------------------
// Frame events

void frmMain::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        // noticeState and SetFlash read this copy; coming to the front also ends the flashing.
        m_isActive = isActiveWindow();
        if (m_isActive)
            SetFlash(false);
    }
    QMainWindow::changeEvent(event);
}

void frmMain::moveEvent(QMoveEvent* event) {
    // The base class runs first, then the docked friends window is moved along with the frame.
    QMainWindow::moveEvent(event);
    dockFriends();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    dockFriends();
}

// Serves three kinds of object: the application for the cycling keys, the tab strip for its mouse
// and keys, and the child widgets for their titles. Returning true ends the event there.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && !m_shuttingDown) {
        // Ctrl+Tab and Alt+digit cycle the children wherever the focus is inside the frame.
        auto* ke = static_cast<QKeyEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        // Keys pressed in a dialog or tool window are left to that window.
        if (w && w->window() == this) {
            // The keypad flag is dropped so that Alt with a numeric-pad digit works too. The
            // comparisons below are exact, so Ctrl+Shift+Tab is not taken.
            const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
            if (ke->key() == Qt::Key_Tab && mods == Qt::ControlModifier) {
                NextChildZOrder(-1);
                return true;
            }
            if (mods == Qt::AltModifier && ke->key() >= Qt::Key_0 && ke->key() <= Qt::Key_9) {
                // Alt+3 with 5 tabs selects tab 3 % 5 + 1 = 4.
                NextChildZOrder(ke->key() - Qt::Key_0);
                return true;
            }
        }
    }
    if (watched == m_tabs) {
        // The tab strip is driven by left and right presses only: the double-click event, the
        // middle button, the wheel or the arrow keys would otherwise change the selected tab
        // (or hide the window in front) behind TabClick's back.
        if (event->type() == QEvent::Wheel || event->type() == QEvent::MouseButtonDblClick)
            return true;
        if (event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                return true;
            default:
                break;
            }
        }
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) {
                const int index = m_tabs->tabAt(me->position().toPoint());
                if (index >= 0)
                    TabClick(index + 1, Qt::LeftButton);
                return true;
            }
            if (me->button() == Qt::RightButton) {
                const int index = m_tabs->tabAt(me->position().toPoint());
                if (index >= 0) {
                    // Selected before the click because TaskbarCommand acts on the strip's current
                    // tab. The menu itself opens on release.
                    m_tabs->setCurrentIndex(index);
                    TabClick(index + 1, Qt::RightButton);
                }
            }
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::RightButton && m_tabs->currentIndex() >= 0) {
                m_taskbarMenu->popup(me->globalPosition().toPoint());
                return true;
            }
        }
    } else if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::WindowIconChange) {
        // The tab follows its child's caption.
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            // The event names only the widget, so its key has to be found by walking the children.
            for (const auto& e : m_children) {
                if (e.value->widget() == w) {
                    const int index = tabIndex(e.key);
                    if (index >= 0 && event->type() == QEvent::WindowTitleChange)
                        m_tabs->setTabText(index, frame::MenuText(WindowTitleText(w->windowTitle())));
                    break;
                }
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Set first: notices, minute ticks and cycling keys are ignored while the rest of the shutdown
    // runs.
    m_shuttingDown = true;
    NorvoProfile* p = profile();
    const bool keepSID = p ? p->KeepSID : false;
    if (m_engine->Connected())
        m_engine->Disconnect(true, keepSID, false);
    // A maximized, minimized or hidden frame has no normal placement to store, so the one saved
    // earlier is kept.
    if (windowState() == Qt::WindowNoState && isVisible()) {
        const QRect g = geometry();
        // Stores the geometry without the window border, matching the setGeometry in Load;
        // otherwise the frame would shift a little at each start.
        m_app->FMLeft = float(g.left() * TwipsPerPixel);
        m_app->FMTop = float(g.top() * TwipsPerPixel);
        m_app->FMWidth = float(g.width() * TwipsPerPixel);
        m_app->FMHeight = float(g.height() * TwipsPerPixel);
    }
    // Has to follow the four values above, or they would not be part of what is saved.
    m_app->Save();
    qApp->removeEventFilter(this);
    closeToolWindows();
    if (m_statusLog)
        m_statusLog->setUnloading(true);
    event->accept();
}
