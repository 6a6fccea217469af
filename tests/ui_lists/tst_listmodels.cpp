// The list models and filters of the channel list, friends and users windows, without windows.
#include "app/norvoprofile.h"
#include "platform/testing/fakeplatform.h"
#include "ui/chat/chatwidgets.h"
#include "ui/lists/channellistmodel.h"
#include "ui/lists/favorites.h"
#include "ui/lists/friendslistmodel.h"
#include "ui/lists/listsupport.h"
#include "ui/lists/userpagemodel.h"

#include <QPersistentModelIndex>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

// Each channel is stored under its own name, in the order given, so lookups by name and the row
// order of the source model both come from the literal list in the test.
KeyedList<NorvoChannel> channels(const QList<NorvoChannel>& list) {
    KeyedList<NorvoChannel> out;
    for (const NorvoChannel& c : list)
        out.add(c.Name, c);
    return out;
}

// Category 0 makes a temporary channel and other categories a registered one; the filter, the
// colours and the favourites tests all rest on this. Fields not set here keep their defaults.
NorvoChannel chn(const QString& name, int category, int users) {
    NorvoChannel c;
    c.Name = name;
    c.Category = category;
    c.CurUsers = users;
    return c;
}

// Registered channels in three categories, temporary ones, an empty one and one of a category
// the box has no entry for.
KeyedList<NorvoChannel> world() {
    // The channels are not in name order, so a sorted result can only come from the code under
    // test. An entry of the category box is the category plus 2: category 1 is entry 3, category
    // 10 is entry 12.
    return channels({chn(QStringLiteral("Lobby"), 1, 20), chn(QStringLiteral("Treff"), 2, 3),
                     chn(QStringLiteral("chatten"), 0, 1), chn(QStringLiteral("Musik"), 10, 12),
                     chn(QStringLiteral("Leer"), 1, 0), chn(QStringLiteral("ChatBox"), 0, 15),
                     chn(QStringLiteral("Fremd"), 40, 2), chn(QStringLiteral("amsel"), 2, 1)});
}

// Reads the rows through the proxy from top to bottom, so one comparison checks both which
// channels pass and how they are sorted.
QStringList shown(const ChannelFilterProxy& proxy) {
    QStringList out;
    for (int i = 0; i < proxy.rowCount(); ++i)
        out << proxy.index(i, 0).data().toString();
    return out;
}

// The key is the nick, as the models look friends up by it.
NorvoChatUsers friends(const QList<NorvoChatUser>& list) {
    NorvoChatUsers out;
    for (const NorvoChatUser& u : list)
        out.Add(u, u.Name);
    return out;
}

// The default rights of 2 put a user on the watch list, which decides the colour of an offline
// friend; tests that want the other offline colour pass 0.
NorvoChatUser user(const QString& name, bool on, qint32 rights = 2) {
    NorvoChatUser u;
    u.Name = name;
    u.IsOn = on;
    u.ChnRights = rights;
    return u;
}

// Taken from the model's own rows without a proxy, because this model does the sorting and the
// online-only filter itself in rebuild and friendOnOff.
QStringList nicks(const FriendsListModel& m) {
    QStringList out;
    for (const auto& r : m.rows())
        out << r.nick;
    return out;
}

} // namespace

// Each test builds its own lists and models, so none depends on another having run. The slots
// ending in _data fill the table for the slot of the same name, which runs once per row. Where the
// kind of change matters and not only its result, signal spies are attached after the model is
// filled, so they count just the step under test.
class TstListModels : public QObject {
    Q_OBJECT
private slots:
    void channelFilter_data();
    void channelFilter();
    void categoryCounts_data();
    void categoryCounts();
    void captionsFollowEachRebuild();
    void placeholderAndStrike();
    void channelNamesAreShownAsWritten();
    void searchIgnoresLetterCaseBeyondAscii();

    void friendsOrder_data();
    void friendsOrder();
    void friendOnOffMovesOneRow_data();
    void friendOnOffMovesOneRow();
    void friendOnOffPlacesLikeTheRowByRowSearch();
    void friendOnOffUnsortedChangesInPlace();

    void userPageRows_data();
    void userPageRows();
    void channelUserRows_data();
    void channelUserRows();
    void rejectRemovalKeepsServerEntries();
    void throttleOnThePlatformClock();
    void favouriteMarksAndSettings();
    void friendColourWithoutAStoredProfile();
};

