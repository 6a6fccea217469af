// The byte-level field helpers against the support library's text helpers, the argument checks,
// and the line cutter's framing and cap.
#include "engine/linecutter.h"
#include "engine/wireformat.h"
#include "support/encoding.h"
#include "support/textfields.h"

#include <QtTest>

// The splitting and decoding tests mostly carry no expected values: the support library's text
// helpers are run on the same input and serve as the reference. A change made to both sides alike
// would therefore go unnoticed. The cutter tests instead state their lines outright and read them
// through drain().
class TestWireFormat : public QObject {
    Q_OBJECT
private slots:
    void splitFields_data();
    void splitFields();
    void splitAll_data();
    void splitAll();
    void getField_data();
    void getField();
    void fieldReader();
    void toInt_data();
    void toInt();
    void checks_data();
    void checks();
    void cutMessage_data();
    void cutMessage();
    void idleText();
    void freeText_data();
    void freeText();
    void freeTextAgreesWithUtf8ToText();
    void nameCache();

    void cutterSplitsAtLineFeeds();
    void cutterDropsOverLongLine();
    void cutterKeepsLineAtCap();
    void cutterDropsOverLongCompleteLine();
    void cutterMemoryStaysBounded();
    void cutterTakesArrivals_data();
    void cutterTakesArrivals();
    void cutterTakenLineOverCap();
};

// The fields are views into the text that was split and own no bytes, so that text must outlive
// this call. Turning them into strings lets them be compared with the reference's list.
static QStringList viewsToText(const wire::Fields& f) {
    QStringList out;
    for (QByteArrayView v : f)
        out << BytesToText(v);
    return out;
}

void TestWireFormat::splitFields_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("maxFields");
    // Start 1 skips the command letter. What follows has six pieces for a limit of five, so the
    // limit is met while a separator is still to come.
    QTest::newRow("limit keeps the rest") << 1 << QByteArray("gchan#nick#0#a#hello#world") << 5;
    QTest::newRow("trailing separator") << 0 << QByteArray("a#") << 0;
    QTest::newRow("empty") << 0 << QByteArray("") << 0;
    QTest::newRow("empty inner field") << 0 << QByteArray("a##b") << 0;
    QTest::newRow("two trailing") << 0 << QByteArray("a#b##") << 0;
    QTest::newRow("only the command") << 1 << QByteArray("g") << 0;
    QTest::newRow("command and separator") << 1 << QByteArray("g#") << 0;
    // Both fields allowed are filled just as the last separator is reached, so the limit and the
    // trailing separator meet at one spot.
    QTest::newRow("limit hit at the trailing sep") << 0 << QByteArray("a#b#") << 2;
    QTest::newRow("limit one") << 0 << QByteArray("a#b#c") << 1;
    // The start lies two bytes beyond the end of the text, which must not lead to a read outside
    // it.
    QTest::newRow("start past end") << 5 << QByteArray("abc") << 0;
    QTest::newRow("start 3") << 3 << QByteArray("~a#1#2#3#4#5") << 0;
    QTest::newRow("only separators") << 0 << QByteArray("###") << 0;
}

void TestWireFormat::splitFields() {
    QFETCH(int, start);
    QFETCH(QByteArray, text);
    QFETCH(int, maxFields);
    QStringList expected;
    // SplitFields fills the list and returns the count, and both are compared: a wrong return
    // value would slip through if the lists alone were checked.
    const int n = SplitFields(start, BytesToText(text), expected, QStringLiteral("#"), maxFields);
    wire::Fields f;
    QCOMPARE(wire::splitFields(start, text, f, '#', maxFields), qsizetype(n));
    QCOMPARE(viewsToText(f), expected);
}

void TestWireFormat::splitAll_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("user entry with flags") << 0 << QByteArray("Anna:6:a");
    QTest::newRow("user entry, empty flags") << 0 << QByteArray("Bob:0:");
    QTest::newRow("user entry, no flags") << 0 << QByteArray("Carl:4");
    QTest::newRow("channel info") << 1 << QByteArray("oLobby#5#Topic");
    QTest::newRow("channel info, empty url") << 1 << QByteArray("oLobby#5#Topic#");
    QTest::newRow("bare command") << 1 << QByteArray("o");
    QTest::newRow("empty") << 0 << QByteArray("");
}

