/*
 * Runs one channel window: it shows channel events, takes input and carries out what the input
 * asks for. Engine events update the user list and print notices through AppendLine(), which feeds
 * both display and log. Typed lines, buttons and away changes first refresh m_ctx, then let
 * ChannelInput build a list of actions, and execute() passes these to the window, the frame or the
 * engine. The constructor builds the widgets, but Initialize() must follow to give the window its
 * channel. View changes go through ApplyView(), which stores, shows and lays out the panes.
 */
#include "ui/channel/frmchn.h"

#include "app/chatcommands.h"
#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "app/programicons.h"
#include "engine/norvoengine.h"
#include "support/encoding.h"
#include "support/files.h"
#include "support/formatting.h"
#include "support/norvoerror.h"
#include "support/nowplaying.h"
#include "support/windowtitle.h"
#include "ui/chat/chatcolor.h"
#include "ui/chat/chatfindbar.h"
#include "ui/chat/chatwidgets.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Applied while the profile's LimitText is on; otherwise 0 is passed to the display.
constexpr int kLineLimit = 500;

// The automatic rules act through the engine.
class EngineCommands : public ChatCommands {
public:
    // Holds a plain reference, so the object must not outlive the engine. The event handlers
    // create it on the stack for a single call of the rules.
    explicit EngineCommands(NorvoEngine& e) : m_e(e) {}
    void ChnMsg(const QString& c, const QString& m, int t) override { m_e.ChnMsg(c, m, t); }
    void Op(const QString& c, const QString& n) override { m_e.Op(c, n); }
    void Warn(const QString& c, const QString& n, const QString& m) override { m_e.Warn(c, n, m); }
    void Kick(const QString& c, const QString& n) override { m_e.Kick(c, n); }
    void KickBan(const QString& c, const QString& n) override { m_e.KickBan(c, n); }
    void Mute(const QString& c, const QString& n) override { m_e.Mute(c, n); }

private:
    NorvoEngine& m_e;
};

// Built anew from the profile for each channel message, so a changed highlight takes effect with
// the next one.
HighlightSettings highlightsOf(const NorvoProfile& p) {
    HighlightSettings h;
    h.usersEnabled = p.HighUsersEnabled;
    h.loginEnabled = p.HighLoginEnabled;
    h.wordsEnabled = p.HighWordsEnabled;
    h.caseSensitive = p.HighCase;
    h.loginColor = p.HighLoginColor();
    for (const auto& e : p.HighUsers)
        h.users.append({e.value.Pattern, e.value.Color});
    for (const auto& e : p.HighWords)
        h.words.append({e.value.Pattern, e.value.Color});
    return h;
}

} // namespace

