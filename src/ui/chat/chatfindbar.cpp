/*
 * Searches a display's document and keeps the hits as cursors in m_matches, with m_current as the
 * index of the chosen one. A changed text, case setting or document leads to search(), which
 * flushes the display, collects the hits and picks the current one; step() only moves the index.
 * Both end in showMatches(), which brings the marks, the counter and the display's scroll hold in
 * line with the two members. Code that changes either member has to do the same, or clean up as
 * dismiss() does.
 */
#include "ui/chat/chatfindbar.h"

#include "ui/chat/chatdisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// Marks as browsers show found text; with their own text colour they stay readable on any of
// the profile's chat backgrounds.
QTextCharFormat markFormat(bool current) {
    QTextCharFormat f;
    f.setBackground(current ? QColor(0xFF, 0x96, 0x32) : QColor(0xFF, 0xEB, 0x3B));
    f.setForeground(QColor(Qt::black));
    return f;
}

QToolButton* toolButton(QWidget* parent, const QIcon& icon, const QString& text, const QString& tip) {
    auto* b = new QToolButton(parent);
    if (icon.isNull())
        b->setText(text);
    else
        b->setIcon(icon);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    // A click on a button leaves the focus in the text field, so Enter and Esc go on working
    // there.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

void ChatFindBar::Attach(ChatDisplay* display, QWidget* window) {
    auto key = [display, window](const QKeySequence& keys, void (*act)(ChatFindBar*)) {
        // The keys act only while the focus is in `window` or its children, so several chat
        // windows in one frame can use the same keys without ambiguity.
        auto* sc = new QShortcut(keys, window);
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(sc, &QShortcut::activated, window, [display, act] { act(Of(display)); });
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_F), [](ChatFindBar* bar) { bar->open(); });
    // The first F3 opens the bar at the match nearest the view; the next ones step.
    key(QKeySequence(Qt::Key_F3), [](ChatFindBar* bar) { bar->isVisible() ? bar->findNext() : bar->open(); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3),
        [](ChatFindBar* bar) { bar->isVisible() ? bar->findPrevious() : bar->open(); });
}

// A frame may hold hundreds of dialogs: a bar is made only for the displays searched in.
ChatFindBar* ChatFindBar::Of(ChatDisplay* display) {
    // The display needs a view with a parent widget, as both are dereferenced here and in the
    // constructor. Displays may share that parent, hence the comparison with m_display. The parent
    // owns the bar.
    for (auto* bar :
         display->view()->parentWidget()->findChildren<ChatFindBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->m_display == display)
            return bar;
    return new ChatFindBar(display);
}

ChatFindBar::ChatFindBar(ChatDisplay* display)
    // Beside the view rather than inside it: the view's style sheet carries the profile's chat
    // colours, and the bar keeps the desktop's.
    : QFrame(display->view()->parentWidget()), m_display(display), m_view(display->view()),
      m_viewport(display->view()->viewport()) {
    setObjectName(QStringLiteral("chatFindBar"));
    // Hidden explicitly, so that showing the parent later does not show the bar with it.
    hide();
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 2, 2);
    row->setSpacing(2);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("txtFind"));
    m_text->setPlaceholderText(QStringLiteral("Suchen"));
    m_text->setClearButtonEnabled(true);
    m_text->setMinimumWidth(60);
    const QStyle* s = style();
    m_previous =
        toolButton(this, QIcon::fromTheme(QStringLiteral("go-up"), s->standardIcon(QStyle::SP_ArrowUp)),
                   QStringLiteral("▲"), QStringLiteral("Vorheriger Treffer (Umschalt+F3)"));
    m_next =
        toolButton(this, QIcon::fromTheme(QStringLiteral("go-down"), s->standardIcon(QStyle::SP_ArrowDown)),
                   QStringLiteral("▼"), QStringLiteral("Nächster Treffer (F3)"));
    m_case = new QCheckBox(QStringLiteral("Groß/klein"), this);
    m_case->setObjectName(QStringLiteral("chkFindCase"));
    m_case->setToolTip(QStringLiteral("Groß- und Kleinschreibung beachten"));
    m_case->setFocusPolicy(Qt::NoFocus);
    m_previous->setObjectName(QStringLiteral("btnFindPrevious"));
    m_next->setObjectName(QStringLiteral("btnFindNext"));
    m_count = new QLabel(this);
    m_close = toolButton(this, QIcon(), QStringLiteral("×"), QStringLiteral("Schließen (Esc)"));
    m_close->setObjectName(QStringLiteral("btnFindClose"));
    row->addWidget(m_text, 1);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_case);
    row->addWidget(m_count);
    row->addWidget(m_close);

    connect(m_text, &QLineEdit::textChanged, this, [this] { search(false); });
    connect(m_case, &QCheckBox::toggled, this, [this] { search(true); });
    connect(m_previous, &QToolButton::clicked, this, &ChatFindBar::findPrevious);
    connect(m_next, &QToolButton::clicked, this, &ChatFindBar::findNext);
    connect(m_close, &QToolButton::clicked, this, &ChatFindBar::dismiss);
    m_text->installEventFilter(this);
    m_view->installEventFilter(this);
    m_viewport->installEventFilter(this);

    // New lines (and lines the limit removed) are searched once the display has taken them.
    auto* again = new QTimer(this);
    // One flush can change the document twice, by the added lines and by the trim. Each change
    // restarts the timer, so one search follows when control is back in the event loop, not in the
    // middle of insertLines(). Marks are no document change, so a search does not set off the next
    // one by its marks.
    again->setSingleShot(true);
    connect(again, &QTimer::timeout, this, [this] {
        if (isVisible() && !m_text->text().isEmpty())
            search(true);
    });
    connect(m_display->document(), &QTextDocument::contentsChange, again, [again] { again->start(0); });
}

