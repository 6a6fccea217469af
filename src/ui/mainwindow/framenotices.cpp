// The frame's desktop notices: which events reach the notification service, and a click on one.
#include "app/norvoprofile.h"
#include "ui/mainwindow/desktopnotifier.h"
#include "ui/mainwindow/frmmain.h"

#include <QTabBar>

// Read afresh for every event, so a changed profile or activation counts at once. Without a
// profile the struct's defaults stand.
frame::NotificationPolicy::State frmMain::noticeState() const {
    frame::NotificationPolicy::State state;
    if (NorvoProfile* p = m_app->CurrentProfile().get()) {
        state.notifyFlash = p->NotifyFlash;
        state.notifyOnFriend = p->NotifyOnFriend;
    }
    state.frameActive = m_isActive;
    return state;
}

// An empty optional means that the policy decided against a notice.
void frmMain::showNotice(const std::optional<frame::DesktopNotice>& notice) {
    if (notice && !m_shuttingDown)
        m_notifier->show(*notice);
}

void frmMain::notifyDialogMessage(const QString& nick, const QString& msg, qint32 eMsgType, bool bEchoed) {
    showNotice(m_notices.dialogMessage(noticeState(), nick, msg, eMsgType, bEchoed, tickCount()));
}

void frmMain::notifyFriendOnline(const QString& nick) {
    showNotice(m_notices.friendOnline(noticeState(), nick, tickCount()));
}

void frmMain::OwnNickHighlighted(const QString& rstrChannel, const QString& rstrNick, const QString& rstrMsg,
                                 qint32 eMsgType) {
    showNotice(
        m_notices.ownNickHighlighted(noticeState(), rstrChannel, rstrNick, rstrMsg, eMsgType, tickCount()));
}

void frmMain::NoticeClicked(const QString& target) {
    if (m_shuttingDown)
        return;
    // Clears the minimized bit alone, so a maximized frame comes back maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // The window may have closed since the notice was shown: then the frame alone comes up.
    const int index = tabIndex(target);
    if (index < 0)
        return;
    // While this is set, ChildSelected leaves the tab strip alone when the activation below
    // reports back. The old value is restored rather than false, so a call nested in a tab click
    // does not end that click's guard.
    const bool guard = std::exchange(m_tabClicking, true);
    // The tab's own data is passed on, as it holds the key in its registered spelling.
    bringChildForward(m_tabs->tabData(index).toString(), index);
    m_tabClicking = guard;
}