// Creates the panes and connects them, and ends with look, input and view, which need the widgets
// to exist. Channel, tag and log are still unset here; Initialize() provides them.
frmChn::frmChn(MainFrame* frame, QWidget* parent) : QWidget(parent), m_frame(frame) {
    // Closing destroys the window. Callbacks that can run later must therefore hold a guarded
    // pointer or be tied to this object's lifetime.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(167, 298);
    const auto p = profile();
    m_chnAutoLog = p->ChnAutoLog;
    m_htmlAutoLog = p->HTMLAutoLog;
    m_notifyFlash = p->NotifyFlash;
    m_showJoinLeave = p->ShowJoinLeave;

    m_chat = NewChatView(this);
    m_display = new ChatDisplay(m_chat, this);
    m_display->setLineLimit(p->LimitText ? kLineLimit : 0);
    m_display->setHangingIndent(150.0 * logicalDpiX() / 1440.0);
    // The log is flushed in step with the display instead of after each line.
    connect(m_display, &ChatDisplay::flushed, this, [this] { m_log.flush(); });
    // Links open when the left button goes down on them (see eventFilter), with their text as
    // shown; the browser's own click handling stays off.
    connect(m_chat, &QWidget::customContextMenuRequested, this, &frmChn::showChatMenu);
    // Mouse events of a text browser arrive at its viewport, so the filter has to sit there and
    // not on m_chat itself.
    m_chat->viewport()->installEventFilter(this);

    m_cboMsg = new QComboBox(this);
    m_rtfMsg = new QTextEdit(this);
    m_inputLine = new ChatInputLine(m_cboMsg, m_rtfMsg, this);
    // The completer reads m_users at the time of the key press, so it works with the current list.
    m_inputLine->setCompleter(
        [this](const QString& text, int caret) { return CompleteNick(text, caret, m_users); });
    connect(m_inputLine, &ChatInputLine::lineEntered, this, &frmChn::enterLine);
    connect(m_inputLine, &ChatInputLine::imeLineEntered, this, &frmChn::enterImeLine);

    m_users.setBullets(
        {ProgramIcons::operatorBullet(0), ProgramIcons::operatorBullet(1), ProgramIcons::operatorBullet(2)});
    m_odcUsers = new QListView(this);
    m_odcUsers->setModel(&m_users);
    m_odcUsers->setUniformItemSizes(true);
    m_odcUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_odcUsers->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_odcUsers, &QWidget::customContextMenuRequested, this, &frmChn::showUserMenu);
    connect(m_odcUsers, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
        if (m_frame && i.isValid())
            m_frame->OpenDialog(m_users.nickAt(i.row()));
    });

    m_odcBanlist = new QListWidget(this);
    m_odcBanlist->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_odcBanlist, &QWidget::customContextMenuRequested, this, &frmChn::showBanMenu);

    m_fraInfo = new QFrame(this);
    m_fraInfo->setFrameShape(QFrame::StyledPanel);
    auto* infoLayout = new QGridLayout(m_fraInfo);
    infoLayout->setContentsMargins(2, 2, 2, 2);
    infoLayout->setSpacing(1);
    for (int i = 0; i < 3; ++i) {
        m_txtInfo[i] = new QLineEdit(m_fraInfo);
        m_txtInfo[i]->setReadOnly(true);
        infoLayout->addWidget(m_txtInfo[i], i, 0);
    }
    auto* closeInfo = new QToolButton(m_fraInfo);
    closeInfo->setText(QStringLiteral("×"));
    closeInfo->setToolTip(QStringLiteral("Schließen"));
    infoLayout->addWidget(closeInfo, 0, 1);
    connect(closeInfo, &QToolButton::clicked, this, [this] { ApplyView(m_viewFlags & ~ChnView::InfoBox); });

    m_tabEmotesBar = new QWidget(this);
    m_tabEmotes = new QTabBar(m_tabEmotesBar);
    m_tabEmotes->setShape(QTabBar::RoundedSouth);
    m_tabEmotes->setDrawBase(false);
    // However the tab changes (click, wheel, arrow keys), the buttons show its set.
    connect(m_tabEmotes, &QTabBar::currentChanged, this, &frmChn::fillEmoteButtons);
    for (int i = 0; i < 7; ++i) {
        m_cmdButton[i] = new QPushButton(m_tabEmotesBar);
        // The message is read from the button's "tag" property at the click. UpdateButtons() and
        // fillEmoteButtons() can thus change a button without connecting it again.
        connect(m_cmdButton[i], &QPushButton::clicked, this,
                [this, i] { useButton(m_cmdButton[i]->property("tag").toString()); });
    }
    auto* closeEmotes = new QToolButton(m_tabEmotesBar);
    closeEmotes->setObjectName(QStringLiteral("btnCloseEmotes"));
    closeEmotes->setText(QStringLiteral("×"));
    closeEmotes->setToolTip(QStringLiteral("Schließen"));
    connect(closeEmotes, &QToolButton::clicked, this, [this] { ApplyView(m_viewFlags & ~ChnView::Emotes); });

    for (int row = 0; row < 3; ++row) {
        m_edc[row] = new QWidget(this);
        auto* grid = new QGridLayout(m_edc[row]);
        grid->setContentsMargins(1, 1, 1, 1);
        grid->setSpacing(1);
        for (int i = 0; i < 4; ++i) {
            // The same numbering as in CommandButtons(): row 2, button 1 is 9. Within its row's
            // panel, button i sits at line i / 2 and column i % 2, so button 3 is at the lower
            // right.
            const int n = 4 * row + i;
            m_cmdCmd[n] = new QPushButton(m_edc[row]);
            grid->addWidget(m_cmdCmd[n], i / 2, i % 2);
            connect(m_cmdCmd[n], &QPushButton::clicked, this,
                    [this, n] { useButton(m_cmdCmd[n]->property("tag").toString()); });
        }
    }

    // The Tab key completes nicknames; no control takes part in focus movement.
    for (QWidget* w : findChildren<QWidget*>())
        if (w != m_cboMsg && w != m_cboMsg->lineEdit() && w != m_rtfMsg)
            w->setFocusPolicy(w->focusPolicy() == Qt::NoFocus ? Qt::NoFocus : Qt::ClickFocus);

    // The shortcuts work while the focus is in this window or one of its children, so Esc or
    // Ctrl+F12 reaches the channel being used and not its neighbours.
    auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    ChatFindBar::Attach(m_display, this);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F12), [this] { kickBanFlooder(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { escape(); });
    // The tag is still empty at this point, so it is handed over as a function that reads it when
    // asked.
    ConnectChildToFrame(this, m_frame, [this] { return m_tag; });

    applyLook();
    // ChannelInput keeps a reference to m_ctx. The handlers therefore assign a fresh context to
    // this same member before they call it.
    m_input = std::make_unique<ChannelInput>(m_ctx);
    m_viewFlags = -1;
    // Starts with the view stored for level 0; SetOwnLevel() changes to another one when the own
    // join or an operator event raises the level.
    ApplyView(p->DefaultChnView(0));
    resize(560, 369); // 8400 x 5535 twips
}

// closeEvent() closes the log as well, but it does not run if the window is destroyed without
// being closed.
frmChn::~frmChn() {
    m_log.close();
}

std::shared_ptr<NorvoProfile> frmChn::profile() const {
    return ChatProfile(m_frame ? &m_frame->App() : nullptr);
}

// Null for a window without a frame, so callers test the result before using it.
NorvoEngine* frmChn::engine() const {
    return m_frame ? &m_frame->Norvo() : nullptr;
}

quint32 frmChn::color(int number) const {
    return profile()->Color(number);
}

void frmChn::notice(const ChannelNotice& n) {
    AppendLine(n.text, color(n.color), n.bold);
}

// Before Initialize() the tag is empty and the frame has no child to find under it, so the call
// does nothing.
void frmChn::setIcon(int icon) {
    if (m_frame && !m_tag.isEmpty())
        m_frame->SetChildIcon(m_tag, icon);
}

// The one way a line gets into the window. The freeze state is handed over before each append, so
// the menu just flips m_freeze. The log receives the line whether the display is frozen or not.
void frmChn::AppendLine(const QString& text, quint32 colour, bool bold) {
    const ChatLine line{text, colour, bold};
    m_display->setFreeze(m_freeze);
    m_display->append(line);
    m_log.write(line);
}

void frmChn::GenericMsg(const QString& strText, int eColor) {
    AppendLine(strText, color(eColor), false);
}

