/*
 * Checks the channel's menus, ban list, rules and notice texts by value: the functions called
 * return menu items, actions or notices, which are compared with literal expectations, and the
 * tests build no widget. Most cases are tables, where a _data slot fills the rows and the slot of
 * the same name runs once per row. The rules run against a recorder that keeps each engine call as
 * a string, so order and arguments are compared together. Operator level 0, 1 or 2 runs through
 * nearly all of it and decides what is offered or shown.
 */
#include "app/recordingcommands.h"
#include "ui/channel/channelnotices.h"
#include "ui/channel/operatortools.h"

#include <QtTest>

// Qt Test finds a table by adding _data to the slot's name, so both must be renamed together;
// otherwise QFETCH finds no columns and the slot fails.
class TstOperatorTools : public QObject {
    Q_OBJECT

private slots:
    void userMenuByLevel_data();
    void userMenuByLevel();
    void chatUserItems_data();
    void chatUserItems();
    void chatMenuState();
    void banList();
    void menuCommands_data();
    void menuCommands();
    void rules();
    void kickBanShortcut();
    void notices_data();
    void notices();
    void optionalNotices();
};

namespace {
// Lists one level only: a submenu shows as its own key, and its entries need a second call on
// children. Separators become "-", so a missing or doubled group border fails the comparison as
// well.
QStringList keys(const QList<MenuItem>& items) {
    QStringList out;
    for (const MenuItem& m : items)
        out << (m.isSeparator() ? QStringLiteral("-") : m.key);
    return out;
}
// Turns the actions into one string, in order, so that a failed QCOMPARE prints both sequences in
// full. A notice with type 9 ends in "([Schach wird geladen];9)", after the number of its kind.
QString describe(const QList<ChannelAction>& actions) {
    QStringList out;
    for (const ChannelAction& a : actions)
        out << QString::number(int(a.kind)) + "(" + a.args.join('|') + ";" + QString::number(a.type) + ")";
    return out.join(' ');
}
} // namespace

// Only the end of the menu depends on the level, so the rows hold just that tail. Each level keeps
// the tail of the one below and appends a group to it.
void TstOperatorTools::userMenuByLevel_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("tail");
    // The tail is compared with endsWith, so this row also proves that no operator entry follows
    // u_list at level 0.
    QTest::newRow("user") << 0 << "u_list";
    QTest::newRow("temporary operator") << 1 << "u_list - u_op u_deop u_kick u_warn";
    QTest::newRow("permanent operator")
        << 2 << "u_list - u_op u_deop u_kick u_warn - u_kickban u_mute u_unmute";
}

void TstOperatorTools::userMenuByLevel() {
    QFETCH(int, level);
    QFETCH(QString, tail);
    // The one module given here must come back as the child "g_chess": the id gets the prefix g_,
    // and the second string becomes the caption.
    const QList<MenuItem> m = OperatorTools::UserMenu(level, {{"chess", "Schach"}});
    const QString all = keys(m).join(' ');
    QVERIFY2(all.startsWith(
                 "u_info u_dia u_profile u_mail - games - u_color u_friendadd - u_ignore u_unignore - "),
             qPrintable(all));
    QVERIFY2(all.endsWith(tail), qPrintable(all));
    // Separators count as items: u_info is 0, u_dia 1, u_profile 2, u_mail 3, the separator 4 and
    // games 5.
    QVERIFY(m.at(1).isDefault);
    QCOMPARE(m.at(5).children.size(), 1);
    QCOMPARE(m.at(5).children.at(0).key, QString("g_chess"));
    QCOMPARE(m.at(5).children.at(0).caption, QString("Schach"));
}

