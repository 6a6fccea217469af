/*
 * Builds the context menus as plain MenuItem lists and turns the key of a chosen item into a list
 * of ChannelAction records, without showing a menu or carrying out an action itself. The keys tie
 * the two halves together: a command key set in a builder has to be spelled the same in
 * MenuCommand, or the choice yields an empty list. The local user's level shapes which entries are
 * offered or enabled. ChannelRules at the end keeps the rules that fit one channel; load() fills
 * the list that the join, message and listing methods then walk in order.
 */
#include "ui/channel/operatortools.h"

#include "app/chatcommands.h"
#include "ui/channel/channelinput.h"

#include <QDateTime>

namespace OperatorTools {

namespace {

// Captions are decoded as UTF-8 because they contain letters such as "ü"; keys are read as
// Latin-1, so keep them plain ASCII.
MenuItem item(const char* key, const char* caption, int icon = -1) {
    MenuItem m;
    m.key = QLatin1String(key);
    m.caption = QString::fromUtf8(caption);
    m.icon = icon;
    return m;
}

// For the view entries `data` holds the same bit that decides `checked`, so the item itself tells
// which flag it stands for. Toggles outside the view flags leave it at 0.
MenuItem check(const char* key, const char* caption, bool checked, int data = 0) {
    MenuItem m = item(key, caption);
    m.checkable = true;
    m.checked = checked;
    m.data = data;
    return m;
}

ChannelAction act(ChannelAction::Kind kind, QStringList args = {}, int type = 0) {
    return ChannelAction{kind, std::move(args), type};
}

} // namespace

QList<MenuItem> UserMenu(int ownLevel, const QList<GameEntry>& games) {
    MenuItem dia = item("u_dia", "&Dialog...", 5);
    dia.isDefault = true;
    MenuItem gameMenu = item("games", "Spie&l starten", 55);
    for (const GameEntry& g : games) {
        MenuItem game;
        // The prefix marks the key as a game for MenuCommand, which cuts off these two characters
        // and looks up the rest: id "abc" travels as "g_abc".
        game.key = QStringLiteral("g_") + g.id;
        game.caption = g.name;
        gameMenu.children.append(game);
    }
    QList<MenuItem> m = {
        item("u_info", "&Info", 16),
        dia,
        item("u_profile", "Benutzer&profil...", 17),
        item("u_mail", "&Mail schreiben...", 18),
        MenuItem::separator(),
        gameMenu,
        MenuItem::separator(),
        item("u_color", "&Farbe zuweisen...", 19),
        item("u_friendadd", "Zu Freunden &hinzufügen", 20),
        MenuItem::separator(),
        item("u_ignore", "I&gnorieren", 22),
        item("u_unignore", "&Nicht ignorieren", 23),
        MenuItem::separator(),
        item("u_list", "Lis&te neu laden", 25),
    };
    // The operator blocks add up: level 0 gets neither, level 1 this one, level 2 this one and the
    // next. Their separators carry keys of their own, for which MenuCommand has no branch.
    if (ownLevel >= 1) {
        m << MenuItem::separator(QStringLiteral("u_b1")) << item("u_op", "&Oppen")
          << item("u_deop", "D&e-Oppen") << item("u_kick", "&Kick") << item("u_warn", "&Verwarnen", 24);
    }
    if (ownLevel >= 2) {
        m << MenuItem::separator(QStringLiteral("u_b2")) << item("u_kickban", "Kick&ban")
          << item("u_mute", "&Mute") << item("u_unmute", "Unmu&te");
    }
    return m;
}

QList<MenuItem> ChatMenu(const ChatMenuState& s) {
    MenuItem copy = item("copy", "&Kopieren", 13);
    copy.enabled = s.hasSelection;
    MenuItem view = item("view", "&Ansicht");
    // The tick shows the stored bit even where the level disables the entry. With viewFlags 48 (32
    // + 16) at level 1 both operator rows are ticked, but only the temporary one can be chosen.
    MenuItem temp = check("v_temp", "Temp-Buttons", s.viewFlags & 32, 32);
    temp.enabled = s.ownLevel > 0;
    MenuItem perm = check("v_perm", "Perm-Buttons", s.viewFlags & 16, 16);
    perm.enabled = s.ownLevel > 1;
    view.children = {check("v_buttons", "&Buttons", s.viewFlags & 64, 64),
                     check("v_banlist", "Banl&iste", s.viewFlags & 4, 4),
                     MenuItem::separator(),
                     check("v_user", "User-Buttons", s.viewFlags & 2, 2),
                     temp,
                     perm,
                     MenuItem::separator(),
                     check("v_left", "Links anordnen", s.viewFlags & 1, 1)};
    MenuItem extras = item("extras", "E&xtras");
    extras.children = {check("e_notify", "&Ereignisanzeige", s.notifyFlash),
                       check("e_ime", "Active &IMM Unterstützung", s.imeInput)};
    return {copy,
            item("clear", "&Löschen", 14),
            item("save", "&Speichern...", 15),
            MenuItem::separator(),
            item("fav", "Zu &Favoriten hinzufügen", 48),
            MenuItem::separator(),
            check("joinleave", "&Join/Leave anzeigen", s.showJoinLeave),
            check("freeze", "&Anhalten", s.freeze),
            MenuItem::separator(),
            view,
            extras,
            MenuItem::separator(),
            item("chninfo", "Channel&info...", 71)};
}

QList<MenuItem> ChatUserItems(const QString& word, bool listed, bool registered, const QString& lastLeft,
                              const QString& prevLeft, int ownLevel) {
    // The test for an empty word has to stay: while nobody has left, lastLeft and prevLeft may be
    // empty and would match it. Departed nicks must match exactly, including letter case.
    if (word.isEmpty() || !(listed || word == lastLeft || word == prevLeft))
        return {};
    MenuItem nick;
    nick.key = QStringLiteral("x_nick");
    // The caption is also the data: frmChn::MenuCommand receives it as xNick, so adding text or an
    // "&" here would change the nick.
    nick.caption = word;
    nick.isDefault = true;
    // `registered` counts just for a listed nick; one who has left gets -1 whatever its value.
    nick.icon = listed ? (registered ? 72 : 73) : -1;
    nick.children = {item("u_info", "&Info", 16), item("u_dia", "&Dialog...", 5),
                     item("u_profile", "Benutzer&profil...", 17), item("u_color", "&Farbe zuweisen...", 19),
                     item("u_ignore", "I&gnorieren", 22)};
    if (ownLevel > 0)
        nick.children << MenuItem::separator() << item("u_warn", "&Verwarnen", 24) << item("u_kick", "&Kick");
    if (ownLevel > 1)
        nick.children << MenuItem::separator() << item("u_kickban", "Kick&ban") << item("u_mute", "&Mute");
    // The result is appended to an existing menu, so it brings its own leading separator.
    // Returning both together means that a word without a match leaves no stray separator behind.
    return {MenuItem::separator(), nick};
}

// Works on a copy because replace() changes the string in place. An entry "a.b.?.?" becomes
// "a.b.1.1"; one without "?" comes back unchanged.
QString BanAddress(const QString& entry) {
    QString out = entry;
    return out.replace(QLatin1Char('?'), QLatin1Char('1'));
}

QString BanEndText(qint64 secondsSince1970) {
    // The count is read as UTC and only then converted, so the same ban end shows a different
    // clock time in another time zone. Zero is not special: it gives the start of 1970.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC).toLocalTime();
    return GeneralDate(t);
}

QList<MenuItem> BanListMenu(const QString& selected, qint64 banEnd) {
    MenuItem unban = item("b_unban", "&Unban");
    MenuItem trace = item("b_trace", "&Netz bestimmen", 74);
    // Without a selection banEnd is not read, and the plain caption stays. Lifting all bans,
    // reloading and hiding need no entry and remain enabled.
    if (selected.isEmpty()) {
        unban.enabled = false;
        trace.enabled = false;
    } else {
        unban.caption = QStringLiteral("&Unban ") + selected + QStringLiteral(" (Ban gültig bis ") +
                        BanEndText(banEnd) + QLatin1Char(')');
    }
    return {unban,
            item("b_unbanall", "Unba&n *"),
            MenuItem::separator(),
            trace,
            MenuItem::separator(),
            item("b_list", "Lis&te neu laden", 25),
            item("b_hide", "&Ausblenden", 32)};
}

// Keys are compared with letter case, and the first match returns. The info, profile, mail and
// colour commands yield nothing without a user, and "b_unban" nothing without an address; "u_dia"
// or "u_op", for instance, pass the name on as given. An unknown key, or one not handled here such
// as "copy", gives an empty list.
QList<ChannelAction> MenuCommand(const QString& key, const QString& user, const QString& address,
                                 const QString& warning, const QList<GameEntry>& games) {
    using A = ChannelAction;
    if (key == QLatin1String("u_info"))
        return user.isEmpty() ? QList<A>{}
                              : QList<A>{act(A::SetInfoNick, {user}), act(A::GetUserInfo, {user})};
    if (key == QLatin1String("u_dia"))
        return {act(A::OpenDialog, {user})};
    if (key == QLatin1String("u_profile"))
        return user.isEmpty() ? QList<A>{} : QList<A>{act(A::OpenProfile, {user})};
    if (key == QLatin1String("u_mail"))
        return user.isEmpty() ? QList<A>{} : QList<A>{act(A::OpenMail, {user})};
    if (key == QLatin1String("u_color"))
        return user.isEmpty() ? QList<A>{} : QList<A>{act(A::AssignColor, {user})};
    if (key == QLatin1String("u_friendadd"))
        return {act(A::FriendAdd, {user})};
    if (key == QLatin1String("u_ignore"))
        return {act(A::Ignore, {user})};
    if (key == QLatin1String("u_unignore"))
        return {act(A::UnIgnore, {user})};
    if (key == QLatin1String("u_list"))
        return {act(A::GetChnUserList)};
    if (key == QLatin1String("u_op"))
        return {act(A::Op, {user})};
    if (key == QLatin1String("u_deop"))
        return {act(A::DeOp, {user})};
    if (key == QLatin1String("u_mute"))
        return {act(A::Mute, {user})};
    if (key == QLatin1String("u_unmute"))
        return {act(A::UnMute, {user})};
    if (key == QLatin1String("u_kick"))
        return {act(A::Kick, {user})};
    if (key == QLatin1String("u_kickban"))
        return {act(A::KickBan, {user})};
    if (key == QLatin1String("u_warn"))
        return {act(A::Warn, {user, warning})};
    if (key == QLatin1String("b_unban"))
        return address.isEmpty() ? QList<A>{} : QList<A>{act(A::UnBan, {address})};
    if (key == QLatin1String("b_unbanall"))
        return {act(A::UnBan, {QStringLiteral("*")})};
    if (key == QLatin1String("b_trace"))
        return {act(A::TraceNet, {address})};
    if (key == QLatin1String("b_list"))
        return {act(A::GetChnBanList), act(A::ShowBanList)};
    if (key == QLatin1String("b_hide"))
        return {act(A::HideBanList)};
    // The id is looked up with letter case ignored, but the message carries the spelling of the
    // game list: key "g_ABC" with a listed id "abc" sends "abc". The notice comes before the
    // module message in the list. An id that is not listed falls through to the empty result.
    if (key.startsWith(QLatin1String("g_"))) {
        const QString id = key.mid(2);
        for (const GameEntry& g : games) {
            if (g.id.compare(id, Qt::CaseInsensitive) == 0) {
                return {act(A::Notice, {QLatin1Char('[') + g.name + QStringLiteral(" wird geladen]")}, 9),
                        act(A::ModuleMsg, {user, g.id}, 1)};
            }
        }
    }
    return {};
}

// At level 2 or above the flooder comes back, at 0 or 1 an empty string, so the caller needs to
// test just the result for emptiness.
QString KickBanTarget(const QString& flooder, int ownLevel) {
    return ownLevel > 1 ? flooder : QString();
}

} // namespace OperatorTools

