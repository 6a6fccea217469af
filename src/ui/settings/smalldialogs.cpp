/*
 * Implements three small dialogs: an input request, a question box and the about box. frmRequest
 * is set up with Initialize() and leaves its outcome in the application object's Request fields,
 * where RequestOK tells an accepted request from a cancelled one. frmMsgBox does not block; its
 * buttons report to MainFrame::MsgBoxCallback together with the mode given to PopUp(). Showing a
 * question first cancels the pending request, found through the static s_pending pointer.
 * RequestPending and MsgBoxPending in the application object are kept in step with the two
 * windows.
 */
#include "ui/settings/smalldialogs.h"

#include "app/norvoapplication.h"
#include "engine/norvoengine.h"
#include "support/deployment.h"
#include "ui/mainwindow/childwindows.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// 0x00BBGGRR <-> QColor
QColor toColor(quint32 c) {
    // The lowest byte is red: 0x808000 gives red 0, green 128 and blue 128.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
quint32 fromColor(const QColor& c) {
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

// A label that runs a callback when the left button is released. The std::function takes the place
// of a signal, so this local class needs no Q_OBJECT; an empty one is ignored.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onClick)
            onClick();
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// frmRequest

frmRequest::frmRequest(NorvoApplication& app, QWidget* owner) : QDialog(owner), m_app(app) {
    setObjectName(QStringLiteral("frmRequest"));
    setWindowTitle(QStringLiteral("Dialog starten"));
    lblFirst = new QLabel(QStringLiteral("&Benutzer:"), this);
    cboFirstString = new QComboBox(this);
    cboFirstString->setObjectName(QStringLiteral("cboFirstString"));
    cboFirstString->setEditable(true);
    cboFirstString->setMinimumWidth(220);
    lblFirst->setBuddy(cboFirstString);
    lblSecond = new QLabel(QStringLiteral("&Nachricht:"), this);
    txtSecondString = new QLineEdit(this);
    txtSecondString->setObjectName(QStringLiteral("txtSecondString"));
    txtSecondString->setMaxLength(900);
    lblSecond->setBuddy(txtSecondString);
    auto* swatch = new ClickLabel(this);
    swatch->onClick = [this] { pickColour(); };
    lblColor = swatch;
    lblColor->setObjectName(QStringLiteral("lblColor"));
    lblColor->setFixedSize(22, 22);
    lblColor->setAutoFillBackground(true);
    lblColor->setFrameShape(QFrame::Box);
    lblColor->hide();
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    // Stays off until updateOk() finds the texts that the mode needs.
    cmdOK->setEnabled(false);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* grid = new QGridLayout;
    grid->addWidget(lblFirst, 0, 0);
    grid->addWidget(cboFirstString, 0, 1);
    grid->addWidget(lblColor, 0, 2);
    grid->addWidget(lblSecond, 1, 0);
    grid->addWidget(txtSecondString, 1, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint, so it follows when Initialize() shows or hides
    // fields.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QPalette pal = lblColor->palette();
    pal.setColor(QPalette::Window, toColor(m_colour));
    lblColor->setPalette(pal);

    // Clears what an earlier request left behind: a dialog that is cancelled or closed then leaves
    // RequestOK false and the texts empty.
    m_app.RequestOK = false;
    m_app.RequestFirstString.clear();
    m_app.RequestSecondString.clear();
    m_app.RequestLong = 0;
    m_app.RequestPending = true;
    // The newest request takes the slot. An older one still open compares itself with s_pending
    // when it ends and then leaves slot and flag alone.
    s_pending = this;

    connect(cboFirstString, &QComboBox::editTextChanged, this, &frmRequest::updateOk);
    connect(txtSecondString, &QLineEdit::textChanged, this, &frmRequest::updateOk);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (!needMet())
            return;
        // The fields are complete before accept() runs done(), which clears RequestPending; code
        // that looks at the flag then finds the whole result.
        m_app.RequestFirstString = cboFirstString->currentText();
        m_app.RequestSecondString = txtSecondString->text();
        m_app.RequestLong = qint32(m_colour);
        m_app.RequestOK = true;
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmRequest::showEvent(QShowEvent* event) {
    // Centred over the main window (not whichever window asked), at the size the mode left.
    adjustSize();
    MainFrame* frame = MainFrame::instance();
    // Centre minus centre gives the top left corner: with the main window's centre at (500, 400),
    // a dialog of 300 by 100 has its own centre at (149, 49) and moves to (351, 351). If the main
    // window is absent or hidden, QDialog chooses the place.
    if (QWidget* main = frame ? frame->frameWidget() : nullptr; main && main->isVisible())
        move(main->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

frmRequest::~frmRequest() {
    // For a dialog deleted without passing through done(). After done() the slot is already null
    // or belongs to a newer request.
    if (s_pending == this) {
        s_pending = nullptr;
        m_app.RequestPending = false;
    }
}

void frmRequest::Initialize(int eMode) {
    static const char* captions[] = {"Dialog starten",   "Freund hinzufügen", "Benutzer hervorheben",
                                     "Wort hervorheben", "Channel",           "Benutzer"};
    static const char* labels[] = {
        "&Benutzer:", "&Benutzer:", "&Benutzer:", "&Wort:", "&Channel:", "&Benutzer:"};
    // Keeps the index inside both tables: -1 acts as mode 0 and 9 as mode 5.
    m_mode = qBound(0, eMode, 5);
    setWindowTitle(QString::fromUtf8(captions[m_mode]));
    lblFirst->setText(QString::fromUtf8(labels[m_mode]));
    const bool two = m_mode == 0;
    lblSecond->setVisible(two);
    txtSecondString->setVisible(two);
    lblColor->setVisible(m_mode == 2 || m_mode == 3);
    cboFirstString->setMinimumWidth(lblColor->isVisible() ? 190 : 220);
    if (m_mode == 0)
        cmdOK->setText(QStringLiteral("&Senden"));
    // Which texts are needed depends on the mode, so the button is judged anew.
    updateOk();
}

// Mode 0 needs both texts, the other modes just the first. Nothing is trimmed, so a single space
// counts as text.
bool frmRequest::needMet() const {
    if (m_mode == 0)
        return !cboFirstString->currentText().isEmpty() && !txtSecondString->text().isEmpty();
    return !cboFirstString->currentText().isEmpty();
}

void frmRequest::updateOk() {
    cmdOK->setEnabled(needMet());
}

void frmRequest::pickColour() {
    // On the heap and guarded: the request may be closed while the colour dialog is open.
    auto* dialog = new QColorDialog(toColor(m_colour), this);
    dialog->setOption(QColorDialog::DontUseNativeDialog, false);
    QPointer<QColorDialog> alive(dialog);
    const int result = dialog->exec();
    // The dialog is a child of this request, so a null guard can mean that the request is gone as
    // well; no member may be touched from here on.
    if (!alive)
        return;
    // Copied out before the dialog is deleted, and used only if it was accepted.
    const QColor chosen = dialog->selectedColor();
    delete dialog;
    if (result != QDialog::Accepted)
        return;
    m_colour = fromColor(chosen);
    QPalette pal = lblColor->palette();
    pal.setColor(QPalette::Window, toColor(m_colour));
    lblColor->setPalette(pal);
}

// Ends the request from outside, as frmMsgBox::PopUp() does. reject() goes through done(), which
// frees the slot and the flag.
void frmRequest::Cancel() {
    m_app.RequestOK = false;
    reject();
}

void frmRequest::done(int result) {
    // accept() and reject() both end here. Slot and flag are released before the base class closes
    // the window and emits its signals, so code that reacts to those finds no request pending.
    if (s_pending == this) {
        s_pending = nullptr;
        m_app.RequestPending = false;
    }
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------
// frmMsgBox

frmMsgBox::frmMsgBox(MainFrame* frame, QWidget* owner) : QDialog(owner), m_frame(frame) {
    setObjectName(QStringLiteral("frmMsgBox"));
    // The box frees itself once closed, so pointers to it must not be kept beyond the answer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    lblText = new QLabel(this);
    lblText->setTextFormat(Qt::PlainText); // the message may come from elsewhere: never markup
    lblText->setWordWrap(true);
    lblText->setMinimumWidth(260);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(lblText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { answer(1); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { answer(2); });
    // The question counts as pending from construction on, before PopUp() shows it.
    if (m_frame)
        m_frame->App().MsgBoxPending = true;
}

frmMsgBox::~frmMsgBox() {
    // The frame may have gone first; the stored pointer is followed only while it is still the
    // current instance. This also covers a box that goes away without answer().
    if (m_frame && MainFrame::instance() == m_frame)
        m_frame->App().MsgBoxPending = false;
}

void frmMsgBox::PopUp(int eMode, const QString& rstrMsg, const QString& rstrCaption) {
    m_mode = eMode;
    lblText->setText(rstrMsg);
    setWindowTitle(rstrCaption);
    // Ended before the question appears, so that the two do not wait side by side.
    if (frmRequest* r = frmRequest::pending())
        r->Cancel();
    show();
    raise();
    activateWindow();
    QApplication::beep();
    // Gets the box painted before the caller goes on. The events handled here may include a click
    // that answers and closes it, so no member is used afterwards.
    QCoreApplication::processEvents();
}

void frmMsgBox::keyPressEvent(QKeyEvent* event) {
    // Escape is the cancel button, so it answers like it; the dialog's own reject would only
    // close the box and leave the question unanswered.
    if (event->matches(QKeySequence::Cancel)) {
        cmdCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The buttons pass 1 for OK and 2 for Abbrechen; the frame receives that number after the mode,
// which tells it what was asked.
void frmMsgBox::answer(int result) {
    hide();
    // Kept in locals because close() gives the box up for deletion and the callback runs after
    // that.
    MainFrame* frame = m_frame;
    const int mode = m_mode;
    // Cleared ahead of the callback, so that MsgBoxCallback finds no question pending.
    if (frame)
        frame->App().MsgBoxPending = false;
    close();
    if (frame)
        frame->MsgBoxCallback(mode, result);
}

// ---------------------------------------------------------------------------------------------
// frmCredits

frmCredits::frmCredits(MainFrame* frame, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmCredits"));
    setWindowTitle(QStringLiteral("Credits"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    auto* logos = new QHBoxLayout;
    // The icons come from the frame's application object; without a frame the logo row stays
    // empty.
    if (frame) {
        for (int icon : {43, 77}) {
            auto* logo = new QLabel(this);
            logo->setPixmap(frame->App().Icon(icon).pixmap(32, 32));
            logos->addWidget(logo);
        }
    }
    logos->addStretch(1);
    layout->addLayout(logos);
    auto* title = new QLabel(NorvoEngine::ClientName() + u' ' + NorvoEngine::ClientVersion(), this);
    QFont bold = title->font();
    bold.setBold(true);
    // Scales the default size by 1.3, so 10 points become 13.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(NorvoEngine::ClientPlatform() + u' ' + NorvoEngine::ClientLangID() +
                                     u" buildID " + NorvoEngine::ClientBuildID(),
                                 this));
    const QString body = QStringLiteral("Copyright (c) 2026 Norvo Client developers. All rights reserved.\n"
                                        "Built with Qt and zlib, used under their licences.\n\n"
                                        "Thanks\n"
                                        "   to everyone who tested early builds and sent bug reports,\n"
                                        "   and to the channel operators for their patience.\n\n"
                                        "Greetings\n"
                                        "   to all regulars of the Lobby and the night owls.\n\n"
                                        "....and finally thanks to you!\n\n"
                                        "visit the Norvo Client web site at");
    auto* text = new QLabel(body, this);
    layout->addWidget(text);
    auto* link = new ClickLabel(Deployment::current().productUrl, this);
    lblLink = link;
    QFont underline = link->font();
    underline.setUnderline(true);
    link->setFont(underline);
    QPalette lp = link->palette();
    lp.setColor(QPalette::WindowText, QColor(80, 140, 255));
    link->setPalette(lp);
    link->setCursor(Qt::PointingHandCursor);
    // Captures the frame and not the box. The address is read at the click, and without a frame a
    // click does nothing.
    link->onClick = [frame] {
        if (frame)
            frame->OpenURL(Deployment::current().productUrl);
    };
    layout->addWidget(link);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Accepting the event keeps the key from travelling on to the owner. The base class is not asked,
// so Escape ends in close() like other keys that arrive here.
void frmCredits::keyPressEvent(QKeyEvent* event) {
    // Any key closes the about box.
    event->accept();
    close();
}