// Binds the window to its channel, once, after construction. Title and tag are set before the
// frame learns of the child, and the title before the rules are loaded for it.
void frmChn::Initialize(const QString& strChannel) {
    NorvoEngine* e = engine();
    m_title = strChannel;
    m_ownNick = e ? e->Username() : QString();
    // Without an engine the own nick is empty, so this check also covers a missing engine; the
    // code below can use `e` without testing it.
    if (m_title.isEmpty() || m_ownNick.isEmpty())
        throw NorvoError(NorvoError::AppBase, QStringLiteral("frmChn"),
                         QStringLiteral("frmChn.Initialize: invalid arguments"));
    m_tag = QStringLiteral("C ") + strChannel;
    setWindowTitle(LiteralWindowTitle(strChannel));
    if (m_frame)
        setWindowIcon(m_frame->App().Icon(DefaultIcon()));
    UpdateButtons();
    if (m_frame)
        m_frame->ChildPlugIn(this);
    LoadRules();
    e->GetChnUserList(m_title);
    e->GetChnInfo(m_title);
    if (m_chnAutoLog && m_frame) {
        OpenAutoLog(m_log, m_frame->App().Path(), ChatLog::Channel, m_title, m_htmlAutoLog, *profile(),
                    // Also called later, when a write fails: the engine may be gone by then.
                    [e = QPointer<NorvoEngine>(e)](const QString& why) {
                        if (e)
                            e->evStatusMsg(QStringLiteral("ERROR: channel log not written: ") + why);
                    });
        // Printed after the log has been opened, so that the notice is itself written to the log.
        notice(ChannelNotices::AutoLogging(GeneralDate(QDateTime::currentDateTime())));
    }
}

void frmChn::Activate() {
    m_inputLine->focus();
}

// Takes over changed profile settings. This overwrites what the window's menu had set for join and
// leave notices and for flashing. The two auto-log settings are not read again: they were read at
// construction and used by Initialize().
void frmChn::UpdateSettings() {
    UpdateButtons();
    LoadRules();
    const auto p = profile();
    m_showJoinLeave = p->ShowJoinLeave;
    m_notifyFlash = p->NotifyFlash;
    m_display->setLineLimit(p->LimitText ? kLineLimit : 0);
    applyLook();
}

// The profile's chat font and colours on every part that shows them; lines already shown keep
// the colours they were written in.
void frmChn::applyLook() {
    const auto p = profile();
    const QFont chatFont = ChatFont(p->Font());
    QFont listFont = chatFont;
    // A fixed list font replaces the chat font in the user list and the info fields; the chat and
    // both input editors keep the profile's font.
    if (p->NoListFonts) {
        listFont = QFont(QStringLiteral("Tahoma"));
        listFont.setPointSizeF(8.25);
    }
    m_chat->setFont(chatFont);
    SetColors(m_chat, color(17), color(6));
    m_cboMsg->setFont(chatFont);
    SetColors(m_cboMsg, color(17), color(6));
    m_rtfMsg->setFont(chatFont);
    SetColors(m_rtfMsg, color(17), color(6));
    m_users.setColors(color(20), color(19));
    m_users.setListFont(listFont);
    SetColors(m_odcUsers, color(18), color(20));
    SetColors(m_odcBanlist, color(18), color(20));
    for (QLineEdit* info : m_txtInfo) {
        info->setFont(listFont);
        SetColors(info, color(18), color(20));
    }
}

// Rules are picked by channel name, so m_title must be set first. Initialize() and
// UpdateSettings() call it; a changed rule has no effect in an open window before then.
void frmChn::LoadRules() {
    m_rules.load(profile()->Rules, m_title);
}

// Each level has its own stored view. The new level is assigned first because ApplyView() saves
// the flags under m_ownLevel; the other order would overwrite the old level's view. An unchanged
// level returns early and leaves the current panes alone.
void frmChn::SetOwnLevel(int level) {
    if (level == m_ownLevel)
        return;
    m_ownLevel = level;
    ApplyView(profile()->DefaultChnView(m_ownLevel));
}

// Every change of the panes comes through here, so the profile remembers it for the current level.
// ChnView::Left has no widget to show or hide; it takes effect in layoutPanes() alone.
void frmChn::ApplyView(int flags) {
    m_viewFlags = flags;
    profile()->SetDefaultChnView(m_ownLevel, flags);
    m_edc[0]->setVisible(flags & ChnView::UserButtons);
    m_edc[1]->setVisible(flags & ChnView::TempButtons);
    m_edc[2]->setVisible(flags & ChnView::PermButtons);
    m_odcBanlist->setVisible(flags & ChnView::BanList);
    m_fraInfo->setVisible(flags & ChnView::InfoBox);
    m_tabEmotesBar->setVisible(flags & ChnView::Emotes);
    layoutPanes();
}

void frmChn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanes();
}

void frmChn::layoutPanes() {
    // A minimized window has no useful size; the panes keep their places until the next resize.
    if (isMinimized())
        return;
    ChannelLayoutInput in;
    in.width = width();
    in.height = height();
    in.inputHeight = m_cboMsg->sizeHint().height();
    in.flags = m_viewFlags;
    // Two lines of buttons plus 3 pixels: the grid's top and bottom margins and one gap, 1 pixel
    // each. Buttons 23 high give 49. A change to the grid's margins or spacing in the constructor
    // must be repeated here.
    in.buttonRowHeight = 2 * m_cmdCmd[0]->sizeHint().height() + 3;
    // Three fields plus 6 pixels: two margins of 2 and two gaps of 1, as set on the info box's
    // grid.
    in.infoHeight = 3 * m_txtInfo[0]->sizeHint().height() + 6;
    // An inch has 1440 twips, so 96 dots per inch give 15 twips per pixel.
    in.twipsPerPixel = 1440.0 / qMax(1, logicalDpiX());
    m_layout = ComputeChannelLayout(in);
    m_chat->setGeometry(m_layout.chat);
    // Both editors get the same rectangle, so switching to or from IME input needs no new layout.
    m_cboMsg->setGeometry(m_layout.input);
    m_rtfMsg->setGeometry(m_layout.input);
    m_odcUsers->setGeometry(m_layout.users);
    m_odcBanlist->setGeometry(m_layout.banList);
    m_fraInfo->setGeometry(m_layout.info);
    m_edc[0]->setGeometry(m_layout.userButtons);
    m_edc[1]->setGeometry(m_layout.tempButtons);
    m_edc[2]->setGeometry(m_layout.permButtons);
    m_tabEmotesBar->setGeometry(m_layout.emotes);
    // The tab bar lies along the bottom of the emote bar, so the buttons give up its height: at 15
    // twips per pixel a button of 40 pixels above tabs of 20 keeps 20.
    for (int i = 0; i < 7; ++i)
        m_cmdButton[i]->setGeometry(
            m_layout.emoteButtons[i].adjusted(0, 0, 0, -m_tabEmotes->sizeHint().height()));
    if (auto* close = m_tabEmotesBar->findChild<QToolButton*>(QStringLiteral("btnCloseEmotes")))
        close->setGeometry(m_layout.emoteClose);
    const int tabH = m_tabEmotes->sizeHint().height();
    m_tabEmotes->setGeometry(0, m_layout.emotes.height() - tabH, m_layout.emotes.width(), tabH);
}