void ChatFindBar::open() {
    if (!isVisible()) {
        // Noted only when the bar is hidden: with Ctrl+F pressed again in the open bar, its own
        // text field would become the place to return to.
        QWidget* focus = QApplication::focusWidget();
        m_returnFocus = focus && m_view->window()->isAncestorOf(focus) ? focus : nullptr;
        show();
        // Has to come before search(), because showMatches() counts the strip of the bar's height
        // as covered.
        place();
        if (!m_text->text().isEmpty())
            search(false);
    }
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

void ChatFindBar::dismiss() {
    // Read before hide(), which takes the focus away from the bar. A user who has already moved on
    // to another widget keeps the focus there.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    m_matches.clear();
    m_current = -1;
    m_view->setExtraSelections({});
    m_display->setHoldScroll(false);
    if (hadFocus && m_returnFocus)
        m_returnFocus->setFocus(Qt::OtherFocusReason);
}

// The search is started by textChanged, so setting the text that is already there does not search
// again.
void ChatFindBar::setText(const QString& text) {
    m_text->setText(text);
}

QString ChatFindBar::text() const {
    return m_text->text();
}

void ChatFindBar::setMatchCase(bool on) {
    m_case->setChecked(on);
}

QTextCursor ChatFindBar::currentMatch() const {
    return m_current >= 0 ? m_matches.at(m_current) : QTextCursor();
}

QString ChatFindBar::countText() const {
    if (m_text->text().isEmpty())
        return QString();
    if (m_matches.isEmpty())
        return QStringLiteral("Nicht gefunden");
    // With m_current 2 and a capped list this reads "3 von 1000+". search() leaves a current match
    // whenever the list is not empty, so the number starts at 1.
    return QString::number(m_current + 1) + QStringLiteral(" von ") + QString::number(m_matches.size()) +
           (m_capped ? QStringLiteral("+") : QString());
}

void ChatFindBar::findNext() {
    step(+1);
}

void ChatFindBar::findPrevious() {
    step(-1);
}

void ChatFindBar::step(int delta) {
    if (m_matches.isEmpty())
        return;
    const int n = int(m_matches.size());
    // Adding n keeps the left side of % from going negative: with 5 matches, going back from 0
    // gives (0 - 1 + 5) % 5 = 4. Without a current match, forward starts at the first and back at
    // the last.
    m_current = m_current < 0 ? (delta > 0 ? 0 : n - 1) : (m_current + delta + n) % n;
    showMatches(true);
}

void ChatFindBar::search(bool keepPlace) {
    // A match the line limit removed has collapsed to the start: the next one takes its place.
    int from = -1;
    if (keepPlace && m_current >= 0)
        from = m_matches.at(m_current).selectionStart();
    else
        from = m_view->cursorForPosition(QPoint(0, 0)).position();
    m_display->flush(); // what is queued is shown a moment later anyway
    m_matches.clear();
    m_current = -1;
    m_capped = false;
    const QString needle = m_text->text();
    if (!needle.isEmpty()) {
        const QTextDocument::FindFlags flags =
            m_case->isChecked() ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
        QTextCursor at(m_display->document());
        for (;;) {
            // Passing the previous hit continues after its selection, so hits do not overlap: "aa"
            // is found twice in "aaaa", at 0 and 2. The list is therefore in document order, which
            // the choice of the current match below relies on.
            at = m_display->document()->find(needle, at, flags);
            if (at.isNull())
                break;
            // Tested only after a further hit was found, so exactly MaxMatches hits are not
            // reported as capped.
            if (m_matches.size() == MaxMatches) {
                m_capped = true;
                break;
            }
            m_matches.append(at);
        }
    }
    for (int i = 0; i < m_matches.size(); ++i) {
        if (m_matches.at(i).selectionStart() >= from) {
            m_current = i;
            break;
        }
    }
    // No match at or after the place: the last one is taken. With matches at 10, 50 and 90, a
    // place of 60 gives the third in the loop above, and 95 gives it here.
    if (m_current < 0 && !m_matches.isEmpty())
        m_current = int(m_matches.size()) - 1;
    // A search that keeps its place does not scroll, so arriving lines do not pull the view away
    // from what is being read.
    showMatches(!keepPlace);
}

void ChatFindBar::showMatches(bool reveal) {
    QList<QTextEdit::ExtraSelection> marks;
    marks.reserve(m_matches.size());
    const QTextCharFormat other = markFormat(false);
    const QTextCharFormat current = markFormat(true);
    for (int i = 0; i < m_matches.size(); ++i)
        marks.append({m_matches.at(i), i == m_current ? current : other});
    m_view->setExtraSelections(marks);
    m_count->setText(countText());
    // setText() can cause a search while the bar is hidden; the visibility test keeps that from
    // holding the display's scrolling.
    m_display->setHoldScroll(isVisible() && m_current >= 0);
    if (!reveal || m_current < 0)
        return;
    // The match in the middle of the view unless it is in sight already (below the bar).
    const QRect r = m_view->cursorRect(m_matches.at(m_current));
    const QRect sight = m_view->viewport()->rect().adjusted(0, isVisible() ? height() : 0, 0, 0);
    if (!sight.contains(r)) {
        QScrollBar* bar = m_view->verticalScrollBar();
        // The rectangle is relative to the viewport, so it is added to the scroll value: at 1000,
        // with the match at 700 in a viewport 400 high, the new value is 1500 and the match lies
        // at 200.
        bar->setValue(bar->value() + r.center().y() - m_view->viewport()->height() / 2);
    }
}

void ChatFindBar::place() {
    const QWidget* viewport = m_view->viewport();
    const QRect area(viewport->mapTo(parentWidget(), QPoint(0, 0)), viewport->size());
    // Keeps 4 pixels free on both sides when space is short: a viewport 200 wide at x = 0 gives a
    // width of 192 and a left edge of 199 - 192 - 3 = 4. Using the viewport rather than the view
    // leaves the vertical scroll bar uncovered.
    const int width = qMin(sizeHint().width(), qMax(0, area.width() - 8));
    setGeometry(area.right() - width - 3, area.top() + 2, width, sizeHint().height());
    raise();
}

bool ChatFindBar::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_view || watched == m_viewport) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        place();
    } else if (watched == m_text &&
               (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries the keypad modifier and would otherwise fail the
        // comparisons with NoModifier.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool escape = key->key() == Qt::Key_Escape && mods == Qt::NoModifier;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (event->type() == QEvent::ShortcutOverride) {
            // Esc here closes the bar rather than doing what the window does with it.
            if (escape) {
                // Accepting the override makes Qt deliver Esc as an ordinary key press instead of
                // a shortcut; that press then reaches the dismiss() branch below.
                event->accept();
                return true;
            }
        } else if (escape) {
            dismiss();
            return true;
        } else if (enter && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            step(mods == Qt::ShiftModifier ? -1 : +1);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
