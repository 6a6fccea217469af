#pragma once

#include "ui/chat/chatmenu.h"

#include <QList>
#include <QString>

// A line of the dialog display: its text and a colour number of the profile (1 sent, 2 received,
// 4 notice, 5 warning).
struct DialogLine {
    QString text;
    int color = 4;
    friend bool operator==(const DialogLine&, const DialogLine&) = default;
};

// The line a dialog message shows: an emote as name + " " + text, an echo with "/me" replaced by
// the name, a "NOTE:" as a bracketed notice, anything else as name + ": " + text. `name` is the
// partner for a received message and the local user for an echoed one.
DialogLine FormatDiaMsg(const QString& name, const QString& msg, int msgType, bool echoed);

// Characters and words of the messages shown, received and sent.
struct DialogCounters {
    qint32 recvChars = 0;
    qint32 recvWords = 0;
    qint32 sentChars = 0;
    qint32 sentWords = 0;

    void count(const QString& msg, bool echoed);
    // The notice of the menu's word count.
    QString notice(const QString& partner, const QString& user) const;
};

// The notices of the partner's events.
namespace DialogNotices {
DialogLine Away(const QString& msg);
DialogLine UserOff(const QString& partner);
DialogLine FriendOnOff(const QString& partner, bool on);
DialogLine Ignored(const QString& partner, bool ignored, const QString& timeSuffix);
// The ping answer: seconds truncated to two decimals with the system's decimal separator.
DialogLine Ping(float seconds);
DialogLine Traced(bool success, const QString& lastIP, const QString& host, bool fullTracedHost);
DialogLine AutoLogging(const QString& dateTime);
DialogLine GameLoading(const QString& game);
DialogLine Rejected();
DialogLine RejectListed();
} // namespace DialogNotices

// The caption once the partner's information arrived.
QString DialogCaption(const QString& partner, const QString& ip, const QString& idle);

// The address the reverse lookup gets for a masked one: every "*" and "?" becomes "1".
QString TraceAddress(const QString& lastIP);

// The display's popup menu.
struct DialogMenuState {
    bool hasSelection = false;
    bool freeze = false;
    bool imeInput = false;
    bool canReject = false; // the profile has a DiaRejectMsg
};
struct GameItem {
    QString id;
    QString name;
};
QList<MenuItem> DialogMenu(const DialogMenuState& state, const QList<GameItem>& games);