// --- channel events ---

void frmChn::ChnJoin(const QString& strNick, qint32 eChnRights, const QString& strIP,
                     const QString& strJoinMsg) {
    // Handles a join by anyone, the local user included. An own join first brings topic, address
    // and level up to date, since the notices below depend on the level. The newcomer is then
    // added to the list, and the automatic rules run last, for other users only.
    NorvoEngine* e = engine();
    const auto p = profile();
    const bool own = strNick == m_ownNick;
    // Bit 8 outranks bit 4: rights of 12 give level 2, rights of 4 level 1, and neither bit level
    // 0.
    const int level = (eChnRights & 8) ? 2 : (eChnRights & 4) ? 1 : 0;
    if (own) {
        // Initialize() has already asked for the list before the first join. A later own join, for
        // example after a kick, asks again because the old list may be out of date.
        if (m_joinedOnce && e)
            e->GetChnUserList(m_title);
        QString topic, url;
        if (e) {
            if (const NorvoChannel* c = e->Channels().find(m_title)) {
                topic = c->Topic;
                url = c->URL;
            }
        }
        if (!topic.isEmpty())
            notice(ChannelNotices::Topic(topic));
        if (!url.isEmpty())
            notice(ChannelNotices::Url(url));
        // Must come before the join notice, which shows the address only when m_ownLevel is above
        // 0.
        SetOwnLevel(level);
        m_joinedOnce = true;
    }
    const QString t = TimeSuffix();
    if (m_showJoinLeave)
        notice(ChannelNotices::Join(strNick, eChnRights, strIP, m_ownLevel, m_title, t));
    if (level > 0)
        notice(ChannelNotices::JoinOp(strNick, e ? e->ServerAlias() : QString()));
    if (own && level > 1 && p->ApplyRules) {
        bool off = false;
        notice(ChannelNotices::OperatorToolsActive(e && e->Registered(), &off));
        if (off)
            p->ApplyRules = false;
    }
    if (!strJoinMsg.isEmpty() && p->ShowJLAutoMsgs)
        notice(ChannelNotices::AutoMsg(strNick, strJoinMsg));
    // Supplies @LASTENTERED@. An own join counts too, so the variable has a value as soon as the
    // local user is in.
    m_lastJoined = strNick;
    setIcon(69);
    // The view keeps its selection and first row: the model moves them with the rows.
    m_users.addUser(strNick, eChnRights);
    if (!own && OperatorTools::RulesActive(m_ownLevel, p->ApplyRules) && e) {
        EngineCommands commands(*e);
        m_rules.onJoin(commands, m_title, strNick, p->Warning);
    }
    if (m_notifyFlash && m_frame)
        m_frame->SetFlash(true);
}

void frmChn::ChnLeave(const QString& strNick, qint32 eChnRights, const QString& strLeaveMsg) {
    // The own leave ends the window, so nothing more is printed or updated. An own kick differs:
    // ChnKicked() leaves the window open.
    if (strNick == m_ownNick) {
        close();
        return;
    }
    if (!strLeaveMsg.isEmpty() && profile()->ShowJLAutoMsgs)
        notice(ChannelNotices::AutoMsg(strNick, strLeaveMsg));
    if (m_showJoinLeave)
        notice(ChannelNotices::Leave(strNick, eChnRights, m_title, TimeSuffix()));
    setIcon(70);
    m_users.removeUser(strNick);
    // The last two nicks that went are kept for the chat menu. If Nora leaves and then Emil,
    // m_lastLeft is Emil and m_prevLeft Nora. Kicks shift the pair in the same way.
    m_prevLeft = m_lastLeft;
    m_lastLeft = strNick;
}

// Formats a message, prints it and reacts to it: icon, sound, a report to the frame and the
// automatic rules.
void frmChn::ChnMsg(const QString& strNick, const QString& strMsg, qint32 eMsgType, qint32) {
    const auto p = profile();
    ChatPalette palette{};
    // Only entries 6 to 8 are filled for the formatter; the rest of the palette stays zero.
    for (int i = 6; i <= 8; ++i)
        palette[i] = p->Color(i);
    const auto f =
        FormatChnMsg(strNick, strMsg, eMsgType, m_ownNick, palette, highlightsOf(*p), p->HideButtonMsgs);
    // A message that the formatter drops ends here: it makes no sound, does not flash the window
    // and is not seen by the rules.
    if (!f)
        return;
    AppendLine(f->line.text, f->line.color, false);
    setIcon(f->highlighted ? 8 : 6);
    if (f->highlighted && m_frame)
        m_frame->App().PlayAppSound(NorvoApplication::SoundHighlight);
    // A line the local user wrote never counts as a mention, even when it contains the own nick.
    if (f->mentionsOwnNick && m_frame && strNick.compare(m_ownNick, Qt::CaseInsensitive) != 0)
        m_frame->OwnNickHighlighted(m_title, strNick, strMsg, eMsgType);
    if (OperatorTools::RulesActive(m_ownLevel, p->ApplyRules) && engine()) {
        EngineCommands commands(*engine());
        m_rules.onMsg(commands, m_title, strNick, strMsg, p->Warning);
    }
    if (m_notifyFlash && m_frame)
        m_frame->SetFlash(true);
}

