#pragma once

#include <QList>
#include <QString>

// The texts written to the status log since it last wrote them out, as pieces of lines. The log
// shows its newest lines only, so text that enough newer lines follow is dropped here unseen: a
// flood of status lines is never laid out only to be removed again.
class StatusLogQueue {
public:
    // Text of one line without its line break: a new line, or more of the last one.
    struct Piece {
        QString text;
        bool bold = false;
        bool newLine = false;
    };

    explicit StatusLogQueue(int maxLines) : m_max(maxLines) {}

    // Queues `text` (line breaks as "\n"); text after an open line continues it.
    void append(const QString& text, bool bold);
    bool isEmpty() const { return m_pieces.isEmpty(); }
    // True while the last text written has no line break yet.
    bool lineOpen() const { return m_lineOpen; }
    // The queued pieces, at most the log's limit of new lines, and empties the queue.
    // `replacesShown` is set when these lines alone fill the log: nothing it shows now is kept.
    QList<Piece> take(bool& replacesShown);
    // Empties the queue; the log starts without lines.
    void clear();

private:
    // Drops everything before the newest `keep` new lines.
    void keepNewest(qsizetype keep);

    QList<Piece> m_pieces;
    qsizetype m_newLines = 0;
    bool m_lineOpen = false;
    bool m_replacesShown = false;
    int m_max;
};
