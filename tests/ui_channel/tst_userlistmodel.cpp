/*
 * Checks a user list model that keeps its rows sorted by nick and reports each single change as a
 * change of one row. Rows arrive either one at a time through addUser or all at once through
 * setUsers, and both ways must end in the same order. Signal spies count inserts, removals,
 * changes and resets, since a needless reset would cost a view its selection and scroll position.
 * Lookup of a user is exact, while sorting and prefix search ignore case.
 */
#include "ui/channel/userlistmodel.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QFont>
#include <QSignalSpy>
#include <QtTest>

class TstUserListModel : public QObject {
    Q_OBJECT

private slots:
    void sortedInsertion_data();
    void sortedInsertion();
    void joinOfListedUserReplaces();
    void roles_data();
    void roles();
    void singleChangesNeverReset();
    void unknownNickChangesNothing();
    void prefixSearch_data();
    void prefixSearch();
    void bigChannel();

private:
    static QStringList nicks(const UserListModel& m) {
        QStringList out;
        for (int i = 0; i < m.count(); ++i)
            out << m.nickAt(i);
        return out;
    }
};

// Each row gives the order of joining and the order expected in the list.
void TstUserListModel::sortedInsertion_data() {
    QTest::addColumn<QStringList>("joins");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("case ignored") << QStringList{"berta", "Anna", "carl", "Bob"}
                                  << QStringList{"Anna", "berta", "Bob", "carl"};
    // When only case differs, the exact text decides, and capitals come first by their character
    // codes.
    QTest::newRow("same letters, exact text decides")
        << QStringList{"anna", "ANNA", "Anna"} << QStringList{"ANNA", "Anna", "anna"};
    QTest::newRow("prefix before longer")
        << QStringList{"Annabell", "Ann", "Anna"} << QStringList{"Ann", "Anna", "Annabell"};
    // The order follows character codes, not a language's alphabet. "_" (0x5F) lies between "Z"
    // (0x5A) and "z" (0x7A), so this row also fixes that names are compared in lower case.
    QTest::newRow("digits and signs")
        << QStringList{"z", "_x", "1a", "Ä"} << QStringList{"1a", "_x", "z", "Ä"};
}

void TstUserListModel::sortedInsertion() {
    QFETCH(QStringList, joins);
    QFETCH(QStringList, order);
    UserListModel m;
    // Checks the model's consistency at each signal and reports a violation as a failure of this
    // test.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    for (const QString& n : joins)
        m.addUser(n, 1);
    QCOMPARE(nicks(m), order);
    QCOMPARE(inserted.count(), joins.size());
    // The full list gives the same order, in one reset.
    NorvoChatUsers users;
    for (const QString& n : joins) {
        NorvoChatUser u;
        u.Name = n;
        u.ChnRights = 1;
        // The count makes the keys differ in more than case: "anna0", "ANNA1", "Anna2".
        users.Add(u, n + QString::number(users.count()));
    }
    UserListModel full;
    QSignalSpy reset(&full, &QAbstractItemModel::modelReset);
    full.setUsers(users);
    QCOMPARE(nicks(full), order);
    QCOMPARE(reset.count(), 1);
}

// A second join under the same nick updates the entry in place and returns its row. The rights 1 |
// 2 | 8 then give bullet 2 and a registered user.
void TstUserListModel::joinOfListedUserReplaces() {
    UserListModel m;
    m.addUser("Anna", 1);
    m.addUser("Bob", 1);
    QCOMPARE(m.addUser("Anna", 1 | 2 | 8, true), 0);
    QCOMPARE(m.count(), 2);
    const auto* e = m.entry(0);
    QVERIFY(e);
    QCOMPARE(e->bullet, 2);
    QVERIFY(e->registered);
    QVERIFY(e->away);
    // Case matters for identity: "anna" is another entry.
    m.addUser("anna", 1);
    QCOMPARE(nicks(m), (QStringList{"Anna", "anna", "Bob"}));
    QVERIFY(m.removeUser("anna"));
    // Removing asks for the exact nick: "ANNA" hits neither "Anna" nor an "anna", although all
    // three sort side by side.
    QVERIFY(!m.removeUser("ANNA"));
    QCOMPARE(nicks(m), (QStringList{"Anna", "Bob"}));
}

