#pragma once

#include "app/norvorule.h"
#include "support/keyedlist.h"
#include "ui/channel/channelinput.h"
#include "ui/chat/chatmenu.h"

#include <QList>
#include <QString>

class ChatCommands;

// A game the user can invite others to.
struct GameEntry {
    QString id;
    QString name;
};

// The state the chat area's menu shows.
struct ChatMenuState {
    bool hasSelection = false;
    int ownLevel = 0;
    bool showJoinLeave = true;
    bool freeze = false;
    bool notifyFlash = false;
    bool imeInput = false;
    int viewFlags = 0;
};

namespace OperatorTools {

// The user list's menu at the local user's level: operator entries from level 1, permanent-
// operator entries from level 2.
QList<MenuItem> UserMenu(int ownLevel, const QList<GameEntry>& games);
// The chat area's own menu ("popup").
QList<MenuItem> ChatMenu(const ChatMenuState& state);
// The user commands appended to the chat area's menu for the word under the mouse: a nick in the
// list, or one of the last two users who left. Empty when none applies. `registered`: the
// listed entry shows the registered colour.
QList<MenuItem> ChatUserItems(const QString& word, bool listed, bool registered, const QString& lastLeft,
                              const QString& prevLeft, int ownLevel);
// The ban list's menu for the selected entry (empty: none) and its ban end (seconds since 1970).
QList<MenuItem> BanListMenu(const QString& selected, qint64 banEnd);

// The address a ban entry stands for: every hidden part "?" becomes "1".
QString BanAddress(const QString& entry);
// The end of a ban in the system's general date format, local time.
QString BanEndText(qint64 secondsSince1970);

// What a menu command does for the target user or ban address. The game list decides whether a
// "g_" key names a game. `warning` is the profile's warning text.
QList<ChannelAction> MenuCommand(const QString& key, const QString& user, const QString& address,
                                 const QString& warning, const QList<GameEntry>& games);

// Rules run only for a permanent operator while the profile's ApplyRules is on.
inline bool RulesActive(int ownLevel, bool applyRules) {
    return ownLevel > 1 && applyRules;
}
// Ctrl+F12: the last reported flooder, for a permanent operator; empty: nothing to do.
QString KickBanTarget(const QString& flooder, int ownLevel);

} // namespace OperatorTools

// The profile's rules that cover one channel, in the profile's order.
class ChannelRules {
public:
    // Rules whose channel is this one (letter case ignored) or empty.
    void load(const KeyedList<NorvoRule>& rules, const QString& channel);
    const KeyedList<NorvoRule>& rules() const { return m_rules; }

    // Another user joined: asks the rules in order; at most two act. Returns how many acted.
    int onJoin(ChatCommands& engine, const QString& channel, const QString& nick,
               const QString& warning) const;
    // A message was shown: at most one rule acts. Returns whether one did.
    bool onMsg(ChatCommands& engine, const QString& channel, const QString& nick, const QString& msg,
               const QString& warning) const;
    // The "rules" listing: one notice with a line per rule.
    QString listing(const QString& channel) const;

private:
    KeyedList<NorvoRule> m_rules;
};
