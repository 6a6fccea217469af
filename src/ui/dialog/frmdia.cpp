/*
 * Runs the window of one private conversation. Incoming messages and partner events are formatted
 * into lines that pass through appendLine to both the display and the log. Typed text and return
 * messages are turned into a list of actions, which execute hands to the engine, the frame or the
 * profile. Own messages are not shown on sending but when DiaMsg brings them back as echoes. The
 * constructor only builds the widgets; Initialize must follow, because the nick it sets gives the
 * tag, the title and the target of nearly every command.
 */
#include "ui/dialog/frmdia.h"

#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "engine/norvoengine.h"
#include "platform/platform.h"
#include "support/formatting.h"
#include "support/norvoerror.h"
#include "support/nowplaying.h"
#include "support/windowtitle.h"
#include "ui/chat/chatfindbar.h"
#include "ui/chat/chatinput.h"
#include "ui/chat/chatmenu.h"
#include "ui/chat/chatwidgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QTextEdit>

frmDia::frmDia(MainFrame* frame, QWidget* parent) : QWidget(parent), m_frame(frame) {
    // An accepted close also deletes the object, so the window has to be created with new and not
    // be used after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    const auto p = profile();
    // Both log switches are read once here and UpdateSettings leaves them alone, so a later change
    // in the profile does not reach a dialog already constructed.
    m_diaAutoLog = p->DiaAutoLog;
    m_htmlAutoLog = p->HTMLAutoLog;

    m_chat = NewChatView(this);
    connect(m_chat, &QWidget::customContextMenuRequested, this, &frmDia::showMenu);
    // Links open when the left button goes down on them (eventFilter); the browser's own link
    // handling stays off.
    m_chat->viewport()->installEventFilter(this);
    m_display = new ChatDisplay(m_chat, this);
    // The log is flushed in step with the display rather than once for each line.
    connect(m_display, &ChatDisplay::flushed, this, [this] { m_log.flush(); });
    ChatFindBar::Attach(m_display, this);

    m_cboInput = new QComboBox(this);
    m_rtfInput = new QTextEdit(this);
    m_input = new ChatInputLine(m_cboInput, m_rtfInput, this);
    connect(m_input, &ChatInputLine::lineEntered, this, &frmDia::enterLine);
    // A line from the IME input skips enterLine, so this class adds it to no history.
    connect(m_input, &ChatInputLine::imeLineEntered, this, &frmDia::SendDiaText);

    // The tag is passed as a function because m_tag is still empty here; Initialize fills it
    // later.
    ConnectChildToFrame(this, m_frame, [this] { return m_tag; });
    // Needs the display and both input widgets to exist, since it dereferences them without a
    // check.
    UpdateSettings();
    resize(411, 316); // 6165 x 4740 twips
}

void frmDia::UpdateSettings() {
    // Lines already shown keep the colours they were written in.
    const auto p = profile();
    const QFont chatFont = ChatFont(p->Font());
    m_chat->setFont(chatFont);
    SetColors(m_chat, color(3), color(2));
    m_cboInput->setFont(chatFont);
    SetColors(m_cboInput, color(3), color(2));
    m_rtfInput->setFont(chatFont);
    SetColors(m_rtfInput, color(3), color(2));
    m_display->setLineLimit(p->LimitText ? 500 : 0);
}

// Covers a window that is deleted without a close event; after a normal close the log was already
// closed there.
frmDia::~frmDia() {
    m_log.close();
}

quint32 frmDia::color(int number) const {
    return profile()->Color(number);
}

void frmDia::setIcon(int icon) {
    // Before Initialize there is no tag for the frame to find the window by, so the icon change is
    // dropped.
    if (m_frame && !m_tag.isEmpty())
        m_frame->SetChildIcon(m_tag, icon);
}

void frmDia::appendLine(const DialogLine& line) {
    const ChatLine l{line.text, color(line.color), false};
    // The menu only flips m_freeze; the display learns of it here, with the next line written.
    m_display->setFreeze(m_freeze);
    m_display->append(l);
    m_log.write(l);
}