// The rights are bits: without 1 the nick is struck out, 2 means registered, 4 gives bullet 1 and
// 8 gives bullet 2.
void TstUserListModel::roles_data() {
    QTest::addColumn<int>("rights");
    QTest::addColumn<bool>("away");
    QTest::addColumn<int>("bullet");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("struck");
    QTest::newRow("guest, may not speak") << 0 << false << 0 << false << true;
    QTest::newRow("speaks, unregistered") << 1 << false << 0 << false << false;
    QTest::newRow("registered") << 3 << false << 0 << true << false;
    QTest::newRow("temporary operator") << (1 | 2 | 4) << false << 1 << true << false;
    QTest::newRow("permanent operator") << (1 | 2 | 8) << true << 2 << true << false;
    // 1 | 4 | 8 is 13: the higher operator bit wins, and without bit 2 the user remains
    // unregistered.
    QTest::newRow("both operator bits") << (1 | 4 | 8) << false << 2 << false << false;
}

void TstUserListModel::roles() {
    QFETCH(int, rights);
    QFETCH(bool, away);
    QFETCH(int, bullet);
    QFETCH(bool, registered);
    QFETCH(bool, struck);
    UserListModel m;
    m.setColors(0x000011, 0x808080);
    QFont base("Tahoma", 8);
    m.setListFont(base);
    // Each bullet has its own fill colour, so one pixel is enough to tell which of the three was
    // returned.
    QPixmap p0(9, 17), p1(9, 17), p2(9, 17);
    p0.fill(Qt::red);
    p1.fill(Qt::green);
    p2.fill(Qt::blue);
    m.setBullets({p0, p1, p2});
    m.addUser("Nick", rights, away);
    const QModelIndex i = m.index(0);
    QCOMPARE(i.data(Qt::DisplayRole).toString(), QString("Nick"));
    QCOMPARE(i.data(Qt::ToolTipRole).toString(), QString("Nick"));
    QCOMPARE(i.data(UserListModel::BulletRole).toInt(), bullet);
    QCOMPARE(i.data(Qt::DecorationRole).value<QPixmap>().toImage().pixelColor(0, 0),
             (QList<QColor>{Qt::red, Qt::green, Qt::blue}.at(bullet)));
    const quint32 colour = registered ? 0x000011 : 0x808080;
    QCOMPARE(i.data(UserListModel::ColorRole).toUInt(), colour);
    // 0x00BBGGRR: 0x000011 is red 0x11.
    QCOMPARE(i.data(Qt::ForegroundRole).value<QBrush>().color(),
             registered ? QColor(0x11, 0, 0) : QColor(0x80, 0x80, 0x80));
    const QFont f = i.data(Qt::FontRole).value<QFont>();
    // The font is built from the one set for the list; only strike-out and italics may differ from
    // it.
    QCOMPARE(f.family(), base.family());
    QCOMPARE(f.strikeOut(), struck);
    QCOMPARE(f.italic(), away);
}

void TstUserListModel::singleChangesNeverReset() {
    UserListModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    NorvoChatUsers users;
    users.AddBy("Anna", 1);
    users.AddBy("Bob", 3);
    users.AddBy("Carl", 1);
    m.setUsers(users);
    // The spies are created after setUsers, so the reset it causes is not counted.
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
    m.addUser("Berta", 1);
    m.removeUser("Carl");
    // New rights do not move a row, since the order depends on the nick alone; the check on
    // rowsMoved relies on that.
    QVERIFY(m.setRights("Bob", 1 | 2 | 4));
    QVERIFY(m.setAway("Bob", true));
    QVERIFY(m.setStruck("Anna", true));
    QVERIFY(m.setBullet("Anna", 1));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(moved.count(), 0);
    // Two changes to Bob and two to Anna. The insert and the removal have their own signals and do
    // not count here.
    QCOMPARE(changed.count(), 4);
    for (const auto& args : changed) {
        // Each change touches one row.
        QCOMPARE(args.at(0).toModelIndex(), args.at(1).toModelIndex());
    }
    // Rows are looked up again by nick, because Berta's insertion moved Bob from row 1 to row 2.
    QCOMPARE(m.index(m.indexOf("Bob")).data(UserListModel::BulletRole).toInt(), 1);
    QVERIFY(m.index(m.indexOf("Bob")).data(Qt::FontRole).value<QFont>().italic());
    QVERIFY(m.index(m.indexOf("Anna")).data(Qt::FontRole).value<QFont>().strikeOut());
}

