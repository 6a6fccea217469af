// The character helper library: line sanitising, case forcing and the challenge answer.
#include "support/norvo32.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QTimeZone>

using namespace norvo32;

// Checks the character helpers, most of which change their argument in place, and the challenge
// answer. Qt Test runs each private slot as a test of its own; a slot with a twin ending in _data
// runs once for each row the twin adds and reads that row's columns with QFETCH. The slots share
// no state, so their order does not matter. The challenge slots approach one function from four
// sides: pinned answers, the letters it may use, the spread of its answers, and its response to a
// change in each input.
class TestNorvo32 : public QObject {
    Q_OBJECT
private slots:
    void safeCharsBytes_data();
    void safeCharsBytes();
    void safeCharsText();
    void occCnt();
    void reverseString();
    void forceLowerCase_data();
    void forceLowerCase();
    void utToLocal();
    void challengeKey();
    void challengeIsDeterministic();
    void challengeAlphabet();
    void challengeDependsOnEveryInput();
};

void TestNorvo32::safeCharsBytes_data() {
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("line feed kept") << QByteArray("a\nb\n") << QByteArray("a\nb\n");
    // The length is given because the literal holds a NUL, where a plain conversion would stop.
    // Ten bytes are the nine written ones plus the literal's own terminator, which accounts for
    // the third space at the end.
    QTest::newRow("controls to spaces") << QByteArray("a\rb\tc\0d\x1F\x7F", 10) << QByteArray("a b c d   ");
    // The literal is split before "e" because a hex escape takes in every hex digit that follows,
    // so \x9F and e would merge into one escape.
    QTest::newRow("utf-8 kept") << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                              "e \xF0\x9F\x98\x80")
                                << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                              "e \xF0\x9F\x98\x80");
    QTest::newRow("hash kept") << QByteArray("g#chan#a") << QByteArray("g#chan#a");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // Every byte value at every position of an eight-byte word.
    QByteArray all, safe;
    // Each round puts shift filler bytes before the 256 values, so byte 0 lands at offsets 0, 257,
    // 515, 774, 1034, 1295, 1557 and 1820. Modulo 8 these are 0, 1, 3, 6, 2, 7, 5 and 4: each
    // place in a word comes up once, for every value.
    for (int shift = 0; shift < 8; ++shift) {
        all += QByteArray(shift, 'x');
        safe += QByteArray(shift, 'x');
        for (int c = 0; c < 256; ++c) {
            all += char(c);
            // c is an int, so 128 to 255 stay positive here and are kept; as signed chars they
            // would be negative and count as below 32.
            safe += (c < 32 && c != '\n') || c == 127 ? ' ' : char(c);
        }
    }
    QTest::newRow("every byte anywhere") << all << safe;
}

void TestNorvo32::safeCharsBytes() {
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QByteArray bytes = in;
    SafeChars(bytes);
    QCOMPARE(bytes, out);
    QCOMPARE(bytes.size(), in.size());
}

void TestNorvo32::safeCharsText() {
    // Every byte value: length kept, line feed kept, 128-255 kept, controls gone.
    QString text;
    for (int c = 0; c < 256; ++c)
        text += QChar(char16_t(c));
    // The euro sign lies above 255, the one character here outside Latin-1, and has to come back
    // as a question mark. It is also the 257th character.
    text += QStringLiteral(u"\u20AC");
    SafeChars(text);
    QCOMPARE(text.size(), 257);
    for (int c = 0; c < 256; ++c) {
        const bool control = (c < 32 && c != '\n') || c == 127;
        QCOMPARE(int(text[c].unicode()), control ? int(' ') : c);
    }
    QCOMPARE(text[256], QLatin1Char('?'));
}

void TestNorvo32::occCnt() {
    // The space at the end counts too, hence three and not two.
    QCOMPARE(OccCnt(QLatin1Char(' '), u"a b c "), 3);
    QCOMPARE(OccCnt(QLatin1Char('#'), u""), 0);
    QCOMPARE(OccCnt(QLatin1Char('x'), u"abc"), 0);
}

void TestNorvo32::reverseString() {
    QString s = QStringLiteral("abc");
    ReverseString(s);
    QCOMPARE(s, QStringLiteral("cba"));
    s.clear();
    ReverseString(s);
    QVERIFY(s.isEmpty());
}

