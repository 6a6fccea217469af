// Chat user records and the keyed list the engine passes with its events.
#include "engine/norvochatuser.h"

#include <QtTest>

// Each test builds its own list or record, so the order in which Qt Test runs the slots does not
// matter.
class TestChatUser : public QObject {
    Q_OBJECT
private slots:
    void level_data();
    void level();
    void addByRefusesSameNameInOtherCase();
    void itemByKeyAndPosition();
    void removeAndClear();
    void travelsInVariant();
};

// The rows turn on single bits: 12 is 8 + 4 and the higher level wins, giving 2. 6 is 4 + 2 and
// gives 1, while 3 is 2 + 1 and gives 0, so the shared 2 does not raise the level.
void TestChatUser::level_data() {
    QTest::addColumn<qint32>("rights");
    QTest::addColumn<int>("level");
    QTest::newRow("permanent and temporary operator") << 12 << 2;
    QTest::newRow("permanent operator") << 8 << 2;
    QTest::newRow("temporary operator, registered") << 6 << 1;
    QTest::newRow("may speak, registered") << 3 << 0;
    QTest::newRow("nothing") << 0 << 0;
}

void TestChatUser::level() {
    QFETCH(qint32, rights);
    QFETCH(int, level);
    NorvoChatUser u;
    u.ChnRights = rights;
    QCOMPARE(u.Level(), level);
}

void TestChatUser::addByRefusesSameNameInOtherCase() {
    NorvoChatUsers users;
    QVERIFY(users.AddBy(QStringLiteral("Anna"), 6));
    // A refused add must leave the first entry whole: rights stay 6, not 2, and the spelling stays
    // Anna.
    QVERIFY(!users.AddBy(QStringLiteral("anna"), 2));
    QCOMPARE(users.Count(), 1);
    QCOMPARE(users.Item(QStringLiteral("ANNA"))->ChnRights, 6);
    QCOMPARE(users.Item(QStringLiteral("ANNA"))->Name, QStringLiteral("Anna"));
}

void TestChatUser::itemByKeyAndPosition() {
    NorvoChatUsers users;
    users.AddBy(QStringLiteral("Anna"));
    users.AddBy(QStringLiteral("Bob"), 0, true, true, QStringLiteral("weg"), 0,
                QStringLiteral("http://x/b.png"));
    QCOMPARE(users.Item(1)->Name, QStringLiteral("Anna"));
    QCOMPARE(users.Item(2)->AwayMsg, QStringLiteral("weg"));
    // Positions run from 1 to Count(), so with two users both 3 and 0 are outside and give null.
    // This must come before Carl is added, who would take position 3.
    QVERIFY(users.Item(3) == nullptr);
    QVERIFY(users.Item(0) == nullptr);
    QVERIFY(users.Item(QStringLiteral("Carl")) == nullptr);
    NorvoChatUser carl;
    carl.Name = QStringLiteral("Carl");
    // Here the key differs from the record's Name: keys() returns it as given, while the duplicate
    // check ignores case.
    QVERIFY(users.Add(carl, QStringLiteral("carl")));
    QVERIFY(!users.Add(carl, QStringLiteral("CARL")));
    QCOMPARE(users.keys(), (QStringList{"Anna", "Bob", "carl"}));
}

void TestChatUser::removeAndClear() {
    NorvoChatUsers users;
    for (const char* n : {"Anna", "Bob", "Carl"})
        users.AddBy(QString::fromLatin1(n));
    // Position 2 is Bob; counting from 0 would remove Carl and fail the keys() check below.
    QVERIFY(users.Remove(2));
    QVERIFY(users.Remove(QStringLiteral("anna")));
    QVERIFY(!users.Remove(QStringLiteral("anna")));
    QCOMPARE(users.keys(), QStringList{"Carl"});
    users.Clear();
    QCOMPARE(users.Count(), 0);
}

void TestChatUser::travelsInVariant() {
    NorvoChatUsers users;
    users.AddBy(QStringLiteral("Anna"), 6, false, true);
    const QVariant v = QVariant::fromValue(users);
    const auto back = v.value<NorvoChatUsers>();
    // A failed conversion yields an empty list, so this check also stops the test before the null
    // pointer from Item() would be dereferenced.
    QCOMPARE(back.Count(), 1);
    QCOMPARE(*back.Item(QStringLiteral("anna")), *users.Item(QStringLiteral("Anna")));
}

QTEST_GUILESS_MAIN(TestChatUser)
#include "tst_chatuser.moc"
