#pragma once

#include "ui/chat/chatsettings.h"

#include <optional>
#include <QList>
#include <QString>

// One line of a chat display or log: its text, one colour (0x00BBGGRR) and the bold flag.
struct ChatLine {
    QString text;
    quint32 color = 0;
    bool bold = false;
};

// Message type codes carried by channel and dialog messages.
namespace MsgType {
constexpr int Text = 97, ButtonText = 98, Emote = 99, ButtonEmote = 100, Echo = 101, ButtonEcho = 102;
inline bool FromButton(int type) {
    return type == ButtonText || type == ButtonEmote || type == ButtonEcho;
}
} // namespace MsgType

struct FormattedMessage {
    ChatLine line;
    bool highlighted = false;
    // Highlighted because it names the own nickname (login highlighting on).
    bool mentionsOwnNick = false;
};

// The line a channel message shows: text and colour by message type, then highlighting.
// Nothing (no line, no icon, no rules) for a button-sent message while hideButtonMsgs is set.
std::optional<FormattedMessage> FormatChnMsg(const QString& nick, const QString& msg, int msgType,
                                             const QString& ownNick, const ChatPalette& palette,
                                             const HighlightSettings& highlights, bool hideButtonMsgs);

// Whether login highlighting is on and the message names the own nickname.
bool MentionsOwnNick(const QString& msg, const QString& ownNick, const HighlightSettings& highlights);

// The colour highlighting gives the message, or nothing when no highlight matches.
std::optional<quint32> HighlightColor(const QString& nick, const QString& msg, const QString& ownNick,
                                      const HighlightSettings& highlights);

// A web address found in a line: [start, start + length).
struct LinkSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};

// Web addresses in the text: words starting with http://, https://, ftp:// or www. (any case).
// Other schemes are never links, so server text cannot reach another handler of the system.
QList<LinkSpan> FindLinks(const QString& text);

// The nickname-like word around position `index` of `snippet` (a piece of display text): cut at
// the first line break, space or colon at or after the index, drop everything up to the last line
// break or space before it, then one leading "[" and one trailing "]".
QString WordAtIndex(const QString& snippet, qsizetype index);

// A host from the reverse lookup as the chat windows show it: the first label masked as "?", or
// in parentheses when the profile's FullTracedHost is set.
QString TracedHostText(const QString& host, bool fullTracedHost);
