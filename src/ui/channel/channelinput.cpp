/*
 * Turns a typed line, a button press or an away change into an ordered list of ChannelAction
 * values, which the caller then carries out. Plain text becomes a channel message, while slash
 * commands go through run(), a chain of tests on the command word. sendButton(), run() and
 * buttonCommand() can call one another, because a button's message may be a command and a command
 * may name a button. They share the context that the window refills before each call, and two
 * flags that steer the cool-down and end the recursion. The free functions at the end complete
 * nicknames and prepare button captions.
 */
#include "ui/channel/channelinput.h"

#include "support/encoding.h"
#include "support/formatting.h"
#include "support/textfields.h"
#include "ui/channel/userlistmodel.h"

#include <QLocale>

namespace {

using A = ChannelAction;

bool isCommand(const QString& text) {
    return IsCommandText(text);
}

// Strips spaces alone; tabs and other white space stay. A line of nothing but spaces becomes
// empty, which the callers take as nothing to send.
QString trimRight(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return text.left(n);
}

QString trimLeft(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

A act(A::Kind kind, QStringList args = {}, int type = 0) {
    return A{kind, std::move(args), type};
}

A notice(const QString& text, int colour) {
    return A{A::Notice, {text}, colour};
}

} // namespace

// A non-empty `user` takes the place of the selected user, so a button command such as "/hug Nora"
// fills @SELECTEDUSER@ with its argument. Text without an "@" returns at once, before any variable
// list is built.
QString SubstituteVars(const QString& text, const ChannelInputContext& ctx, const QString& user) {
    if (!text.contains(QLatin1Char('@')))
        return text;
    // The lambdas capture ctx and user by reference and are read while ReplaceVariables() runs, so
    // this list must not outlive the call.
    QList<TextVariable> vars = {
        {QLatin1String("@CHANNEL@"), [&] { return ctx.channel; }},
        {QLatin1String("@LASTENTERED@"), [&] { return ctx.lastJoined; }},
        {QLatin1String("@SELECTEDUSER@"), [&] { return user.isEmpty() ? ctx.selectedUser : user; }},
        {QLatin1String("@SELECTEDIP@"), [&] { return ctx.selectedIP; }},
        {QLatin1String("@IP@"), [&] { return ctx.localIP; }},
    };
    vars += CommonVariables({ctx.ownNick, ctx.onlineTime, ctx.nowPlaying, ctx.lagText, ctx.now});
    return ReplaceVariables(text, vars);
}

QList<ChannelAction> ChannelInput::enterLine(const QString& text, QString* historyLine) {
    QList<A> out;
    if (historyLine)
        historyLine->clear();
    if (text.isEmpty())
        return out;
    QString line = text;
    if (!isCommand(text)) {
        line = trimRight(text);
        if (!line.isEmpty())
            out.append(act(A::ChnMsg, {SubstituteVars(line, m_ctx)}, 97));
    } else {
        // Variables are replaced before the command is split, so they also work inside its
        // arguments.
        run(SubstituteVars(text, m_ctx), false, out);
    }
    // The history keeps the line with its variables unreplaced: "hi @IP@  " is stored as "hi
    // @IP@". A command is stored just as typed, trailing spaces included.
    if (historyLine)
        *historyLine = line;
    return out;
}

QList<ChannelAction> ChannelInput::enterImeLine(const QString& text) {
    QList<A> out;
    if (text.isEmpty())
        return out;
    if (!isCommand(text)) {
        const QString line = trimRight(text);
        if (!line.isEmpty())
            out.append(act(A::ChnMsg, {SubstituteVars(line, m_ctx)}, 97));
    } else {
        run(text, false, out);
    }
    return out;
}

QList<ChannelAction> ChannelInput::runCommand(const QString& text, bool fromButton) {
    QList<A> out;
    run(text, fromButton, out);
    return out;
}

QList<ChannelAction> ChannelInput::sendButtonText(const QString& text, const QString& argument) {
    QList<A> out;
    sendButton(text, argument, out);
    return out;
}

// Expands a button's message and sends it as text or runs it as a command. The `argument` serves
// twice: as the user for @SELECTEDUSER@ and, if not empty, in place of the input line's text for
// @INPUT@.
void ChannelInput::sendButton(const QString& message, const QString& argument, QList<A>& out) {
    if (message.isEmpty())
        return;
    QString text = SubstituteVars(message, m_ctx, argument);
    // @INPUT@ is filled in after the other variables, so typed text that contains "@IP@" goes out
    // literally.
    if (text.contains(QLatin1String("@INPUT@"))) {
        text.replace(QLatin1String("@INPUT@"), argument.isEmpty() ? m_ctx.inputText : argument);
        out.append(act(A::TakeInput));
        // The context is emptied along with the real input line. A button command reached from
        // this message therefore cannot insert the same text a second time.
        m_ctx.inputText.clear();
    }
    if (!isCommand(text)) {
        text = trimLeft(text);
        if (!text.isEmpty())
            out.append(act(A::ChnMsg, {text}, 98));
        return;
    }
    run(text, true, out);
}

// Appends the actions for one command. Branches that return early leave m_buttonSent as it is, so
// useButton() starts the cool-down after them; a new branch must choose between returning and
// falling through. Messages sent for a button carry type 98, typed ones 97.
void ChannelInput::run(const QString& typed, bool fromButton, QList<A>& out) {
    const QString text = trimRight(typed);
    const CommandWord c = SplitCommand(text);
    const QString& word = c.word;
    const QString& cmd = c.cmd;
    const QString& arg = c.arg;
    const QString& first = c.first;
    const QString& rest = c.rest;
    const int normal = fromButton ? 98 : 97;

    // Commands that start the button cool-down return early; the others fall through to the end.
    const QString npMsg = cmd == QLatin1String("np") ? SubstituteVars(m_ctx.nowPlayingMsg, m_ctx) : QString();
    if (const auto t = TextCommand(c, npMsg, fromButton)) {
        out.append(act(A::ChnMsg, {t->text}, t->type));
        return;
    } else if (cmd == QLatin1String("talk")) {
        out.append(act(A::ChnMsg, {arg}, normal));
        return;
    } else if (cmd == QLatin1String("join")) {
        // Ten channels is the limit: with nine open the join goes through, with ten a notice
        // appears instead.
        if (m_ctx.numChannels < 10) {
            out.append(act(A::Join, {arg}));
        } else {
            out.append(
                notice(QStringLiteral("[Sorry... ") +
                           FormatArgs(QStringLiteral("Es sind maximal %1 Channels pro Benutzer erlaubt"),
                                      {QStringLiteral("10")}) +
                           QLatin1Char(']'),
                       9));
        }
        return;
    } else if (cmd == QLatin1String("msg")) {
        // With a text the message goes out directly; "/msg Nora" alone opens a dialog window with
        // that nick.
        if (!rest.isEmpty())
            out.append(act(A::DiaMsg, {first, rest}, 97));
        else
            out.append(act(A::OpenDialog, {first}));
        return;
    } else if (cmd == QLatin1String("leave")) {
        out.append(act(A::Leave));
        return;
    } else if (cmd == QLatin1String("warn")) {
        if (m_ctx.ownLevel < 1)
            return;
        out.append(act(A::Warn, {first, rest.isEmpty() ? m_ctx.warning : rest}));
    } else if (cmd == QLatin1String("ignore")) {
        out.append(act(A::Ignore, {arg}));
    } else if (cmd == QLatin1String("unignore")) {
        out.append(act(A::UnIgnore, {arg}));
    } else if (cmd == QLatin1String("profile")) {
        out.append(act(A::OpenProfile, {arg}));
    } else if (cmd == QLatin1String("op")) {
        out.append(act(A::Op, {arg}));
    } else if (cmd == QLatin1String("deop")) {
        out.append(act(A::DeOp, {arg}));
    } else if (cmd == QLatin1String("kick")) {
        out.append(act(A::Kick, {arg}));
    } else if (cmd == QLatin1String("kickban") || cmd == QLatin1String("bankick") ||
               cmd == QLatin1String("kb")) {
        out.append(act(A::KickBan, {arg}));
    } else if (cmd == QLatin1String("ban")) {
        out.append(act(A::Ban, {arg}));
    } else if (cmd == QLatin1String("muteban") || cmd == QLatin1String("mb")) {
        out.append(act(A::Mute, {arg}));
        out.append(act(A::Ban, {arg}));
    } else if (cmd == QLatin1String("unban") || cmd == QLatin1String("deban")) {
        out.append(act(A::UnBan, {arg}));
    } else if (cmd == QLatin1String("mute")) {
        out.append(act(A::Mute, {arg}));
    } else if (cmd == QLatin1String("unmute")) {
        out.append(act(A::UnMute, {arg}));
    } else if (cmd == QLatin1String("sk") || cmd == QLatin1String("srvkick")) {
        out.append(act(A::SrvKick, {arg}));
    } else if (cmd == QLatin1String("skb") || cmd == QLatin1String("srvkickban")) {
        out.append(act(A::SrvKickBan, {arg}));
    } else if (cmd == QLatin1String("sm") || cmd == QLatin1String("srvmute") ||
               cmd == QLatin1String("servermute")) {
        out.append(act(A::SrvMute, {arg}));
    } else if (const auto url = WebSearchUrl(c, m_ctx.lookup)) {
        out.append(act(A::OpenURL, {*url}));
    } else if (cmd == QLatin1String("launchurl")) {
        out.append(act(A::OpenURL, {arg}));
    } else if (cmd == QLatin1String("mail")) {
        out.append(act(A::OpenMail, {arg}));
    } else if (cmd == QLatin1String("whois") || cmd == QLatin1String("info")) {
        // The reply arrives later, and the window shows it only for the nick remembered by the
        // second action.
        out.append(act(A::GetUserInfo, {arg}));
        out.append(act(A::SetInfoNick, {arg}));
    } else if (cmd == QLatin1String("clear")) {
        out.append(act(A::ClearDisplay));
    } else if (cmd == QLatin1String("www") || cmd == QLatin1String("url")) {
        out.append(act(A::ChnUrl, {arg}));
    } else if (cmd == QLatin1String("topic")) {
        out.append(act(A::ChnTopic, {arg}));
    } else if (cmd == QLatin1String("banlist")) {
        out.append(act(A::GetChnBanList));
        out.append(act(A::ShowBanList));
    } else if (cmd == QLatin1String("hidebanlist")) {
        out.append(act(A::HideBanList));
    } else if (cmd == QLatin1String("away") || cmd == QLatin1String("afk")) {
        // The new away text is stored before the mode switches, so the profile already holds it
        // when the frame goes away. Without an argument the stored text stays.
        if (!arg.isEmpty())
            out.append(act(A::SetAwayMsg, {arg}));
        out.append(act(A::FrameAway, {}, 1));
    } else if (cmd == QLatin1String("re")) {
        if (!arg.isEmpty())
            out.append(act(A::SetReMsg, {arg}));
        out.append(act(A::FrameAway, {}, 0));
    } else if (cmd == QLatin1String("input")) {
        out.append(act(A::SetInput, {arg}));
    } else if (cmd == QLatin1String("rules")) {
        out.append(act(A::ListRules));
    } else {
        // Words that no branch knows are tried as button commands last, so a button cannot replace
        // a built-in command of the same name.
        if (!buttonCommand(word, arg, out))
            out.append(notice(FormatArgs(QStringLiteral("[Unbekannter Befehl: %1]"), {text}), 16));
        return;
    }
    // A button whose message runs one of these commands is not followed by the cool-down.
    m_buttonSent = false;
}

// Looks for a button whose command word matches, ignoring case, and sends its message with `args`
// as the argument. The first match in the order of the sets wins. An empty word is refused, as it
// would match buttons that have no command word.
bool ChannelInput::buttonCommand(const QString& word, const QString& args, QList<A>& out) {
    // A button message that calls its own command word ends here instead of looping.
    if (m_buttonCmdBusy || !m_ctx.buttonSets || word.isEmpty())
        return false;
    // The flag covers the whole nested call, so a button message can reach no second button
    // command, neither its own nor another's; such a word ends as an unknown command.
    m_buttonCmdBusy = true;
    bool found = false;
    for (const auto& item : *m_ctx.buttonSets) {
        for (int i = 0; i < NorvoButtonSet::ButtonCount && !found; ++i) {
            if (item.value.GetCmd(i).compare(word, Qt::CaseInsensitive) == 0) {
                found = true;
                sendButton(item.value.GetMsg(i), args, out);
            }
        }
        if (found)
            break;
    }
    m_buttonCmdBusy = false;
    return found;
}

QList<ChannelAction> ChannelInput::useButton(const QString& tag, qint64 now) {
    QList<A> out;
    // The limit itself still counts as waiting. After a press at 10000, one at 12300 is refused
    // (2300 <= 2300), and one at 12301 would pass.
    if (m_buttonTick && now - *m_buttonTick <= ButtonCoolDown) {
        out.append(notice(QStringLiteral("[Bitte warte, bevor du die Buttons wieder benutzt]"), 9));
        // A refused press starts the wait again: if refused at 12300, the next press works from
        // 14601 on.
        m_buttonTick = now;
        return out;
    }
    // Set before sending and cleared by run() when it reaches its end, so a button that runs
    // "/clear" leaves m_buttonTick untouched.
    m_buttonSent = true;
    sendButton(tag, QString(), out);
    if (m_buttonSent)
        m_buttonTick = now;
    m_buttonSent = false;
    return out;
}

QList<ChannelAction> ChannelInput::away(bool bAway, const ChannelAwaySettings& s) {
    QList<A> out;
    const QString text = bAway ? s.awayChnMsg : s.reChnMsg;
    if (!(bAway ? s.sendAwayChnMsg : s.sendReChnMsg))
        return out;
    // «/away» or «/afk» as an away text is sent as text and never switches the away mode again.
    if (!isCommand(text) || (text.size() > 1 && text.at(1).toLower() == QLatin1Char('a')))
        out.append(act(A::ChnMsg, {text}, 97));
    else
        run(text, false, out);
    return out;
}

// Completes the word between the last space and the caret. With Nora and Norbert in the list, "hi
// No" with the caret at 5 gives start 3 and fragment "No"; it grows to "Nor" and the caret moves
// to 6. A single match is completed in full and followed by a space. Text after the caret is kept.
Completion CompleteNick(const QString& text, int caret, const UserListModel& users) {
    Completion c;
    caret = qBound(0, caret, int(text.size()));
    // At the start of the line there is nothing before the caret (a search from -1 would start
    // at the end of the text).
    const int start = caret == 0 ? 0 : int(text.lastIndexOf(QLatin1Char(' '), caret - 1)) + 1;
    const QString fragment = text.mid(start, caret - start);
    const int count = users.countPrefix(fragment);
    if (count == 0)
        return c;
    const QString candidate = users.nickAt(users.findPrefix(fragment));
    c.handled = true;
    QString replacement;
    if (count == 1) {
        replacement = candidate + QLatin1Char(' ');
        c.swallow = true;
    } else {
        replacement = fragment;
        // Grows letter by letter for as long as the longer prefix still matches the same number of
        // users. The first letter that would drop one of them ends the loop.
        while (replacement.size() < candidate.size()) {
            const QString longer = replacement + candidate.at(replacement.size());
            if (users.countPrefix(longer) != count)
                break;
            replacement = longer;
        }
    }
    c.text = text.left(start) + replacement + text.mid(caret);
    c.caret = start + int(replacement.size());
    return c;
}

// Button i of level j lands at 4 * j + i, so button 1 of level 2 is entry 9. A level without a set
// leaves its four entries empty.
std::array<std::optional<ButtonSpec>, 12> CommandButtons(const KeyedList<NorvoButtonSet>& sets) {
    std::array<std::optional<ButtonSpec>, 12> out;
    for (int j = 0; j < 3; ++j) {
        const NorvoButtonSet* set = sets.find(NorvoButtonSet::LevelSetName(j));
        if (!set)
            continue;
        for (int i = 0; i < 4; ++i) {
            ButtonSpec b;
            b.caption = set->GetCaption(i);
            // A leading "*" asks for bold and is not shown: "*Op" becomes a bold "Op".
            if (b.caption.startsWith(QLatin1Char('*'))) {
                b.caption.remove(0, 1);
                b.bold = true;
            }
            b.tooltip = b.tag = set->GetMsg(i);
            out[4 * j + i] = b;
        }
    }
    return out;
}

// The window uses these names as keys to find a tab's set again, so they must stay unchanged as
// tab texts.
QStringList EmoteTabs(const KeyedList<NorvoButtonSet>& sets) {
    QStringList out;
    for (const auto& item : sets)
        if (!item.value.System)
            out << item.value.Name();
    return out;
}

std::array<ButtonSpec, 7> EmoteButtons(const NorvoButtonSet& set) {
    std::array<ButtonSpec, 7> out;
    for (int i = 0; i < 7; ++i) {
        out[i].caption = set.GetCaption(i);
        out[i].tag = set.GetMsg(i);
        out[i].tooltip = set.GetMsg(i);
        // A button that also has a command word shows it in the tooltip, as in "Hallo [/hi]".
        if (!set.GetCmd(i).isEmpty())
            out[i].tooltip += QStringLiteral(" [/") + set.GetCmd(i) + QLatin1Char(']');
    }
    return out;
}
