/*
 * Turns a typed chat line into a command, message text or look-up address, and drives the input
 * widgets it is typed into. SplitCommand cuts the line into a CommandWord, which TextCommand and
 * WebSearchUrl then match by its lower-case word, both giving nothing for words they don't know.
 * ChatInputLine catches key presses in its event filter and announces a finished line by signal.
 * Its recall keys share two pieces of state: the line as last typed, and the index of the history
 * entry on display, -1 for none.
 */
#include "ui/chat/chatinput.h"

#include "support/deployment.h"
#include "support/encoding.h"
#include "support/formatting.h"
#include "support/textfields.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTextEdit>

QString GeneralDate(const QDateTime& t) {
    return GeneralDateTime(t);
}

// Scans the source once and appends to a separate string, so the index only ever moves through the
// original text. With "hi @me@!" the match starts at index 3, the value is appended, and scanning
// resumes at 7 with "!".
QString ReplaceVariables(const QString& text, const QList<TextVariable>& vars) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        bool matched = false;
        const QChar c = text.at(i);
        for (const TextVariable& v : vars) {
            // An empty name has to be skipped: it has no first character to read, and a match of
            // length zero would leave i in place forever.
            if (v.name.isEmpty() || c.toLower() != QChar(v.name.at(0)).toLower())
                continue;
            if (QStringView(text).mid(i, v.name.size()).compare(v.name, Qt::CaseInsensitive) == 0) {
                out += v.value ? v.value() : QString();
                i += v.name.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            out += text.at(i++);
    }
    return out;
}

QList<TextVariable> CommonVariables(const CommonVarValues& v) {
    auto now = [n = v.now] { return n ? n() : QDateTime::currentDateTime(); };
    // Each function captures copies, so the list may outlive v. The nick and online time are fixed
    // here, while now playing, lag and clock are asked at the moment of replacement.
    return {
        {QLatin1String("@ME@"), [nick = v.ownNick] { return nick; }},
        {QLatin1String("@NP@"), [np = v.nowPlaying] { return np ? np() : QString(); }},
        {QLatin1String("@NOW@"), [now] { return GeneralDate(now()); }},
        {QLatin1String("@TIMESTAMP@"), [now] { return now().toString(QStringLiteral("yyyyMMddHHmmss")); }},
        {QLatin1String("@LAG@"), [lag = v.lagText] { return lag ? lag() : LagText(); }},
        {QLatin1String("@ONLINETIME@"), [t = v.onlineTime] { return FormatDuration(t, false, true); }},
    };
}

bool IsCommandText(const QString& text) {
    return text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('.'));
}

// Drops the first character unchecked, so test with IsCommandText before. "/translate de|en good
// day" gives arg "de|en good day", first "de|en" and rest "good day". Only one space separates the
// parts: a second one stays at the front of arg and leaves first empty.
CommandWord SplitCommand(const QString& text) {
    CommandWord c;
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    c.word = space < 0 ? text.mid(1) : text.mid(1, space - 1);
    c.cmd = c.word.toLower();
    c.arg = space < 0 ? QString() : text.mid(space + 1);
    const qsizetype argSpace = c.arg.indexOf(QLatin1Char(' '));
    c.first = argSpace < 0 ? c.arg : c.arg.left(argSpace);
    c.rest = argSpace < 0 ? QString() : c.arg.mid(argSpace + 1);
    return c;
}

// The words are compared case-sensitively, so c.cmd must already be lower case, as SplitCommand
// leaves it.
std::optional<CommandText> TextCommand(const CommandWord& c, const QString& nowPlayingMsg, bool fromButton) {
    const int emote = fromButton ? 100 : 99;
    const int echo = fromButton ? 102 : 101;
    if (c.cmd == QLatin1String("me"))
        return CommandText{c.arg, emote};
    if (c.cmd == QLatin1String("think"))
        return CommandText{QStringLiteral(".oO( ") + c.arg + QStringLiteral(" )"), emote};
    if (c.cmd == QLatin1String("ooc"))
        return CommandText{QStringLiteral("[ ") + c.arg + QStringLiteral(" ]"), emote};
    if (c.cmd == QLatin1String("echo"))
        return CommandText{
            ReplaceAll(c.arg, QStringLiteral(".me"), QStringLiteral("/me"), Qt::CaseInsensitive), echo};
    if (c.cmd == QLatin1String("np"))
        return CommandText{nowPlayingMsg + QLatin1Char(' ') + c.arg, emote};
    return std::nullopt;
}

