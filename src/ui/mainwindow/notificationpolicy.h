#pragma once

// Which events the desktop's notification service is told about, how often, and with which
// texts. No D-Bus here: the frame asks the policy and hands what it returns to the sender.

#include <optional>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace frame {

// One notification as the desktop shows it. The texts are plain (the sender escapes them for a
// service that reads markup); `target` is the key of the child window a click brings forward.
struct DesktopNotice {
    QString target;
    QString summary;
    QString body;
    QString category; // the freedesktop category hint
};

class NotificationPolicy {
public:
    // A partner's or a channel's next notice comes at the earliest this long after the last one.
    static constexpr qint64 RepeatMs = 10000;
    // Notices of all kinds within RepeatMs: a crowd of new partners (or a hostile server's
    // dialog openers) does not bury the desktop under notices.
    static constexpr int MaxPerRepeat = 5;
    // Longest summary or body, in characters.
    static constexpr int MaxText = 200;

    // What the frame knows at the moment of the event.
    struct State {
        bool notifyFlash = false;    // the profile's NotifyFlash
        bool notifyOnFriend = false; // the profile's NotifyOnFriend
        bool frameActive = false;    // the frame is the active window
    };

    // A dialog message that reached its window (`now`: the platform's tick count).
    std::optional<DesktopNotice> dialogMessage(const State& state, const QString& nick, const QString& msg,
                                               int msgType, bool echoed, qint64 now);
    // A friend came online.
    std::optional<DesktopNotice> friendOnline(const State& state, const QString& nick, qint64 now);
    // Somebody else's channel message highlighted for the own nickname.
    std::optional<DesktopNotice> ownNickHighlighted(const State& state, const QString& channel,
                                                    const QString& nick, const QString& msg, int msgType,
                                                    qint64 now);

    // Text as a notification shows it: control characters and line breaks become spaces, and a
    // text longer than MaxText is cut (never inside a surrogate pair) and ends in "…".
    static QString PlainText(const QString& text);
    // A chat message as one line: an emote starts with the sender's name, "/me" in an echo
    // becomes the name, a NOTE loses its prefix.
    static QString MessageText(const QString& nick, const QString& msg, int msgType);

private:
    // Whether the key's repeat time has passed (an empty key has none) and the total leaves room;
    // if so, the notice is counted.
    bool due(const QString& key, qint64 now);

    QHash<QString, qint64> m_lastShown; // folded target key -> tick of its last notice
    QList<qint64> m_recent;             // ticks of the notices within the last RepeatMs
};

} // namespace frame
