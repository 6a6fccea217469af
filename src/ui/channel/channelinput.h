#pragma once

#include "app/norvobuttonset.h"
#include "support/keyedlist.h"
#include "ui/chat/chatinput.h"

#include <array>
#include <functional>
#include <optional>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What one line of input, one button or one away change asks for. The channel window carries the
// actions out in order: engine commands, frame operations, or changes of the window itself.
struct ChannelAction {
    enum Kind {
        // Engine commands; args as the engine takes them after the channel (if it takes one).
        ChnMsg,        // text; type
        DiaMsg,        // nick, text; type
        Join,          // channel
        Leave,         // (this channel)
        Ignore,        // nick
        UnIgnore,      // nick
        Op,            // nick
        DeOp,          // nick
        Kick,          // nick
        KickBan,       // nick
        Ban,           // nick
        UnBan,         // address
        Mute,          // nick
        UnMute,        // nick
        Warn,          // nick, text
        SrvKick,       // nick
        SrvKickBan,    // nick
        SrvMute,       // nick
        GetUserInfo,   // nick
        ChnUrl,        // url
        ChnTopic,      // topic
        GetChnBanList, // (this channel)
        // Frame operations.
        OpenProfile, // nick
        OpenURL,     // url
        OpenMail,    // nick
        OpenDialog,  // nick
        FrameAway,   // type 1 going away, 0 coming back
        // Profile and window.
        SetAwayMsg,   // text (the profile's AwayMsg)
        SetReMsg,     // text (the profile's ReMsg)
        SetInfoNick,  // nick whose information fills the info box
        ShowBanList,  //
        HideBanList,  //
        ClearDisplay, //
        SetInput,     // text put into the input line
        TakeInput,    // the input line's text goes to the history and the input is emptied
        ListRules,    //
        Notice,       // text; type = colour number
        // Operator tools and the user menus.
        FriendAdd,      // nick
        GetChnUserList, // (this channel)
        TraceNet,       // address (the frame's reverse lookup; the window remembers it)
        AssignColor,    // nick (asks for a highlight colour)
        ModuleMsg,      // nick, game identifier; type 1 (an invitation)
    };
    Kind kind;
    QStringList args;
    int type = 0;

    friend bool operator==(const ChannelAction&, const ChannelAction&) = default;
};

// What the input needs from the window, the engine and the profile, read at the moment of use.
struct ChannelInputContext {
    QString channel;
    QString ownNick;
    QString lastJoined;
    QString selectedUser;
    QString selectedIP;
    QString localIP;
    QString inputText; // the input line's current text
    int ownLevel = 0;
    int numChannels = 1;
    qint64 onlineTime = 0; // seconds
    QString warning;       // the profile's Warning
    QString nowPlayingMsg; // the profile's NowPlayingMsg
    const KeyedList<NorvoButtonSet>* buttonSets = nullptr;
    LookupAddresses lookup = LookupAddresses::current();
    std::function<QString()> nowPlaying; // "@NP@"; asked only when the text holds it
    std::function<QString()> lagText;    // "@LAG@"
    std::function<QDateTime()> now;      // null: the current time
};

// The profile's channel away and return settings.
struct ChannelAwaySettings {
    QString awayChnMsg;
    QString reChnMsg;
    bool sendAwayChnMsg = false;
    bool sendReChnMsg = false;
};

// The variables of outgoing text, replaced without regard to letter case in one pass: a value
// that itself holds a variable name (a nick called "@IP@") is never replaced again.
QString SubstituteVars(const QString& text, const ChannelInputContext& ctx, const QString& user = QString());

// The slash commands, buttons and away messages of one channel window.
class ChannelInput {
public:
    // Milliseconds after a button that sent text during which buttons wait.
    static constexpr qint64 ButtonCoolDown = 2300;

    explicit ChannelInput(ChannelInputContext& ctx) : m_ctx(ctx) {}

    // Enter in the input line (variables replaced); `historyLine` receives what goes into the
    // history (null: nothing).
    QList<ChannelAction> enterLine(const QString& text, QString* historyLine = nullptr);
    // Enter in the IME input: commands run as typed, without variables.
    QList<ChannelAction> enterImeLine(const QString& text);
    // A slash command (with its leading "/" or ".").
    QList<ChannelAction> runCommand(const QString& text, bool fromButton);
    // A button's message with an optional argument (the user of a button command).
    QList<ChannelAction> sendButtonText(const QString& text, const QString& argument);
    // A button of the emote bar or the rows was pressed at tick `now` (milliseconds).
    QList<ChannelAction> useButton(const QString& tag, qint64 now);
    // The frame's away mode changed.
    QList<ChannelAction> away(bool bAway, const ChannelAwaySettings& settings);

private:
    void run(const QString& text, bool fromButton, QList<ChannelAction>& out);
    void sendButton(const QString& text, const QString& argument, QList<ChannelAction>& out);
    bool buttonCommand(const QString& word, const QString& args, QList<ChannelAction>& out);

    ChannelInputContext& m_ctx;
    std::optional<qint64> m_buttonTick;
    bool m_buttonSent = false;
    bool m_buttonCmdBusy = false;
};

class UserListModel;

// Nickname completion on Tab: the fragment before the caret against the user list.
Completion CompleteNick(const QString& text, int caret, const UserListModel& users);

// One button as the window shows it.
struct ButtonSpec {
    QString caption;
    bool bold = false;
    QString tooltip;
    QString tag; // the message it sends
};

// The three rows: buttons 4j to 4j + 3 from the set of level j, if present.
std::array<std::optional<ButtonSpec>, 12> CommandButtons(const KeyedList<NorvoButtonSet>& sets);
// The names of the emote bar's tabs: every set that is not a level set.
QStringList EmoteTabs(const KeyedList<NorvoButtonSet>& sets);
// The seven emote buttons of one set.
std::array<ButtonSpec, 7> EmoteButtons(const NorvoButtonSet& set);
