#pragma once

#include "ui/chat/chatdisplay.h"
#include "ui/chat/chatlog.h"
#include "ui/chat/chatwidgets.h"
#include "ui/dialog/dialoginput.h"
#include "ui/dialog/dialogtext.h"
#include "ui/mainwindow/childwindows.h"

#include <memory>
#include <QWidget>

class ChatInputLine;
class NorvoProfile;
class QComboBox;
class QTextBrowser;
class QTextEdit;

// The child window of one private conversation: the display with its log, the input line with
// its history and the IME input, and the popup menu of commands about the partner. The frame
// routes the dialog's messages and the partner's events to the public operations.
class frmDia : public QWidget, public DialogWindow {
    Q_OBJECT
public:
    explicit frmDia(MainFrame* frame = MainFrame::instance(), QWidget* parent = nullptr);
    ~frmDia() override;

    // ChildWindow
    QString Tag() const override { return m_tag; }
    QString Title() const override { return m_title; }
    int DefaultIcon() const override { return 5; }
    void Activate() override;
    QWidget* widget() override { return this; }

    // DialogWindow
    void Initialize(const QString& strUsername, const QString& strNick, bool bRemoteInitiated) override;
    QString Nick() const override { return m_title; }
    bool RemoteInitiated() const override { return m_remote; }
    void DiaMsg(const QString& strMsg, qint32 eMsgType, bool bEchoed, qint32 eServerRights) override;
    void AwayMsg(const QString& strMsg) override;
    void UserOff() override;
    void UserInfo(const QString& strIdle, const QString& strIP) override;
    void Ping(float sLagTime) override;
    void Ignored(bool bIgnored) override;
    void FriendOnOff(bool bOn) override;
    void GenericMsg(const QString& strText, int eColor) override;
    void Traced(bool bSuccess, const QString& strIP, const QString& strHost) override;
    void Re() override;
    void UpdateSettings() override;

    QString Username() const { return m_username; }
    // Sends a line as typed in the input line.
    void SendDiaText(const QString& text);
    // Runs a command of the popup menu as if its item was chosen.
    void MenuCommand(const QString& key);
    // The popup menu as it would show now.
    QList<MenuItem> menuItems() const;

    // For tests.
    ChatDisplay& display() { return *m_display; }
    const DialogCounters& counters() const { return m_counters; }
    QString logPath() const { return m_log.filePath(); }
    QString traceIP() const { return m_traceIP; }
    bool imeInput() const { return m_imeInput; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The current profile, read at the moment of use.
    std::shared_ptr<NorvoProfile> profile() const { return ChatProfile(m_frame ? &m_frame->App() : nullptr); }
    NorvoEngine* engine() const { return m_frame ? &m_frame->Norvo() : nullptr; }
    quint32 color(int number) const;
    void appendLine(const DialogLine& line);
    void setIcon(int icon);
    DialogInputContext inputContext() const;
    void execute(const QList<DialogAction>& actions);
    void enterLine(const QString& text);
    void showMenu(const QPoint& pos);
    void layoutPanes();

    MainFrame* m_frame;
    QString m_username;
    QString m_title;
    QString m_tag;
    QString m_lastIP;
    QString m_traceIP;
    bool m_remote = false;
    bool m_freeze = false;
    bool m_imeInput = false;
    bool m_diaAutoLog = false;
    bool m_htmlAutoLog = false;
    bool m_closing = false;
    DialogCounters m_counters;
    ChatLog m_log;

    QTextBrowser* m_chat = nullptr;
    ChatDisplay* m_display = nullptr;
    QComboBox* m_cboInput = nullptr;
    QTextEdit* m_rtfInput = nullptr;
    ChatInputLine* m_input = nullptr;
};