void TestWireFormat::splitAll() {
    QFETCH(int, start);
    QFETCH(QByteArray, text);
    // The separator follows from the row: user entries hold a colon, the channel rows do not. The
    // empty text falls to "#".
    const char sep = text.contains(':') ? ':' : '#';
    QStringList expected;
    // The reference gets one more separator than splitAll does: "Carl:4" is split as "Carl:4:". So
    // splitAll must deliver the last field without a separator to close it, and must still report
    // an empty one, as in "Bob:0:".
    const int n =
        SplitFields(start, BytesToText(QByteArray(text + sep)), expected, QString(QLatin1Char(sep)), 0);
    wire::Fields f;
    QCOMPARE(wire::splitAll(start, text, f, sep), qsizetype(n));
    QCOMPARE(viewsToText(f), expected);
}

void TestWireFormat::getField_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("toEnd");
    QTest::newRow("nick") << QByteArray("aAlice#xyz") << 1 << true;
    QTest::newRow("to end") << QByteArray("pServer7") << 1 << true;
    // The same bytes and start as the row above; the two differ just in what is to happen when no
    // separator follows.
    QTest::newRow("not to end") << QByteArray("pServer7") << 1 << false;
    QTest::newRow("from the fourth") << QByteArray("=g#Anna") << 3 << true;
    // Start 3 equals the length of "=g#", so there is nothing left to read, not even an empty
    // byte.
    QTest::newRow("past the end") << QByteArray("=g#") << 3 << true;
    QTest::newRow("empty field") << QByteArray("x#") << 1 << true;
}

void TestWireFormat::getField() {
    QFETCH(QByteArray, text);
    QFETCH(int, start);
    QFETCH(bool, toEnd);
    QCOMPARE(BytesToText(wire::getField(text, start, toEnd)),
             GetField(BytesToText(text), QStringLiteral("#"), start, toEnd));
}

// Fields read one by one agree with a plain scan for separators, whatever the length of the
// text, where it starts and where its separators fall (within, across and after 16-byte blocks).
void TestWireFormat::fieldReader() {
    // The fixed seed makes each run produce the same texts, so a failure can be repeated.
    QRandomGenerator rng(99);
    for (int i = 0; i < 20000; ++i) {
        // One of the two characters is the separator and the other must pass as plain text, since
        // both are strewn into the input below.
        const char sep = rng.bounded(2) ? '#' : ':';
        // The upper bound is exclusive: lengths run from 0 to 69, enough for four full 16-byte
        // blocks and a remainder.
        QByteArray text(rng.bounded(0, 70), 'x');
        for (char& c : text) {
            // Of the eight values, 0 gives "#", 1 gives ":" and 2 to 7 give the letters "c" to
            // "h", so about a quarter of the bytes could be separators.
            const int r = rng.bounded(8);
            c = r == 0 ? '#' : r == 1 ? ':' : char('a' + r);
        }
        // Starts run up to one byte past the end. The scan clamps such a start to the text's
        // length, and the reader has to do the same.
        const qsizetype start = rng.bounded(0, int(text.size()) + 2);
        QList<QByteArray> expected;
        qsizetype at = qMin(start, text.size());
        for (qsizetype k = at; k < text.size(); ++k) {
            // A field counts once its separator has been seen; what follows the last one is the
            // rest. "ab#c" split at "#" gives the field "ab" and the rest "c".
            if (text[k] == sep) {
                expected << text.mid(at, k - at);
                at = k + 1;
            }
        }
        const QByteArray rest = text.mid(at);
        wire::FieldReader r(text, start, sep);
        QList<QByteArray> got;
        QByteArrayView field;
        while (r.take(field))
            got << field.toByteArray();
        // A second call after the end must fail as well, and must leave rest() as it was for the
        // comparison below.
        QVERIFY(!r.take(field));
        if (got != expected || r.rest() != rest)
            QFAIL(qPrintable(
                QStringLiteral("text %1 from %2 by %3").arg(QString::fromLatin1(text)).arg(start).arg(sep)));
    }
}