// An entry of -1 stands for the search, which looks through all categories; from 0 on the entry
// picks the category and the search text stays empty.
void TstListModels::channelFilter_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("minUsers");
    QTest::addColumn<QStringList>("expected");
    // Sorted by name, letter case ignored.
    QTest::newRow("all, min 0") << 0 << QString() << 0 << QStringList{"amsel", "ChatBox", "chatten", "Fremd",
                                                                      "Leer",  "Lobby",   "Musik",   "Treff"};
    // Only Leer, with 0 users, falls out against the row above.
    QTest::newRow("all, min 1") << 0 << QString() << 1 << QStringList{"amsel", "ChatBox", "chatten", "Fremd",
                                                                      "Lobby", "Musik",   "Treff"};
    // Fremd is listed although its category 40 has no entry: registered means every category but
    // 0.
    QTest::newRow("registered") << 1 << QString() << 1
                                << QStringList{"amsel", "Fremd", "Lobby", "Musik", "Treff"};
    QTest::newRow("temporary") << 2 << QString() << 1 << QStringList{"ChatBox", "chatten"};
    QTest::newRow("Allgemein min 0") << 3 << QString() << 0 << QStringList{"Leer", "Lobby"};
    QTest::newRow("Deutschland") << 4 << QString() << 1 << QStringList{"amsel", "Treff"};
    // The minimum is inclusive: Musik has exactly 12 users and passes.
    QTest::newRow("Musik min 12") << 12 << QString() << 12 << QStringList{"Musik"};
    // Empty even with a minimum of 0, so the unknown category 40 of Fremd is not gathered under
    // this entry.
    QTest::newRow("Sonstige empty") << 18 << QString() << 0 << QStringList{};
    QTest::newRow("search any case") << -1 << QStringLiteral("CHAT") << 1
                                     << QStringList{"ChatBox", "chatten"};
    // Both names match, but chatten has 1 user and ChatBox 15, so the minimum applies to a search
    // as well.
    QTest::newRow("search with min") << -1 << QStringLiteral("chat") << 10 << QStringList{"ChatBox"};
    QTest::newRow("search nothing") << -1 << QStringLiteral("xyz") << 0 << QStringList{};
    QTest::newRow("min above all") << 0 << QString() << 999 << QStringList{};
}

void TstListModels::channelFilter() {
    QFETCH(int, entry);
    QFETCH(QString, search);
    QFETCH(int, minUsers);
    QFETCH(QStringList, expected);
    ChannelListModel model;
    model.setChannels(world());
    ChannelFilterProxy proxy;
    proxy.setSourceModel(&model);
    // Start from another filter: the proxy must follow a change, not only the first setting.
    proxy.setFilter(ChannelFilter{2, QString(), 0});
    // Attached after setChannels, so that filling the model is not counted; a reset seen from here
    // on could only come from the change of filter.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    proxy.setFilter(ChannelFilter{entry, search, minUsers});
    QCOMPARE(shown(proxy), expected);
    QCOMPARE(resets.count(), 0); // the rows themselves stay
}

// Worked from world(): a minimum of 1 removes Leer from entries 0, 1 and 3; a minimum of 12 leaves
// Lobby (20), ChatBox (15) and Musik (12), so entry 4 drops to 0.
void TstListModels::categoryCounts_data() {
    QTest::addColumn<int>("minUsers");
    QTest::addColumn<QList<int>>("expected"); // entries 0 all, 1 registered, 2 temporary, 3, 4, 12
    QTest::newRow("min 0") << 0 << QList<int>{8, 6, 2, 2, 2, 1};
    QTest::newRow("min 1") << 1 << QList<int>{7, 5, 2, 1, 2, 1};
    QTest::newRow("min 12") << 12 << QList<int>{3, 2, 1, 1, 0, 1};
}

