/*
 * Declares a widget that is both a QWidget and a ChannelWindow, so one object can sit in a Qt
 * widget tree and be addressed through the abstract channel interface. The channel's state lives
 * in members of the window itself, such as the user model, the rules, the log and the layout,
 * while the visible controls are held as plain pointers that start out null. Initialize() takes
 * the channel name; the other ChannelWindow calls report single events or replace whole lists.
 */
#pragma once

#include "ui/channel/channelinput.h"
#include "ui/channel/channellayout.h"
#include "ui/channel/channelnotices.h"
#include "ui/channel/operatortools.h"
#include "ui/channel/userlistmodel.h"
#include "ui/chat/chatdisplay.h"
#include "ui/chat/chatlog.h"
#include "ui/mainwindow/childwindows.h"

#include <array>
#include <memory>
#include <QWidget>

// The classes named here are used at most behind pointers, so the header does not need their
// definitions. A member held by value, such as m_users, needs the full type and therefore an
// include.
class NorvoProfile;
class QComboBox;
class QFrame;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QPushButton;
class QTabBar;
class QTextBrowser;
class QTextEdit;
class QToolButton;

// The child window of one joined channel: its text, user list, ban list, info box, input line,
// button rows and emote bar, and the operator tools. The frame routes every event of the channel
// to one of the public operations.
class frmChn : public QWidget, public ChannelWindow {
    Q_OBJECT
public:
    // The default for `frame` is evaluated anew at each call that omits it, so
    // MainFrame::instance() is asked at that moment and not once at start-up.
    explicit frmChn(MainFrame* frame = MainFrame::instance(), QWidget* parent = nullptr);
    ~frmChn() override;

    // ChildWindow
    QString Tag() const override { return m_tag; }
    QString Title() const override { return m_title; }
    int DefaultIcon() const override { return 4; }
    void Activate() override;
    // Gives code that holds just a ChannelWindow the QWidget side of the same object, without a
    // cast.
    QWidget* widget() override { return this; }

    // ChannelWindow
    void Initialize(const QString& strChannel) override;
    // Shares m_title with Title(): decorating the caption there would also change the channel name
    // that callers get here.
    QString ChannelName() const override { return m_title; }
    void ChnJoin(const QString& strNick, qint32 eChnRights, const QString& strIP,
                 const QString& strJoinMsg) override;
    void ChnLeave(const QString& strNick, qint32 eChnRights, const QString& strLeaveMsg) override;
    void ChnMsg(const QString& strNick, const QString& strMsg, qint32 eMsgType, qint32 eChnRights) override;
    void ChnAway(const QString& strNick, bool bEnter) override;
    void Opped(const QString& strNick, const QString& strOp, bool bOpped) override;
    void ChnKicked(const QString& strNick, const QString& strOp, qint32 eMode) override;
    void ChnBanned(const QString& strIP, const QString& strOp, bool bBanned) override;
    void ChnMuted(const QString& strNick, const QString& strOp, bool bMuted) override;
    void Warned(const QString& strNick, const QString& strOp, const QString& strMsg) override;
    void UpdateUserList(const NorvoChatUsers& colUsers) override;
    void UpdateBanList(const NorvoChatUsers& colIPs) override;
    void Flooding(const QString& strNick) override;
    void Ignored(const QString& strNick, bool bIgnored) override;
    void FriendOnOff(const QString& strNick, bool bOn) override;
    void DisplayUserInfo(const QString& strNick, const QString& strIP, const QString& strIdle) override;
    void GenericMsg(const QString& strText, int eColor) override;
    void Traced(bool bSuccess, const QString& strIP, const QString& strHost) override;
    // Compares the exact text, so with "Bob" in the list "bob" is no user; an empty nick is none
    // either.
    bool IsUser(const QString& strNick) const override { return m_users.contains(strNick); }
    void Away(bool bAway) override;
    void UpdateSettings() override;

    void UpdateButtons();
    // One line in a colour (0x00BBGGRR) to the display and the log.
    void AppendLine(const QString& text, quint32 color, bool bold = false);

