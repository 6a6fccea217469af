/*
 * Collects chat lines and writes them into one text document in batches. append() queues a line
 * and arms a single-shot timer; its timeout, or a direct call, runs flush(), which hands the queue
 * to insertLines(). There a line becomes one text block, the oldest blocks beyond the limit are
 * cut off, and the user's selection and the scroll position are set again. m_lines has to equal
 * the number of blocks in use, because the trim counts on it.
 */
#include "ui/chat/chatdisplay.h"

#include "ui/chat/chatcolor.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

QVariant SafeTextDocument::loadResource(int, const QUrl&) {
    return {};
}

ChatDisplay::ChatDisplay(QTextEdit* view, QObject* parent)
    : QObject(parent), m_doc(new SafeTextDocument(this)), m_view(view) {
    // With undo on, the document would keep trimmed lines in its undo stack, and memory would grow
    // despite the limit.
    m_doc->setUndoRedoEnabled(false);
    if (m_view) {
        // A document set on a view does not take the view's font by itself.
        m_doc->setDefaultFont(m_view->font());
        m_view->setDocument(m_doc);
    }
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ChatDisplay::flush);
}

ChatDisplay::~ChatDisplay() {
    // The view may outlive us for a moment while the window closes.
    if (m_view && m_view->document() == m_doc)
        m_view->setDocument(nullptr);
}

// Of CR LF the CR is removed and the LF, now at the same index, is replaced, so "a\r\nb" becomes
// three characters with one soft break. No character that starts a new block is left, which keeps
// one ChatLine to one block.
QString ChatDisplay::displayText(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out.at(i).unicode();
        if (u == '\r' && i + 1 < out.size() && out.at(i + 1) == QLatin1Char('\n')) {
            out.remove(i, 1);
            out[i] = QChar::LineSeparator;
        } else if (u == '\n' || u == '\r' || u == QChar::ParagraphSeparator) {
            out[i] = QChar::LineSeparator;
        } else if (u == 0xFDD0 || u == 0xFDD1 || u == QChar::ObjectReplacementCharacter || u == 0) {
            // Frame markers and object placeholders of QTextDocument.
            out[i] = QChar::ReplacementCharacter;
        }
    }
    return out;
}

void ChatDisplay::append(const ChatLine& line) {
    // With a limit of 500 the queue grows to 1000 and the next line cuts it to the newest 500, so
    // the cut is not paid for on each append.
    m_pending.append(line);
    // Beyond the limit the oldest queued lines would be removed before anyone saw them.
    if (m_limit > 0 && m_pending.size() > 2 * m_limit)
        m_pending.remove(0, m_pending.size() - m_limit);
    schedule();
}

// A running timer is left alone, since restarting it per line would let a steady stream put off
// the flush. With an interval of 100 ms and the last flush 30 ms ago the wait is 70 ms; before the
// first flush it is 0.
void ChatDisplay::schedule() {
    if (m_timer.isActive())
        return;
    qint64 wait = 0;
    if (m_sinceFlush.isValid() && m_minInterval > 0)
        wait = qMax<qint64>(0, m_minInterval - m_sinceFlush.elapsed());
    m_timer.start(int(wait));
}

void ChatDisplay::flush() {
    m_timer.stop();
    if (m_pending.isEmpty())
        return;
    QList<ChatLine> lines;
    // The queue is empty before the document changes, so a line appended by a slot reacting to the
    // change waits for the next flush.
    lines.swap(m_pending);
    if (m_limit > 0 && lines.size() > m_limit)
        lines.remove(0, lines.size() - m_limit);
    insertLines(lines);
    m_sinceFlush.start();
    emit flushed(int(lines.size()));
}

