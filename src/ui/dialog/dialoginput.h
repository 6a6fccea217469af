#pragma once

#include "ui/chat/chatinput.h"

#include <QList>
#include <QString>
#include <QStringList>

// What one line sent in a dialog asks for; the dialog window carries the actions out in order.
struct DialogAction {
    enum Kind {
        DiaMsg,     // text; type (to the partner)
        Join,       // channel
        OpenURL,    // url
        SetAwayMsg, // text (the profile's AwayMsg)
        SetReMsg,   // text (the profile's ReMsg)
        FrameAway,  // type 1 going away, 0 coming back
        RingUp,     // (the partner); type 65
    };
    Kind kind;
    QStringList args;
    int type = 0;

    friend bool operator==(const DialogAction&, const DialogAction&) = default;
};

// What sending needs from the window, the engine and the profile, read at the moment of use.
struct DialogInputContext {
    QString partner;
    CommonVarValues vars;  // ownNick is the local user
    QString nowPlayingMsg; // the profile's NowPlayingMsg
    LookupAddresses lookup = LookupAddresses::current();
};

// "/uu" and ".uu" become the partner, then the variables both windows know; one pass, without
// regard to case, so a nick that looks like a variable stays as it is.
QString ExpandDialogText(const QString& text, const DialogInputContext& ctx);

// A line typed in the dialog (or its return message): the text goes to the partner unless a
// command word of the dialog takes it. The own line is shown only when the server echoes it.
QList<DialogAction> SendDiaText(const QString& text, const DialogInputContext& ctx);

// Coming back from away: the return message, unless it starts with "/a" (any case), which
// would switch the away mode again.
QList<DialogAction> ReturnMessage(const QString& reMsg, const DialogInputContext& ctx);