void TstListModels::categoryCounts() {
    QFETCH(int, minUsers);
    QFETCH(QList<int>, expected);
    ChannelListModel model;
    model.setChannels(world());
    // Counted from the model's rows without a proxy, so the numbers do not depend on the filter
    // set at the moment.
    const auto counts = ChannelCategories::count(model.rows(), minUsers);
    // The extra parentheses keep the commas of the braces from splitting the macro's arguments.
    QCOMPARE((QList<int>{counts[0], counts[1], counts[2], counts[3], counts[4], counts[12]}), expected);
    // Category 40 has no entry of its own: counted under all and registered only.
    int sumOfCategories = 0;
    // Starts at 2 because entries 0 and 1 are totals over the others and would count channels
    // twice.
    for (int i = 2; i < ChannelCategories::EntryCount; ++i)
        sumOfCategories += counts[i];
    // Fremd has 2 users, so it is missing from the sum as long as the minimum is at most 2. With a
    // minimum of 1 the entries give 2 + 1 + 2 + 1 = 6, one less than the 7 under all; with 12 both
    // sides are 3.
    QCOMPARE(sumOfCategories, counts[0] - (minUsers <= 2 ? 1 : 0));
}

// withCount must accept a bare caption as well as one that already carries a count, since its own
// result is fed back in. The number in brackets is then replaced, not added a second time.
void TstListModels::captionsFollowEachRebuild() {
    const auto& base = ChannelCategories::baseCaptions();
    QCOMPARE(base[0], QStringLiteral("alle Channels "));
    QCOMPARE(base[11], QStringLiteral("Computer, Technik "));
    const QString first = ChannelCategories::withCount(base[0], 57);
    QCOMPARE(first, QStringLiteral("alle Channels (57)"));
    QCOMPARE(ChannelCategories::withCount(first, 60), QStringLiteral("alle Channels (60)"));
    // A comma and a second word in the caption must survive both the first count and its
    // replacement.
    const QString tech = ChannelCategories::withCount(base[11], 3);
    QCOMPARE(tech, QStringLiteral("Computer, Technik (3)"));
    QCOMPARE(ChannelCategories::withCount(tech, 0), QStringLiteral("Computer, Technik (0)"));
}

void TstListModels::placeholderAndStrike() {
    ChannelListModel model;
    ChannelFilterProxy proxy;
    proxy.setSourceModel(&model);
    // This filter would turn away any channel, by its text and by its minimum, yet the loading row
    // has to get through it.
    proxy.setFilter(ChannelFilter{-1, QStringLiteral("nothing matches"), 999});
    model.setLoading();
    QCOMPARE(shown(proxy), QStringList{QStringLiteral("wird geladen...")});
    QCOMPARE(proxy.index(0, 0).data(ChannelListModel::ColorRole).toUInt(), 0x707070u);
    QCOMPARE(proxy.nameAt(0), QString()); // the placeholder is no channel

    model.setChannels(world());
    proxy.setFilter(ChannelFilter{0, QString(), 0});
    // The return value tells whether a row was found; unlike the search, strike compares letter
    // case.
    QVERIFY(model.strike(QStringLiteral("Musik")));
    QVERIFY(!model.strike(QStringLiteral("musik"))); // exactly that name
    QVERIFY(!model.strike(QStringLiteral("Gibtsnicht")));
    // The proxy sorts, so the row is looked up there; the model's row number would point at
    // another channel.
    const int row = int(shown(proxy).indexOf(QStringLiteral("Musik")));
    QVERIFY(proxy.index(row, 0).data(Qt::FontRole).value<QFont>().strikeOut());
    // The colour tells the kind of channel: black for registered Musik, grey for temporary chatten
    // below. An invalid index would also read as 0 here, so it is the strikeOut check before it
    // that shows the row was found.
    QCOMPARE(proxy.index(row, 0).data(ChannelListModel::ColorRole).toUInt(), 0x000000u);
    const int temp = int(shown(proxy).indexOf(QStringLiteral("chatten")));
    QCOMPARE(proxy.index(temp, 0).data(ChannelListModel::ColorRole).toUInt(), 0x909090u);
}

void TstListModels::channelNamesAreShownAsWritten() {
    // Names come from the server: markup in them is text, also in the row's tooltip.
    const QString name = QStringLiteral("<b>Fett</b> & <img src=x>");
    ChannelListModel model;
    model.setChannels(channels({chn(name, 1, 3)}));
    const QModelIndex row = model.index(0);
    // The display text stays the raw name, since item views draw it as plain text. Tooltips are
    // different: Qt renders text that looks like markup as rich text, so that role goes through
    // PlainToolTip.
    QCOMPARE(row.data(Qt::DisplayRole).toString(), name);
    QCOMPARE(row.data(Qt::ToolTipRole).toString(), PlainToolTip(name));
    QVERIFY(!row.data(Qt::ToolTipRole).toString().contains(QStringLiteral("<b>")));
}