void ChatDisplay::insertLines(const QList<ChatLine>& lines) {
    QScrollBar* bar = m_view ? m_view->verticalScrollBar() : nullptr;
    const int scroll = bar ? bar->value() : 0;
    int selAnchor = -1, selPos = -1;
    if (m_view) {
        const QTextCursor user = m_view->textCursor();
        selAnchor = user.anchor();
        selPos = user.position();
    }
    if (m_view)
        m_view->setUpdatesEnabled(false);

    QTextCursor c(m_doc);
    c.beginEditBlock();
    c.movePosition(QTextCursor::End);
    QTextBlockFormat block;
    if (m_indent > 0) {
        block.setLeftMargin(m_indent);
        block.setTextIndent(-m_indent);
    }
    for (const ChatLine& line : lines) {
        QTextCharFormat plain;
        plain.setForeground(ToQColor(line.color));
        plain.setFontWeight(line.bold ? QFont::Bold : QFont::Normal);
        // An empty document already has one block, which the first line takes over. m_lines is
        // tested too, because a first line with empty text leaves the document empty although its
        // block is used.
        if (m_lines == 0 && m_doc->isEmpty())
            c.setBlockFormat(block);
        else
            c.insertBlock(block, plain);
        ++m_lines;
        const QString text = displayText(line.text);
        qsizetype at = 0;
        for (const LinkSpan& link : FindLinks(text)) {
            if (link.start > at)
                c.insertText(text.mid(at, link.start - at), plain);
            QTextCharFormat anchor = plain;
            anchor.setAnchor(true);
            anchor.setAnchorHref(text.mid(link.start, link.length));
            anchor.setFontUnderline(true);
            c.insertText(text.mid(link.start, link.length), anchor);
            at = link.start + link.length;
        }
        if (at < text.size())
            c.insertText(text.mid(at), plain);
    }
    c.endEditBlock();
    // The trim is an edit of its own: in one edit with the appended lines the document would
    // report the whole text as changed, and every line held would be laid out again.
    int removed = 0;
    // With 503 lines and a limit of 500, block 3 is the first to stay; its position is also the
    // number of characters removed.
    if (m_limit > 0 && m_lines > m_limit) {
        const QTextBlock keep = m_doc->findBlockByNumber(m_lines - m_limit);
        removed = keep.position();
        QTextCursor trim(m_doc);
        trim.setPosition(keep.position(), QTextCursor::KeepAnchor);
        trim.removeSelectedText();
        m_lines = m_limit;
    }

    if (m_view) {
        if (selAnchor != selPos) {
            QTextCursor user(m_doc);
            // Removing 120 characters turns a selection from 100 to 150 into 0 to 30.
            user.setPosition(qMax(0, selAnchor - removed));
            user.setPosition(qMax(0, selPos - removed), QTextCursor::KeepAnchor);
            m_view->setTextCursor(user);
        }
        if (m_freeze || m_hold)
            bar->setValue(scroll);
        else
            bar->setValue(bar->maximum());
        m_view->setUpdatesEnabled(true);
    }
}

void ChatDisplay::clear() {
    m_pending.clear();
    m_timer.stop();
    m_doc->clear();
    m_lines = 0;
}

QString ChatDisplay::lineText(int i) const {
    QString t = m_doc->findBlockByNumber(i).text();
    t.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return t;
}

QString ChatDisplay::plainText() const {
    QString out;
    for (QTextBlock b = m_doc->begin(); b.isValid() && m_lines > 0; b = b.next()) {
        QString t = b.text();
        t.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
        out += t + QStringLiteral("\r\n");
    }
    return out;
}

QString ChatDisplay::wordAt(const QPoint& viewportPos) const {
    if (!m_view || m_lines == 0)
        return {};
    const int index = m_view->cursorForPosition(viewportPos).position();
    const int last = m_doc->characterCount() - 2; // the document ends in one paragraph separator
    if (last < 0)
        return {};
    // Takes at most 32 characters on either side: at index 100 the piece starts at 68 and the word
    // is looked up at 32 in it. A point past the last character is bounded by WordAtIndex().
    const int from = qMax(0, index - 32);
    const int to = qMin(last, index + 32);
    QTextCursor c(m_doc);
    c.setPosition(from);
    c.setPosition(to + 1, QTextCursor::KeepAnchor);
    return WordAtIndex(c.selectedText(), index - from);
}

QString ChatDisplay::linkAt(const QPoint& viewportPos) const {
    return m_view ? m_view->anchorAt(viewportPos) : QString();
}