void frmChn::ChnKicked(const QString& strNick, const QString& strOp, qint32 eMode) {
    const bool own = strNick == m_ownNick;
    setIcon(own ? 9 : 6);
    notice(ChannelNotices::Kicked(strNick, strOp, eMode, TimeSuffix()));
    // Drops the operator level and brings back the view stored for level 0, while the text stays
    // readable.
    if (own)
        SetOwnLevel(0);
    m_users.removeUser(strNick);
    m_prevLeft = m_lastLeft;
    m_lastLeft = strNick;
}

void frmChn::ChnBanned(const QString& strIP, const QString& strOp, bool bBanned) {
    const auto n = ChannelNotices::Banned(strIP, strOp, m_title, bBanned, m_ownLevel, TimeSuffix());
    // When no notice is due, neither the ban list nor the icon is refreshed.
    if (!n)
        return;
    notice(*n);
    if (engine())
        engine()->GetChnBanList(m_title);
    setIcon(7);
}

void frmChn::ChnMuted(const QString& strNick, const QString& strOp, bool bMuted) {
    setIcon(6);
    notice(ChannelNotices::Muted(strNick, strOp, bMuted, TimeSuffix()));
    m_users.setStruck(strNick, bMuted);
}

void frmChn::Opped(const QString& strNick, const QString& strOp, bool bOpped) {
    // Being made operator here gives level 1; level 2 comes only from the rights that arrive with
    // the own join.
    if (strNick == m_ownNick)
        SetOwnLevel(bOpped ? 1 : 0);
    notice(ChannelNotices::Opped(strNick, strOp, bOpped, TimeSuffix()));
    m_users.setBullet(strNick, bOpped ? 1 : 0);
    setIcon(7);
}

void frmChn::ChnAway(const QString& strNick, bool bEnter) {
    setIcon(6);
    m_users.setAway(strNick, bEnter);
}

void frmChn::Ignored(const QString& strNick, bool bIgnored) {
    // Ignoring applies to a user and not to a channel, so windows in which the nick is not present
    // stay silent.
    if (!m_users.contains(strNick))
        return;
    notice(ChannelNotices::Ignored(strNick, bIgnored, TimeSuffix()));
    setIcon(6);
}

void frmChn::FriendOnOff(const QString& strNick, bool bOn) {
    if (bOn)
        notice(ChannelNotices::FriendOnline(strNick));
}

void frmChn::Warned(const QString& strNick, const QString& strOp, const QString& strMsg) {
    const auto n = ChannelNotices::Warned(strNick, strOp, strMsg, m_ownNick, m_ownLevel,
                                          profile()->ShowAllWarnMsgs, TimeSuffix());
    if (n)
        notice(*n);
}

// Accepts just the reply that "/whois" announced through m_infoNick. Clearing the nick makes each
// request fill the box once, so later replies for the same user do not reopen it after it was
// closed.
void frmChn::DisplayUserInfo(const QString& strNick, const QString& strIP, const QString& strIdle) {
    if (m_infoNick.isEmpty() || strNick != m_infoNick)
        return;
    m_txtInfo[0]->setText(strNick);
    m_txtInfo[1]->setText(strIP);
    m_txtInfo[2]->setText(strIdle);
    m_infoNick.clear();
    ApplyView(m_viewFlags | ChnView::InfoBox);
}

void frmChn::UpdateUserList(const NorvoChatUsers& colUsers) {
    m_users.setUsers(colUsers);
    // Selects the first row, so @SELECTEDUSER@ and the menus have a user to work with right after
    // the list arrives.
    if (m_users.count() > 0)
        m_odcUsers->setCurrentIndex(m_users.index(0));
}

void frmChn::UpdateBanList(const NorvoChatUsers& colIPs) {
    m_odcBanlist->clear();
    for (const auto& item : colIPs) {
        auto* entry = new QListWidgetItem(item.value.Name, m_odcBanlist);
        // For ban entries this field holds the end of the ban, which showBanMenu() reads back from
        // the item.
        entry->setData(Qt::UserRole, item.value.ChnRights);
    }
    if (m_odcBanlist->count() > 0)
        m_odcBanlist->setCurrentRow(0);
}

// Reacts to a flood in one of two ways. With AntiFlood on and the rules active the user is
// kick-banned at once; otherwise a notice appears and the user is selected. The nick is remembered
// first in both cases, as kickBanFlooder() takes its target from it.
void frmChn::Flooding(const QString& strNick) {
    m_flooder = strNick;
    const auto p = profile();
    NorvoEngine* e = engine();
    if (p->AntiFlood && OperatorTools::RulesActive(m_ownLevel, p->ApplyRules) && e) {
        // The profile's flood defence acts at once instead of waiting for Ctrl+F12.
        notice(ChannelNotices::FloodingAutoKickBan(strNick));
        try {
            e->KickBan(m_title, strNick);
        } catch (const NorvoError&) {
            // Not connected any more: nothing left to defend.
        }
        return;
    }
    notice(ChannelNotices::Flooding(strNick, m_ownLevel));
    selectUser(strNick);
}

void frmChn::Traced(bool bSuccess, const QString& strIP, const QString& strHost) {
    // Shows the result only in the window that asked for this address. The empty test keeps a
    // window that never asked from matching an empty address.
    if (strIP != m_traceIP || m_traceIP.isEmpty())
        return;
    notice(ChannelNotices::Traced(bSuccess, strIP, strHost, profile()->FullTracedHost));
}

void frmChn::Away(bool bAway) {
    const auto p = profile();
    ChannelAwaySettings s{p->AwayChnMsg, p->ReChnMsg, p->SendAwayChnMsg, p->SendReChnMsg};
    // An away text can be a command, so the context has to be current here just as for typed
    // input.
    m_ctx = inputContext();
    execute(m_input->away(bAway, s));
}