    // For tests and the frame's tab cycling.
    int OwnLevel() const { return m_ownLevel; }
    int ViewFlags() const { return m_viewFlags; }
    // Dereferences m_display, which starts as nullptr, so call it only once that pointer has been
    // set.
    ChatDisplay& display() { return *m_display; }
    UserListModel& users() { return m_users; }
    const ChannelLayout& layoutRects() const { return m_layout; }
    QString logPath() const { return m_log.filePath(); }
    void ApplyView(int flags);
    // Runs a menu command as if its item was chosen; `xNick` is the caption of the chat menu's
    // nick item (empty when the menu had none).
    void MenuCommand(const QString& key, const QString& xNick = QString());

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<NorvoProfile> profile() const;
    NorvoEngine* engine() const;
    quint32 color(int number) const;
    void notice(const ChannelNotice& n);
    void setIcon(int icon);
    void SetOwnLevel(int level);
    void LoadRules();
    void applyLook();
    void layoutPanes();
    void execute(const QList<ChannelAction>& actions);
    void enterLine(const QString& text);
    void enterImeLine(const QString& text);
    void useButton(const QString& tag);
    void fillEmoteButtons(int tab);
    void showChatMenu(const QPoint& pos);
    void showUserMenu(const QPoint& pos);
    void showBanMenu(const QPoint& pos);
    void popupMenu(const QList<MenuItem>& items, const QPoint& globalPos);
    void chooseHighlightColor(const QString& nick);
    void saveDisplay();
    void addFavorite();
    QString selectedUser() const;
    QString selectedBanEntry() const;
    void selectUser(const QString& nick);
    ChannelInputContext inputContext();
    void escape();
    void kickBanFlooder();

    MainFrame* m_frame;
    QString m_title;
    QString m_tag;
    QString m_ownNick;
    int m_ownLevel = 0;
    // Bits as OperatorTools::ChatMenu tests them: 1 left arrangement, 2 user buttons, 4 ban list,
    // 16 permanent and 32 temporary operator buttons, 64 buttons. A value of 66 thus ticks the
    // buttons and the user buttons.
    int m_viewFlags = 0;
    bool m_showJoinLeave = true;
    bool m_freeze = false;
    bool m_notifyFlash = false;
    bool m_imeInput = false;
    bool m_chnAutoLog = false;
    bool m_htmlAutoLog = false;
    bool m_joinedOnce = false;
    bool m_closing = false;
    QString m_lastJoined, m_lastLeft, m_prevLeft, m_infoNick, m_traceIP, m_flooder;

    // Destroyed before the QWidget base deletes the child widgets, so a view among them sees its
    // model go first.
    UserListModel m_users;
    ChannelRules m_rules;
    ChatLog m_log;
    ChannelInputContext m_ctx;
    // Members are destroyed in reverse order of declaration, so this goes before m_ctx, m_log,
    // m_rules and m_users. Keep it below them if the input object refers to them.
    std::unique_ptr<ChannelInput> m_input;
    ChannelLayout m_layout;

    QTextBrowser* m_chat = nullptr;
    ChatDisplay* m_display = nullptr;
    QComboBox* m_cboMsg = nullptr;
    QTextEdit* m_rtfMsg = nullptr;
    ChatInputLine* m_inputLine = nullptr;
    QListView* m_odcUsers = nullptr;
    QListWidget* m_odcBanlist = nullptr;
    QFrame* m_fraInfo = nullptr;
    // Without the empty braces the pointers in the array would start with indeterminate values
    // instead of null; the same holds for the arrays below.
    std::array<QLineEdit*, 3> m_txtInfo{};
    QWidget* m_tabEmotesBar = nullptr;
    QTabBar* m_tabEmotes = nullptr;
    std::array<QPushButton*, 7> m_cmdButton{};
    std::array<QWidget*, 3> m_edc{}; // user, temporary-operator, permanent-operator rows
    std::array<QPushButton*, 12> m_cmdCmd{};
};
