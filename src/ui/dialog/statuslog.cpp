#include "ui/dialog/statuslog.h"

#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "support/norvoerror.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Twips at the usual 15 twips a pixel.
constexpr int twips(int t) {
    return t / 15;
}

void fill(QWidget* window, QWidget* content) {
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

NorvoProfile* currentProfile(MainFrame* frame) {
    if (!frame)
        return nullptr;
    return frame->App().CurrentProfile().get();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// frmStatus

frmStatus::frmStatus(MainFrame* frame, QWidget* parent) : QWidget(parent), m_frame(frame) {
    setWindowTitle(Title());
    rtfStatus = new QTextEdit(this);
    rtfStatus->setObjectName(QStringLiteral("rtfStatus"));
    rtfStatus->setReadOnly(true);
    rtfStatus->setUndoRedoEnabled(false);
    rtfStatus->setAcceptRichText(false);
    rtfStatus->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette pal = rtfStatus->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, QColor(0xC0, 0xC0, 0xC0));
    rtfStatus->setPalette(pal);
    rtfStatus->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(rtfStatus, &QWidget::customContextMenuRequested, this, &frmStatus::showPopup);
    fill(this, rtfStatus);
    resize(twips(7560), twips(4620));
    s_instance = this;
    if (m_frame) {
        if (m_frame->App().Icon(DefaultIcon()).isNull() == false)
            setWindowIcon(m_frame->App().Icon(DefaultIcon()));
        m_frame->ChildPlugIn(this);
        if (QWidget* sub = parentWidget()) {
            sub->move(0, 0);
            sub->show();
        }
    }
    show();
}

frmStatus::~frmStatus() {
    if (s_instance == this)
        s_instance = nullptr;
}

int frmStatus::lineCount() {
    flush();
    return shownLines();
}

int frmStatus::shownLines() const {
    // The document always ends in an empty block after the last line break.
    const QTextDocument* doc = rtfStatus->document();
    int n = doc->blockCount();
    if (doc->lastBlock().text().isEmpty())
        --n;
    return n;
}

void frmStatus::StatusMsg(const QString& rstrText, bool bNewline, bool bBold) {
    QString text = rstrText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (bNewline)
        text += u'\n';
    m_pendingBreaks += text.count(u'\n');
    if (!m_pending.isEmpty() && m_pending.last().bold == bBold)
        m_pending.last().text += text;
    else
        m_pending.append({text, bBold});
    // Never more waiting than the log shows.
    if (m_pendingBreaks > MaxLines) {
        flush();
        return;
    }
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &frmStatus::flush, Qt::QueuedConnection);
    }
}