// Covers who gets a submenu in the chat's menu: a listed user, or one of the two names that the
// test passes as recently gone, "Last" and "Prev". The icon tells the cases apart: 72 registered,
// 73 unregistered, -1 no longer listed.
void TstOperatorTools::chatUserItems_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<int>("level");
    // The -2 is a marker of this table alone and is never compared with a real icon.
    QTest::addColumn<int>("icon"); // -2: no items at all
    QTest::addColumn<QString>("sub");
    QTest::newRow("registered user") << "Anna" << true << true << 0 << 72
                                     << "u_info u_dia u_profile u_color u_ignore";
    // Level 1 adds warn and kick; the next row, at level 2, adds kickban and mute after a further
    // separator.
    QTest::newRow("unregistered user")
        << "Anna" << true << false << 1 << 73 << "u_info u_dia u_profile u_color u_ignore - u_warn u_kick";
    QTest::newRow("just left")
        << "Last" << false << false << 2 << -1
        << "u_info u_dia u_profile u_color u_ignore - u_warn u_kick - u_kickban u_mute";
    QTest::newRow("left before") << "Prev" << false << false << 0 << -1
                                 << "u_info u_dia u_profile u_color u_ignore";
    // Operator level 2 does not help here: a name that is neither listed nor one of the two recent
    // ones gets no items.
    QTest::newRow("left long ago") << "Old" << false << false << 2 << -2 << "";
    QTest::newRow("empty word") << "" << false << false << 2 << -2 << "";
}

void TstOperatorTools::chatUserItems() {
    QFETCH(QString, word);
    QFETCH(bool, listed);
    QFETCH(bool, registered);
    QFETCH(int, level);
    QFETCH(int, icon);
    QFETCH(QString, sub);
    const QList<MenuItem> m = OperatorTools::ChatUserItems(word, listed, registered, "Last", "Prev", level);
    // Must come before the at() calls below, which may not be used on an empty list.
    if (icon == -2) {
        QVERIFY(m.isEmpty());
        return;
    }
    QCOMPARE(m.size(), 2);
    QVERIFY(m.at(0).isSeparator());
    QCOMPARE(m.at(1).key, QString("x_nick"));
    QCOMPARE(m.at(1).caption, word);
    QVERIFY(m.at(1).isDefault);
    QCOMPARE(m.at(1).icon, icon);
    QCOMPARE(keys(m.at(1).children).join(' '), sub);
}

// Sets a level 1 operator with three view flags and a frozen display, then reads the entries by
// position. An entry added to the menu shifts the indices below, so the key strings are compared
// first.
void TstOperatorTools::chatMenuState() {
    ChatMenuState s;
    s.ownLevel = 1;
    s.viewFlags = 64 | 32 | 1;
    s.freeze = true;
    const QList<MenuItem> m = OperatorTools::ChatMenu(s);
    QCOMPARE(keys(m).join(' '), QString("copy clear save - fav - joinleave freeze - view extras - chninfo"));
    QVERIFY(!m.at(0).enabled);
    // Index 6 is joinleave and 7 is freeze; the separators at 3 and 5 are counted.
    QVERIFY(m.at(6).checked);
    QVERIFY(m.at(7).checked);
    const MenuItem& view = m.at(9);
    QCOMPARE(keys(view.children).join(' '), QString("v_buttons v_banlist - v_user v_temp v_perm - v_left"));
    QVERIFY(view.children.at(0).checked);
    QVERIFY(!view.children.at(1).checked);
    // Indices 4 and 5 are v_temp and v_perm. At level 1 the first can be used and the second is
    // disabled.
    QVERIFY(view.children.at(4).enabled && view.children.at(4).checked);
    QVERIFY(!view.children.at(5).enabled);
    // The entry v_left carries 1 as its data, one of the bits set in viewFlags above, and so it
    // has to be checked.
    QCOMPARE(view.children.at(7).data, 1);
    QVERIFY(view.children.at(7).checked);
}

