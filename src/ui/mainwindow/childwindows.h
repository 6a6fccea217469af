#pragma once

// The contracts between the frame and the windows it creates, hosts and feeds with engine events.
// The frame and its event router only know these interfaces; the windows (channel, dialog, away,
// lists) implement them in their own libraries, and the program hands the frame a WindowFactory
// that builds them. Everything here is header-only, so a window library includes it without
// linking the frame.

#include <QList>
#include <QString>
#include <QtGlobal>

class QWidget;
class NorvoEngine;
class NorvoApplication;
class NorvoChatUsers;

// ---------------------------------------------------------------------------------------------
// Windows with a taskbar tab (channel, dialog, status log, notepad).
//
// Registration: the window sets its key (Tag) and calls MainFrame::ChildPlugIn(this) while it
// loads. The frame then places widget() in its MDI area as a sub-window and adds the tab; the
// tab's text and icon follow the widget's window title and icon. The frame notices activation
// itself (ChildSelected may still be called, it is harmless). On closing, the window calls
// exactly one of ChildClosed, ChannelClosed or DialogClosed; the frame then removes the tab and
// the registry entry and the sub-window is deleted with the widget.
class ChildWindow {
public:
    virtual ~ChildWindow() = default;
    // "C " + channel, "D " + nickname, "I status", "I notepad".
    virtual QString Tag() const = 0;
    virtual QString Title() const = 0;
    // Icon index of the application's image list; 0 for none.
    virtual int DefaultIcon() const = 0;
    // Called when the user brings the window to the front through its tab.
    virtual void Activate() = 0;
    virtual QWidget* widget() = 0;
};

// Floating windows owned by the frame (Tag "U"). widget() is a top-level window parented to
// the frame; the frame shows, hides, moves and closes it through the widget.
class ToolWindow {
public:
    virtual ~ToolWindow() = default;
    virtual QWidget* widget() = 0;
};

// ---------------------------------------------------------------------------------------------
// The operations the event router calls on each kind of window, under their protocol names.

class ChannelWindow : public ChildWindow {
public:
    virtual void Initialize(const QString& strChannel) = 0;
    virtual QString ChannelName() const = 0;
    virtual void ChnJoin(const QString& strNick, qint32 eChnRights, const QString& strIP,
                         const QString& strJoinMsg) = 0;
    virtual void ChnLeave(const QString& strNick, qint32 eChnRights, const QString& strLeaveMsg) = 0;
    virtual void ChnMsg(const QString& strNick, const QString& strMsg, qint32 eMsgType,
                        qint32 eChnRights) = 0;
    virtual void ChnAway(const QString& strNick, bool bEnter) = 0;
    virtual void Opped(const QString& strNick, const QString& strOp, bool bOpped) = 0;
    virtual void ChnKicked(const QString& strNick, const QString& strOp, qint32 eMode) = 0;
    virtual void ChnBanned(const QString& strIP, const QString& strOp, bool bBanned) = 0;
    virtual void ChnMuted(const QString& strNick, const QString& strOp, bool bMuted) = 0;
    virtual void Warned(const QString& strNick, const QString& strOp, const QString& strMsg) = 0;
    virtual void UpdateUserList(const NorvoChatUsers& colUsers) = 0;
    virtual void UpdateBanList(const NorvoChatUsers& colIPs) = 0;
    virtual void Flooding(const QString& strNick) = 0;
    virtual void Ignored(const QString& strNick, bool bIgnored) = 0;
    virtual void FriendOnOff(const QString& strNick, bool bOn) = 0;
    virtual void DisplayUserInfo(const QString& strNick, const QString& strIP, const QString& strIdle) = 0;
    // colour: a colour number of the profile (NorvoProfile::ColorId).
    virtual void GenericMsg(const QString& strText, int eColor) = 0;
    virtual void Traced(bool bSuccess, const QString& strIP, const QString& strHost) = 0;
    // True when the nickname is in the channel's user list.
    virtual bool IsUser(const QString& strNick) const = 0;
    // The frame's away switch changed.
    virtual void Away(bool bAway) = 0;
    // The options changed the current profile.
    virtual void UpdateSettings() = 0;
};

class DialogWindow : public ChildWindow {
public:
    virtual void Initialize(const QString& strUsername, const QString& strNick, bool bRemoteInitiated) = 0;
    virtual QString Nick() const = 0;
    virtual bool RemoteInitiated() const = 0;
    virtual void DiaMsg(const QString& strMsg, qint32 eMsgType, bool bEchoed, qint32 eServerRights) = 0;
    virtual void AwayMsg(const QString& strMsg) = 0;
    virtual void UserOff() = 0;
    virtual void UserInfo(const QString& strIdle, const QString& strIP) = 0;
    // Half the round trip in seconds.
    virtual void Ping(float sLagTime) = 0;
    virtual void Ignored(bool bIgnored) = 0;
    virtual void FriendOnOff(bool bOn) = 0;
    virtual void GenericMsg(const QString& strText, int eColor) = 0;
    virtual void Traced(bool bSuccess, const QString& strIP, const QString& strHost) = 0;
    // The local user came back from away mode: send the return message.
    virtual void Re() = 0;
    // The options changed the current profile (chat font, colours, buffer limit).
    virtual void UpdateSettings() {}
};

class AwayWindow : public ToolWindow {
public:
    virtual void DiaMsg(const QString& strNick, const QString& strMsg, qint32 eMsgType) = 0;
};