// Calls for a nick that is not listed return false and send no signal; "anna" does not count as
// "Anna" here.
void TstUserListModel::unknownNickChangesNothing() {
    UserListModel m;
    m.addUser("Anna", 1);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QVERIFY(!m.setAway("anna", true));
    QVERIFY(!m.setRights("Bob", 3));
    QVERIFY(!m.setStruck("", true));
    QVERIFY(!m.removeUser("Bob"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(m.indexOf(""), -1);
}

void TstUserListModel::prefixSearch_data() {
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("count");
    // "Andreas" is the first match although Anna joined earlier: the first row in sorted order
    // counts.
    QTest::newRow("two") << QStringList{"Anna", "Andreas", "Bob"} << "an"
                         << "Andreas" << 2;
    QTest::newRow("one") << QStringList{"Anna", "Bob"} << "AN"
                         << "Anna" << 1;
    QTest::newRow("none") << QStringList{"Anna", "Bob"} << "x"
                          << "" << 0;
    // "Bobby" would sort after the last row, so the search must cope with a position beyond the
    // end.
    QTest::newRow("past the end") << QStringList{"Anna", "Bob"} << "Bobby"
                                  << "" << 0;
    // The empty prefix matches all rows, starting with the first.
    QTest::newRow("empty prefix") << QStringList{"Anna", "Bob"} << ""
                                  << "Anna" << 2;
}

void TstUserListModel::prefixSearch() {
    QFETCH(QStringList, users);
    QFETCH(QString, prefix);
    QFETCH(QString, first);
    QFETCH(int, count);
    UserListModel m;
    for (const QString& u : users)
        m.addUser(u, 1);
    // On a miss, nickAt gets whatever findPrefix returned and has to answer with an empty string.
    QCOMPARE(m.nickAt(m.findPrefix(prefix)), first);
    QCOMPARE(m.countPrefix(prefix), count);
}

// The crowded channel: one reset for the list, then single-row changes only.
void TstUserListModel::bigChannel() {
    NorvoChatUsers users;
    // 7919 shares no factor with 10000, so each number from 0 to 9999 occurs once, in scrambled
    // order: 0, 7919, 5838 and so on. The rights alternate between 1 and 3.
    for (int i = 0; i < 10000; ++i)
        users.AddBy(QStringLiteral("user%1").arg((i * 7919) % 10000), 1 | (i % 2) * 2);
    UserListModel m;
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    m.setUsers(users);
    QCOMPARE(m.count(), 10000);
    // One join and one removal per step keep the count at 10000. i * 3 reaches at most 7497, so
    // each name removed exists and is used once.
    for (int i = 0; i < 2500; ++i) {
        m.addUser(QStringLiteral("guest%1").arg(i), 1);
        QVERIFY(m.removeUser(QStringLiteral("user%1").arg(i * 3)));
    }
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 2500);
    QCOMPARE(removed.count(), 2500);
    QCOMPARE(m.count(), 10000);
    // lessThan must hold strictly between neighbours, which proves the order and rules out
    // duplicates.
    for (int i = 1; i < m.count(); ++i)
        QVERIFY(UserListModel::lessThan(*m.entry(i - 1), *m.entry(i)));
}

QTEST_MAIN(TstUserListModel)
#include "tst_userlistmodel.moc"
