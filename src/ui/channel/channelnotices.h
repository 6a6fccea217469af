#pragma once

#include <optional>
#include <QString>

// The one-line notices of channel events. `t` is the time suffix (" @ hh:nn:ss"); colours are
// profile colour numbers. Texts with placeholders are filled in one pass, so nothing a server
// sends can become a placeholder.
struct ChannelNotice {
    QString text;
    int color = 9;
    bool bold = false;

    friend bool operator==(const ChannelNotice&, const ChannelNotice&) = default;
};

namespace ChannelNotices {

ChannelNotice Topic(const QString& topic);
ChannelNotice Url(const QString& url);
// The address is shown only to operators (ownLevel > 0).
ChannelNotice Join(const QString& nick, qint32 rights, const QString& ip, int ownLevel,
                   const QString& channel, const QString& t);
ChannelNotice JoinOp(const QString& nick, const QString& serverAlias);
ChannelNotice AutoMsg(const QString& nick, const QString& msg);
ChannelNotice Leave(const QString& nick, qint32 rights, const QString& channel, const QString& t);
ChannelNotice Kicked(const QString& nick, const QString& op, int mode, const QString& t);
// Nothing for a lifted ban unless the local user is a permanent operator.
std::optional<ChannelNotice> Banned(const QString& ip, const QString& op, const QString& channel, bool banned,
                                    int ownLevel, const QString& t);
ChannelNotice Muted(const QString& nick, const QString& op, bool muted, const QString& t);
ChannelNotice Opped(const QString& nick, const QString& op, bool opped, const QString& t);
ChannelNotice Ignored(const QString& nick, bool ignored, const QString& t);
ChannelNotice FriendOnline(const QString& nick);
// The local user's warning (nick compared without regard to case) is bold; another user's
// warning is shown only to operators or with ShowAllWarnMsgs.
std::optional<ChannelNotice> Warned(const QString& nick, const QString& op, const QString& msg,
                                    const QString& ownNick, int ownLevel, bool showAllWarnMsgs,
                                    const QString& t);
ChannelNotice AutoLogging(const QString& generalDate);
ChannelNotice GameLoading(const QString& gameName);
ChannelNotice Traced(bool success, const QString& ip, const QString& host, bool fullTracedHost);
ChannelNotice Flooding(const QString& nick, int ownLevel);
// The automatic counter-measure (the profile's AntiFlood) has kick-banned the flooder.
ChannelNotice FloodingAutoKickBan(const QString& nick);
// At the own join as permanent operator while the rules are on; switchOff: ApplyRules goes off.
ChannelNotice OperatorToolsActive(bool registered, bool* switchOff);
ChannelNotice OperatorToolsOff();

} // namespace ChannelNotices
