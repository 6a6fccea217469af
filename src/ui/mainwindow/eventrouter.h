#pragma once

#include "engine/norvochannel.h"
#include "engine/norvochatuser.h"
#include "support/keyedlist.h"
#include "ui/mainwindow/childwindows.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

class NorvoEngine;
class NorvoProfile;

// The open windows the router delivers to, and the channel settings waiting for their window.
// Owned by the frame; keys compare without regard to letter case.
struct FrameWindows {
    KeyedList<ChannelWindow*> channels; // by channel name
    KeyedList<DialogWindow*> dialogs;   // by partner's nickname
    KeyedList<NorvoChannel> chnQueue;   // by channel name; Category holds the hidden flag
};

// What the router needs from the frame: state, status bar, sounds and window handling. The
// frame implements it; tests implement it with recording doubles.
class RouterHost {
public:
    virtual ~RouterHost() = default;

    // The current profile, or null when none is current.
    virtual NorvoProfile* profile() = 0;
    virtual qint64 tickCount() const = 0;
    virtual bool shuttingDown() const = 0;
    virtual FrameWindows& windows() = 0;
    virtual WindowFactory& factory() = 0;

    // One line in the status log (not bold, with a line break).
    virtual void log(const QString& text) = 0;
    virtual void setNotice(const QString& text, const QString& url) = 0;
    virtual bool playSound(int eEventID) = 0;
    virtual void flash(bool bFlash) = 0;
    virtual int controlState() const = 0;
    virtual void setControlState(int eState) = 0;
    virtual void resetSession(bool bKeepDialogs) = 0;
    virtual void restartMinuteTimer() = 0;
    virtual qint64 loginTick() const = 0;
    virtual void setLoginTick(qint64 tick) = 0;
    virtual bool away() const = 0;

    // Status bar.
    virtual void lagChanged() = 0;
    virtual void socketActivity(bool bRecv) = 0;
    virtual void setVip(bool vip) = 0;
    virtual void updateNotice(qint32 lBuild, const QString& strMsg) = 0;

    // Windows. Tool windows: null when not open (create = false) or not available.
    virtual ChannelListWindow* channelListWindow(bool create) = 0;
    virtual FriendsWindow* friendsWindow(bool create) = 0;
    virtual UsersWindow* usersWindow(bool create) = 0;
    virtual AwayWindow* awayWindow() = 0;
    // Shows a tool window owned by the frame.
    virtual void showTool(ToolWindow* window) = 0;
    // Shows a new channel or dialog window without owner (cancels a pending request first).
    virtual void showChild(ChildWindow* window) = 0;
    // The active child window (null for none), and bringing one to the front.
    virtual ChildWindow* activeChild() = 0;
    virtual void raiseChild(ChildWindow* window) = 0;
    // Lets pending window events run.
    virtual void processEvents() = 0;

    // Events the desktop may be told about; whether it is, the frame decides.
    virtual void notifyDialogMessage(const QString& nick, const QString& msg, qint32 eMsgType, bool bEchoed) {
        Q_UNUSED(nick);
        Q_UNUSED(msg);
        Q_UNUSED(eMsgType);
        Q_UNUSED(bEchoed);
    }
    virtual void notifyFriendOnline(const QString& nick) { Q_UNUSED(nick); }
};

// Handles every engine event (the frame's Norvo_<Event> handlers): status log lines, notices,
// sounds, flashing, the dialog acceptance policy and the automatic joins, and passes the rest to
// the window it concerns.
class EventRouter : public QObject {
    Q_OBJECT
public:
    EventRouter(NorvoEngine& engine, RouterHost& host, QObject* parent = nullptr);

    // Frame operations that share the router's window handling.
    void OpenDialog(const QString& rstrNick);
    void ChnQueueAdd(const QString& rstrChannel, const QString& rstrURL, const QString& rstrTopic,
                     bool bHidden);
    // Results of the frame's reverse lookup (TraceNet).
    void TraceResult(bool bSuccess, const QString& strIP, const QString& strHost, const QString& strDesc);