void TestWireFormat::toInt_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint32>("value");
    QTest::newRow("plain") << QByteArray("125") << 125;
    // Reading stops at the first byte that is not a digit and keeps the value so far: "12abc"
    // gives 12, "abc" gives 0.
    QTest::newRow("leading digits") << QByteArray("12abc") << 12;
    QTest::newRow("no digits") << QByteArray("abc") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    // A sign is not a digit: rights of "-1" must not set every bit.
    QTest::newRow("minus sign") << QByteArray("-7") << 0;
    // Twenty nines do not fit into 64 bits either, so the value has to be held at the maximum
    // while reading and cannot be clamped from a wider integer at the end.
    QTest::newRow("too large") << QByteArray("99999999999999999999") << std::numeric_limits<qint32>::max();
}

void TestWireFormat::toInt() {
    QFETCH(QByteArray, text);
    QFETCH(qint32, value);
    QCOMPARE(wire::toInt(text), value);
}

// The four columns are four separate rules for the same text. Line breaks fail under each of them;
// the other rows show where the rules part.
void TestWireFormat::checks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("nick");
    QTest::addColumn<bool>("chn");
    QTest::addColumn<bool>("arg");
    QTest::addColumn<bool>("message");
    QTest::newRow("plain") << "Anna" << true << true << true << true;
    QTest::newRow("space") << "Mein Raum" << false << true << true << true;
    // The hash is the field separator, so it is refused wherever a field may follow. The message
    // rule alone allows it.
    QTest::newRow("hash") << "a#b" << false << false << false << true;
    QTest::newRow("cr") << "a\rb" << false << false << false << false;
    QTest::newRow("lf") << "a\nb" << false << false << false << false;
    // An empty argument is legal because optional fields, such as a join password, are sent empty.
    // The other three rules refuse it.
    QTest::newRow("empty") << "" << false << false << true << false;
    // Blank is not the same as empty: three spaces pass as a channel name and as an argument, but
    // not as a message.
    QTest::newRow("spaces only") << "   " << false << true << true << false;
    QTest::newRow("umlaut") << QString::fromUtf8("Jürgen") << true << true << true << true;
}

void TestWireFormat::checks() {
    QFETCH(QString, text);
    QFETCH(bool, nick);
    QFETCH(bool, chn);
    QFETCH(bool, arg);
    QFETCH(bool, message);
    QCOMPARE(wire::isLegalNick(text), nick);
    QCOMPARE(wire::isLegalChn(text), chn);
    QCOMPARE(wire::isLegalArg(text), arg);
    QCOMPARE(wire::isLegalMessage(text), message);
}

void TestWireFormat::cutMessage_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cut");
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("short") << "Hallo"
                           << "Hallo";
    QTest::newRow("exactly 900") << QString(900, u'x') << QString(900, u'x');
    QTest::newRow("1000") << QString(1000, u'x') << QString(900, u'x');
    // The pair fills places 899 and 900 counted from zero, so a cut after 900 QChars falls between
    // its halves. Both are dropped and 899 remain.
    QTest::newRow("pair across the cut") << QString(899, u'x') + smiley + u"yy" << QString(899, u'x');
    // One place earlier the pair ends exactly at the limit, 898 + 2 = 900, and is kept whole; the
    // trailing "yy" goes.
    QTest::newRow("pair before the cut")
        << QString(898, u'x') + smiley + u"yy" << QString(898, u'x') + smiley;
}

void TestWireFormat::cutMessage() {
    QFETCH(QString, text);
    QFETCH(QString, cut);
    QCOMPARE(wire::cutMessage(text), cut);
}

