/*
 * Shows the away mode's window: four rows, each with a switch and a message, above a pane of the
 * messages received meanwhile. Changes in a row go straight into the profile object, and those of
 * row 0 also to AwayTimers, which passes the text on to the engine. While load fills the rows,
 * m_loading keeps the handlers from taking this for input by the user. Closing the window ends the
 * away mode through the frame.
 */
#include "ui/dialog/frmaway.h"

#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "engine/norvoengine.h"
#include "platform/platform.h"
#include "support/nowplaying.h"
#include "ui/chat/chatwidgets.h"
#include "ui/dialog/awaystate.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>

namespace {

// The row order is shared with the tables in load, edited and ticked: dialog away, dialog return,
// channel away, channel return. A change here has to be made in all of them, and row 0 must stay
// the dialog's away message, which drives the timers.
const char* const kCaptions[4] = {"Dialog &Away", "Dialog &Re", "Channel Awa&y", "Channel R&e"};

} // namespace

frmAway::frmAway(MainFrame* frame, QWidget* owner) : QWidget(owner, Qt::Tool), m_frame(frame) {
    // The window deletes itself once closed, so a plain pointer to it is not valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Away-Modus"));

    auto* rows = new QGroupBox(QStringLiteral("Away-Nachrichten"), this);
    auto* grid = new QGridLayout(rows);
    for (int i = 0; i < 4; ++i) {
        m_chk[i] = new QCheckBox(QString::fromUtf8(kCaptions[i]), rows);
        m_cbo[i] = new QComboBox(rows);
        m_cbo[i]->setEditable(true);
        // By default a combo box adds the typed text to its list on Return.
        m_cbo[i]->setInsertPolicy(QComboBox::NoInsert);
        // The limit also cuts a longer message from the profile for display. The stored text stays
        // whole until the row is edited, since load does not write back.
        m_cbo[i]->lineEdit()->setMaxLength(900);
        m_cbo[i]->setMinimumWidth(260);
        grid->addWidget(m_chk[i], i, 0);
        grid->addWidget(m_cbo[i], i, 1);
        connect(m_chk[i], &QCheckBox::toggled, this, [this, i](bool on) { ticked(i, on); });
        connect(m_cbo[i], &QComboBox::editTextChanged, this, [this, i](const QString& t) { edited(i, t); });
    }
    auto* pane = new QGroupBox(QStringLiteral("Empfangene Nachrichten"), this);
    auto* paneLayout = new QVBoxLayout(pane);
    m_rtfMsg = new QTextEdit(pane);
    m_rtfMsg->setReadOnly(true);
    m_rtfMsg->setAcceptRichText(false);
    // A partner who floods while the user is away must not grow the pane without end: the oldest
    // lines give way.
    m_rtfMsg->document()->setMaximumBlockCount(MaxReceivedLines);
    paneLayout->addWidget(m_rtfMsg);
    m_close = new QPushButton(QStringLiteral("Away-Modus verlassen"), this);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rows);
    layout->addWidget(pane, 1);
    layout->addWidget(m_close, 0, Qt::AlignRight);

    load();

    Platform& platform = m_frame ? m_frame->Norvo().platform() : Platform::system();
    AwayHooks hooks;
    // The hooks may capture this because AwayTimers is a child of the window. They call profile()
    // each time, so a change of the current profile takes effect without rebuilding them.
    hooks.frameAway = [this] { return m_frame && m_frame->Away(); };
    hooks.awayMsg = [this] { return profile()->AwayMsg; };
    hooks.sendAwayMsg = [this] { return profile()->SendAwayMsg; };
    hooks.nowPlaying = [] { return NowPlaying(); };
    // Passes true whatever the text, so an empty text changes the message but does not end the
    // away mode.
    hooks.engineAway = [this](const QString& text) {
        if (m_frame)
            m_frame->Norvo().Away(true, text);
    };
    m_timers = new AwayTimers(platform, std::move(hooks), this);

    resize(420, 360);
    // Centres the window on the frame, if there is a visible one. The resize has to come first, as
    // rect() supplies the offset: a size of 420 by 360 moves the corner 209 left and 179 up from
    // the frame's centre.
    if (QWidget* f = m_frame ? m_frame->frameWidget() : nullptr; f && f->isVisible())
        move(f->geometry().center() - rect().center());
}

frmAway::~frmAway() = default;

std::shared_ptr<NorvoProfile> frmAway::profile() const {
    return ChatProfile(m_frame ? &m_frame->App() : nullptr);
}

void frmAway::load() {
    const auto p = profile();
    m_loading = true;
    const QString texts[4] = {p->AwayMsg, p->ReMsg, p->AwayChnMsg, p->ReChnMsg};
    const bool on[4] = {p->SendAwayMsg, p->SendReMsg, p->SendAwayChnMsg, p->SendReChnMsg};
    for (int i = 0; i < 4; ++i) {
        m_cbo[i]->setEditText(texts[i]);
        m_chk[i]->setChecked(on[i]);
        // Needed although ticked does the same: a new check box starts unticked, so
        // setChecked(false) emits no signal and the row would stay enabled.
        m_cbo[i]->setEnabled(on[i]);
    }
    m_loading = false;
}

void frmAway::edited(int row, const QString& text) {
    if (m_loading)
        return;
    const auto p = profile();
    // The pointers lead into the profile, which p keeps alive until the text is stored.
    QString* fields[4] = {&p->AwayMsg, &p->ReMsg, &p->AwayChnMsg, &p->ReChnMsg};
    *fields[row] = text;
    if (row == 0 && m_timers)
        m_timers->awayMessageEdited();
}

void frmAway::ticked(int row, bool on) {
    // Stands before the loading check, since the look of the row has to follow the box in either
    // case.
    m_cbo[row]->setEnabled(on);
    if (m_loading)
        return;
    const auto p = profile();
    bool* fields[4] = {&p->SendAwayMsg, &p->SendReMsg, &p->SendAwayChnMsg, &p->SendReChnMsg};
    *fields[row] = on;
    if (row == 0 && m_timers)
        m_timers->awaySwitchChanged(on);
}

QString frmAway::awayText() const {
    return m_timers ? m_timers->awayText() : QString();
}

QString frmAway::received() const {
    return m_rtfMsg->toPlainText();
}

void frmAway::DiaMsg(const QString& strNick, const QString& strMsg, qint32 eMsgType) {
    // A cursor of its own writes at the end of the read-only pane and leaves the user's selection
    // alone. insertText takes plain text, so markup in a message shows as typed.
    QTextCursor end(m_rtfMsg->document());
    end.movePosition(QTextCursor::End);
    end.insertText(
        AwayListLine(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), strNick, strMsg, eMsgType));
}

void frmAway::keyPressEvent(QKeyEvent* event) {
    // The close button is also the cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmAway::closeEvent(QCloseEvent* event) {
    event->accept();
    // Ends the away mode: the frame tells the engine, the channels and the dialogs, and closes
    // this window (a second close finds the mode off).
    if (m_frame && m_frame->Away())
        m_frame->SetAway(false);
}