void TstOperatorTools::banList() {
    // Each "?" of a ban pattern becomes 1, which turns the pattern into a complete address; the
    // other parts stay as they are.
    QCOMPARE(OperatorTools::BanAddress("84.12.5.?"), QString("84.12.5.1"));
    QCOMPARE(OperatorTools::BanAddress("?.?.1.2"), QString("1.1.1.2"));
    // With no ban selected, unban and trace are disabled and the caption stays bare, while unban
    // all remains usable since it needs no address.
    const QList<MenuItem> none = OperatorTools::BanListMenu(QString(), 0);
    QCOMPARE(keys(none).join(' '), QString("b_unban b_unbanall - b_trace - b_list b_hide"));
    QVERIFY(!none.at(0).enabled);
    QCOMPARE(none.at(0).caption, QString("&Unban"));
    QVERIFY(none.at(1).enabled);
    QVERIFY(!none.at(3).enabled);
    const QList<MenuItem> sel = OperatorTools::BanListMenu("84.12.5.?", 1195300800);
    QVERIFY(sel.at(0).enabled);
    // The caption keeps the "?" of the pattern. The end text is taken from BanEndText itself, so
    // this line checks only how the caption is put together; the next check looks at the time.
    QCOMPARE(sel.at(0).caption,
             "&Unban 84.12.5.? (Ban gültig bis " + OperatorTools::BanEndText(1195300800) + ")");
    // The expected time is converted to local time as well, so the test passes in any time zone.
    QVERIFY(OperatorTools::BanEndText(1195300800)
                .contains(QDateTime::fromSecsSinceEpoch(1195300800).toLocalTime().toString("HH:mm:ss")));
}

// Maps a menu key to the actions it must produce, in order. Rows without a user show the two ways
// of handling that: info and profile give no action, while dialog and kick pass the empty name on.
void TstOperatorTools::menuCommands_data() {
    using A = ChannelAction;
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("user");
    // A column of this type works only because QList<ChannelAction> is known to Qt's meta type
    // system.
    QTest::addColumn<QList<ChannelAction>>("actions");
    // Order matters: the nick is set for the info before the request for it goes out.
    QTest::newRow("info") << "u_info"
                          << "Bob" << QList<A>{{A::SetInfoNick, {"Bob"}}, {A::GetUserInfo, {"Bob"}}};
    QTest::newRow("info without user") << "u_info"
                                       << "" << QList<A>{};
    QTest::newRow("dialog without user") << "u_dia"
                                         << "" << QList<A>{{A::OpenDialog, {""}}};
    QTest::newRow("profile without user") << "u_profile"
                                          << "" << QList<A>{};
    QTest::newRow("mail") << "u_mail"
                          << "Bob" << QList<A>{{A::OpenMail, {"Bob"}}};
    QTest::newRow("colour") << "u_color"
                            << "Bob" << QList<A>{{A::AssignColor, {"Bob"}}};
    QTest::newRow("friend") << "u_friendadd"
                            << "Bob" << QList<A>{{A::FriendAdd, {"Bob"}}};
    QTest::newRow("list") << "u_list"
                          << "" << QList<A>{{A::GetChnUserList, {}}};
    QTest::newRow("kick, empty user passes") << "u_kick"
                                             << "" << QList<A>{{A::Kick, {""}}};
    QTest::newRow("warn") << "u_warn"
                          << "Bob" << QList<A>{{A::Warn, {"Bob", "Regeln!"}}};
    // The user of the row plays no part here; unban and trace act on the ban address that
    // menuCommands passes, 84.12.5.1.
    QTest::newRow("unban") << "b_unban"
                           << "" << QList<A>{{A::UnBan, {"84.12.5.1"}}};
    // Unlike the single unban, this one sends "*" in place of an address.
    QTest::newRow("unban all") << "b_unbanall"
                               << "" << QList<A>{{A::UnBan, {"*"}}};
    QTest::newRow("trace") << "b_trace"
                           << "" << QList<A>{{A::TraceNet, {"84.12.5.1"}}};
    QTest::newRow("ban list") << "b_list"
                              << "" << QList<A>{{A::GetChnBanList, {}}, {A::ShowBanList, {}}};
    // The key is matched without regard to case: g_CHESS finds "chess". The message to Bob carries
    // the id as it was registered, and the notice shows the caption "Schach".
    QTest::newRow("game") << "g_CHESS"
                          << "Bob"
                          << QList<A>{{A::Notice, {"[Schach wird geladen]"}, 9},
                                      {A::ModuleMsg, {"Bob", "chess"}, 1}};
    // An id that is not registered gives nothing at all, not even the loading notice.
    QTest::newRow("unknown game") << "g_golf"
                                  << "Bob" << QList<A>{};
}