// Names come back as their Latin-1 text whatever the cache held before (slots are shared by
// many names and get overwritten); a name seen again is the same shared text.
void TestWireFormat::nameCache() {
    // One cache serves the whole test, so later lookups run into slots that earlier names have
    // filled.
    wire::NameCache cache;
    QList<QByteArray> names;
    for (int i = 0; i < 20000; ++i)
        names << "User" + QByteArray::number(i) + (i % 7 ? "" : "\xE4\xFF");
    names << QByteArray(65, 'x') << QByteArray(64, 'y') << QByteArray("a#b") << QByteArray();
    // Short names that differ in one place only, each length read its own way.
    for (int length = 1; length <= 9; ++length)
        for (int bits = 0; bits < (1 << length); ++bits) {
            // Each bit of the counter chooses between "a" and the byte FF at one place: for length
            // 2 that gives "aa", "\xFFa", "a\xFF" and "\xFF\xFF". A comparison that passed over a
            // byte would return a neighbour's text.
            QByteArray name(length, 'a');
            for (int i = 0; i < length; ++i)
                if (bits & (1 << i))
                    name[i] = '\xFF';
            names << name;
        }
    // Every tenth text is kept while the rest push names out (whose allocations the cache then
    // reuses): the kept ones stay as they were.
    QList<QString> kept;
    // The second round asks for each name again after the whole list has gone through the cache,
    // so hits, misses and overwritten slots are all checked for content.
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString t = cache.text(names[i]);
            QCOMPARE(t, QString::fromLatin1(names[i]));
            if (round == 0 && i % 10 == 0)
                kept << t;
        }
    }
    // Texts were kept in the first round at indexes 0, 10, 20 and so on, hence entry i belongs to
    // names[i * 10].
    for (qsizetype i = 0; i < kept.size(); ++i)
        QCOMPARE(kept[i], QString::fromLatin1(names[i * 10]));
    const QString first = cache.text("Lobby");
    const QString again = cache.text(QByteArray("Lobby"));
    QCOMPARE(again, QStringLiteral("Lobby"));
    // The two lookups pass bytes from different places in memory, so the hit must rest on content
    // and not on address. Sharing shows that no second string was allocated.
    QVERIFY(again.isSharedWith(first));
}

// Minutes start at exactly 60 and there is no unit above them: 7384 is 123 * 60 + 4 and reads
// "123m4s", not hours.
void TestWireFormat::idleText() {
    QCOMPARE(wire::idleText(45), QStringLiteral("45s"));
    QCOMPARE(wire::idleText(59), QStringLiteral("59s"));
    QCOMPARE(wire::idleText(60), QStringLiteral("1m0s"));
    QCOMPARE(wire::idleText(125), QStringLiteral("2m5s"));
    QCOMPARE(wire::idleText(7384), QStringLiteral("123m4s"));
}

void TestWireFormat::freeText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QByteArray("Hallo Welt");
    QTest::newRow("umlauts") << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                           "e");
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80");
    // FC and DF are Latin-1 letters but do not form valid UTF-8 here. The row checks that both
    // decoders treat such bytes alike.
    QTest::newRow("latin-1 bytes") << QByteArray("Gr\xFC\xDF"
                                                 "e");
    QTest::newRow("bom kept") << QByteArray("\xEF\xBB\xBFx");
    // These three rows have the right bit pattern but forbidden values: a slash spelled in two
    // bytes, the surrogate U+D800 and U+110000. Looking at lead and continuation bits alone would
    // accept them.
    QTest::newRow("overlong") << QByteArray("\xC0\xAF");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80");
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("cut off") << QByteArray("ab\xC3");
    QTest::newRow("nonchar") << QByteArray("\xEF\xBF\xBE\xEF\xBF\xBF");
    // The length must be given, because the constructor would otherwise stop at the NUL and test
    // just "a".
    QTest::newRow("nul") << QByteArray("a\0b", 3);
}

void TestWireFormat::freeText() {
    QFETCH(QByteArray, bytes);
    QCOMPARE(wire::freeText(bytes), Utf8ToText(bytes));
}

void TestWireFormat::freeTextAgreesWithUtf8ToText() {
    // Random byte strings built mostly from UTF-8 lead and continuation bytes, between runs of
    // ASCII and whole sequences, so that faults fall anywhere in or across sixteen-byte blocks
    // and near the end.
    QRandomGenerator rng(1234);
    // The values sit at the edges of the ranges UTF-8 allows. After F4, for instance, 8F is the
    // last legal second byte and 90 the first illegal one; after ED the same holds for 9F and A0.
    const uchar pool[] = {'a',  0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                          0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xBB, 0xBE};
    const QByteArray whole[] = {"\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF", "\xC2\x80"};
    // Strings of one to six bytes, dense with faults. They are too short to fill a sixteen-byte
    // block, which is what the second loop is for.
    for (int i = 0; i < 200000; ++i) {
        QByteArray b;
        const int n = rng.bounded(1, 7);
        for (int k = 0; k < n; ++k)
            b += char(pool[rng.bounded(int(sizeof pool))]);
        if (wire::freeText(b) != Utf8ToText(b))
            QFAIL(qPrintable(QString(u"differs for " + QString::fromLatin1(b.toHex(' ')))));
    }
    for (int i = 0; i < 100000; ++i) {
        QByteArray b;
        const int pieces = rng.bounded(1, 12);
        for (int k = 0; k < pieces; ++k) {
            // Out of ten, four pieces are ASCII runs of 1 to 19 letters, five are whole sequences
            // and one is a single byte from the pool. Faults stay rare enough for long valid
            // stretches to build up before them.
            const int kind = rng.bounded(10);
            if (kind < 4)
                b += QByteArray(rng.bounded(1, 20), char('A' + rng.bounded(26)));
            else if (kind < 9)
                b += whole[rng.bounded(int(std::size(whole)))];
            else
                b += char(pool[rng.bounded(int(sizeof pool))]);
        }
        if (wire::freeText(b) != Utf8ToText(b))
            QFAIL(qPrintable(QString(u"differs for " + QString::fromLatin1(b.toHex(' ')))));
    }
}