// The share of capitals among the letters decides whether the whole text is lowered. "HALLO Alle"
// has 6 of 9 and changes; "Hallo Alle Zusammen" has 3 of 17 and stays.
void TestNorvo32::forceLowerCase_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("shouting") << "HALLO ALLE ZUSAMMEN"
                              << "hallo alle zusammen";
    QTest::newRow("mostly shouting") << "HALLO Alle"
                                     << "hallo alle";
    QTest::newRow("normal text") << "Hallo Alle Zusammen"
                                 << "Hallo Alle Zusammen";
    // 2 of 7 is about 0.29, under the limit of 0.33, so the capitals stay.
    QTest::newRow("below the ratio") << "ABcdefg"
                                     << "ABcdefg";
    QTest::newRow("just above the ratio") << "ABcdef"
                                          << "abcdef"; // 2 of 6 is more than 0.33
    // All its letters are capitals, yet two letters are too few to judge by.
    QTest::newRow("fewer than four letters") << "OK!"
                                             << "OK!";
    QTest::newRow("umlauts") << QStringLiteral(u"ÄRGER ÜBER ÖL") << QStringLiteral(u"ärger über öl");
    QTest::newRow("sharp s and digits") << QStringLiteral(u"STRAßE 12") << QStringLiteral(u"straße 12");
    // With no letters there is no share to work out, and the text comes back as it was.
    QTest::newRow("no letters") << "1234 !!"
                                << "1234 !!";
}

void TestNorvo32::forceLowerCase() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QString text = in;
    ForceLowerCaseW(text, 0.33f);
    QCOMPARE(text, out);
    QCOMPARE(text.size(), in.size());
}

void TestNorvo32::utToLocal() {
    const QDateTime utc(QDate(2026, 7, 1), QTime(12, 0), QTimeZone::utc());
    // The argument carries UTC clock fields but is marked as local time, so the function has to go
    // by the fields and ignore the mark. Two hours ahead of UTC, 12:00 goes in and 14:00 comes
    // out.
    const QDateTime local = UT2LocalTime(QDateTime(utc.date(), utc.time()));
    QCOMPARE(local.toUTC(), utc);
    // Comparing two QDateTime values compares the moment, not the zone, so the kind of time needs
    // its own check.
    QCOMPARE(local.timeSpec(), Qt::LocalTime);
    QVERIFY(!UT2LocalTime(QDateTime()).isValid());
}

void TestNorvo32::challengeKey() {
    const QString key = ChallengeKey();
    QCOMPARE(key.size(), 20);
    QCOMPARE(ChallengeKey(), key);
}

void TestNorvo32::challengeIsDeterministic() {
    // Both ends of the qint32 range and a small negative number are in the set, so sign handling
    // takes part.
    const std::array<qint32, 5> values{1, -2, 300000, 0x7FFFFFFF, qint32(0x80000000u)};
    const QByteArray a = Challenge(values, ChallengeKey());
    QCOMPARE(a.size(), 8);
    QCOMPARE(Challenge(values, ChallengeKey()), a);
    // Pinned (computed apart from this code): client and local server must agree across builds.
    QCOMPARE(Challenge({1, 2, 3, 4, 5}, ChallengeKey()), QByteArray("8bSdKCcQ"));
    QCOMPARE(Challenge({0, 0, 0, 0, 0}, ChallengeKey()), QByteArray("pbe8kUzN"));
    QCOMPARE(Challenge({-1, 0, 0, 0, 0}, ChallengeKey()), QByteArray("6eqmZn.o"));
}

void TestNorvo32::challengeAlphabet() {
    // Never a line feed, carriage return or "#": the answer travels inside a protocol line.
    QRandomGenerator rng(20260101);
    QSet<QByteArray> seen;
    for (int i = 0; i < 20000; ++i) {
        std::array<qint32, 5> values;
        for (qint32& v : values)
            v = qint32(rng.generate());
        const QByteArray answer = Challenge(values, ChallengeKey());
        QCOMPARE(answer.size(), 8);
        for (char c : answer) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '.' || c == '-';
            QVERIFY2(ok, answer.constData());
        }
        seen.insert(answer);
    }
    // At most nine repeats in 20000 draws pass. Eight characters from an alphabet of 64 give 2^48
    // possible answers, so an even spread would hardly show one.
    QVERIFY(seen.size() > 19990);
}

void TestNorvo32::challengeDependsOnEveryInput() {
    const std::array<qint32, 5> base{11, 22, 33, 44, 55};
    const QByteArray reference = Challenge(base, ChallengeKey());
    for (int i = 0; i < 5; ++i) {
        std::array<qint32, 5> changed = base;
        // Flips the lowest bit of one value, 11 to 10 or 22 to 23, while the other four keep their
        // base values because changed is copied afresh in each round.
        changed[i] ^= 1;
        QVERIFY(Challenge(changed, ChallengeKey()) != reference);
    }
    QString otherKey = ChallengeKey();
    // Index 19 is the last of the key's 20 characters, so a key that is read only in part would
    // show here.
    otherKey[19] = QLatin1Char('?');
    QVERIFY(Challenge(base, otherKey) != reference);
}

QTEST_GUILESS_MAIN(TestNorvo32)
#include "tst_norvo32.moc"
