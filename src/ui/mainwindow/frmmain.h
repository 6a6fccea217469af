#pragma once

#include "app/applicationservices.h"
#include "app/norvoapplication.h"
#include "engine/norvoengine.h"
#include "ui/mainwindow/childwindows.h"
#include "ui/mainwindow/eventrouter.h"
#include "ui/mainwindow/framelogic.h"
#include "ui/mainwindow/notificationpolicy.h"

#include <memory>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;
class QTabBar;
class QToolBar;
class QToolButton;
class QMenu;
class QAction;
class FrameStatusBar;
class TipsPane;
class TaggedTimer;
class Platform;
class frmStatus;
class frmNotepad;
class DesktopNotifier;

// The frame window: owner of the application object and the chat engine, host of the child
// windows with their taskbar tabs, keeper of the connection state, and the place where every
// engine event, menu and toolbar command arrives.
class frmMain : public QMainWindow, public MainFrame, public RouterHost {
    Q_OBJECT
public:
    // dataDir: the application's data folder (empty: the per-user default). factory: builds the
    // windows of other libraries (null: none available). systemKeyring false: passwords stay in
    // the profile files (tests, portable use).
    frmMain(const QString& dataDir, WindowFactory* factory = nullptr, Platform* platform = nullptr,
            bool systemKeyring = true);
    ~frmMain() override;

    // Start-up: initialise the application object, build the interface, show the frame, the status
    // log and (when set) the login window. False when the program cannot run.
    bool Load();

    // --- MainFrame ---
    NorvoEngine& Norvo() override { return *m_engine; }
    NorvoApplication& App() override { return *m_app; }
    void ChildPlugIn(ChildWindow* xForm) override;
    void ChildSelected(const QString& rstrKey) override;
    void ChildClosed(const QString& rstrKey) override;
    void ChannelClosed(const QString& rstrChannel) override;
    void DialogClosed(const QString& rstrNick) override;
    void SetChildIcon(const QString& rstrKey, int eIcon) override;
    void NextChildZOrder(int lTab) override;
    void ChnQueueAdd(const QString& rstrChannel, const QString& rstrURL, const QString& rstrTopic,
                     bool bHidden) override;
    void OpenDialog(const QString& rstrNick) override;
    using MainFrame::OpenURL;
    void OpenURL(QString& rstrURL) override;
    void OpenMail(const QString& rstrTo) override;
    void OpenProfile(const QString& rstrNick) override;
    void UpdateSettings() override;
    void MsgBoxCallback(int eMode, int eResult) override;
    void TraceNet(const QString& rstrIP) override;
    int ControlState() const override { return m_controlState; }
    void SetControlState(int eState) override;
    int NumChannels() const override { return int(m_windows.channels.count()); }
    bool DockFriends() const override { return m_dockFriends; }
    void SetDockFriends(bool bDocked) override;
    bool Away() const override { return m_away; }
    void SetAway(bool bAway) override;
    void SetFlash(bool bFlash) override;
    bool IsActive() const override { return m_isActive; }
    QWidget* frameWidget() override { return this; }
    void OwnNickHighlighted(const QString& rstrChannel, const QString& rstrNick, const QString& rstrMsg,
                            qint32 eMsgType) override;

    // --- RouterHost ---
    NorvoProfile* profile() override;
    qint64 tickCount() const override;
    bool shuttingDown() const override { return m_shuttingDown; }
    FrameWindows& windows() override { return m_windows; }
    WindowFactory& factory() override { return *m_factory; }
    void log(const QString& text) override;
    void setNotice(const QString& text, const QString& url) override { SetNotice(text, url); }
    bool playSound(int eEventID) override { return m_app->PlayAppSound(eEventID); }
    void flash(bool bFlash) override { SetFlash(bFlash); }
    int controlState() const override { return m_controlState; }
    void setControlState(int eState) override { SetControlState(eState); }
    void resetSession(bool bKeepDialogs) override { ResetSession(bKeepDialogs); }
    void restartMinuteTimer() override;
    qint64 loginTick() const override { return m_loginTick; }
    void setLoginTick(qint64 tick) override { m_loginTick = tick; }
    bool away() const override { return m_away; }
    void lagChanged() override;
    void socketActivity(bool bRecv) override;
    void setVip(bool vip) override;
    void updateNotice(qint32 lBuild, const QString& strMsg) override;
    ChannelListWindow* channelListWindow(bool create) override;
    void FavoritesChanged() override {
        if (ChannelListWindow* w = channelListWindow(false))
            w->UpdateFavorites();
    }
    FriendsWindow* friendsWindow(bool create) override;
    UsersWindow* usersWindow(bool create) override;
    AwayWindow* awayWindow() override;
    void showTool(ToolWindow* window) override;
    void showChild(ChildWindow* window) override;
    ChildWindow* activeChild() override;
    void raiseChild(ChildWindow* window) override;
    void processEvents() override;
    void notifyDialogMessage(const QString& nick, const QString& msg, qint32 eMsgType, bool bEchoed) override;
    void notifyFriendOnline(const QString& nick) override;