// Without active rules Esc does nothing. The switch belongs to the profile, so it stays off after
// this window has closed.
void frmChn::escape() {
    const auto p = profile();
    if (!OperatorTools::RulesActive(m_ownLevel, p->ApplyRules))
        return;
    p->ApplyRules = false;
    notice(ChannelNotices::OperatorToolsOff());
}

// The target comes from the last reported flooder and the own level; an empty result means there
// is nobody to remove.
void frmChn::kickBanFlooder() {
    const QString target = OperatorTools::KickBanTarget(m_flooder, m_ownLevel);
    if (!target.isEmpty() && engine())
        engine()->KickBan(m_title, target);
}

// --- input ---

ChannelInputContext frmChn::inputContext() {
    // Takes a snapshot of everything ChannelInput may ask for. Selection, input text and level
    // change between calls, so each handler builds a new one.
    ChannelInputContext c;
    const auto p = profile();
    NorvoEngine* e = engine();
    c.channel = m_title;
    c.ownNick = m_ownNick;
    c.lastJoined = m_lastJoined;
    c.selectedUser = selectedUser();
    c.selectedIP = selectedBanEntry();
    c.localIP = e ? e->LocalIP() : QString();
    c.inputText = m_cboMsg->currentText();
    c.ownLevel = m_ownLevel;
    c.numChannels = m_frame ? m_frame->NumChannels() : 1;
    c.onlineTime = p->OnlineTime;
    c.warning = p->Warning;
    c.nowPlayingMsg = p->NowPlayingMsg;
    // This points into the profile and copies nothing. It stays in m_ctx after the function
    // returns, so it is good only as long as that profile exists.
    c.buttonSets = &p->ButtonSets;
    // Passed as a function so that the player is asked only when a text really contains the
    // variable.
    c.nowPlaying = [] { return NowPlaying(); };
    return c;
}

void frmChn::enterLine(const QString& text) {
    m_ctx = inputContext();
    QString historyLine;
    const QList<ChannelAction> actions = m_input->enterLine(text, &historyLine);
    // The line enters the history before the actions run, because one of them may put new text
    // into the input line or leave the channel.
    m_inputLine->addHistory(historyLine);
    execute(actions);
}

void frmChn::enterImeLine(const QString& text) {
    m_ctx = inputContext();
    execute(m_input->enterImeLine(text));
}

void frmChn::useButton(const QString& tag) {
    m_ctx = inputContext();
    NorvoEngine* e = engine();
    execute(m_input->useButton(tag, e ? e->platform().tickCount() : 0));
    // A click takes the focus to the button; handing it back lets the user go on typing.
    m_cboMsg->setFocus();
}

// Refills the tabs and all buttons from the profile's sets. Removing and adding tabs also triggers
// fillEmoteButtons() through the tab bar's signal, with index -1 once the last tab is gone.
void frmChn::UpdateButtons() {
    const auto p = profile();
    while (m_tabEmotes->count() > 0)
        m_tabEmotes->removeTab(0);
    for (const QString& name : EmoteTabs(p->ButtonSets))
        m_tabEmotes->addTab(name);
    if (m_tabEmotes->count() > 0) {
        m_tabEmotes->setCurrentIndex(0);
        // Called directly because setCurrentIndex(0) sends no signal when tab 0 is current
        // already, as it is after the first addTab().
        fillEmoteButtons(0);
    }
    const auto rows = CommandButtons(p->ButtonSets);
    for (int i = 0; i < 12; ++i) {
        QPushButton* b = m_cmdCmd[i];
        const auto& spec = rows[i];
        // A button without a spec is blanked and not hidden, so the grid keeps its shape. Its
        // empty tag makes sendButton() return without a message, and bold is reset along with the
        // caption.
        b->setText(spec ? spec->caption : QString());
        QFont f = b->font();
        f.setBold(spec && spec->bold);
        b->setFont(f);
        b->setToolTip(spec ? spec->tooltip : QString());
        b->setProperty("tag", spec ? spec->tag : QString());
    }
}

void frmChn::fillEmoteButtons(int tab) {
    if (tab < 0)
        return;
    // The tab's text is the key of its set. If no set has that name, the buttons keep what they
    // show.
    const NorvoButtonSet* set = profile()->ButtonSets.find(m_tabEmotes->tabText(tab));
    if (!set)
        return;
    const auto buttons = EmoteButtons(*set);
    for (int i = 0; i < 7; ++i) {
        m_cmdButton[i]->setText(buttons[i].caption);
        m_cmdButton[i]->setToolTip(buttons[i].tooltip);
        m_cmdButton[i]->setProperty("tag", buttons[i].tag);
    }
}