// Calls next() until it reports None and copies each line, since a view owns no bytes. Over-long
// reports are added to the counter and not reset, so a test can carry one total across several
// calls. Without a counter they are skipped silently.
static QList<QByteArray> drain(LineCutter& cutter, int* overLong = nullptr) {
    QList<QByteArray> lines;
    for (;;) {
        QByteArrayView line;
        const auto r = cutter.next(line);
        if (r == LineCutter::Result::None)
            return lines;
        if (r == LineCutter::Result::OverLong) {
            if (overLong)
                ++*overLong;
            continue;
        }
        lines << line.toByteArray();
    }
}

void TestWireFormat::cutterSplitsAtLineFeeds() {
    LineCutter c;
    // "J3" has no line feed yet, so it stays behind as two buffered bytes. The next append
    // completes it to "J34", and the empty line after it is delivered as a line too.
    c.append("J1\nJ2\nJ3");
    QCOMPARE(drain(c), (QList<QByteArray>{"J1", "J2"}));
    QCOMPARE(c.buffered(), 2);
    c.append("4\n\nJ5\n");
    QCOMPARE(drain(c), (QList<QByteArray>{"J34", "", "J5"}));
    QCOMPARE(c.buffered(), 0);
}

void TestWireFormat::cutterDropsOverLongLine() {
    // 8 MiB without a line feed in 64 KiB pieces: one report, then the next line comes through.
    LineCutter c;
    int overLong = 0;
    const QByteArray piece(64 * 1024, 'x');
    for (int i = 0; i < 128; ++i) {
        c.append(piece);
        QVERIFY(drain(c, &overLong).isEmpty());
        // Once the cap is passed the bytes must be thrown away as they come. One piece of slack is
        // allowed above the cap, because a piece is appended before the length can be checked.
        QVERIFY(c.buffered() <= LineCutter::MaxLineLength + piece.size());
    }
    QCOMPARE(overLong, 1);
    // The first part still belongs to the dropped line and must vanish with it up to the line
    // feed. Delivering it would turn the tail into a command, and reporting it would count the
    // line twice.
    c.append("tail of the long one\nJ1\n");
    QCOMPARE(drain(c, &overLong), (QList<QByteArray>{"J1"}));
    QCOMPARE(overLong, 1);
}

void TestWireFormat::cutterKeepsLineAtCap() {
    LineCutter c;
    QByteArray line(LineCutter::MaxLineLength, 'j');
    // The line arrives in two parts so that the cap is tested on a line begun in an earlier
    // append. Its length leaves out the line feed, and exactly MaxLineLength is still allowed.
    c.append(line.left(1000));
    QVERIFY(drain(c).isEmpty());
    c.append(QByteArray(line.mid(1000) + "\nJ1\n"));
    int overLong = 0;
    const auto lines = drain(c, &overLong);
    QCOMPARE(overLong, 0);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].size(), LineCutter::MaxLineLength);
}

void TestWireFormat::cutterDropsOverLongCompleteLine() {
    LineCutter c;
    // One byte over the cap, and the line feed is already there, so the length has to be checked
    // on complete lines too. The lines on both sides must survive.
    c.append(QByteArray("J0\n" + QByteArray(LineCutter::MaxLineLength + 1, 'x') + "\nJ1\n"));
    int overLong = 0;
    QCOMPARE(drain(c, &overLong), (QList<QByteArray>{"J0", "J1"}));
    QCOMPARE(overLong, 1);
}