void TstListModels::searchIgnoresLetterCaseBeyondAscii() {
    ChannelListModel model;
    // All three have more users than the minimum of 1 used below, so the search text alone
    // decides.
    model.setChannels(channels({chn(QStringLiteral("ÖsterTreff"), 5, 4), chn(QStringLiteral("Straße"), 1, 2),
                                chn(QStringLiteral("Lobby"), 1, 9)}));
    ChannelFilterProxy proxy;
    proxy.setSourceModel(&model);
    proxy.setFilter(ChannelFilter{-1, QStringLiteral("öSTER"), 1});
    QCOMPARE(shown(proxy), QStringList{QStringLiteral("ÖsterTreff")});
    // Case is folded letter by letter, so ß matches ß but not SS.
    proxy.setFilter(ChannelFilter{-1, QStringLiteral("STRASSE"), 1}); // no letter becomes two
    QCOMPARE(shown(proxy), QStringList{});
    proxy.setFilter(ChannelFilter{-1, QStringLiteral("STRAßE"), 1});
    QCOMPARE(shown(proxy), QStringList{QStringLiteral("Straße")});
    // A match may lie anywhere in the name, here in the middle of Lobby.
    proxy.setFilter(ChannelFilter{-1, QStringLiteral("OBB"), 1});
    QCOMPARE(shown(proxy), QStringList{QStringLiteral("Lobby")});
    // The filter alone, without the proxy, decides the same.
    QVERIFY(ChannelFilter({-1, QStringLiteral("ÖSTER"), 1})
                .accepts(*model.row(model.indexOf(QStringLiteral("ÖsterTreff")))));
}

void TstListModels::friendsOrder_data() {
    QTest::addColumn<bool>("sortFriends");
    QTest::addColumn<bool>("onlineOnly");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all together") << false << false << QStringList{"Anna", "bob", "carl", "Dora"};
    // Two groups, online before offline, each sorted by nick with letter case ignored.
    QTest::newRow("online first") << true << false << QStringList{"bob", "Dora", "Anna", "carl"};
    QTest::newRow("online only") << false << true << QStringList{"bob", "Dora"};
    // With only online friends left there is a single group, so sorting by state changes nothing.
    QTest::newRow("both") << true << true << QStringList{"bob", "Dora"};
}

void TstListModels::friendsOrder() {
    QFETCH(bool, sortFriends);
    QFETCH(bool, onlineOnly);
    QFETCH(QStringList, expected);
    FriendsListModel model;
    // In order: online, offline on the watch list, offline otherwise.
    model.setColors({0x00AA00, 0x0000AA, 0x777777});
    NorvoChatUser dora = user(QStringLiteral("Dora"), true);
    dora.Away = true;
    model.rebuild(friends({user(QStringLiteral("carl"), false, 0), dora, user(QStringLiteral("Anna"), false),
                           user(QStringLiteral("bob"), true)}),
                  sortFriends, onlineOnly);
    QCOMPARE(nicks(model), expected);
    const QModelIndex d = model.index(model.indexOf(QStringLiteral("Dora")));
    QVERIFY(d.data(Qt::FontRole).value<QFont>().italic());
    // Being away changes the font only; an away friend keeps the online colour.
    QCOMPARE(d.data(FriendsListModel::ColorRole).toUInt(), 0x00AA00u);
    // With online friends only, Anna and carl have no row to look up.
    if (!onlineOnly) {
        // Offline: the offline colour on the watch list (rights bit 2), else the other one.
        QCOMPARE(
            model.index(model.indexOf(QStringLiteral("Anna"))).data(FriendsListModel::ColorRole).toUInt(),
            0x0000AAu);
        // carl has rights 0, so bit 2 is clear and he gets the third colour.
        QCOMPARE(
            model.index(model.indexOf(QStringLiteral("carl"))).data(FriendsListModel::ColorRole).toUInt(),
            0x777777u);
    }
}