    // The handlers, one per engine event.
    void Norvo_StatusMsg(const QString& strMsg);
    void Norvo_SessionID(const QString& strSID);
    void Norvo_ConfirmConnect(const QString& strReturnedNick, bool bInvisible);
    void Norvo_Reconnect(bool bTrying);
    void Norvo_ServerFlags();
    void Norvo_DiaMsg(const QString& strNick, const QString& strMsg, qint32 eMsgType, bool bEchoed,
                      qint32 eServerRights);
    void Norvo_AwayMsg(const QString& strNick, const QString& strMsg);
    void Norvo_ChnMsg(const QString& strChannel, const QString& strNick, const QString& strMsg,
                      qint32 eMsgType, qint32 eChnRights);
    void Norvo_ChnAway(const QString& strChannel, const QString& strNick, bool bEnter);
    void Norvo_ChnJoin(const QString& strChannel, const QString& strNick, qint32 eChnRights,
                       const QString& strIP, const QString& strJoinMsg);
    void Norvo_ChnOpped(const QString& strChannel, const QString& strNick, const QString& strOp, bool bOpped);
    void Norvo_ChnLeave(const QString& strChannel, const QString& strNick, qint32 eChnRights,
                        const QString& strLeaveMsg);
    void Norvo_ChnKicked(const QString& strChannel, const QString& strNick, const QString& strOp,
                         qint32 eMode);
    void Norvo_ChnBanned(const QString& strChannel, const QString& strOp, const QString& strIP, bool bBanned);
    void Norvo_ChnMuted(const QString& strChannel, const QString& strNick, const QString& strOp, bool bMuted);
    void Norvo_ChnUserList(const QString& strChannel, const NorvoChatUsers& colUsers);
    void Norvo_ChnBanList(const QString& strChannel, const NorvoChatUsers& colIPs);
    void Norvo_ChnInfo(const QString& strChannel, qint32 lNumUsers, const QString& strTopic,
                       const QString& strURL);
    void Norvo_Flooding(const QString& strChannel, const QString& strNick);
    void Norvo_ServerTime(const QDateTime& tDate);
    void Norvo_ServerUsers(qint32 lUsers);
    void Norvo_Ping(const QString& strArgs);
    void Norvo_PingUser(const QString& strNick, const QString& strArgs);
    void Norvo_Module(const QString& strNick, const QString& strArgs, const QString& strCmd,
                      const QString& strModID);
    void Norvo_UserInfo(const QString& strNick, const QString& strHostName, const QString& strIP,
                        const QString& strIdle);
    void Norvo_NoSuchUser(const QString& strNick);
    void Norvo_NoSuchChannel(const QString& strChannel);
    void Norvo_Ignored(const QString& strNick, bool bIgnored);
    void Norvo_FriendOnOff(const QString& strNick, bool bIsOn);
    void Norvo_ChannelList();
    void Norvo_UserList(const NorvoChatUsers& colUsers);
    void Norvo_IgnoreList(const NorvoChatUsers& colUsers);
    void Norvo_FriendsList();
    void Norvo_Mail(const QString& strNick);
    void Norvo_MsgStatus(qint32 lUnreadMails, qint32 lTotalMails, qint32 lUnreadEntries, qint32 lTotalEntries,
                         qint32 lUnreadGifts, qint32 lTotalGifts);
    void Norvo_Guestbook(const QString& strNick);
    void Norvo_Gift(const QString& strNick);
    void Norvo_Warned(const QString& strChannel, const QString& strNick, const QString& strOp,
                      const QString& strMsg);
    void Norvo_NoSpam();
    void Norvo_RingUp(const QString& strNick, qint32 eMsgType);
    void Norvo_Update(qint32 lBuild, const QString& strMsg);
    void Norvo_Disconnect(const QString& strParam, qint32 eMode);
    void Norvo_Socket(bool bRecv);
    void Norvo_Error(qint32 eErrCode, const QString& strDesc, bool bShutdown);

private:
    ChannelWindow* channel(const QString& name) const;
    DialogWindow* dialog(const QString& nick) const;
    // Snapshots: a handler may close windows while it walks them.
    QList<ChannelWindow*> channelList() const;
    QList<DialogWindow*> dialogList() const;
    DialogWindow* newDialog(const QString& nick, bool remote);
    QString guestbookUrl() const;

    NorvoEngine& m_engine;
    RouterHost& m_host;
};
