#pragma once

#include "ui/chat/chatformatter.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

#include <QTextEdit>

// The document of every chat display: it loads nothing. Text from the server never becomes
// markup, and even so no image or style sheet can make the display read a file or the network.
class SafeTextDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// The line appender shared by the channel and dialog windows. Lines are queued and laid out
// together once per pass of the event loop (and at most every minFlushInterval ms under load):
// a plain append per line cannot keep up with a flooded channel. Lines that the line limit would
// remove before they are ever shown are dropped from the queue unseen. Text is inserted as text
// with a character format, never parsed as markup; web addresses become anchors.
class ChatDisplay : public QObject {
    Q_OBJECT
public:
    // `view` (may be null) shows the display's document; it is not owned.
    explicit ChatDisplay(QTextEdit* view = nullptr, QObject* parent = nullptr);
    ~ChatDisplay() override;

    QTextDocument* document() const { return m_doc; }
    QTextEdit* view() const { return m_view; }

    // 0: no limit. The windows use 500 while the profile's LimitText is set.
    void setLineLimit(int lines) { m_limit = lines; }
    int lineLimit() const { return m_limit; }
    // Continuation lines indented (channel display); in pixels.
    void setHangingIndent(qreal pixels) { m_indent = pixels; }
    // New lines do not scroll the view.
    void setFreeze(bool freeze) { m_freeze = freeze; }
    bool freeze() const { return m_freeze; }
    void setMinFlushInterval(int ms) { m_minInterval = ms; }
    // While held (the find bar shows a match), new lines do not scroll the view either.
    void setHoldScroll(bool hold) { m_hold = hold; }
    bool holdScroll() const { return m_hold; }

    // Queues one line; it is shown at the next flush.
    void append(const ChatLine& line);
    // Lays out every queued line now.
    void flush();
    int pendingCount() const { return int(m_pending.size()); }
    // Lines shown (after the last flush).
    int lineCount() const { return m_lines; }
    void clear();

    // Text of line `i` of the document, with soft line breaks as "\n".
    QString lineText(int i) const;
    // The document as plain text, lines ended by CR LF.
    QString plainText() const;

    // The word under a point of the view's viewport (empty without a view or text).
    QString wordAt(const QPoint& viewportPos) const;
    // The link under a point of the view's viewport, or empty.
    QString linkAt(const QPoint& viewportPos) const;

    // Line text as the display holds it: line breaks become soft breaks inside the line, and
    // characters the document reserves for its own structure become U+FFFD.
    static QString displayText(const QString& text);

signals:
    // After a flush that added lines.
    void flushed(int added);

private:
    void schedule();
    void insertLines(const QList<ChatLine>& lines);

    SafeTextDocument* m_doc;
    QPointer<QTextEdit> m_view;
    QList<ChatLine> m_pending;
    QTimer m_timer;
    QElapsedTimer m_sinceFlush;
    int m_limit = 0;
    int m_lines = 0;
    int m_minInterval = 100;
    qreal m_indent = 0;
    bool m_freeze = false;
    bool m_hold = false;
};