void TstOperatorTools::menuCommands() {
    QFETCH(QString, key);
    QFETCH(QString, user);
    QFETCH(QList<ChannelAction>, actions);
    QCOMPARE(describe(OperatorTools::MenuCommand(key, user, "84.12.5.1", "Regeln!", {{"chess", "Schach"}})),
             describe(actions));
}

// Takes seven rules through loading, joining, messages and the listing. The expected calls show
// the numbers in use: action 3 kicks, action 2 warns, condition 2 looks in the nick and condition
// 4 in the message.
void TstOperatorTools::rules() {
    KeyedList<NorvoRule> all;
    // QVERIFY returns from the lambda only: after a failed Initialize the rule is left out and the
    // test runs on, though it is already marked as failed.
    auto add = [&](const char* name, int action, int condition, const char* param, const char* channel,
                   bool enabled = true) {
        NorvoRule r;
        QVERIFY(r.Initialize(name, action, condition, param, channel));
        r.Enabled = enabled;
        all.add(r.Name(), r);
    };
    add("R0", 3, 2, "bot", "");
    // The channel is compared without case, so "LOBBY" is loaded for "Lobby". An empty channel, as
    // in R0, applies too, while R3 for "Flirt" is dropped.
    add("R1", 2, 2, "bot", "LOBBY");
    add("R2", 5, 2, "bot", "Lobby");
    add("R3", 3, 2, "bot", "Flirt");
    add("R4", 2, 4, "spam", "", false);
    add("R5", 3, 4, "spam", "");
    add("R6", 5, 4, "spam", "");
    ChannelRules rules;
    rules.load(all, "Lobby");
    // Loading keeps the order and also the disabled R4; being disabled matters only when rules are
    // applied.
    QCOMPARE(rules.rules().keys(), (QStringList{"R0", "R1", "R2", "R4", "R5", "R6"}));
    RecordingCommands engine;
    // Three rules match the join: only the first two act.
    QCOMPARE(rules.onJoin(engine, "Lobby", "RoBoter", "W"), 2);
    // "RoBoter" contains "bot" when case is ignored. R0 kicks and R1 warns, and only the warning
    // carries the text "W".
    QCOMPARE(engine.calls, (QStringList{"Kick(Lobby|RoBoter)", "Warn(Lobby|RoBoter|W)"}));
    engine.calls.clear();
    // Two enabled rules match the message: only the first acts; the disabled one never does.
    QVERIFY(rules.onMsg(engine, "Lobby", "Bob", "SPAM!", "W"));
    // R4 comes first but is disabled, so R5 acts with a kick. Had R4 counted, the recorded call
    // would be a warning.
    QCOMPARE(engine.calls, QStringList{"Kick(Lobby|Bob)"});
    engine.calls.clear();
    QVERIFY(!rules.onMsg(engine, "Lobby", "Bob", "hallo", "W"));
    QCOMPARE(rules.onJoin(engine, "Lobby", "Anna", "W"), 0);
    QVERIFY(engine.calls.isEmpty());
    const QString listing = rules.listing("Lobby");
    QVERIFY(
        listing.startsWith("[Liste der Regeln für Lobby]\n    [\u2022] ID 0 : Kick (Nick enthält \"bot\")"));
    // The number is not the position in the loaded list: R4 is at index 3 there, since R3 was left
    // out, but is still shown as ID 4. Empty brackets mark it as disabled.
    QVERIFY(listing.contains("\n    [  ] ID 4 : "));
    // One heading and six rules make seven lines, hence six line breaks and none at the end.
    QCOMPARE(listing.count('\n'), 6);
    // Rules need both level 2 and the switch; either one alone is not enough.
    QVERIFY(OperatorTools::RulesActive(2, true));
    QVERIFY(!OperatorTools::RulesActive(1, true));
    QVERIFY(!OperatorTools::RulesActive(2, false));
}

// The result is the nick to ban, or an empty string when there is no flooder or the level is below
// 2.
void TstOperatorTools::kickBanShortcut() {
    QCOMPARE(OperatorTools::KickBanTarget("", 2), QString());
    QCOMPARE(OperatorTools::KickBanTarget("Flo", 1), QString());
    QCOMPARE(OperatorTools::KickBanTarget("Flo", 2), QString("Flo"));
}