LookupAddresses LookupAddresses::of(const Deployment& d) {
    return {d.webSearchUrl, d.dictionaryUrl, d.translationUrl};
}

LookupAddresses LookupAddresses::current() {
    return of(Deployment::current());
}

std::optional<QString> WebSearchUrl(const CommandWord& c, const LookupAddresses& lookup) {
    auto enc = [](const QString& s) { return UrlEncode(s, false); };
    if (c.cmd == QLatin1String("google") || c.cmd == QLatin1String("goo"))
        return lookup.search + QStringLiteral("/search?q=") + enc(c.arg);
    if (c.cmd == QLatin1String("leo"))
        return lookup.dictionary + QStringLiteral("/?searchLoc=0&relink=on&deStem=standard&lang=de&search=") +
               enc(c.arg);
    // Here the first word of the argument is the language pair and the remainder the text to
    // translate, hence first and rest instead of arg.
    if (c.cmd == QLatin1String("translate"))
        return lookup.translation + QStringLiteral("/translate_t?hl=de&langpair=") + enc(c.first) +
               QStringLiteral("&text=") + enc(c.rest);
    return std::nullopt;
}

void InputHistory::add(const QString& line) {
    if (line.isEmpty())
        return;
    m_entries.prepend(line);
    // Trims from the end, where the oldest lines are. Repeated lines are kept as separate entries.
    while (m_entries.size() > MaxEntries)
        m_entries.removeLast();
}

// Default is returned only for a shown index above 0 with text in the line, so the caller can
// decrement it and still have a valid entry. Entry 0 or an empty line leads back to the typed
// text; a typed line stays as it is.
InputHistory::UpKey InputHistory::onUp(int shown, const QString& text) {
    if (shown != 0 && !text.isEmpty())
        return shown == -1 ? UpKey::Swallow : UpKey::Default;
    return UpKey::RestoreTyped;
}

ChatInputLine::ChatInputLine(QComboBox* combo, QTextEdit* ime, QObject* parent)
    : QObject(parent), m_combo(combo), m_imeEdit(ime) {
    // Must come first: a combo box has no line edit until it is editable, and the calls below use
    // it.
    m_combo->setEditable(true);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    // The same limit as the history, so the list holds every entry and a row number is also a
    // history index.
    m_combo->setMaxCount(InputHistory::MaxEntries);
    m_combo->lineEdit()->setMaxLength(900);
    m_combo->setCompleter(nullptr);
    // Keys reach the combo box first (the line edit's focus proxy), the line edit only when it
    // has the focus itself.
    m_combo->installEventFilter(this);
    m_combo->lineEdit()->installEventFilter(this);
    // Only typing changes the remembered text: sending, picking and recalling do not.
    connect(m_combo->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        m_typedText = t;
        m_shown = -1;
    });
    // Emitted for the user's picks only, not for index changes made by fillCombo. Up and Down then
    // continue from the picked row.
    connect(m_combo, &QComboBox::activated, this, [this](int i) { m_shown = i; });

    m_imeEdit->setAcceptRichText(false);
    m_imeEdit->setLineWrapMode(QTextEdit::NoWrap);
    m_imeEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_imeEdit->installEventFilter(this);
    m_imeEdit->hide();
}

void ChatInputLine::setCompleter(std::function<Completion(const QString&, int)> completer) {
    m_completer = std::move(completer);
}

void ChatInputLine::setImeMode(bool on) {
    m_ime = on;
    m_combo->setVisible(!on);
    m_imeEdit->setVisible(on);
}

QString ChatInputLine::text() const {
    return m_ime ? m_imeEdit->toPlainText() : m_combo->currentText();
}

