// The keyed collection: case-insensitive keys, insertion order, failing duplicates.
#include "support/keyedlist.h"

#include <memory>
#include <QRandomGenerator>
#include <QTest>

// Exercises KeyedList, which keeps entries in order and finds them through an index over
// case-folded keys. The small tests each pin one rule: the first spelling is kept, a duplicate is
// refused without effect, and positions and lookups stay in step after inserting, removing,
// copying and moving. The folding tests hold fold() to QString::toCaseFolded(), because keys
// folded in different ways must still meet in the index. The last test drives a list and a plain
// model through the same random steps and compares them.
class TestKeyedList : public QObject {
    Q_OBJECT
private slots:
    void caseInsensitiveKeys();
    void duplicateAddFails();
    void keepsInsertionOrder();
    void insertAtPosition();
    void removeKeepsTheRest();
    void copyIsIndependent();
    void moveOnlyValues();
    void foldsBeyondAscii();
    void foldAgreesWithCaseFolding_data();
    void foldAgreesWithCaseFolding();
    void keysMeetAsFolded_data();
    void keysMeetAsFolded();
    void agreesWithAPlainModel();
};

void TestKeyedList::caseInsensitiveKeys() {
    KeyedList<int> list;
    QVERIFY(list.add(QStringLiteral("Anna"), 1));
    QVERIFY(list.contains(QStringLiteral("ANNA")));
    QVERIFY(list.contains(QStringLiteral("anna")));
    QCOMPARE(*list.find(QStringLiteral("aNNa")), 1);
    // Lookups ignore case, but the key comes back as it was first added.
    QCOMPARE(list.storedKey(QStringLiteral("ANNA")), QStringLiteral("Anna"));
    QCOMPARE(list.value(QStringLiteral("bob"), -1), -1);
    // find() returns a pointer to the value, null for a missing key; value() gives the caller's
    // default instead.
    QVERIFY(!list.find(QStringLiteral("bob")));
    QCOMPARE(list.storedKey(QStringLiteral("bob")), QString());
}

void TestKeyedList::duplicateAddFails() {
    KeyedList<QString> list;
    QVERIFY(list.add(QStringLiteral("Chan"), QStringLiteral("first")));
    QVERIFY(!list.add(QStringLiteral("CHAN"), QStringLiteral("second")));
    // Position 0 is valid, so it is the key alone that makes this insert fail.
    QVERIFY(!list.insert(0, QStringLiteral("chan"), QStringLiteral("third")));
    QCOMPARE(list.count(), 1);
    // The refused calls changed neither the value nor the stored spelling.
    QCOMPARE(list.value(QStringLiteral("chan")), QStringLiteral("first"));
    QCOMPARE(list.storedKey(QStringLiteral("chan")), QStringLiteral("Chan"));
}

void TestKeyedList::keepsInsertionOrder() {
    KeyedList<int> list;
    // Neither sorted nor in one case, so a list that sorted its keys would be noticed.
    const QStringList keys{"zeta", "Alpha", "mu", "beta"};
    for (int i = 0; i < keys.size(); ++i)
        QVERIFY(list.add(keys[i], i));
    QCOMPARE(list.keys(), keys);
    QStringList walked;
    for (const auto& e : list)
        walked << e.key;
    QCOMPARE(walked, keys);
    for (int i = 0; i < keys.size(); ++i) {
        QCOMPARE(list.at(i), i);
        QCOMPARE(list.entryAt(i).key, keys[i]);
    }
}

void TestKeyedList::insertAtPosition() {
    KeyedList<int> list;
    list.add(QStringLiteral("a"), 1);
    list.add(QStringLiteral("c"), 3);
    QVERIFY(list.insert(1, QStringLiteral("b"), 2));
    QVERIFY(list.insert(0, QStringLiteral("first"), 0));
    // A position past the end is not an error: the entry is appended.
    QVERIFY(list.insert(99, QStringLiteral("last"), 4));
    QCOMPARE(list.keys(), (QStringList{"first", "a", "b", "c", "last"}));
    // The entry went in at position 1 and was pushed to 2 by the insert at the front; the index
    // must have followed.
    QCOMPARE(*list.find(QStringLiteral("B")), 2);
}

