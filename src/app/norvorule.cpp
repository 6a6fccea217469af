/*
 * Implements a channel rule that pairs one condition with one action and carries it out through
 * the chat engine. Initialize stores the rule and reports whether the combination is usable;
 * OnNick then tests the nick conditions and OnMsg the message conditions, both ignoring a rule
 * that is not Enabled. Their result tells the caller whether the rule applied. Both hand the
 * punishing actions to punish, while greeting and giving op are done in OnNick alone. Channel is
 * not tested by either handler; here it only feeds Description.
 */
#include "app/norvorule.h"

#include "app/chatcommands.h"
#include "support/textfields.h"

namespace {

constexpr int PlainText = 97;

} // namespace

QString NorvoRule::ActionCaption(qint32 eAction) {
    switch (eAction) {
    case Greet:
        return QStringLiteral("Begrüßung");
    case GiveOp:
        return QStringLiteral("Op");
    case WarnUser:
        return QStringLiteral("Verwarnung");
    case KickUser:
        return QStringLiteral("Kick");
    case KickBanUser:
        return QStringLiteral("Kickban");
    case MuteUser:
        return QStringLiteral("Mute");
    default:
        return QString();
    }
}

// The "..." in a caption is a placeholder that Description replaces with the quoted parameter, so
// a condition with a parameter needs it.
QString NorvoRule::ConditionCaption(qint32 eCondition) {
    switch (eCondition) {
    case Always:
        return QStringLiteral("[Keine]");
    case NickIs:
        return QStringLiteral("Nick ist ...");
    case NickContains:
        return QStringLiteral("Nick enthält ...");
    case MsgIs:
        return QStringLiteral("Nachricht ist ...");
    case MsgContains:
        return QStringLiteral("Nachricht enthält ...");
    case MsgLongerThan:
        return QStringLiteral("Nachricht > ... Zeichen");
    default:
        return QString();
    }
}

bool NorvoRule::IsAllowed(qint32 eAction, qint32 eCondition) {
    switch (eAction) {
    case Greet:
        return eCondition == Always;
    case GiveOp:
        return eCondition == NickIs;
    case WarnUser:
    case KickUser:
    case KickBanUser:
    case MuteUser:
        // Relies on the numeric order of the conditions: one inserted between these two becomes
        // valid for all four punishments.
        return eCondition >= NickIs && eCondition <= MsgLongerThan;
    default:
        return false;
    }
}

// The fields are overwritten even when the result is false, so a rejected rule does not keep its
// former values.
bool NorvoRule::Initialize(const QString& rstrName, qint32 eAction, qint32 eCondition,
                           const QString& rstrParam, const QString& rstrChannel) {
    m_name = rstrName;
    m_action = eAction;
    m_condition = eCondition;
    m_param = rstrParam;
    Channel = rstrChannel;
    if (m_condition == MsgLongerThan) {
        bool ok = false;
        qint32 limit = m_param.trimmed().toInt(&ok);
        // Text that is not a number, and 0, become 500; anything else below 300, negatives
        // included, is raised to 300. So "abc" gives 500, "120" gives 300 and "800" stays.
        if (!ok || limit == 0)
            limit = 500;
        if (limit < 300)
            limit = 300;
        m_limit = limit;
        // Writes the corrected limit back so that Description shows the value actually applied.
        m_param = QString::number(limit);
    }
    return !m_name.isEmpty() && IsAllowed(m_action, m_condition) && !m_param.isEmpty();
}

// The warning text is used by WarnUser only; actions that are not punishments do nothing here.
void NorvoRule::punish(ChatCommands& engine, const QString& channel, const QString& nick,
                       const QString& warning) const {
    switch (m_action) {
    case WarnUser:
        engine.Warn(channel, nick, warning);
        break;
    case KickUser:
        engine.Kick(channel, nick);
        break;
    case KickBanUser:
        engine.KickBan(channel, nick);
        break;
    case MuteUser:
        engine.Mute(channel, nick);
        break;
    default:
        break;
    }
}

bool NorvoRule::OnNick(ChatCommands& engine, const QString& rstrChannel, const QString& rstrNick,
                       const QString& warning) const {
    if (!Enabled)
        return false;
    const bool applies = m_condition == Always ||
                         (m_condition == NickIs && rstrNick.compare(m_param, Qt::CaseInsensitive) == 0) ||
                         (m_condition == NickContains && rstrNick.contains(m_param, Qt::CaseInsensitive));
    if (!applies)
        return false;
    switch (m_action) {
    case Greet: {
        // For a greeting the parameter is the message itself: "Hi @LASTENTERED@" becomes "Hi Bob"
        // when Bob is the nick.
        QString text = ReplaceAll(m_param, QStringLiteral("@CHANNEL@"), rstrChannel, Qt::CaseInsensitive);
        text = ReplaceAll(text, QStringLiteral("@LASTENTERED@"), rstrNick, Qt::CaseInsensitive);
        engine.ChnMsg(rstrChannel, text, PlainText);
        break;
    }
    case GiveOp:
        // Under NickIs the parameter equals the nick apart from case, so the rule's own spelling
        // is sent.
        engine.Op(rstrChannel, m_param);
        break;
    default:
        punish(engine, rstrChannel, rstrNick, warning);
        break;
    }
    return true;
}

bool NorvoRule::OnMsg(ChatCommands& engine, const QString& rstrChannel, const QString& rstrNick,
                      const QString& rstrMsg, const QString& warning) const {
    if (!Enabled)
        return false;
    // The length test is strict and counts UTF-16 units: with a limit of 300, a message of 301 is
    // the first to match.
    const bool applies = (m_condition == MsgContains && rstrMsg.contains(m_param, Qt::CaseInsensitive)) ||
                         (m_condition == MsgIs && rstrMsg.compare(m_param, Qt::CaseInsensitive) == 0) ||
                         (m_condition == MsgLongerThan && rstrMsg.size() > m_limit);
    if (!applies)
        return false;
    punish(engine, rstrChannel, rstrNick, warning);
    return true;
}

QString NorvoRule::Description(bool bShort) const {
    // The caption for Always has no placeholder, so a greeting uses a bare "..." to get its text
    // shown, as in Begrüßung ("Hallo").
    const QString condition = m_action == Greet ? QStringLiteral("...") : ConditionCaption(m_condition);
    QString text = ActionCaption(m_action) + QLatin1String(" (") + condition + QLatin1Char(')');
    text = ReplaceAll(text, QStringLiteral("..."), QLatin1Char('"') + m_param + QLatin1Char('"'));
    if (bShort)
        return text;
    return (Channel.isEmpty() ? QStringLiteral("[Alle Channels]") : Channel) + QLatin1String(" - ") + text;
}
