/*
 * Translates a line sent in a dialog into a list of actions and carries none of them out.
 * SendDiaText fills in the variables first and then looks for a command, so the test sees the
 * expanded text. The command branches are tried in order; a word that none of them takes goes to
 * the partner as plain text. ReturnMessage sends the stored return text down the same path.
 */
#include "ui/dialog/dialoginput.h"

namespace {

using A = DialogAction;

A act(A::Kind kind, QStringList args = {}, int type = 0) {
    return A{kind, std::move(args), type};
}

} // namespace

QString ExpandDialogText(const QString& text, const DialogInputContext& ctx) {
    QList<TextVariable> vars = {
        {QLatin1String("/uu"), [&] { return ctx.partner; }},
        {QLatin1String(".uu"), [&] { return ctx.partner; }},
    };
    vars += CommonVariables(ctx.vars);
    return ReplaceVariables(text, vars);
}

QList<DialogAction> SendDiaText(const QString& typed, const DialogInputContext& ctx) {
    QList<A> out;
    if (typed.isEmpty())
        return out;
    const QString text = ExpandDialogText(typed, ctx);
    if (!IsCommandText(text)) {
        out.append(act(A::DiaMsg, {text}, 97));
        return out;
    }
    const CommandWord c = SplitCommand(text);
    QString npMsg;
    // Built only for "np", since asking the player for its title may take a while; for other words
    // TextCommand gets an empty string.
    if (c.cmd == QLatin1String("np"))
        npMsg = ReplaceVariables(ctx.nowPlayingMsg,
                                 {{QLatin1String("@NP@"),
                                   [&] { return ctx.vars.nowPlaying ? ctx.vars.nowPlaying() : QString(); }}});
    // An empty result means that TextCommand does not handle the word, and only then do the
    // dialog's own words get their turn.
    if (const auto t = TextCommand(c, npMsg, false)) {
        out.append(act(A::DiaMsg, {t->text}, t->type));
    } else if (c.cmd == QLatin1String("join")) {
        out.append(act(A::Join, {c.arg}));
    } else if (const auto url = WebSearchUrl(c, ctx.lookup)) {
        out.append(act(A::OpenURL, {*url}));
    } else if (c.cmd == QLatin1String("away") || c.cmd == QLatin1String("afk")) {
        // The message is stored before the mode changes, so going away already uses it: "away"
        // with the argument "lunch" gives SetAwayMsg "lunch", then FrameAway 1. Without an
        // argument the stored message stays.
        if (!c.arg.isEmpty())
            out.append(act(A::SetAwayMsg, {c.arg}));
        out.append(act(A::FrameAway, {}, 1));
    } else if (c.cmd == QLatin1String("re")) {
        if (!c.arg.isEmpty())
            out.append(act(A::SetReMsg, {c.arg}));
        out.append(act(A::FrameAway, {}, 0));
    } else if (c.cmd == QLatin1String("ringup")) {
        out.append(act(A::RingUp, {}, 65));
    } else {
        out.append(act(A::DiaMsg, {text}, 97));
    }
    return out;
}

QList<DialogAction> ReturnMessage(const QString& reMsg, const DialogInputContext& ctx) {
    // Tests the raw text by prefix, before variables are filled in. This catches "/away" and
    // "/afk", but equally a text such as "/all back".
    if (reMsg.startsWith(QLatin1String("/a"), Qt::CaseInsensitive))
        return {};
    return SendDiaText(reMsg, ctx);
}