void TestKeyedList::removeKeepsTheRest() {
    KeyedList<int> list;
    // Each value is the character code of its key, which ties value and key together after
    // positions shift.
    for (const char* k : {"a", "b", "c", "d"})
        list.add(QString::fromLatin1(k), k[0]);
    QVERIFY(list.remove(QStringLiteral("B")));
    QVERIFY(!list.remove(QStringLiteral("b")));
    // After "b" has gone this takes "a", leaving c and d. Positions outside the list return false
    // and change nothing.
    QVERIFY(list.removeAt(0));
    QVERIFY(!list.removeAt(5));
    QVERIFY(!list.removeAt(-1));
    QCOMPARE(list.keys(), (QStringList{"c", "d"}));
    QVERIFY(!list.contains(QStringLiteral("a")));
    // A removed key can be added again, at the end.
    QVERIFY(list.add(QStringLiteral("A"), 'A'));
    QCOMPARE(list.keys(), (QStringList{"c", "d", "A"}));
    // "d" has moved from position 3 to 1, so its index entry must have been adjusted by both
    // removals.
    QCOMPARE(list.value(QStringLiteral("d")), int('d'));
    list.clear();
    QVERIFY(list.isEmpty());
    QVERIFY(!list.contains(QStringLiteral("c")));
    // clear() has to empty the index as well, or this key would still count as a duplicate.
    QVERIFY(list.add(QStringLiteral("c"), 1));
}

void TestKeyedList::copyIsIndependent() {
    KeyedList<int> a;
    a.add(QStringLiteral("x"), 1);
    a.add(QStringLiteral("y"), 2);
    // From here b is changed in value, by removal and by addition; none of it may show in a.
    KeyedList<int> b = a;
    *b.find(QStringLiteral("x")) = 10;
    b.remove(QStringLiteral("y"));
    b.add(QStringLiteral("z"), 3);
    QCOMPARE(a.keys(), (QStringList{"x", "y"}));
    QCOMPARE(a.value(QStringLiteral("x")), 1);
    QCOMPARE(b.keys(), (QStringList{"x", "z"}));
    // The copy's index points into its own items: lookups after the source is gone still work.
    {
        KeyedList<int> source;
        source.add(QStringLiteral("k"), 7);
        // Replaces the former contents of b; the source is destroyed at the end of this block.
        b = source;
    }
    QCOMPARE(b.value(QStringLiteral("K")), 7);
    QVERIFY(b.remove(QStringLiteral("k")));
    QVERIFY(b.isEmpty());
    const KeyedList<int>& self = a;
    // Assigning a list to itself must not clear it before copying: both entries are still there.
    a = self;
    QCOMPARE(a.count(), 2);
}

void TestKeyedList::moveOnlyValues() {
    KeyedList<std::shared_ptr<int>> list;
    list.add(QStringLiteral("p"), std::make_shared<int>(5));
    KeyedList<std::shared_ptr<int>> moved = std::move(list);
    // The first star follows the pointer from find(), the second the shared_ptr stored in the
    // list.
    QCOMPARE(**moved.find(QStringLiteral("P")), 5);
    QVERIFY(moved.remove(QStringLiteral("p")));
}

// Case is ignored for letters outside ASCII too: Ä and ä are one key.
void TestKeyedList::foldsBeyondAscii() {
    KeyedList<int> list;
    QVERIFY(list.add(QStringLiteral(u"Ärger"), 1));
    QVERIFY(list.contains(QStringLiteral(u"ärger")));
    QVERIFY(!list.add(QStringLiteral(u"ÄRGER"), 2));
}