void TstListModels::friendOnOffMovesOneRow_data() {
    QTest::addColumn<QString>("nick");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QStringList>("expected");
    // Start: bob (online), Anna, carl, erik (offline).
    QTest::newRow("Anna online goes before bob")
        << "Anna" << true << QStringList{"Anna", "bob", "carl", "erik"};
    QTest::newRow("erik online after bob") << "erik" << true << QStringList{"bob", "erik", "Anna", "carl"};
    QTest::newRow("bob offline among offline")
        << "bob" << false << QStringList{"Anna", "bob", "carl", "erik"};
    // carl is offline already: the row stays at 2, but one data change is still expected for it.
    QTest::newRow("carl offline stays") << "carl" << false << QStringList{"bob", "Anna", "carl", "erik"};
}

void TstListModels::friendOnOffMovesOneRow() {
    QFETCH(QString, nick);
    QFETCH(bool, online);
    QFETCH(QStringList, expected);
    FriendsListModel model;
    model.setColors({0x00AA00, 0x0000AA, 0x777777});
    // Anna starts as away so that her row tests that coming online clears the italic font; see the
    // font check near the end.
    NorvoChatUser anna = user(QStringLiteral("Anna"), false);
    anna.Away = true;
    model.rebuild(friends({user(QStringLiteral("erik"), false), user(QStringLiteral("bob"), true), anna,
                           user(QStringLiteral("carl"), false, 0)}),
                  true, false);
    const QStringList start = nicks(model);
    QCOMPARE(start, (QStringList{"bob", "Anna", "carl", "erik"}));
    // Every row held as the view holds its current and selected rows.
    QList<QPersistentModelIndex> held;
    for (int i = 0; i < model.count(); ++i)
        held << QPersistentModelIndex(model.index(i));
    // The spies start after rebuild, whose own signals would otherwise be counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.friendOnOff(nick, online, true));
    QCOMPARE(nicks(model), expected);
    // No change of the rows' structure, which would make a list view lay out all rows again:
    // the rows from the old place to the new one changed their data.
    QCOMPARE(resets.count() + removed.count() + moved.count() + layouts.count(), 0);
    // One signal has to span all rows touched. For erik coming online, from is 3 and to is 1, so
    // it covers rows 1 to 3: his new place and the two rows that moved down.
    QCOMPARE(changed.count(), 1);
    const int from = int(start.indexOf(nick)), to = int(expected.indexOf(nick));
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), qMin(from, to));
    QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), qMax(from, to));
    // The held rows go along with their friends.
    for (int i = 0; i < held.size(); ++i)
        QCOMPARE(held.at(i).data(FriendsListModel::NickRole).toString(), start.at(i));
    const QModelIndex i = model.index(model.indexOf(nick));
    QCOMPARE(i.data(FriendsListModel::OnlineRole).toBool(), online);
    // A friend switched by friendOnOff to offline gets the watch-list colour whatever the rights
    // in the list were: carl, built with rights 0, ends up with the second colour and not the
    // third.
    QCOMPARE(i.data(FriendsListModel::ColorRole).toUInt(), online ? 0x00AA00u : 0x0000AAu);
    QVERIFY(!i.data(Qt::FontRole).value<QFont>().italic());

    // A nick that has no row gives false, and so does one that differs in letter case.
    QVERIFY(!model.friendOnOff(QStringLiteral("anna"), true, true)); // exactly that nick
    QVERIFY(!model.friendOnOff(QStringLiteral("Niemand"), true, true));
}