// Clearing first lets load() run again without leftovers of the earlier set. Disabled rules are
// kept too, which is why listing() can show them.
void ChannelRules::load(const KeyedList<NorvoRule>& rules, const QString& channel) {
    m_rules.clear();
    for (const auto& item : rules) {
        const NorvoRule& r = item.value;
        if (r.Channel.isEmpty() || r.Channel.compare(channel, Qt::CaseInsensitive) == 0)
            m_rules.add(r.Name(), r);
    }
}

// Does not ask whether rules are active at all; RulesActive() answers that for the caller.
int ChannelRules::onJoin(ChatCommands& engine, const QString& channel, const QString& nick,
                         const QString& warning) const {
    int acted = 0;
    for (const auto& item : m_rules) {
        // The && counts only rules that acted, and the second one ends the loop. If the first and
        // third of four rules act, the result is 2 and the fourth is not asked. Moving the
        // increment out of the condition would count rules that did nothing.
        if (item.value.OnNick(engine, channel, nick, warning) && ++acted == 2)
            break;
    }
    return acted;
}

bool ChannelRules::onMsg(ChatCommands& engine, const QString& channel, const QString& nick,
                         const QString& msg, const QString& warning) const {
    // OnMsg reports whether the rule acted, so the first one that does ends the walk and the order
    // of the rules decides between two that would fit.
    for (const auto& item : m_rules) {
        if (item.value.OnMsg(engine, channel, nick, msg, warning))
            return true;
    }
    return false;
}

QString ChannelRules::listing(const QString& channel) const {
    QString out = QStringLiteral("[Liste der Regeln für ") + channel + QLatin1Char(']');
    for (const auto& item : m_rules) {
        const NorvoRule& r = item.value;
        // A bullet marks an enabled rule, two spaces a disabled one. mid(1) drops the first
        // character of the name, so "x12" is listed as ID 12. With no rules the notice is just its
        // heading.
        out += QStringLiteral("\n    [") + (r.Enabled ? QString(QChar(0x2022)) : QStringLiteral("  ")) +
               QStringLiteral("] ID ") + r.Name().mid(1) + QStringLiteral(" : ") + r.Description(true);
    }
    return out;
}