// The ASCII road and the Unicode one fold alike; a key that is already folded is not copied.
void TestKeyedList::foldAgreesWithCaseFolding_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("shared"); // the folded key is the given one, no copy made
    QTest::newRow("null") << QString() << true;
    QTest::newRow("empty") << QStringLiteral("") << true;
    QTest::newRow("folded") << QStringLiteral("c lobby") << true;
    QTest::newRow("capitals") << QStringLiteral("C Lobby") << false;
    QTest::newRow("capitals late") << QStringLiteral("user4711XY") << false;
    // @ and [ stand just outside A to Z, ` and { just outside a to z. Only the A and Z may change,
    // so a range off by one shows here.
    QTest::newRow("around the letters") << QStringLiteral("@[`{AZaz09~\x7F") << false;
    // An ASCII capital comes before the first umlaut, so the key cannot be finished by ASCII rules
    // after folding has begun.
    QTest::newRow("umlaut after capitals") << QStringLiteral(u"D Ärger Über") << false;
    QTest::newRow("sharp s") << QStringLiteral(u"STRAßE") << false;
    QTest::newRow("greek") << QStringLiteral(u"ΣΊΣΥΦΟΣ") << false;
    // All characters lie below U+0100, yet É has to become é: fitting into one byte is not the
    // same as being ASCII.
    QTest::newRow("latin-1 only") << QString::fromLatin1("Caf\xC9 \xFF") << false;
}

void TestKeyedList::foldAgreesWithCaseFolding() {
    QFETCH(QString, key);
    QFETCH(bool, shared);
    const QString folded = KeyedList<int>::fold(key);
    QCOMPARE(folded, key.toCaseFolded());
    // Equal data pointers mean that both strings share one buffer, so this tells a shared key from
    // an equal copy.
    QCOMPARE(folded.constData() == key.constData(), shared);
    KeyedList<int> list;
    QVERIFY(list.add(key, 1));
    QCOMPARE(list.value(key.toLower()), 1);
}

// Two keys are one exactly when their case foldings are equal, whichever road each folds by:
// also a non-ASCII key that folds onto an ASCII one, and keys longer than a hashed piece.
void TestKeyedList::keysMeetAsFolded_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // 100 + 4 + 60 = 164 characters, with the capitals only behind the first hundred.
    const QString longKey = QString(100, u'x') + u"Anna" + QString(60, u'Y');
    QTest::newRow("capitals") << QStringLiteral("User4711") << QStringLiteral("uSER4711");
    // U+212A folds to a plain k, so a key with a non-ASCII character equals an ASCII one and needs
    // the same hash.
    QTest::newRow("kelvin sign") << QStringLiteral("Kate") << QStringLiteral(u"\u212Aate");
    // U+017F folds to s, here with the non-ASCII key added first.
    QTest::newRow("long s") << QStringLiteral(u"\u017Fam") << QStringLiteral("SAM");
    QTest::newRow("umlauts") << QStringLiteral(u"Ärger") << QStringLiteral(u"äRGER");
    QTest::newRow("long") << longKey << longKey.toUpper();
    // Position 130 lies in the run of Y, from 104 to 163; a z there must make another key although
    // the first 130 characters agree.
    QTest::newRow("long, one differs") << longKey << QString(longKey).replace(130, 1, u'z');
    // [ is 0x5B and { is 0x7B, 0x20 apart like a capital and its small letter. Folding by setting
    // that bit without a range check would merge them; @ and ` are the same case.
    QTest::newRow("bracket and caret") << QStringLiteral("a[") << QStringLiteral("A{");
    QTest::newRow("at sign") << QStringLiteral("@") << QStringLiteral("`");
    QTest::newRow("prefix") << QStringLiteral("Anna") << QStringLiteral("ANNAS");
}

void TestKeyedList::keysMeetAsFolded() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    // The expectation comes from Qt's own folding, so a row states only the two keys.
    const bool same = first.toCaseFolded() == second.toCaseFolded();
    KeyedList<int> list;
    QVERIFY(list.add(first, 1));
    QCOMPARE(list.contains(second), same);
    QCOMPARE(list.add(second, 2), !same);
    // For equal keys the second add was refused and 1 remains; otherwise the second key has its
    // own value 2.
    QCOMPARE(list.value(second), same ? 1 : 2);
    QVERIFY(list.remove(second));
    // Removing by the second key takes the shared entry away, or leaves the first key alone if
    // they differ.
    QCOMPARE(list.contains(first), !same);
}

