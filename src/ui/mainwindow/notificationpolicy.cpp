/*
 * Turns chat events into rate-limited desktop notices. The three event methods work alike: they
 * drop what the state flags or an empty name rule out, ask due() for a slot, then pass the texts
 * through PlainText. Since due() tests and books in one step, it has to come last among the
 * checks, so that an event refused earlier uses up no slot. Callers pass the time in, and the
 * limits assume that it does not run backwards.
 */
#include "ui/mainwindow/notificationpolicy.h"

#include "support/keyedlist.h"
#include "support/textfields.h"

namespace frame {

namespace {

// Beyond this many remembered keys the expired ones are dropped, so a day of new partners does
// not keep growing the table.
constexpr qsizetype kPruneAbove = 256;

} // namespace

QString NotificationPolicy::PlainText(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    out = out.trimmed();
    if (out.size() > MaxText) {
        // With MaxText 200, 199 units stay and the ellipsis makes 200. If unit 198 is the first
        // half of a surrogate pair, it goes too and the result has 199.
        qsizetype keep = MaxText - 1;
        if (out.at(keep - 1).isHighSurrogate())
            --keep;
        out.truncate(keep);
        out += QChar(0x2026);
    }
    return out;
}

QString NotificationPolicy::MessageText(const QString& nick, const QString& msg, int msgType) {
    switch (msgType) {
    case 99:
    case 100:
        return nick + QLatin1Char(' ') + msg;
    case 101:
    case 102:
        return ReplaceAll(msg, QStringLiteral("/me"), nick, Qt::CaseInsensitive);
    default:
        if (msg.startsWith(QLatin1String("NOTE:")))
            return msg.mid(5).trimmed();
        return msg;
    }
}

// Ticks are appended in time order, so trimming can stop at the first live one. A refusal records
// nothing and does not lengthen the wait: after a notice at 0 and a refusal at 4000, the key is
// free again at 10000.
bool NotificationPolicy::due(const QString& key, qint64 now) {
    while (!m_recent.isEmpty() && now - m_recent.constFirst() >= RepeatMs)
        m_recent.removeFirst();
    if (m_recent.size() >= MaxPerRepeat)
        return false;
    const QString folded = KeyedList<int>::fold(key);
    if (!key.isEmpty()) {
        const auto last = m_lastShown.constFind(folded);
        if (last != m_lastShown.cend() && now - *last < RepeatMs)
            return false;
        if (m_lastShown.size() > kPruneAbove) {
            // erase() returns the following entry, so the loop advances by itself only past
            // entries it keeps.
            for (auto it = m_lastShown.begin(); it != m_lastShown.end();) {
                if (now - *it >= RepeatMs)
                    it = m_lastShown.erase(it);
                else
                    ++it;
            }
        }
        m_lastShown.insert(folded, now);
    }
    m_recent.append(now);
    return true;
}

std::optional<DesktopNotice> NotificationPolicy::dialogMessage(const State& state, const QString& nick,
                                                               const QString& msg, int msgType, bool echoed,
                                                               qint64 now) {
    if (!state.notifyFlash || state.frameActive || echoed || nick.isEmpty())
        return std::nullopt;
    const QString target = u"D " + nick;
    if (!due(target, now))
        return std::nullopt;
    return DesktopNotice{target, PlainText(FormatArgs(QStringLiteral("Nachricht von %1"), {nick})),
                         PlainText(MessageText(nick, msg, msgType)), QStringLiteral("im.received")};
}

// An active frame does not suppress this notice. The empty key leaves the nick's repeat time
// untouched, so a message from that friend right afterwards can still be shown.
std::optional<DesktopNotice> NotificationPolicy::friendOnline(const State& state, const QString& nick,
                                                              qint64 now) {
    // Each coming online is news: only the total limits them.
    if (!state.notifyFlash || !state.notifyOnFriend || nick.isEmpty() || !due(QString(), now))
        return std::nullopt;
    return DesktopNotice{u"D " + nick, PlainText(FormatArgs(QStringLiteral("%1 ist online"), {nick})),
                         PlainText(QStringLiteral("Dein Freund ist jetzt im Chat.")),
                         QStringLiteral("presence.online")};
}

std::optional<DesktopNotice> NotificationPolicy::ownNickHighlighted(const State& state,
                                                                    const QString& channel,
                                                                    const QString& nick, const QString& msg,
                                                                    int msgType, qint64 now) {
    if (!state.notifyFlash || state.frameActive || channel.isEmpty())
        return std::nullopt;
    // The prefix keeps a channel apart from a dialog partner of the same name, both as click
    // target and as repeat key.
    const QString target = u"C " + channel;
    if (!due(target, now))
        return std::nullopt;
    return DesktopNotice{target, PlainText(FormatArgs(QStringLiteral("%1 in %2"), {nick, channel})),
                         PlainText(MessageText(nick, msg, msgType)), QStringLiteral("im")};
}

} // namespace frame