// Carries out the actions in list order. The first switch handles those for the window, profile
// and frame, which work without an engine, and moves on to the next action with `continue`.
// Whatever is left belongs to the engine and is handled by the second switch. A new kind needs a
// case in one of them, as an unknown kind is skipped silently.
void frmChn::execute(const QList<ChannelAction>& actions) {
    using A = ChannelAction;
    NorvoEngine* e = engine();
    const auto p = profile();
    for (const A& a : actions) {
        // value() yields an empty string for a missing argument, so actions without arguments can
        // be read the same way.
        const QString a0 = a.args.value(0);
        const QString a1 = a.args.value(1);
        switch (a.kind) {
        case A::Notice:
            notice({a0, a.type});
            continue;
        case A::SetInfoNick:
            m_infoNick = a0;
            continue;
        case A::ShowBanList:
            ApplyView(m_viewFlags | ChnView::BanList);
            continue;
        case A::HideBanList:
            ApplyView(m_viewFlags & ~ChnView::BanList);
            continue;
        case A::ClearDisplay:
            m_display->clear();
            continue;
        case A::SetInput:
            m_inputLine->setText(a0);
            continue;
        case A::TakeInput:
            m_inputLine->takeIntoHistory();
            continue;
        case A::ListRules:
            notice({m_rules.listing(m_title), 9});
            continue;
        case A::SetAwayMsg:
            p->AwayMsg = a0;
            continue;
        case A::SetReMsg:
            p->ReMsg = a0;
            continue;
        case A::AssignColor:
            chooseHighlightColor(a0);
            continue;
        case A::TraceNet:
            // Remembered before the request goes out, so Traced() recognises the result however
            // early it arrives.
            m_traceIP = a0;
            if (m_frame)
                m_frame->TraceNet(a0);
            continue;
        case A::OpenProfile:
            if (m_frame)
                m_frame->OpenProfile(a0);
            continue;
        case A::OpenURL:
            if (m_frame)
                m_frame->OpenURL(a0);
            continue;
        case A::OpenMail:
            if (m_frame)
                m_frame->OpenMail(a0);
            continue;
        case A::OpenDialog:
            if (m_frame)
                m_frame->OpenDialog(a0);
            continue;
        case A::FrameAway:
            if (m_frame)
                m_frame->SetAway(a.type != 0);
            continue;
        default:
            break;
        }
        // Without an engine the remaining kinds are skipped, but later window actions in the list
        // still run.
        if (!e)
            continue;
        switch (a.kind) {
        case A::ChnMsg:
            e->ChnMsg(m_title, a0, a.type);
            break;
        case A::DiaMsg:
            e->DiaMsg(a0, a1, a.type);
            break;
        case A::Join:
            e->Join(a0, QString(), QString());
            break;
        case A::Leave:
            e->Leave(m_title, QString());
            break;
        case A::Ignore:
            e->Ignore(a0);
            break;
        case A::UnIgnore:
            e->UnIgnore(a0);
            break;
        case A::Op:
            e->Op(m_title, a0);
            break;
        case A::DeOp:
            e->DeOp(m_title, a0);
            break;
        case A::Kick:
            e->Kick(m_title, a0);
            break;
        case A::KickBan:
            e->KickBan(m_title, a0);
            break;
        case A::Ban:
            e->Ban(m_title, a0);
            break;
        case A::UnBan:
            e->UnBan(m_title, a0);
            break;
        case A::Mute:
            e->Mute(m_title, a0);
            break;
        case A::UnMute:
            e->UnMute(m_title, a0);
            break;
        case A::Warn:
            e->Warn(m_title, a0, a1);
            break;
        case A::SrvKick:
            e->SrvKick(a0);
            break;
        case A::SrvKickBan:
            e->SrvKickBan(a0);
            break;
        case A::SrvMute:
            e->SrvMute(a0);
            break;
        case A::GetUserInfo:
            e->GetUserInfo(a0);
            break;
        case A::ChnUrl:
            e->ChnUrl(m_title, a0);
            break;
        case A::ChnTopic:
            e->ChnTopic(m_title, a0);
            break;
        case A::GetChnBanList:
            e->GetChnBanList(m_title);
            break;
        case A::GetChnUserList:
            e->GetChnUserList(m_title);
            break;
        case A::FriendAdd:
            e->FriendAdd(a0);
            break;
        case A::ModuleMsg:
            e->ModuleMsg(a0, a1, a.type);
            break;
        default:
            break;
        }
    }
}

// --- selections and menus ---

QString frmChn::selectedUser() const {
    const QModelIndex i = m_odcUsers->currentIndex();
    // A list can have a current row that is not selected, so both are checked; otherwise a command
    // could hit a user who is not highlighted.
    return i.isValid() && m_odcUsers->selectionModel()->isSelected(i) ? m_users.nickAt(i.row()) : QString();
}