void frmDia::GenericMsg(const QString& strText, int eColor) {
    appendLine({strText, eColor});
}

// Gives the window its identity and announces it to the frame. Empty names throw before any member
// is set, so a failed call leaves the dialog as it was constructed.
void frmDia::Initialize(const QString& strUsername, const QString& strNick, bool bRemoteInitiated) {
    if (strUsername.isEmpty() || strNick.isEmpty())
        throw NorvoError(NorvoError::AppBase, QStringLiteral("frmDia"),
                         QStringLiteral("frmDia.Initialize: Invalid arguments"));
    m_username = strUsername;
    m_title = strNick;
    // Nick "Bob" gives the tag "D Bob". It must be set before ChildPlugIn, where the frame
    // receives a window that answers Tag() and Title() from these members.
    m_tag = QStringLiteral("D ") + strNick;
    setWindowTitle(LiteralWindowTitle(strNick));
    if (m_frame) {
        setWindowIcon(m_frame->App().Icon(DefaultIcon()));
        m_frame->ChildPlugIn(this);
    }
    if (m_diaAutoLog && m_frame) {
        // Opened before the first appendLine, so that the notice below is written to the log as
        // well as to the display.
        OpenAutoLog(m_log, m_frame->App().Path(), ChatLog::Dialog, m_title, m_htmlAutoLog, *profile(),
                    [e = QPointer<NorvoEngine>(engine())](const QString& why) {
                        // The log keeps this callback, and the guarded pointer turns null if the
                        // engine is destroyed first.
                        if (e)
                            e->evStatusMsg(QStringLiteral("ERROR: dialog log not written: ") + why);
                    });
        appendLine(DialogNotices::AutoLogging(GeneralDate(QDateTime::currentDateTime())));
    }
    m_remote = bRemoteInitiated;
}

void frmDia::Activate() {
    m_input->focus();
}

// --- the partner's messages and events ---

void frmDia::DiaMsg(const QString& strMsg, qint32 eMsgType, bool bEchoed, qint32) {
    m_counters.count(strMsg, bEchoed);
    // An echo is the user's own message coming back, so it carries the own name; anything else
    // carries the partner's.
    appendLine(FormatDiaMsg(bEchoed ? m_username : m_title, strMsg, eMsgType, bEchoed));
    setIcon(bEchoed ? 5 : 10);
}

void frmDia::AwayMsg(const QString& strMsg) {
    appendLine(DialogNotices::Away(strMsg));
}

void frmDia::UserOff() {
    appendLine(DialogNotices::UserOff(m_title));
    setIcon(12);
}

void frmDia::FriendOnOff(bool bOn) {
    appendLine(DialogNotices::FriendOnOff(m_title, bOn));
}

void frmDia::UserInfo(const QString& strIdle, const QString& strIP) {
    // The caption is rebuilt from the plain nick each time, so a new address and idle time replace
    // the old ones instead of piling up.
    setWindowTitle(LiteralWindowTitle(DialogCaption(m_title, strIP, strIdle)));
    m_lastIP = strIP;
}

void frmDia::Ignored(bool bIgnored) {
    appendLine(DialogNotices::Ignored(m_title, bIgnored, TimeSuffix()));
    setIcon(bIgnored ? 12 : 10);
}

void frmDia::Ping(float sLagTime) {
    appendLine(DialogNotices::Ping(sLagTime));
}

void frmDia::Traced(bool bSuccess, const QString& strIP, const QString& strHost) {
    // Takes only the answer to this dialog's latest trace: m_traceIP is empty until one is
    // started, and a newer trace to another address makes a late answer to the former one fail the
    // match.
    if (m_traceIP.isEmpty() || strIP != m_traceIP)
        return;
    appendLine(DialogNotices::Traced(bSuccess, m_lastIP, strHost, profile()->FullTracedHost));
}

void frmDia::Re() {
    execute(ReturnMessage(profile()->ReMsg, inputContext()));
}

