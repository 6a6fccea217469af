#pragma once

#include <functional>
#include <optional>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

struct Deployment;
class QComboBox;
class QKeyEvent;
class QTextEdit;

// What the channel and dialog input lines share: the variables of outgoing text, the text
// commands both windows know, the look-up services, the history and the key handling.

// "dd.MM.yyyy hh:mm:ss" in the user's short date form: the system's general date format.
QString GeneralDate(const QDateTime& t);

// One variable of outgoing text ("@NOW@") and how to get its value; asked only when used.
struct TextVariable {
    QLatin1String name;
    std::function<QString()> value;
};

// Replaces the variables without regard to letter case in one pass: a value that itself holds a
// variable name (a nick called "@IP@") is never replaced again. Earlier entries win where two
// names start alike.
QString ReplaceVariables(const QString& text, const QList<TextVariable>& vars);

// The values of the variables both windows offer.
struct CommonVarValues {
    QString ownNick;                     // "@ME@"
    qint64 onlineTime = 0;               // "@ONLINETIME@", seconds
    std::function<QString()> nowPlaying; // "@NP@"
    std::function<QString()> lagText;    // "@LAG@"; null: the engine's last lag
    std::function<QDateTime()> now;      // "@NOW@", "@TIMESTAMP@"; null: the current time
};

// "@ME@", "@NP@", "@NOW@", "@TIMESTAMP@", "@LAG@" and "@ONLINETIME@".
QList<TextVariable> CommonVariables(const CommonVarValues& v);

// A typed command split into its word and argument: "/Me winkt" gives word "Me", cmd "me" and
// arg "winkt"; first and rest split the argument at its first space.
struct CommandWord {
    QString word;
    QString cmd; // lower case
    QString arg;
    QString first;
    QString rest;
};
bool IsCommandText(const QString& text);
CommandWord SplitCommand(const QString& text);

// The text the commands "me", "think", "ooc", "echo" and "np" send, with its type (the emote and
// echo types of a button when fromButton); nothing for other words. `nowPlayingMsg` is the
// profile's NowPlayingMsg with its variables already replaced.
struct CommandText {
    QString text;
    int type = 97;
};
std::optional<CommandText> TextCommand(const CommandWord& c, const QString& nowPlayingMsg, bool fromButton);

// Base addresses of the outside look-up services; they belong to the deployment, the paths and
// query keys to the program.
struct LookupAddresses {
    QString search;
    QString dictionary;
    QString translation;

    static LookupAddresses of(const Deployment& d);
    // The deployment's in force.
    static LookupAddresses current();
};

// The address "google", "goo", "leo" and "translate" open; nothing for other words. The user's
// text is encoded down to letters, digits and "%XX", so it only ever fills the query.
std::optional<QString> WebSearchUrl(const CommandWord& c, const LookupAddresses& lookup);

// The input line's history: newest first, at most 40 entries.
class InputHistory {
public:
    static constexpr int MaxEntries = 40;
    enum class UpKey { Default, Swallow, RestoreTyped };

    void add(const QString& line);
    const QStringList& entries() const { return m_entries; }
    // What Up does with entry `shown` on display (-1: the text was typed, not picked).
    static UpKey onUp(int shown, const QString& text);

private:
    QStringList m_entries;
};

// What Tab does with the input line.
struct Completion {
    bool handled = false; // false: the Tab key is left alone
    bool swallow = false; // the Tab key is consumed
    QString text;
    int caret = 0;
};

// The input of a chat window: an editable combo box with the history and the single-line IME
// input beside it, of which one is visible. It takes Enter, Up, Down and Tab before the combo
// box's own handling (which would pick a history entry that matches regardless of case, or move
// the focus), so what is sent is what was typed. The widgets belong to the window.
class ChatInputLine : public QObject {
    Q_OBJECT
public:
    ChatInputLine(QComboBox* combo, QTextEdit* ime, QObject* parent = nullptr);

    // Nickname completion on Tab; without one Tab does nothing (and never moves the focus).
    void setCompleter(std::function<Completion(const QString& text, int caret)> completer);

    bool imeMode() const { return m_ime; }
    void setImeMode(bool on);
    // The text of the visible input.
    QString text() const;
    void setText(const QString& text);
    // Appends to the combo box's text.
    void appendText(const QString& text);
    // The line as last typed (Up on an empty line brings it back).
    QString typedText() const { return m_typedText; }
    const InputHistory& history() const { return m_history; }
    void addHistory(const QString& line);
    // The combo box's text goes to the history and the line is emptied.
    void takeIntoHistory();
    // Focus on the visible input with the caret at the end.
    void focus();

signals:
    // Enter in the combo box: the line was emptied; the window sends the text and says what
    // goes into the history (addHistory).
    void lineEntered(const QString& text);
    // Enter in the IME input: the input was emptied; no history.
    void imeLineEntered(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool comboKey(QKeyEvent* key);
    void fillCombo();

    QPointer<QComboBox> m_combo;
    QPointer<QTextEdit> m_imeEdit;
    std::function<Completion(const QString&, int)> m_completer;
    InputHistory m_history;
    QString m_typedText;
    int m_shown = -1;
    bool m_ime = false;
};