QString frmChn::selectedBanEntry() const {
    const QListWidgetItem* item = m_odcBanlist->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

void frmChn::selectUser(const QString& nick) {
    const int row = m_users.indexOf(nick);
    // A nick that is not in the list leaves the present selection as it is.
    if (row >= 0)
        m_odcUsers->setCurrentIndex(m_users.index(row));
}

void frmChn::popupMenu(const QList<MenuItem>& items, const QPoint& globalPos) {
    // The menu does not block and belongs to no window: the session may end and close this
    // window while the menu is open (the menu then closes with it).
    const MenuItem* nickMenu = FindMenuItem(items, QStringLiteral("x_nick"));
    // The nick is read when the menu opens. The command then applies to the user named in the
    // menu, even if the selection changes meanwhile.
    const QString xNick = nickMenu ? nickMenu->caption : QString();
    QPointer<frmChn> self(this);
    PopupChatMenu(
        items, globalPos, this,
        [self](int icon) { return self && self->m_frame ? self->m_frame->App().Icon(icon) : QIcon(); },
        [self, xNick](const QString& key) {
            if (self)
                self->MenuCommand(key, xNick);
        });
}

// Opens the menu for the word under the pointer. If the word is a user's nick, that user is
// selected first, so the menu and the list agree. Otherwise the row is -1 and the word is still
// passed on, marked as not present.
void frmChn::showChatMenu(const QPoint& pos) {
    const QString word = m_display->wordAt(pos);
    const int row = m_users.indexOf(word);
    if (row >= 0)
        m_odcUsers->setCurrentIndex(m_users.index(row));
    ChatMenuState s;
    s.hasSelection = m_chat->textCursor().hasSelection();
    s.ownLevel = m_ownLevel;
    s.showJoinLeave = m_showJoinLeave;
    s.freeze = m_freeze;
    s.notifyFlash = m_notifyFlash;
    s.imeInput = m_imeInput;
    s.viewFlags = m_viewFlags;
    QList<MenuItem> items = OperatorTools::ChatMenu(s);
    const UserListModel::Entry* entry = m_users.entry(row);
    // The entry is tested for null before its registered flag is read, since the word need not be
    // a user.
    items += OperatorTools::ChatUserItems(word, row >= 0, entry && entry->registered, m_lastLeft, m_prevLeft,
                                          m_ownLevel);
    popupMenu(items, m_chat->viewport()->mapToGlobal(pos));
}

void frmChn::showUserMenu(const QPoint& pos) {
    QList<GameEntry> games;
    if (m_frame)
        for (const auto& g : m_frame->App().Games)
            games.append({g.value.ID, g.value.Name});
    popupMenu(OperatorTools::UserMenu(m_ownLevel, games), m_odcUsers->viewport()->mapToGlobal(pos));
}

void frmChn::showBanMenu(const QPoint& pos) {
    // The menu is for the selected entry, not for the one under the pointer; `pos` decides only
    // where it opens. Without a selection the entry text is empty.
    const QListWidgetItem* item = m_odcBanlist->currentItem();
    const QString entry = item && item->isSelected() ? item->text() : QString();
    const qint64 end = item ? item->data(Qt::UserRole).toLongLong() : 0;
    popupMenu(OperatorTools::BanListMenu(entry, end), m_odcBanlist->viewport()->mapToGlobal(pos));
}

// Handles the keys that concern this window itself and leaves the others to OperatorTools, whose
// actions then go through execute() like typed commands.
void frmChn::MenuCommand(const QString& key, const QString& xNick) {
    if (key == QLatin1String("copy")) {
        m_chat->copy();
    } else if (key == QLatin1String("clear")) {
        m_display->clear();
    } else if (key == QLatin1String("save")) {
        saveDisplay();
    } else if (key == QLatin1String("fav")) {
        addFavorite();
    } else if (key == QLatin1String("joinleave")) {
        // Changes this window only; the profile keeps its value, which UpdateSettings() brings
        // back.
        m_showJoinLeave = !m_showJoinLeave;
    } else if (key == QLatin1String("freeze")) {
        m_freeze = !m_freeze;
    } else if (key == QLatin1String("e_notify")) {
        m_notifyFlash = !m_notifyFlash;
    } else if (key == QLatin1String("e_ime")) {
        m_imeInput = !m_imeInput;
        m_inputLine->setImeMode(m_imeInput);
    } else if (key.startsWith(QLatin1String("v_"))) {
        // The numbers repeat the ChnView flags and must be kept equal to them.
        static const QHash<QString, int> bits = {{"v_buttons", 64}, {"v_banlist", 4}, {"v_user", 2},
                                                 {"v_temp", 32},    {"v_perm", 16},   {"v_left", 1}};
        // The exclusive or flips one pane: flags 66 with "v_banlist" (4) become 70, and 66 again
        // the next time. An unknown "v_" key yields 0 and changes nothing.
        ApplyView(m_viewFlags ^ bits.value(key));
    } else if (key == QLatin1String("chninfo")) {
        if (m_frame && engine()) {
            m_frame->OpenURL(engine()->URLSession() + QStringLiteral("roomlist/detail?channel=") +
                             UrlEncode(m_title, false) + QStringLiteral(";port=") +
                             QString::number(engine()->RemotePort()));
        }
    } else {
        // The nick shown in the menu goes before the list's selection, since it may belong to
        // someone who has already left and has no row.
        const QString user = xNick.isEmpty() ? selectedUser() : xNick;
        QList<GameEntry> games;
        if (m_frame)
            for (const auto& g : m_frame->App().Games)
                games.append({g.value.ID, g.value.Name});
        execute(OperatorTools::MenuCommand(key, user, OperatorTools::BanAddress(selectedBanEntry()),
                                           profile()->Warning, games));
    }
}

void frmChn::chooseHighlightColor(const QString& nick) {
    // Not modal in a nested loop: the window may be closed while the dialog is open, and the
    // dialog goes with it.
    auto* dialog = new QColorDialog(Qt::black, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, [this, nick](const QColor& chosen) {
        if (!chosen.isValid())
            return;
        // The profile is fetched when the colour is chosen, not when the dialog opens, so the
        // highlight goes into the one in use at that moment.
        SetUserHighlight(*profile(), nick, chosen);
    });
    dialog->open();
}

void frmChn::saveDisplay() {
    SaveDisplayAs(this, m_display, m_title, profile()->Font());
}

void frmChn::addFavorite() {
    NorvoChannel fav;
    fav.Name = m_title;
    // Topic, address and category are added when the engine knows the channel; otherwise the
    // favourite holds the name alone.
    if (NorvoEngine* e = engine()) {
        if (const NorvoChannel* c = e->Channels().find(m_title)) {
            fav.Topic = c->Topic;
            fav.URL = c->URL;
            fav.Category = c->Category;
        }
    }
    profile()->AddFavorite(fav);
    if (m_frame)
        m_frame->FavoritesChanged();
}

// --- keys, activation, closing ---

bool frmChn::eventFilter(QObject* watched, QEvent* event) {
    // A left press on a link opens it and is consumed, so the browser does not handle it too.
    // Other presses go on to the browser, which needs them for selecting text.
    if (watched == m_chat->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QString link = m_display->linkAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && !link.isEmpty() && m_frame) {
            m_frame->OpenURL(link);
            return true;
        }
    }
    // Selecting the clicked user waits for the release. The event is not consumed, so the browser
    // can finish a text selection.
    if (watched == m_chat->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int row = m_users.indexOf(m_display->wordAt(mouse->position().toPoint()));
        if (row >= 0)
            m_odcUsers->setCurrentIndex(m_users.index(row));
    }
    return QWidget::eventFilter(watched, event);
}

// Tells the frame, leaves the channel and closes the log, then accepts the close in every case.
void frmChn::closeEvent(QCloseEvent* event) {
    // Leaving can lead to an own ChnLeave(), which calls close() again. The flag is set before any
    // of this starts, so the steps run once.
    if (!m_closing) {
        m_closing = true;
        if (m_frame && !m_title.isEmpty()) {
            m_frame->ChannelClosed(m_title);
            if (NorvoEngine* e = engine(); e && e->Connected())
                e->Leave(m_title, QString());
        }
        // The display's flushed signal is connected to the log's flush, so this has to happen
        // while the log is still open.
        m_display->flush();
        m_log.close();
    }
    event->accept();
}