// Many friends coming and going land where the rule of the one-by-one search puts them, also
// after changes in place (without sorting) left the list out of its sorted order.
void TstListModels::friendOnOffPlacesLikeTheRowByRowSearch() {
    // A fixed seed gives the same names and steps on every run, so a failure can be repeated.
    QRandomGenerator rng(11);
    NorvoChatUsers all;
    for (int i = 0; i < 300; ++i) {
        // Names that differ in letter case only, and equal ones in another case.
        const QString name =
            (i % 3 ? QStringLiteral("Freund%1") : QStringLiteral("freund%1")).arg(rng.bounded(200));
        // The running number keeps nicks unique, as 300 draws from 200 numbers must repeat some;
        // rows are found by nick, so a duplicate would make the target ambiguous.
        all.Add(user(name + u'_' + QString::number(i), rng.bounded(2) == 0),
                name + u'_' + QString::number(i));
    }
    FriendsListModel model;
    model.rebuild(all, true, false);
    // A plain copy of the rows serves as the reference. It is moved by insertPosition alone, while
    // the model may find the place in its own way; the two are compared after every step.
    QList<FriendsListModel::Row> expected = model.rows();
    for (int step = 0; step < 2000; ++step) {
        const int row = int(rng.bounded(model.count()));
        // The nick is read from the reference list, which has the model's order because the
        // comparison of the step before held.
        const QString nick = expected.at(row).nick;
        const bool online = rng.bounded(2) == 0;
        // The first 1000 steps all sort; after that every fiftieth (1000, 1050 and so on) changes
        // in place, 20 in total, and the sorted steps between must cope with the disorder left
        // behind.
        const bool sorted = step < 1000 || step % 50 != 0; // now and then one in place
        QVERIFY(model.friendOnOff(nick, online, sorted));
        expected[row].online = online;
        if (sorted) {
            // The row is still in the list while its new place is sought, so its own index is
            // passed along.
            const int dest = FriendsListModel::insertPosition(expected, nick, online, row);
            // The position counts the row at its old place. Moving down, taking it out shifts the
            // rest up by one: from row 2 to position 5 it ends at index 4. Moving up needs no
            // correction.
            expected.move(row, dest > row ? dest - 1 : dest);
        }
        // Only the order of nicks is compared; the other fields of the reference rows, such as the
        // colour, are not kept up to date.
        QStringList want;
        for (const auto& r : std::as_const(expected))
            want << r.nick;
        QCOMPARE(nicks(model), want);
    }
}