// --- sending ---

DialogInputContext frmDia::inputContext() const {
    const auto p = profile();
    DialogInputContext c;
    c.partner = m_title;
    c.vars.ownNick = m_username;
    c.vars.onlineTime = p->OnlineTime;
    // Handed over as a function, so the player is asked only if the text being built calls for it.
    c.vars.nowPlaying = [] { return NowPlaying(); };
    c.nowPlayingMsg = p->NowPlayingMsg;
    return c;
}

void frmDia::SendDiaText(const QString& text) {
    // The leading :: picks the free function that parses the line into actions; without it the
    // member of the same name would be found.
    execute(::SendDiaText(text, inputContext()));
}

void frmDia::enterLine(const QString& text) {
    m_input->addHistory(text);
    SendDiaText(text);
}

// Carries out the actions in list order. Those that need the engine or the frame are skipped when
// there is none, while changes to the away and return messages still reach the profile.
void frmDia::execute(const QList<DialogAction>& actions) {
    using A = DialogAction;
    NorvoEngine* e = engine();
    for (const A& a : actions) {
        // value(0) yields an empty string for an action without arguments, such as one that uses
        // only its type, where indexing would go out of range.
        const QString a0 = a.args.value(0);
        switch (a.kind) {
        case A::DiaMsg:
            // Shown when the server echoes it, not now.
            if (e)
                e->DiaMsg(m_title, a0, a.type);
            break;
        case A::Join:
            if (e)
                e->Join(a0, QString(), QString());
            break;
        case A::OpenURL:
            if (m_frame)
                m_frame->OpenURL(a0);
            break;
        case A::SetAwayMsg:
            profile()->AwayMsg = a0;
            break;
        case A::SetReMsg:
            // Re() reads this text from the profile the next time it runs.
            profile()->ReMsg = a0;
            break;
        case A::FrameAway:
            if (m_frame)
                m_frame->SetAway(a.type == 1);
            break;
        case A::RingUp:
            if (e)
                e->RingUp(m_title, a.type);
            break;
        }
    }
}

// --- menu ---

QList<MenuItem> frmDia::menuItems() const {
    DialogMenuState s;
    s.hasSelection = m_chat->textCursor().hasSelection();
    s.freeze = m_freeze;
    s.imeInput = m_imeInput;
    s.canReject = !profile()->DiaRejectMsg.isEmpty();
    QList<GameItem> games;
    if (m_frame)
        for (const auto& g : m_frame->App().Games)
            games.append({g.value.ID, g.value.Name});
    return DialogMenu(s, games);
}

void frmDia::showMenu(const QPoint& pos) {
    // A scroll area reports the menu position in viewport coordinates, so the viewport has to map
    // it, not the view.
    PopupChatMenu(
        menuItems(), m_chat->viewport()->mapToGlobal(pos), this,
        [this](int icon) { return m_frame ? m_frame->App().Icon(icon) : QIcon(); },
        [this](const QString& key) { MenuCommand(key); });
}

