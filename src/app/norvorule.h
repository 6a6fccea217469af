#pragma once

#include <QString>

class ChatCommands;

// An automatic operator action: when a user enters a channel or says something that matches the
// condition, the client greets, gives operator status, warns, kicks, kick-bans or mutes.
class NorvoRule {
public:
    enum Action { Greet = 0, GiveOp = 1, WarnUser = 2, KickUser = 3, KickBanUser = 4, MuteUser = 5 };
    enum Condition {
        Always = 0,
        NickIs = 1,
        NickContains = 2,
        MsgIs = 3,
        MsgContains = 4,
        MsgLongerThan = 5,
    };

    // Channel the rule applies to; empty for all channels.
    QString Channel;
    bool Enabled = false;

    QString Name() const { return m_name; }
    qint32 Action() const { return m_action; }
    qint32 Condition() const { return m_condition; }
    QString Param() const { return m_param; }

    // Stores the values and reports whether the rule is valid. For condition 5 the parameter
    // becomes the length limit (at least 300, 500 when it is not a number or 0).
    bool Initialize(const QString& rstrName, qint32 eAction, qint32 eCondition, const QString& rstrParam,
                    const QString& rstrChannel);

    // A user entered the channel: acts when the rule applies; returns whether it acted.
    // `warning` is the current profile's warning text.
    bool OnNick(ChatCommands& engine, const QString& rstrChannel, const QString& rstrNick,
                const QString& warning) const;
    // A user said something in the channel.
    bool OnMsg(ChatCommands& engine, const QString& rstrChannel, const QString& rstrNick,
               const QString& rstrMsg, const QString& warning) const;

    // The rule covers events of this channel: its Channel is empty or names it (letter case
    // ignored). Callers hand a rule only such events, and only while the profile applies rules.
    bool AppliesTo(const QString& rstrChannel) const {
        return Channel.isEmpty() || Channel.compare(rstrChannel, Qt::CaseInsensitive) == 0;
    }

    // «Kick (Nick ist "Troll")»; the long form starts with the channel or "[Alle Channels]".
    QString Description(bool bShort) const;

    static QString ActionCaption(qint32 eAction);
    static QString ConditionCaption(qint32 eCondition);
    static bool IsAllowed(qint32 eAction, qint32 eCondition);

private:
    void punish(ChatCommands& engine, const QString& channel, const QString& nick,
                const QString& warning) const;

    QString m_name;
    qint32 m_action = Greet;
    qint32 m_condition = Always;
    QString m_param;
    qint32 m_limit = 0;
};
