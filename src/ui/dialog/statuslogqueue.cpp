#include "ui/dialog/statuslogqueue.h"

void StatusLogQueue::append(const QString& text, bool bold) {
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', from);
        const bool ended = end >= 0;
        const QString piece = text.mid(from, (ended ? end : text.size()) - from);
        if (m_lineOpen) {
            if (!piece.isEmpty()) {
                if (!m_pieces.isEmpty() && m_pieces.last().bold == bold)
                    m_pieces.last().text += piece;
                else
                    m_pieces.append({piece, bold, false});
            }
        } else if (!piece.isEmpty() || ended) {
            m_pieces.append({piece, bold, true});
            ++m_newLines;
        }
        if (!ended) {
            m_lineOpen = m_lineOpen || !piece.isEmpty();
            break;
        }
        m_lineOpen = false;
        from = end + 1;
    }
    // Trimmed now and then, not on every line: the queue never holds much more than the log.
    if (m_newLines > 2 * qsizetype(m_max))
        keepNewest(m_max);
}

QList<StatusLogQueue::Piece> StatusLogQueue::take(bool& replacesShown) {
    // As many new lines as the log holds leave nothing of what it shows.
    if (m_newLines >= m_max)
        keepNewest(m_max);
    replacesShown = m_replacesShown;
    QList<Piece> pieces;
    pieces.swap(m_pieces);
    m_newLines = 0;
    m_replacesShown = false;
    return pieces;
}

void StatusLogQueue::clear() {
    m_pieces.clear();
    m_newLines = 0;
    m_lineOpen = false;
    m_replacesShown = false;
}

void StatusLogQueue::keepNewest(qsizetype keep) {
    qsizetype drop = m_newLines - keep; // new lines to drop
    qsizetype first = 0;
    for (; first < m_pieces.size(); ++first) {
        if (m_pieces.at(first).newLine && drop-- == 0)
            break;
    }
    m_pieces.remove(0, first);
    m_newLines = keep;
    m_replacesShown = true;
}
