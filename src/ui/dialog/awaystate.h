#pragma once

#include <functional>
#include <QObject>
#include <QString>

class Platform;
class TaggedTimer;

// The away time as the variable "@AFKTIME@" shows it: hours without leading zero, ":" and two-
// digit minutes ("0:05", "12:30").
QString AwayTimeText(qint64 milliseconds);

// The profile's away message with "@NP@" and "@AFKTIME@" replaced (any case).
QString AwayText(const QString& awayMsg, const QString& nowPlaying, const QString& awayTime);

// One line of the received-messages pane: "[hh:nn:ss] nick: text" for plain text, with a space
// instead of ": " for every other type; ends with a line feed.
QString AwayListLine(const QString& time, const QString& nick, const QString& msg, int msgType);

// What the away mode reads and calls, at the moment of use.
struct AwayHooks {
    std::function<bool()> frameAway;                     // the frame's Away
    std::function<QString()> awayMsg;                    // the profile's AwayMsg
    std::function<bool()> sendAwayMsg;                   // the profile's SendAwayMsg
    std::function<QString()> nowPlaying;                 // "@NP@"
    std::function<void(const QString& text)> engineAway; // the engine's Away(True, text)
};

// The away window's clock: the away time since it started, the 5 s delay after an edit of the
// away message and the refresh every 60 s of an away text that holds the time or the title.
// Both timers run on the platform's clock, so tests move it instead of waiting.
class AwayTimers : public QObject {
    Q_OBJECT
public:
    static constexpr int DelayMs = 5000;
    static constexpr int RefreshMs = 60000;

    AwayTimers(Platform& platform, AwayHooks hooks, QObject* parent = nullptr);

    QString awayTime() const;
    QString awayText() const;
    // Row 0's message changed: the engine hears of it 5 s after the last change.
    void awayMessageEdited();
    // Row 0's switch changed (already stored in the profile).
    void awaySwitchChanged(bool on);
    bool delayActive() const;

private:
    void delayExpired();
    void refresh();

    Platform& m_platform;
    AwayHooks m_hooks;
    qint64 m_start = 0;
    TaggedTimer* m_delay = nullptr;
    TaggedTimer* m_refresh = nullptr;
};