void frmDia::MenuCommand(const QString& key) {
    NorvoEngine* e = engine();
    const auto p = profile();
    if (key == QLatin1String("copy")) {
        m_chat->copy();
    } else if (key == QLatin1String("clear")) {
        m_display->clear();
    } else if (key == QLatin1String("save")) {
        SaveDisplayAs(this, m_display, m_title, p->Font());
    } else if (key == QLatin1String("info")) {
        if (e)
            e->GetUserInfo(m_title);
    } else if (key == QLatin1String("profile")) {
        if (m_frame)
            m_frame->OpenProfile(m_title);
    } else if (key == QLatin1String("mail")) {
        if (m_frame)
            m_frame->OpenMail(m_title);
    } else if (key == QLatin1String("ringup")) {
        if (e)
            e->RingUp(m_title, 65);
    } else if (key.startsWith(QLatin1String("g_"))) {
        // The key is "g_" followed by the game's ID, so "g_abc" looks for "abc"; an ID not in the
        // list does nothing.
        const QString id = key.mid(2);
        if (!m_frame)
            return;
        for (const auto& g : m_frame->App().Games) {
            if (g.value.ID == id) {
                appendLine(DialogNotices::GameLoading(g.value.Name));
                if (e)
                    e->ModuleMsg(m_title, id, 1);
                break;
            }
        }
    } else if (key == QLatin1String("friendadd")) {
        if (e)
            e->FriendAdd(m_title);
    } else if (key == QLatin1String("c_sendmsg")) {
        // The menu state already depends on this text, but MenuCommand is public and can be called
        // without the menu.
        if (p->DiaRejectMsg.isEmpty())
            return;
        if (e)
            e->DiaMsg(m_title, QStringLiteral("NOTE: ") + p->DiaRejectMsg, 97);
        appendLine(DialogNotices::Rejected());
    } else if (key == QLatin1String("c_rctadd")) {
        p->AddRejectUser(m_title);
        appendLine(DialogNotices::RejectListed());
    } else if (key == QLatin1String("c_ignore")) {
        if (e)
            e->Ignore(m_title);
    } else if (key == QLatin1String("c_unignore")) {
        if (e)
            e->UnIgnore(m_title);
    } else if (key == QLatin1String("freeze")) {
        m_freeze = !m_freeze;
    } else if (key == QLatin1String("e_ip")) {
        if (e)
            m_input->appendText(e->LocalIP());
    } else if (key == QLatin1String("e_trace")) {
        // Stored before the trace starts, because Traced compares the answer with it.
        m_traceIP = TraceAddress(m_lastIP);
        if (m_frame)
            m_frame->TraceNet(m_traceIP);
    } else if (key == QLatin1String("e_ping")) {
        if (e)
            e->PingUser(m_title, QString::number(e->platform().tickCount()));
    } else if (key == QLatin1String("e_wc")) {
        appendLine({m_counters.notice(m_title, m_username), 4});
    } else if (key == QLatin1String("e_ime")) {
        m_imeInput = !m_imeInput;
        m_input->setImeMode(m_imeInput);
    }
}

// --- layout, keys, activation, closing ---

void frmDia::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanes();
}

// Places both input widgets on the same strip at the bottom and gives the display the rest.
void frmDia::layoutPanes() {
    if (isMinimized())
        return;
    // The display overlaps the input line by 15 twips.
    const int overlap = qMax(1, qRound(15.0 * logicalDpiY() / 1440.0));
    const int inputH = m_cboInput->sizeHint().height();
    const QRect input(0, height() - inputH, width(), inputH);
    m_cboInput->setGeometry(input);
    m_rtfInput->setGeometry(input);
    // With a height of 316, an input of 22 and 96 dpi the overlap is 1, so the display is 295 high
    // and its last row lies under the input. In a window shorter than the input the height stays
    // at the overlap instead of going negative.
    m_chat->setGeometry(0, 0, width(), qMax(overlap, height() - inputH + overlap));
    // The inputs must lie above the display, or it would cover their top edge.
    m_cboInput->raise();
    m_rtfInput->raise();
}

bool frmDia::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_chat->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton || !m_frame)
            return false;
        const QString url = m_display->linkAt(press->position().toPoint());
        if (url.isEmpty())
            return false;
        m_frame->OpenURL(url);
        // Swallows the press so that the browser does not also act on it; presses beside a link
        // return false and select text as usual.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmDia::closeEvent(QCloseEvent* event) {
    // The flag is set before the frame is told, so a second close event, even one caused by
    // DialogClosed, does not repeat the cleanup.
    if (!m_closing) {
        m_closing = true;
        // Comes before the log is closed, because the display's flushed signal flushes the log.
        m_display->flush();
        m_log.close();
        // Without a nick the dialog was never initialized, and the frame has no conversation to
        // end.
        if (m_frame && !m_title.isEmpty())
            m_frame->DialogClosed(m_title);
    }
    event->accept();
}