void TstListModels::friendOnOffUnsortedChangesInPlace() {
    FriendsListModel model;
    model.setColors({0x00AA00, 0x0000AA, 0x777777});
    model.rebuild(friends({user(QStringLiteral("bob"), true), user(QStringLiteral("Anna"), false),
                           user(QStringLiteral("carl"), false)}),
                  false, false);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // With the last argument false the row keeps its place and only its data changes, hence one
    // dataChanged and no move.
    QVERIFY(model.friendOnOff(QStringLiteral("carl"), true, false));
    QCOMPARE(nicks(model), (QStringList{"Anna", "bob", "carl"}));
    QCOMPARE(moved.count(), 0);
    QCOMPARE(changed.count(), 1);
    // Online friends listed only: one going offline stays until the next rebuild.
    model.rebuild(friends({user(QStringLiteral("bob"), true), user(QStringLiteral("Anna"), false)}), false,
                  true);
    // The online-only filter is applied in rebuild, not here, so bob's row remains although he is
    // now offline.
    QVERIFY(model.friendOnOff(QStringLiteral("bob"), false, false));
    QCOMPARE(nicks(model), QStringList{"bob"});
    // With a long list the position is found among many rows.
    NorvoChatUsers many;
    for (int i = 0; i < 500; ++i)
        many.Add(user(QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0')), i % 2 == 0),
                 QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0')));
    model.rebuild(many, true, false);
    QVERIFY(model.friendOnOff(QStringLiteral("u499"), true, true));
    // The 250 even numbers are online and fill rows 0 to 249. u499 sorts after all of them, so it
    // becomes row 250, the last one online.
    QCOMPARE(model.indexOf(QStringLiteral("u499")), 250);
    QVERIFY(model.friendOnOff(QStringLiteral("u000"), false, true));
    // u000 leaves row 0, the 250 remaining online friends move up to rows 0 to 249, and u000 comes
    // first among the offline ones, again row 250.
    QCOMPARE(model.indexOf(QStringLiteral("u000")), 250);
}

// The list number decides which field the bullet is drawn from: gender for list 1, IsOn for list
// 5. A bullet of -1 means the row has none, as in lists 2 and 4.
void TstListModels::userPageRows_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("gender");
    QTest::addColumn<qint32>("rights");
    QTest::addColumn<bool>("isOn");
    QTest::addColumn<int>("bullet");
    QTest::addColumn<bool>("grey");
    QTest::newRow("partner male") << 1 << 1 << 0 << false << 2 << false;
    QTest::newRow("partner female") << 1 << 2 << 0 << false << 3 << false;
    QTest::newRow("partner unknown") << 1 << 0 << 2 << false << 0 << false;
    QTest::newRow("search") << 2 << 1 << 2 << true << -1 << false;
    QTest::newRow("client registered") << 3 << 0 << 2 << false << 0 << false;
    // Grey marks rights without bit 2, but just in list 3: the partner and ignore rows with rights
    // 0 are not grey.
    QTest::newRow("client guest") << 3 << 0 << 1 << false << 0 << true;
    QTest::newRow("ignore") << 4 << 2 << 0 << true << -1 << false;
    // In the reject list IsOn tells where an entry comes from: true for the server (bullet 1),
    // false for the local list (bullet 0).
    QTest::newRow("reject server") << 5 << 0 << 0 << true << 1 << false;
    QTest::newRow("reject local") << 5 << 0 << 0 << false << 0 << false;
}

void TstListModels::userPageRows() {
    QFETCH(int, list);
    QFETCH(int, gender);
    QFETCH(qint32, rights);
    QFETCH(bool, isOn);
    QFETCH(int, bullet);
    QFETCH(bool, grey);
    NorvoChatUser u = user(QStringLiteral("Eve"), isOn, rights);
    u.Gender = gender;
    UserPageModel model;
    // Eve is given between two others in reverse order, so she is at row 1 only once the model has
    // sorted adam before her.
    NorvoChatUsers users =
        friends({user(QStringLiteral("zora"), false), u, user(QStringLiteral("adam"), false)});
    model.setUsers(list, users);
    QCOMPARE(model.nickAt(0), QStringLiteral("adam"));
    QCOMPARE(model.nickAt(1), QStringLiteral("Eve"));
    QCOMPARE(model.bulletAt(1), bullet);
    QCOMPARE(model.index(1).data(UserPageModel::GreyRole).toBool(), grey);
}

// The rights are bits: 1 may speak, 2 registered member, 4 and 8 the operator levels. So 7 = 4 + 2
// + 1 gives level 1 and 11 = 8 + 2 + 1 gives level 2, while 3 = 2 + 1 is a plain member.
void TstListModels::channelUserRows_data() {
    QTest::addColumn<qint32>("rights");
    QTest::addColumn<bool>("away");
    QTest::addColumn<int>("bullet");  // the user's level
    QTest::addColumn<bool>("struck"); // may not speak (bit 1 clear)
    QTest::addColumn<bool>("grey");   // not a registered member (bit 2 clear)
    QTest::newRow("guest who may speak") << 1 << false << 0 << false << true;
    QTest::newRow("registered member") << 3 << false << 0 << false << false;
    QTest::newRow("muted member, away") << 2 << true << 0 << true << false;
    QTest::newRow("temporary operator") << 7 << false << 1 << false << false;
    QTest::newRow("permanent operator") << 11 << false << 2 << false << false;
    QTest::newRow("muted guest") << 0 << false << 0 << true << true;
}

void TstListModels::channelUserRows() {
    QFETCH(qint32, rights);
    QFETCH(bool, away);
    QFETCH(int, bullet);
    QFETCH(bool, struck);
    QFETCH(bool, grey);
    NorvoChatUsers users;
    users.AddBy(QStringLiteral("zora"), 3);
    users.AddBy(QStringLiteral("Eve"), rights, true, away);
    users.AddBy(QStringLiteral("adam"), 3);
    UserPageModel model;
    model.setChannelUsers(users);
    QCOMPARE(model.nickAt(1), QStringLiteral("Eve")); // sorted, letter case ignored
    const QModelIndex eve = model.index(1);
    QCOMPARE(model.bulletAt(1), bullet);
    QCOMPARE(eve.data(UserPageModel::StruckRole).toBool(), struck);
    QCOMPARE(eve.data(UserPageModel::GreyRole).toBool(), grey);
    const QFont font = eve.data(Qt::FontRole).value<QFont>();
    // The struck state is offered both as a role and in the font, and the two must agree.
    QCOMPARE(font.strikeOut(), struck);
    QCOMPARE(font.italic(), away);
    // Rows that are not grey return no foreground at all, which leaves the text colour to the
    // view.
    QCOMPARE(eve.data(Qt::ForegroundRole).isValid(), grey);
}

void TstListModels::rejectRemovalKeepsServerEntries() {
    NorvoChatUsers local;
    local.Add(user(QStringLiteral("Spammer"), false, 0), QStringLiteral("Spammer"));
    NorvoChatUser server = user(QStringLiteral("Troll"), true, 0);
    local.Add(server, QStringLiteral("Troll"));
    // A server entry (bullet 1) is not removed; the page then shows the local list alone.
    QCOMPARE(RemoveLocalReject(local, QStringLiteral("Troll"), 1).Count(), 2);
    // The nick is found in any letter case. The call removes the entry from the list passed in and
    // returns the list the page is to show.
    const NorvoChatUsers after = RemoveLocalReject(local, QStringLiteral("spammer"), 0);
    QCOMPARE(after.Count(), 1);
    QVERIFY(after.Item(QStringLiteral("Troll")));
    // Checks the list itself and not the returned one, since the removal must last.
    QCOMPARE(local.Count(), 1);
    QCOMPARE(RemoveLocalReject(local, QStringLiteral("Fehlt"), 0).Count(), 1); // a missing one is ignored
    QCOMPARE(UserCountCaption(1), QStringLiteral("1 Benutzer"));
}

void TstListModels::throttleOnThePlatformClock() {
    FakePlatform clock;
    RefreshThrottle throttle(clock);
    // The first press is accepted without any waiting time.
    QVERIFY(throttle.press());
    clock.advance(2300);
    QVERIFY(!throttle.press()); // not more than 2300 ms: refused, and the time is taken anyway
    clock.advance(2000);
    // The refused press restarted the time: 4300 ms have passed since the accepted press but only
    // 2000 since the refused one, so this is refused too. The next one comes 2301 ms later and
    // passes.
    QVERIFY(!throttle.press());
    clock.advance(2301);
    QVERIFY(throttle.press());
}

// In the list of favourites CurUsers holds the mark, 1 for marked and 0 for not, and at most three
// may be marked.
void TstListModels::favouriteMarksAndSettings() {
    KeyedList<NorvoChannel> favs;
    for (const QString& name :
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")})
        favs.add(name, chn(name, 1, 0));
    QVERIFY(favorites::CanMark(favs, QStringLiteral("d")));
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        favs.find(name)->CurUsers = 1;
    // Three marked: a fourth cannot be marked, a marked one can still be unmarked.
    QCOMPARE(favorites::MarkedCount(favs), 3);
    QVERIFY(!favorites::CanMark(favs, QStringLiteral("d")));
    // b is marked already, so it may be toggled despite the limit; the name is matched in any
    // letter case.
    QVERIFY(favorites::CanMark(favs, QStringLiteral("B")));
    QVERIFY(!favorites::CanMark(favs, QStringLiteral("gibtsnicht")));
    QCOMPARE(favorites::Icon(*favs.find(QStringLiteral("a"))), 69);
    QCOMPARE(favorites::Icon(*favs.find(QStringLiteral("d"))), 4);

    // Only temporary channels carry their own topic and URL, and queue them when joined.
    NorvoChannel temp = chn(QStringLiteral("t"), 0, 0);
    QVERIFY(favorites::Editable(temp));
    // Without a topic or URL there is nothing to queue, even for a temporary channel.
    QVERIFY(!favorites::QueuesSettings(temp));
    temp.URL = QStringLiteral("www.example.org");
    QVERIFY(favorites::QueuesSettings(temp));
    NorvoChannel reg = chn(QStringLiteral("r"), 3, 0);
    // A topic alone does not count here, because category 3 makes the channel a registered one.
    reg.Topic = QStringLiteral("Thema");
    QVERIFY(!favorites::Editable(reg));
    QVERIFY(!favorites::QueuesSettings(reg));
}

void TstListModels::friendColourWithoutAStoredProfile() {
    // A profile without an account cannot be saved; the colour still holds in memory, and a
    // second choice changes the same highlight.
    NorvoProfile p;
    SetUserHighlight(p, QStringLiteral("Bob"), QColor(0x12, 0x34, 0x56));
    // Choosing a colour also switches the highlighting on.
    QVERIFY(p.HighUsersEnabled);
    // The stored number has red in the lowest byte and blue in the highest, so 0x12, 0x34, 0x56
    // becomes 0x563412.
    QCOMPARE(p.HighUsers.find(QStringLiteral("bob"))->Color, 0x563412u);
    SetUserHighlight(p, QStringLiteral("BOB"), QColor(0xAB, 0xCD, 0xEF));
    // Nicks are matched in any letter case, so BOB changes the entry of Bob and adds no second
    // one.
    QCOMPARE(p.HighUsers.count(), 1);
    QCOMPARE(p.HighUsers.find(QStringLiteral("Bob"))->Color, 0xEFCDABu);
}

// Supplies main with the application object that the fonts in the models need. The test class is
// declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(TstListModels)
#include "tst_listmodels.moc"
