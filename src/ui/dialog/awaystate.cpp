/*
 * Composes the away text and decides when the engine is given it. AwayTimers runs two timers: an
 * edit starts the delay, which sends once on expiry, while the refresh runs from construction on
 * and sends again only if the message holds a variable. A change of the switch sends at once.
 * Settings are read through the hooks at each of these moments, and nothing is sent unless the
 * frame is away.
 */
#include "ui/dialog/awaystate.h"

#include "platform/platform.h"
#include "platform/taggedtimer.h"
#include "support/formatting.h"

QString AwayTimeText(qint64 milliseconds) {
    // A clock reading before the start counts as zero. The division drops a begun second: 59999 ms
    // count as 59 s.
    return FormatDuration(qMax<qint64>(0, milliseconds) / 1000, false, false);
}

QString AwayText(const QString& awayMsg, const QString& nowPlaying, const QString& awayTime) {
    QString text = awayMsg;
    // The replacements run one after the other, so an "@AFKTIME@" inside the title is filled in as
    // well.
    text.replace(QStringLiteral("@NP@"), nowPlaying, Qt::CaseInsensitive);
    text.replace(QStringLiteral("@AFKTIME@"), awayTime, Qt::CaseInsensitive);
    return text;
}

QString AwayListLine(const QString& time, const QString& nick, const QString& msg, int msgType) {
    return QLatin1Char('[') + time + QStringLiteral("] ") + nick +
           (msgType == 97 ? QStringLiteral(": ") : QStringLiteral(" ")) + msg + QLatin1Char('\n');
}

AwayTimers::AwayTimers(Platform& platform, AwayHooks hooks, QObject* parent)
    : QObject(parent), m_platform(platform), m_hooks(std::move(hooks)), m_start(platform.tickCount()) {
    m_delay = platform.createTimer(this);
    m_refresh = platform.createTimer(this);
    connect(m_delay, &TaggedTimer::timeout, this, &AwayTimers::delayExpired);
    connect(m_refresh, &TaggedTimer::timeout, this, &AwayTimers::refresh);
    m_refresh->start(RefreshMs, 0);
}

QString AwayTimers::awayTime() const {
    return AwayTimeText(m_platform.tickCount() - m_start);
}

QString AwayTimers::awayText() const {
    const QString msg = m_hooks.awayMsg ? m_hooks.awayMsg() : QString();
    // Only asked when used: reading the player's title may take a while.
    const bool np = msg.contains(QLatin1String("@NP@"), Qt::CaseInsensitive);
    return AwayText(msg, np && m_hooks.nowPlaying ? m_hooks.nowPlaying() : QString(), awayTime());
}

void AwayTimers::awayMessageEdited() {
    m_delay->start(DelayMs, 0);
}

bool AwayTimers::delayActive() const {
    return m_delay->isActive();
}

void AwayTimers::awaySwitchChanged(bool on) {
    // sendAwayMsg is not asked here, unlike in the timer handlers, because `on` already carries
    // the new state.
    if (!m_hooks.frameAway || !m_hooks.frameAway() || !m_hooks.engineAway)
        return;
    // Switching off sends an empty text through the same hook; the frame's away mode itself is not
    // touched.
    m_hooks.engineAway(on ? awayText() : QString());
}

void AwayTimers::delayExpired() {
    // Makes the delay fire once per start; delayActive reports false from here on.
    m_delay->stop();
    if (m_hooks.frameAway && m_hooks.frameAway() && m_hooks.sendAwayMsg && m_hooks.sendAwayMsg() &&
        m_hooks.engineAway)
        m_hooks.engineAway(awayText());
}

void AwayTimers::refresh() {
    if (!m_hooks.frameAway || !m_hooks.frameAway() || !m_hooks.sendAwayMsg || !m_hooks.sendAwayMsg() ||
        !m_hooks.engineAway)
        return;
    // A message without a variable would give the same text as before, so only one with the time
    // or the title is sent again.
    const QString msg = m_hooks.awayMsg ? m_hooks.awayMsg() : QString();
    if (msg.contains(QLatin1String("@AFKTIME@"), Qt::CaseInsensitive) ||
        msg.contains(QLatin1String("@NP@"), Qt::CaseInsensitive))
        m_hooks.engineAway(awayText());
}