void ChatInputLine::setText(const QString& text) {
    if (m_ime)
        m_imeEdit->setPlainText(text);
    else
        m_combo->setEditText(text);
}

void ChatInputLine::appendText(const QString& text) {
    m_combo->setEditText(m_combo->currentText() + text);
}

// Rebuilds the list and wipes the edit text with it, so callers save the text before and set it
// afterwards. The index goes back to -1 because filling an empty combo box selects its first row.
void ChatInputLine::fillCombo() {
    m_combo->clear();
    m_combo->addItems(m_history.entries());
    m_combo->setCurrentIndex(-1);
}

void ChatInputLine::addHistory(const QString& line) {
    if (line.isEmpty())
        return;
    const QString current = m_combo->currentText();
    m_history.add(line);
    fillCombo();
    m_combo->setEditText(current);
}

// m_typedText survives the emptying, so Up can still bring the line back.
void ChatInputLine::takeIntoHistory() {
    const QString current = m_combo->currentText();
    if (!current.isEmpty()) {
        m_history.add(current);
        fillCombo();
    }
    m_combo->setEditText(QString());
}

void ChatInputLine::focus() {
    if (m_ime) {
        m_imeEdit->setFocus();
        m_imeEdit->moveCursor(QTextCursor::End);
    } else {
        m_combo->setFocus();
        m_combo->lineEdit()->end(false);
    }
}

// Returns true when the key is consumed; false passes it on to the widget.
bool ChatInputLine::comboKey(QKeyEvent* key) {
    QLineEdit* line = m_combo->lineEdit();
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QString text = m_combo->currentText();
        m_combo->setEditText(QString());
        m_shown = -1;
        // A local copy, because a slot may destroy this object along with the window; after the
        // signal no member may be touched.
        QPointer<QComboBox> combo = m_combo;
        emit lineEntered(text);
        // The window may have closed itself ("/leave").
        if (combo)
            combo->setFocus();
        return true;
    }
    case Qt::Key_Tab:
        if (key->modifiers() == Qt::NoModifier && m_completer) {
            const Completion c = m_completer(line->text(), line->cursorPosition());
            if (c.handled) {
                line->setText(c.text);
                line->setCursorPosition(c.caret);
                // Setting the text from code does not emit textEdited, so the completed line has
                // to be remembered by hand.
                m_typedText = c.text;
            }
        }
        return key->modifiers() == Qt::NoModifier; // Tab never moves the focus
    case Qt::Key_Up:
        switch (InputHistory::onUp(m_shown, m_combo->currentText())) {
        case InputHistory::UpKey::Swallow:
            return true;
        case InputHistory::UpKey::RestoreTyped:
            m_combo->setEditText(m_typedText);
            line->end(false);
            m_shown = -1;
            return true;
        case InputHistory::UpKey::Default:
            // Entries run newest first, so Up moves towards newer lines: from entry 2 to 1, then
            // 0, then the typed text.
            --m_shown;
            m_combo->setEditText(m_history.entries().value(m_shown));
            return true;
        }
        return true;
    case Qt::Key_Down:
        // From a typed line (-1) Down shows entry 0, the newest, and each further press an older
        // one. At the oldest entry, or with no history, the key is consumed without effect.
        if (m_shown + 1 < m_history.entries().size()) {
            ++m_shown;
            m_combo->setEditText(m_history.entries().at(m_shown));
        }
        return true;
    default:
        return false;
    }
}

bool ChatInputLine::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (m_combo && (watched == m_combo || watched == m_combo->lineEdit()))
        return comboKey(key);
    if (m_imeEdit && watched == m_imeEdit) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QString text = m_imeEdit->toPlainText();
            m_imeEdit->clear();
            emit imeLineEntered(text);
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            // Plain text only: QClipboard gives the Unicode text when there is one.
            m_imeEdit->insertPlainText(QApplication::clipboard()->text());
            return true;
        }
        // Consumed so that the text edit does not insert a tab character.
        if (key->key() == Qt::Key_Tab)
            return true;
    }
    return QObject::eventFilter(watched, event);
}
