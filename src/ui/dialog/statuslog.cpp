#include "ui/dialog/statuslog.h"

#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "support/norvoerror.h"

#include <algorithm>
#include <array>
#include <QCloseEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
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

// The log's scroll bar repaints once an event-loop pass, and only when what it shows changed: a
// line written into a full log moves its value away and back (the view keeps its top line while
// the oldest line goes, then scrolls to the end), which would repaint the bar, and the window
// frame under it, for every line.
class LogScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange) override {
        if (m_checkQueued)
            return;
        m_checkQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_checkQueued = false;
                if (shown() != m_painted)
                    update();
            },
            Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent* event) override {
        m_painted = shown();
        QScrollBar::paintEvent(event);
    }

private:
    std::array<int, 5> shown() const {
        return {minimum(), maximum(), pageStep(), sliderPosition(), int(orientation())};
    }

    std::array<int, 5> m_painted{};
    bool m_checkQueued = false;
};

QTextCharFormat weight(bool bold) {
    QTextCharFormat format;
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return format;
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
    rtfStatus = new QPlainTextEdit(this);
    rtfStatus->setObjectName(QStringLiteral("rtfStatus"));
    rtfStatus->setReadOnly(true);
    rtfStatus->setUndoRedoEnabled(false);
    rtfStatus->setMaximumBlockCount(MaxLines);
    rtfStatus->setVerticalScrollBar(new LogScrollBar(Qt::Vertical, rtfStatus));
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
    return m_hasLines ? rtfStatus->document()->blockCount() : 0;
}

QString frmStatus::text() {
    flush();
    if (!m_hasLines)
        return QString();
    return rtfStatus->toPlainText() + (m_pending.lineOpen() ? QString() : QStringLiteral("\n"));
}

void frmStatus::StatusMsg(const QString& rstrText, bool bNewline, bool bBold) {
    QString text = rstrText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (bNewline)
        text += u'\n';
    m_pending.append(text, bBold);
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &frmStatus::flush, Qt::QueuedConnection);
    }
}

void frmStatus::flush() {
    m_flushQueued = false;
    if (m_pending.isEmpty())
        return;
    bool replacesShown = false;
    const QList<StatusLogQueue::Piece> pieces = m_pending.take(replacesShown);
    if (replacesShown) {
        rtfStatus->clear();
        m_hasLines = false;
    }
    // Whatever the user selected goes: the caret is at the end, where the newest text is.
    if (!rtfStatus->textCursor().atEnd() || rtfStatus->textCursor().hasSelection())
        rtfStatus->moveCursor(QTextCursor::End);
    const auto newLines =
        std::count_if(pieces.cbegin(), pieces.cend(), [](const auto& p) { return p.newLine; });
    if (newLines > 1) {
        writeLines(pieces);
    } else {
        for (const StatusLogQueue::Piece& piece : pieces)
            writePiece(piece);
    }
    if (!rtfStatus->textCursor().atEnd())
        rtfStatus->moveCursor(QTextCursor::End);
    rtfStatus->ensureCursorVisible();
}

void frmStatus::writePiece(const StatusLogQueue::Piece& piece) {
    // The view's own append of a line drops the oldest one at the limit and scrolls the view
    // without laying out or repainting the lines kept. It takes an empty document for one
    // without lines, so a first line that is empty needs the plain way.
    if (!piece.newLine || (m_hasLines && rtfStatus->document()->isEmpty())) {
        writeLines({piece});
        return;
    }
    rtfStatus->setCurrentCharFormat(weight(piece.bold));
    rtfStatus->appendPlainText(piece.text);
    m_hasLines = true;
}

void frmStatus::writeLines(const QList<StatusLogQueue::Piece>& pieces) {
    QTextCursor end(rtfStatus->document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    for (const StatusLogQueue::Piece& piece : pieces) {
        const QTextCharFormat format = weight(piece.bold);
        if (piece.newLine && m_hasLines)
            end.insertBlock(QTextBlockFormat(), format);
        end.insertText(piece.text, format);
        m_hasLines = m_hasLines || piece.newLine;
    }
    // The document's block limit then drops the oldest lines in an edit of its own, so the
    // view lays out only the new lines and what it shows.
    end.endEditBlock();
}

void frmStatus::Clear() {
    m_pending.clear();
    rtfStatus->clear();
    m_hasLines = false;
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
    connect(copy, &QAction::triggered, rtfStatus, &QPlainTextEdit::copy);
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