void TestWireFormat::cutterMemoryStaysBounded() {
    // Many short lines through one cutter: consumed bytes never pile up.
    LineCutter c;
    for (int i = 0; i < 10000; ++i) {
        // Each pass leaves "J6" behind, and the next one completes it to "J6J12345". Two bytes are
        // thus the most that may remain after draining.
        c.append("J12345\nJ6");
        drain(c);
        QVERIFY(c.buffered() <= 2);
    }
}

// Arrivals handed over whole ("t"), copied in ("a"), and the lines drained ("|") between them;
// a line that began in one arrival and ends in the next comes out whole and in order.
void TestWireFormat::cutterTakesArrivals_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<qsizetype>("left");
    QTest::newRow("line across two arrivals")
        << QStringList{"tJ1\nJ2", "|", "t3\nJ4\n", "|"} << QByteArrayList{"J1", "J23", "J4"} << qsizetype(0);
    // The first line grows through two arrivals without a line feed, "J1" and "23", before "4"
    // ends it. The lone "J" at the end stays buffered, hence 1.
    QTest::newRow("across three") << QStringList{"tJ1", "|", "t23", "|", "t4\nJ5\nJ", "|"}
                                  << QByteArrayList{"J1234", "J5"} << qsizetype(1);
    // The second arrival comes while "J1" is still waiting to be read, so taking it must not push
    // out lines that have not been fetched.
    QTest::newRow("taken twice before draining")
        << QStringList{"tJ1\nJ2", "t3\nJ4\n", "|"} << QByteArrayList{"J1", "J23", "J4"} << qsizetype(0);
    // Mixes both ways in: "J3" arrives by take() and is completed by append(), with nothing
    // drained between the two.
    QTest::newRow("copied in after the completed line")
        << QStringList{"tJ1", "|", "t2\nJ3", "a4\nJ5", "|"} << QByteArrayList{"J12", "J34"} << qsizetype(2);
    QTest::newRow("taken after the completed line")
        << QStringList{"tJ1", "|", "t2\n", "t\nJ3\n", "|"} << QByteArrayList{"J12", "", "J3"} << qsizetype(0);
    QTest::newRow("arrival is the end of the line")
        << QStringList{"tJ1", "|", "t\n", "|", "tJ2\n", "|"} << QByteArrayList{"J1", "J2"} << qsizetype(0);
}

void TestWireFormat::cutterTakesArrivals() {
    QFETCH(QStringList, steps);
    QFETCH(QByteArrayList, lines);
    QFETCH(qsizetype, left);
    LineCutter c;
    QByteArrayList got;
    for (const QString& step : steps) {
        // The first character names the step and the rest are the bytes. For "|" they are empty
        // and go unused.
        QByteArray bytes = step.mid(1).toLatin1();
        if (step.startsWith(u't'))
            c.take(std::move(bytes));
        else if (step.startsWith(u'a'))
            c.append(bytes);
        else
            got += drain(c);
    }
    QCOMPARE(got, lines);
    QCOMPARE(c.buffered(), left);
}

void TestWireFormat::cutterTakenLineOverCap() {
    // The line put together from two arrivals is held to the same cap.
    LineCutter c;
    // The two parts make MaxLineLength - 10 + 20, ten bytes over the cap, though each part alone
    // is within it.
    c.take(QByteArray(LineCutter::MaxLineLength - 10, 'x'));
    QVERIFY(drain(c).isEmpty());
    c.take(QByteArray(QByteArray(20, 'y') + "\nJ1\n"));
    int overLong = 0;
    QCOMPARE(drain(c, &overLong), (QByteArrayList{"J1"}));
    QCOMPARE(overLong, 1);
    // The same cutter goes on after the dropped line. This time the sum is exactly MaxLineLength,
    // so the line is kept and the counter stays at 1.
    c.take(QByteArray(LineCutter::MaxLineLength - 10, 'x'));
    QVERIFY(drain(c).isEmpty());
    c.take(QByteArray(QByteArray(10, 'y') + "\nJ2\n"));
    const QByteArrayList lines = drain(c, &overLong);
    QCOMPARE(overLong, 1);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].size(), LineCutter::MaxLineLength);
}

QTEST_GUILESS_MAIN(TestWireFormat)
#include "tst_wireformat.moc"