void frmStatus::flush() {
    m_flushQueued = false;
    if (m_pending.isEmpty())
        return;
    rtfStatus->setUpdatesEnabled(false);
    QTextCursor cursor(rtfStatus->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    for (const Pending& p : std::as_const(m_pending)) {
        QTextCharFormat format;
        format.setFontWeight(p.bold ? QFont::Bold : QFont::Normal);
        cursor.insertText(p.text, format);
    }
    m_pending.clear();
    m_pendingBreaks = 0;
    // Drop the oldest lines beyond the limit, each with its line break, in one removal.
    if (const int excess = shownLines() - MaxLines; excess > 0) {
        QTextCursor first(rtfStatus->document()->firstBlock());
        first.setPosition(rtfStatus->document()->findBlockByNumber(excess).position(),
                          QTextCursor::KeepAnchor);
        first.removeSelectedText();
    }
    cursor.endEditBlock();
    rtfStatus->moveCursor(QTextCursor::End);
    rtfStatus->ensureCursorVisible();
    rtfStatus->setUpdatesEnabled(true);
}

void frmStatus::Clear() {
    m_pending.clear();
    m_pendingBreaks = 0;
    rtfStatus->clear();
}

void frmStatus::showPopup(const QPoint& pos) {
    // A menu of no window, not run in a nested loop: the log may be unloaded while it is open.
    auto* menu = new QMenu();
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    connect(this, &QObject::destroyed, menu, &QMenu::close);
    QAction* copy = menu->addAction(QStringLiteral("&Kopieren"));
    QAction* clear = menu->addAction(QStringLiteral("&Löschen"));
    if (m_frame) {
        copy->setIcon(m_frame->App().Icon(13));
        clear->setIcon(m_frame->App().Icon(14));
    }
    copy->setEnabled(rtfStatus->textCursor().hasSelection());
    connect(copy, &QAction::triggered, rtfStatus, &QTextEdit::copy);
    connect(clear, &QAction::triggered, this, &frmStatus::Clear);
    menu->popup(rtfStatus->viewport()->mapToGlobal(pos));
}

void frmStatus::closeEvent(QCloseEvent* event) {
    if (!m_unloading) {
        // Closing only hides: the tab brings the log back with its lines.
        event->ignore();
        if (parentWidget())
            parentWidget()->hide();
        else
            hide();
        return;
    }
    if (m_frame)
        m_frame->ChildClosed(Tag());
    if (s_instance == this)
        s_instance = nullptr;
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// frmNotepad

namespace {

// The note as typed: toPlainText() would turn non-breaking spaces into plain ones.
QString noteText(const QPlainTextEdit* edit) {
    QString text = edit->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

// A pasted or dropped text goes in as far as the note's limit leaves room, like a text box
// with a maximum length (the rest of a paste is cut off rather than the whole paste refused).
class NoteEdit : public QPlainTextEdit {
public:
    NoteEdit(int maxChars, QWidget* parent) : QPlainTextEdit(parent), m_max(maxChars) {}

protected:
    void insertFromMimeData(const QMimeData* source) override {
        if (!source || !source->hasText())
            return;
        const qsizetype used = noteText(this).size() - textCursor().selectedText().size();
        const qsizetype room = qMax<qsizetype>(0, m_max - used);
        insertPlainText(source->text().left(room));
    }

private:
    int m_max;
};

} // namespace

frmNotepad::frmNotepad(MainFrame* frame, QWidget* parent) : QWidget(parent), m_frame(frame) {
    setWindowTitle(Title());
    txtNote = new NoteEdit(MaxChars, this);
    txtNote->setObjectName(QStringLiteral("txtNote"));
    txtNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fill(this, txtNote);
    loadProfile();
    connect(txtNote, &QPlainTextEdit::textChanged, this, &frmNotepad::textChanged);
    // Another login under an open notepad: show that profile's notes (never write the old ones
    // into it).
    if (m_frame)
        connect(&m_frame->App(), &NorvoApplication::ProfileChanged, this, &frmNotepad::loadProfile);
    resize(twips(6640), twips(4600));
    s_instance = this;
    if (m_frame) {
        setWindowIcon(m_frame->App().Icon(DefaultIcon()));
        m_frame->ChildPlugIn(this);
        if (QWidget* sub = parentWidget())
            sub->show();
    }
    show();
}

frmNotepad::~frmNotepad() {
    if (s_instance == this)
        s_instance = nullptr;
}

void frmNotepad::loadProfile() {
    const QSignalBlocker block(txtNote);
    NorvoProfile* p = currentProfile(m_frame);
    txtNote->setPlainText(p ? p->Notepad.left(MaxChars) : QString());
    if (p) {
        const NorvoFont f = p->Font();
        QFont font(f.Name);
        if (f.Size > 0)
            font.setPointSizeF(f.Size);
        font.setBold(f.Bold);
        font.setItalic(f.Italic);
        txtNote->setFont(font);
    }
    m_lastGood = noteText(txtNote);
}

void frmNotepad::textChanged() {
    QString text = noteText(txtNote);
    if (text.size() > MaxChars) {
        // The limit of the text box: what would go past it is not taken.
        const QSignalBlocker block(txtNote);
        const int pos = txtNote->textCursor().position();
        txtNote->setPlainText(m_lastGood);
        QTextCursor c = txtNote->textCursor();
        c.setPosition(qMin<int>(pos, int(m_lastGood.size())));
        txtNote->setTextCursor(c);
        text = m_lastGood;
    }
    m_lastGood = text;
    if (NorvoProfile* p = currentProfile(m_frame))
        p->Notepad = text;
}

void frmNotepad::closeEvent(QCloseEvent* event) {
    if (m_frame)
        m_frame->ChildClosed(Tag());
    if (s_instance == this)
        s_instance = nullptr;
    event->accept();
}