// Thousands of additions, insertions and removals in random order against a plain list searched
// by folded key: the index grows, its runs of places close up after removals, and lookups, order
// and copies stay right throughout.
void TestKeyedList::agreesWithAPlainModel() {
    // The folded key is stored with the entry, so a search folds only the key looked for.
    struct Item {
        QString key;
        int value;
        QString folded;
    };
    QList<Item> model;
    // Linear search for the entry with the same folded key, -1 if there is none. Keys are unique
    // in the model, so the first hit is the only one.
    const auto at = [&model](const QString& key) {
        const QString folded = key.toCaseFolded();
        for (qsizetype i = 0; i < model.size(); ++i)
            if (model[i].folded == folded)
                return i;
        return qsizetype(-1);
    };
    // Compares count, order, stored spelling and values, then looks up each key in capitals, so
    // the index is tested apart from the order.
    const auto check = [&model](const KeyedList<int>& list) {
        QCOMPARE(list.count(), model.size());
        qsizetype i = 0;
        for (const auto& e : list) {
            QCOMPARE(e.key, model[i].key);
            QCOMPARE(e.value, model[i].value);
            ++i;
        }
        for (const Item& item : model)
            QCOMPARE(list.value(item.key.toUpper(), -1), item.value);
    };
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    QRandomGenerator rng(17);
    const auto randomKey = [&rng] {
        // Short and long names, changed case, and some beyond ASCII that fold onto others.
        static const QString tails[] = {QString(),
                                        QStringLiteral("x"),
                                        QStringLiteral(u"Ä"),
                                        QStringLiteral(u"ä"),
                                        QStringLiteral(u"\u212A"),
                                        QStringLiteral("k"),
                                        QStringLiteral("_lang_genug")};
        // 400 numbers and 7 endings, but Ä and ä fold alike, as do U+212A and k. That leaves 400 *
        // 5 = 2000 different keys, so 20000 steps meet many duplicates.
        QString key = QStringLiteral("U") + QString::number(rng.bounded(400)) + tails[rng.bounded(7)];
        return rng.bounded(2) ? key.toUpper() : key;
    };
    KeyedList<int> list;
    for (int step = 0; step < 20000; ++step) {
        const QString key = randomKey();
        // Looked up before the list is touched: it decides what each call below must return and
        // whether the model changes too.
        const qsizetype found = at(key);
        // Two cases in five add, one inserts, one removes and one only looks, so the list tends to
        // grow while removals keep opening gaps.
        switch (rng.bounded(5)) {
        case 0:
        case 1:
            QCOMPARE(list.add(key, step), found < 0);
            if (found < 0)
                model.append({key, step, key.toCaseFolded()});
            break;
        case 2: {
            // Ranges from 0 to size + 1, one past the last valid position, to include the append
            // rule.
            const qsizetype before = rng.bounded(int(model.size()) + 2);
            QCOMPARE(list.insert(before, key, step), found < 0);
            // The model clamps the position itself, as the list is expected to do.
            if (found < 0)
                model.insert(qMin(before, model.size()), {key, step, key.toCaseFolded()});
            break;
        }
        case 3:
            QCOMPARE(list.remove(key), found >= 0);
            if (found >= 0)
                model.removeAt(found);
            break;
        default:
            QCOMPARE(list.contains(key), found >= 0);
            QCOMPARE(list.storedKey(key), found >= 0 ? model[found].key : QString());
            break;
        }
        if (step % 2500 == 0) {
            check(list);
            const KeyedList<int> copy = list;
            check(copy);
            // Moves the contents out and back, so both move construction and assignment to a
            // moved-from list are covered before the next steps use it.
            KeyedList<int> moved = std::move(list);
            check(moved);
            list = std::move(moved);
            // A failing QCOMPARE inside check() returns only from the lambda, so the failure has
            // to be asked for here to end the slot.
            if (QTest::currentTestFailed())
                return;
        }
    }
    check(list);
    // Emptied one by one, then refilled: no place is left taken.
    while (!model.isEmpty()) {
        // Removing at the front shifts the remaining entries each time, the hardest case for the
        // positions held in the index.
        QVERIFY(list.removeAt(0));
        model.removeFirst();
    }
    QVERIFY(list.isEmpty());
    // A thousand new keys must all go in, and none may be mistaken for a removed one.
    for (int i = 0; i < 1000; ++i)
        QVERIFY(list.add(QString::number(i), i));
    QCOMPARE(list.count(), 1000);
}

QTEST_GUILESS_MAIN(TestKeyedList)
#include "tst_keyedlist.moc"
