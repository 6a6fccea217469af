#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QTextCursor>

class ChatDisplay;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTextEdit;
class QToolButton;

// Find in a chat window: Ctrl+F opens a small bar over the top right corner of the display (text,
// previous, next, match case), F3 and Shift+F3 step through the matches, Esc in the bar closes
// it. Matches are marked with the view's extra selections, so neither the display's document
// nor the log ever changes; new lines are searched as they arrive. While a match is shown, new
// lines do not scroll it away.
class ChatFindBar : public QFrame {
    Q_OBJECT
public:
    // Gives `window` the keys for finding in `display`; the bar is made at the first use.
    static void Attach(ChatDisplay* display, QWidget* window);
    // The bar over the display's view, made now if there is none yet.
    static ChatFindBar* Of(ChatDisplay* display);

    // Shows the bar (or keeps it) with the focus in its text, the text selected.
    void open();
    // Hides the bar and takes the marks away.
    void dismiss();
    void findNext();
    void findPrevious();
    void setText(const QString& text);
    QString text() const;
    void setMatchCase(bool on);

    // The matches found (at most MaxMatches), the 0-based current one (-1 for none) and its place.
    int matchCount() const { return int(m_matches.size()); }
    int currentIndex() const { return m_current; }
    QTextCursor currentMatch() const;
    QString countText() const;
    QLineEdit* textField() const { return m_text; }

    static constexpr int MaxMatches = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ChatFindBar(ChatDisplay* display);
    // Finds every match again; keepPlace: the current one stays where it was (else the first
    // one from the top of the visible text).
    void search(bool keepPlace);
    void step(int delta);
    // Marks the matches; reveal: scrolls the current one into sight.
    void showMatches(bool reveal);
    void place();

    ChatDisplay* m_display;
    QTextEdit* m_view;
    // Kept apart: the filter also sees the viewport's events while the view is being destroyed,
    // when the view can no longer be asked for it.
    QWidget* m_viewport;
    QLineEdit* m_text = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QCheckBox* m_case = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_close = nullptr;
    QPointer<QWidget> m_returnFocus; // where the focus was before the bar took it
    QList<QTextCursor> m_matches;
    int m_current = -1;
    bool m_capped = false;
};