class ChannelListWindow : public ToolWindow {
public:
    virtual void UpdateChannelList() = 0;
    virtual void UpdateUserList(const QString& strChannel, const NorvoChatUsers& colUsers) = 0;
    virtual void ChnInfo(const QString& strChannel) = 0;
    virtual void NoSuchChannel(const QString& strChannel) = 0;
    virtual void DisplayUserInfo(const QString& strNick, const QString& strIP, const QString& strIdle) = 0;
    // The current profile's favourites changed elsewhere (a channel window added one).
    virtual void UpdateFavorites() {}
};

class FriendsWindow : public ToolWindow {
public:
    virtual void UpdateFriendsList() = 0;
    virtual void FriendOnOff(const QString& strNick, bool bOn) = 0;
    virtual void DisplayUserInfo(const QString& strNick, const QString& strIP, const QString& strIdle) = 0;
    virtual void UpdateSettings() = 0;
};

class UsersWindow : public ToolWindow {
public:
    // eList: 1 chat partners, 2 search results, 3 users of this client, 4 ignore list, 5 reject list.
    enum ListKind { ChatPartners = 1, SearchResults = 2, ClientUsers = 3, IgnoreList = 4, RejectList = 5 };
    virtual void UpdateUserList(qint32 eList, const NorvoChatUsers& colUsers) = 0;
    virtual void UnIgnored(const QString& strNick) = 0;
    virtual void DisplayUserInfo(const QString& strNick, const QString& strIP, const QString& strIdle) = 0;
};

// The options window: prepared with Initialize before it is shown; false when it cannot open.
class OptionsWindow : public ToolWindow {
public:
    virtual bool Initialize() = 0;
};

// Builds the windows that live in other libraries. A null result means "this kind of window is
// not available": the frame then skips what it would have done with it.
class WindowFactory {
public:
    virtual ~WindowFactory() = default;
    virtual ChannelWindow* createChannelWindow() { return nullptr; }
    virtual DialogWindow* createDialogWindow() { return nullptr; }
    // Tool windows get the frame as owner.
    virtual AwayWindow* createAwayWindow(QWidget* owner) {
        Q_UNUSED(owner);
        return nullptr;
    }
    virtual ChannelListWindow* createChannelListWindow(QWidget* owner) {
        Q_UNUSED(owner);
        return nullptr;
    }
    virtual FriendsWindow* createFriendsWindow(QWidget* owner) {
        Q_UNUSED(owner);
        return nullptr;
    }
    virtual UsersWindow* createUsersWindow(QWidget* owner) {
        Q_UNUSED(owner);
        return nullptr;
    }
    virtual OptionsWindow* createOptionsWindow(QWidget* owner) {
        Q_UNUSED(owner);
        return nullptr;
    }
};

// ---------------------------------------------------------------------------------------------
// The frame's public operations, as child and tool windows call them.
class MainFrame {
public:
    virtual ~MainFrame() = default;

    // The process-wide references: the frame while it lives, null before and after.
    static MainFrame* instance() { return s_instance; }

    virtual NorvoEngine& Norvo() = 0;
    virtual NorvoApplication& App() = 0;

    // Child registry. ChildPlugIn throws NorvoError (0x80040000, "frmMain.addChild: invalid key")
    // for an empty or registered key.
    virtual void ChildPlugIn(ChildWindow* xForm) = 0;
    virtual void ChildSelected(const QString& rstrKey) = 0;
    virtual void ChildClosed(const QString& rstrKey) = 0;
    virtual void ChannelClosed(const QString& rstrChannel) = 0;
    virtual void DialogClosed(const QString& rstrNick) = 0;
    virtual void SetChildIcon(const QString& rstrKey, int eIcon) = 0;
    // -1: the next child (Ctrl+Tab); 0-9: the digit of Alt+digit.
    virtual void NextChildZOrder(int lTab) = 0;

    virtual void ChnQueueAdd(const QString& rstrChannel, const QString& rstrURL, const QString& rstrTopic,
                             bool bHidden) = 0;
    virtual void OpenDialog(const QString& rstrNick) = 0;
    // The completed address is written back into rstrURL.
    virtual void OpenURL(QString& rstrURL) = 0;
    void OpenURL(const QString& url) {
        QString copy = url;
        OpenURL(copy);
    }
    virtual void OpenMail(const QString& rstrTo) = 0;
    virtual void OpenProfile(const QString& rstrNick) = 0;
    virtual void UpdateSettings() = 0;
    virtual void MsgBoxCallback(int eMode, int eResult) = 0;
    virtual void TraceNet(const QString& rstrIP) = 0;

    virtual int ControlState() const = 0;
    virtual void SetControlState(int eState) = 0;
    virtual int NumChannels() const = 0;
    virtual bool DockFriends() const = 0;
    virtual void SetDockFriends(bool bDocked) = 0;
    virtual bool Away() const = 0;
    virtual void SetAway(bool bAway) = 0;
    virtual void SetFlash(bool bFlash) = 0;
    virtual bool IsActive() const = 0;
    // The frame as owner of tool windows.
    virtual QWidget* frameWidget() = 0;
    // A window changed the current profile's favourites; an open channel list shows them anew.
    virtual void FavoritesChanged() {}
    // Somebody else's channel message was highlighted for the own nickname (the desktop may be
    // told while the frame is in the background).
    virtual void OwnNickHighlighted(const QString& rstrChannel, const QString& rstrNick,
                                    const QString& rstrMsg, qint32 eMsgType) {
        Q_UNUSED(rstrChannel);
        Q_UNUSED(rstrNick);
        Q_UNUSED(rstrMsg);
        Q_UNUSED(eMsgType);
    }

protected:
    static inline MainFrame* s_instance = nullptr;
};