    // --- frame operations ---
    void ResetSession(bool bKeepDialogs);
    void SetNotice(const QString& text, const QString& url);
    QString NoticeURL() const { return m_noticeUrl; }
    // The command dispatchers, one per surface.
    void ToolbarClick(const QString& key);
    void ToolbarDropDown(const QString& key);
    void MenuClick(const QString& key, int itemData = 0);
    void DropDownClick(const QString& menuKey, const QString& itemKey);
    void TaskbarCommand(const QString& key);
    void StatusCommand(const QString& key);
    void NoticeDoubleClick();
    void ShowLogin();
    void ShowNotepad();
    void ShowCredits();
    void NextTip();

    // For tests and the screenshot script.
    EventRouter& router() { return *m_router; }
    QTabBar* taskbar() const { return m_tabs; }
    QMdiArea* mdiArea() const { return m_mdi; }
    FrameStatusBar* statusBarWidget() const { return m_status; }
    TipsPane* tipsPane() const { return m_tips; }
    QAction* menuAction(const QString& key) const { return m_menuActions.value(key); }
    QToolButton* toolButton(const QString& key) const { return m_toolButtons.value(key); }
    QMenu* dropDownMenu(const QString& key) const { return m_dropMenus.value(key); }
    frmStatus* statusLog() const;
    bool flashing() const { return m_flashing; }
    int childCount() const { return int(m_children.count()); }
    QStringList childKeys() const { return m_children.keys(); }
    ChildWindow* child(const QString& key) const;
    QMdiSubWindow* subWindow(const QString& key) const;
    // A click on tab (1-based) with the given button, as the strip reports it.
    void TabClick(int lTab, Qt::MouseButton button);
    DesktopNotifier* notifier() const { return m_notifier; }
    // A click on a desktop notice: the frame comes up with the notice's child window in front.
    void NoticeClicked(const QString& target);

signals:
    // The frame asks the desktop to open a link (tests watch it; the frame then opens it).
    void urlOpened(const QString& url);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitInterface();
    void buildMenu();
    void buildToolbar();
    void buildDropDowns();
    void buildTaskbar();
    void applyControlState();
    void refreshStatusPanel();
    void minuteTick();
    void profileChanged();
    void dockFriends();
    void removeChild(const QString& key);
    int tabIndex(const QString& key) const;
    int tabIndexFolded(const QString& key, const QString& folded) const;
    QString activeKey() const;
    // Closes every floating tool window (login, lists, options, away, credits, message box).
    void closeToolWindows();
    void closeTool(QPointer<QWidget>& w);
    void openWeb(const QString& path);
    void loginWithProfile(const QString& name, bool invisible);
    void fillLoginMenu(QMenu* menu);
    void fillFavouritesMenu(QMenu* menu);
    void fillDiaMenu(QMenu* menu);
    void stopFlashing();
    // Brings a registered child up as the selected tab and active sub-window.
    void bringChildForward(const QString& key, int tabIndex);
    frame::NotificationPolicy::State noticeState() const;
    void showNotice(const std::optional<frame::DesktopNotice>& notice);
    void writeStartLines();

    std::unique_ptr<Platform> m_ownPlatform;
    Platform* m_platform;
    NorvoApplication* m_app = nullptr;
    std::unique_ptr<ApplicationServices> m_appServices;
    NorvoEngine* m_engine = nullptr;
    std::unique_ptr<WindowFactory> m_nullFactory;
    WindowFactory* m_factory;
    EventRouter* m_router = nullptr;

    QMdiArea* m_mdi = nullptr;
    QTabBar* m_tabs = nullptr;
    QToolBar* m_toolbar = nullptr;
    FrameStatusBar* m_status = nullptr;
    DesktopNotifier* m_notifier = nullptr;
    frame::NotificationPolicy m_notices;
    TipsPane* m_tips = nullptr;
    QHash<QString, QAction*> m_menuActions;
    QHash<QString, QToolButton*> m_toolButtons;
    QHash<QString, QMenu*> m_dropMenus;
    QMenu* m_taskbarMenu = nullptr;
    QMenu* m_statusMenu = nullptr;
    TaggedTimer* tmrMin = nullptr;
    TaggedTimer* tmrPing = nullptr;

    // Context of the connections that report deleted sub-windows; gone first when the frame goes.
    QObject* m_subWatch = nullptr;
    KeyedList<ChildWindow*> m_children;
    QHash<QString, QPointer<QMdiSubWindow>> m_subs; // by folded key
    QHash<QString, int> m_tabOf;                    // tab index by folded key
    QHash<QString, int> m_dueIcons;                 // sub-window icons of this event-loop turn
    struct {
        QString key;
        int icon = 0;
    } m_lastIcon; // the icon SetChildIcon gave last, while that window stays plugged in
    FrameWindows m_windows;
    QPointer<QWidget> m_channelListW, m_friendsW, m_usersW, m_awayW, m_optionsW, m_loginW, m_creditsW,
        m_msgBoxW;
    ChannelListWindow* m_channelList = nullptr;
    FriendsWindow* m_friends = nullptr;
    UsersWindow* m_users = nullptr;
    AwayWindow* m_awayWin = nullptr;
    QPointer<frmNotepad> m_notepad;
    QPointer<frmStatus> m_statusLog;

    int m_controlState = 0;
    QString m_stateWord;
    bool m_away = false;
    bool m_dockFriends = false;
    bool m_isActive = false;
    bool m_shuttingDown = false;
    bool m_tabSelecting = false;
    bool m_tabClicking = false;
    bool m_flashing = false;
    qint64 m_loginTick = 0;
    qint32 m_minutes = 0;
    QString m_noticeUrl;
    frame::TipCycle m_tipCycle;
};
