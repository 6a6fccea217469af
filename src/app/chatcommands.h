#pragma once

#include <QString>

// The engine's channel commands that automatic rules use. The engine adapter implements it;
// tests use a recording fake, so this layer never needs a socket.
class ChatCommands {
public:
    virtual ~ChatCommands() = default;

    // eMsgType: 97 plain text (typed), 98-102 the other message types.
    virtual void ChnMsg(const QString& rstrChannel, const QString& strMsg, int eMsgType) = 0;
    virtual void Op(const QString& rstrChannel, const QString& rstrNick) = 0;
    virtual void Warn(const QString& rstrChannel, const QString& rstrNick, const QString& rstrMsg) = 0;
    virtual void Kick(const QString& rstrChannel, const QString& rstrNick) = 0;
    virtual void KickBan(const QString& rstrChannel, const QString& rstrNick) = 0;
    virtual void Mute(const QString& rstrChannel, const QString& rstrNick) = 0;
};