void TstOperatorTools::notices_data() {
    using namespace ChannelNotices;
    // The time text brings its own leading blank, so the notices put it straight before the
    // closing bracket.
    const QString t = " @ 12:00:00";
    QTest::addColumn<ChannelNotice>("notice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("colour");
    QTest::newRow("topic") << Topic("Plaudern") << "[Thema: Plaudern]" << 9;
    QTest::newRow("url") << Url("http://x.de") << "[URL: http://x.de ]" << 9;
    QTest::newRow("join, registered")
        << Join("Anna", 3, "1.2.3.4", 0, "Lobby", t) << "[Anna betritt Channel Lobby @ 12:00:00]" << 10;
    // At level 1 the address appears after the nick. The previous row passes an address too, but
    // at level 0 it must stay hidden.
    QTest::newRow("join seen by an operator") << Join("Anna", 1, "1.2.3.4", 1, "Lobby", t)
                                              << "[Anna (1.2.3.4) betritt Channel Lobby @ 12:00:00]" << 12;
    QTest::newRow("join op") << JoinOp("Anna", "Alpha") << "[Anna erhält Oprechte von Server Alpha]" << 14;
    QTest::newRow("auto message") << AutoMsg("Anna", "hi") << "Anna: hi" << 6;
    QTest::newRow("leave") << Leave("Anna", 2, "Lobby", t) << "[Anna verlässt Channel Lobby @ 12:00:00]"
                           << 11;
    // Differs from the row before only in the rights, 1 instead of 2, so it shows that the rights
    // choose the colour and leave the text alone.
    QTest::newRow("leave unregistered")
        << Leave("Anna", 1, "Lobby", t) << "[Anna verlässt Channel Lobby @ 12:00:00]" << 13;
    // The third argument picks the wording: 0 names the operator, 1 names nobody, 2 the server and
    // 3 inactivity. With 2 the operator's name is passed but not shown.
    QTest::newRow("kick") << Kicked("Anna", "Op", 0, t) << "[Anna wurde von Op gekickt @ 12:00:00]" << 16;
    QTest::newRow("kick no op") << Kicked("Anna", "-", 1, t) << "[Anna wurde gekickt @ 12:00:00]" << 16;
    QTest::newRow("kick server") << Kicked("Anna", "Op", 2, t) << "[Anna wurde vom Server gekickt @ 12:00:00]"
                                 << 16;
    QTest::newRow("kick idle") << Kicked("Anna", "-", 3, t)
                               << "[Anna wurde wegen Inaktivität gekickt @ 12:00:00]" << 16;
    // A nick may look like a placeholder. With chained arg() calls the "%2" put in first would be
    // replaced by "Op" in the second.
    QTest::newRow("kick, nick with placeholder")
        << Kicked("%2", "Op", 0, t) << "[%2 wurde von Op gekickt @ 12:00:00]" << 16;
    QTest::newRow("muted") << Muted("Anna", "Op", true, t) << "[Anna wurde von Op stummgeschaltet @ 12:00:00]"
                           << 16;
    QTest::newRow("unmuted") << Muted("Anna", "Op", false, t)
                             << "[Stummschaltung von Anna wurde von Op aufgehoben @ 12:00:00]" << 16;
    QTest::newRow("opped") << Opped("Anna", "Op", true, t) << "[Anna erhält Oprechte von Op @ 12:00:00]"
                           << 14;
    QTest::newRow("deopped") << Opped("Anna", "Op", false, t)
                             << "[Anna verliert Oprechte durch Op @ 12:00:00]" << 15;
    QTest::newRow("ignored") << Ignored("Anna", true, t) << "[Anna wird ignoriert @ 12:00:00]" << 16;
    QTest::newRow("unignored") << Ignored("Anna", false, t) << "[Anna wird nicht mehr ignoriert @ 12:00:00]"
                               << 9;
    QTest::newRow("friend") << FriendOnline("Anna") << "[Anna ist online]" << 9;
    QTest::newRow("auto log") << AutoLogging("17.11.2007 12:00:00")
                              << "[Auto-Logging aktiv - 17.11.2007 12:00:00]" << 9;
    // The last flag decides what becomes of the first label of the host: false gives "?.b.c", true
    // gives "(a).b.c". A host without a dot counts as one label.
    QTest::newRow("traced") << Traced(true, "1.2.3.4", "a.b.c", false) << "[1.2.3.4 aufgelöst als ?.b.c]"
                            << 9;
    QTest::newRow("traced in full") << Traced(true, "1.2.3.4", "a.b.c", true)
                                    << "[1.2.3.4 aufgelöst als (a).b.c]" << 9;
    QTest::newRow("traced, no dot") << Traced(true, "1.2.3.4", "host", true)
                                    << "[1.2.3.4 aufgelöst als (host)]" << 9;
    QTest::newRow("not traced") << Traced(false, "1.2.3.4", "", true)
                                << "[Host 1.2.3.4 konnte nicht aufgelöst werden]" << 16;
    QTest::newRow("flooding") << Flooding("Flo", 1) << "[FLOODING - ignoriere Nachrichten - User: Flo]" << 16;
    // The hint about the shortcut appears at level 2, the same level that KickBanTarget asks for.
    QTest::newRow("flooding, operator")
        << Flooding("Flo", 2) << "[FLOODING - ignoriere Nachrichten - User: Flo - <Strg-F12> für Kickban]"
        << 16;
    QTest::newRow("tools off") << OperatorToolsOff() << "[Operator-Tools deaktiviert]" << 9;
}

void TstOperatorTools::notices() {
    QFETCH(ChannelNotice, notice);
    QFETCH(QString, text);
    QFETCH(int, colour);
    QCOMPARE(notice.text, text);
    QCOMPARE(notice.color, colour);
    // Holds for all rows of the table; the bold case, a warning to oneself, is checked in
    // optionalNotices.
    QVERIFY(!notice.bold);
}

// Covers the notices that may be absent, depending on the reader's level or an option, and the one
// that also writes to a flag of the caller.
void TstOperatorTools::optionalNotices() {
    using namespace ChannelNotices;
    const QString t = " @ 12:00:00";
    QCOMPARE(Banned("1.2.3.?", "Op", "Lobby", true, 0, t)->text,
             QString("[IP 1.2.3.? wurde von Op aus Channel Lobby verbannt @ 12:00:00]"));
    // A lifted ban is not reported at level 1, only at 2 in the next check, whereas the ban itself
    // is reported at level 0.
    QVERIFY(!Banned("1.2.3.?", "Op", "Lobby", false, 1, t));
    QCOMPARE(*Banned("1.2.3.?", "Op", "Lobby", false, 2, t),
             (ChannelNotice{"[Ban gegen 1.2.3.? wurde von Op aufgehoben @ 12:00:00]", 9}));
    // "ME" and "me" count as the same nick, so this is a warning to oneself: bold, with the
    // warning text and without the time.
    const auto own = Warned("ME", "Op", "Lies die Regeln", "me", 0, false, t);
    QVERIFY(own && own->bold);
    QCOMPARE(own->text,
             QString("[WARNUNG: Du wurdest von Op verwarnt, weil du gegen die Channelregeln verstoßen "
                     "hast. Lies die Regeln]"));
    // Warnings to others are hidden at level 0 unless the flag before the time is set; level 1
    // shows them without the flag.
    QVERIFY(!Warned("Bob", "Op", "x", "me", 0, false, t));
    QCOMPARE(Warned("Bob", "Op", "x", "me", 1, false, t)->text,
             QString("[Bob wurde von Op verwarnt @ 12:00:00]"));
    QVERIFY(Warned("Bob", "Op", "x", "me", 0, true, t));
    // Starts as true so that the first call must really write false; the second call has to set it
    // back.
    bool off = true;
    QCOMPARE(OperatorToolsActive(true, &off).text,
             QString("[Operator-Tools aktiv - zum Deaktivieren <Esc> drücken]"));
    QVERIFY(!off);
    QCOMPARE(OperatorToolsActive(false, &off).text,
             QString("[Operator-Tools nur für registrierte Nutzer erlaubt]"));
    QVERIFY(off);
}

// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(TstOperatorTools)
#include "tst_operatortools.moc"
