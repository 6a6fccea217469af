// Byte buffers and their five text modes.
#include "support/blob.h"

#include <QRegularExpression>
#include <QTest>

// Checks BLOB, a byte buffer that is read and filled as text in five modes: Unicode, Bytes, Ansi,
// Hex and Base64. Separate tables cover reading and writing, because writing has to cope with odd
// lengths and foreign characters. The round trips then join both directions, and the last tests
// cover resizing, cloning and the form of NewGUID.
class TestBlob : public QObject {
    Q_OBJECT
private slots:
    void readModes_data();
    void readModes();
    void writeModes_data();
    void writeModes();
    void emptyTextEmptiesInEveryMode();
    void roundTrips_data();
    void roundTrips();
    void resizeAndClone();
    void newGuid();
};

void TestBlob::readModes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    // The length is given because the constructor would otherwise stop at the NUL byte. The low
    // byte comes first: AC 20 is U+20AC, the euro sign.
    QTest::newRow("unicode") << QByteArray("A\0\xAC\x20", 4) << int(BLOB::Unicode) << QStringLiteral(u"A€");
    QTest::newRow("unicode, odd last byte ignored") << QByteArray("A\0B", 3) << int(BLOB::Unicode) << "A";
    // The same two bytes appear in the next row. Here 80 becomes U+0080, in Ansi mode it is the
    // euro sign; E4 is the same letter in both.
    QTest::newRow("bytes") << QByteArray("\x80\xE4") << int(BLOB::Bytes) << QStringLiteral(u"\u0080ä");
    QTest::newRow("ansi") << QByteArray("\x80\xE4") << int(BLOB::Ansi) << QStringLiteral(u"€ä");
    QTest::newRow("hex upper, no separators") << QByteArray("\x00\xAB\xFF", 3) << int(BLOB::Hex) << "00ABFF";
    QTest::newRow("base64 padded") << QByteArray("Anna:geheim") << int(BLOB::Base64) << "QW5uYTpnZWhlaW0=";
    QTest::newRow("empty base64 has no padding") << QByteArray() << int(BLOB::Base64) << "";
    QTest::newRow("empty hex") << QByteArray() << int(BLOB::Hex) << "";
}

void TestBlob::readModes() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    BLOB b;
    b.SetData(bytes);
    QCOMPARE(b.Text(mode), expected);
}

void TestBlob::writeModes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("unicode little-endian")
        << QStringLiteral(u"A€") << int(BLOB::Unicode) << QByteArray("A\0\xAC\x20", 4);
    // Just the low byte is kept, so U+0141 becomes 41. The literal is split because "a" is a hex
    // digit and would be read as part of \x41.
    QTest::newRow("bytes, low byte") << QStringLiteral(u"\u0141a") << int(BLOB::Bytes)
                                     << QByteArray("\x41"
                                                   "a");
    // U+4E2D has no place in Windows-1252 and becomes "?".
    QTest::newRow("ansi") << QStringLiteral(u"€ä\u4E2D") << int(BLOB::Ansi) << QByteArray("\x80\xE4?");
    QTest::newRow("hex lower case") << "4a6f" << int(BLOB::Hex) << QByteArray("\x4A\x6F");
    QTest::newRow("hex odd last ignored") << "4A6" << int(BLOB::Hex) << QByteArray("\x4A");
    // Digits are taken in pairs, and a non-digit counts as 0 in its place: G1 gives 01, zz gives
    // 00.
    QTest::newRow("hex non-digits read as 0") << "G1zz" << int(BLOB::Hex) << QByteArray("\x01\x00", 2);
    QTest::newRow("base64") << "QW5uYTpnZWhlaW0=" << int(BLOB::Base64) << QByteArray("Anna:geheim");
    QTest::newRow("base64 with line break")
        << "QW5uYTpn\r\nZWhlaW0=" << int(BLOB::Base64) << QByteArray("Anna:geheim");
    // The "*" is passed over without taking a place in its group: QW5u gives "Ann" and YQ== gives
    // "a".
    QTest::newRow("base64 junk skipped") << "QW5u*YQ==" << int(BLOB::Base64) << QByteArray("Anna");
    QTest::newRow("base64 one byte") << "QQ==" << int(BLOB::Base64) << QByteArray("A");
    // Six characters hold one full group of four. QUJD gives ABC, and the two left over, without
    // their padding, give nothing.
    QTest::newRow("base64 capped by length") << "QUJD"
                                                "QQ"
                                             << int(BLOB::Base64) << QByteArray("ABC");
    QTest::newRow("base64 nothing valid") << "====" << int(BLOB::Base64) << QByteArray();
}

void TestBlob::writeModes() {
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(QByteArray, expected);
    BLOB b;
    // Earlier contents show that SetText replaces the buffer and does not append.
    b.SetData("old contents");
    b.SetText(mode, text);
    QCOMPARE(b.Data(), expected);
    QCOMPARE(b.Length(), expected.size());
}

void TestBlob::emptyTextEmptiesInEveryMode() {
    for (int mode = 0; mode <= 4; ++mode) {
        BLOB b;
        b.SetData("x");
        b.SetText(mode, QString());
        QCOMPARE(b.Length(), 0);
        QCOMPARE(b.Text(mode), QString());
    }
}

void TestBlob::roundTrips_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("unicode") << int(BLOB::Unicode);
    QTest::newRow("bytes") << int(BLOB::Bytes);
    QTest::newRow("ansi") << int(BLOB::Ansi);
    QTest::newRow("hex") << int(BLOB::Hex);
    QTest::newRow("base64") << int(BLOB::Base64);
}

void TestBlob::roundTrips() {
    // Every byte value survives bytes -> text -> bytes in every mode.
    QFETCH(int, mode);
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Lengths 1, 2 and 3 give base64 text with two, one and no padding characters. Length 256
    // covers all byte values; in Unicode mode it also contains lone surrogates such as 0xD9D8,
    // which must survive.
    for (qsizetype len : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(256)}) {
        // Unicode mode needs two bytes per character and would lose an odd last byte.
        if (mode == BLOB::Unicode && len % 2)
            continue;
        BLOB b;
        b.SetData(all.left(len));
        const auto copy = NewBLOB(b.Text(mode), mode);
        QCOMPARE(copy->Data(), all.left(len));
    }
}

void TestBlob::resizeAndClone() {
    const auto b = NewBLOB(QStringLiteral("Anna"), BLOB::Ansi);
    QCOMPARE(b->Text(BLOB::Hex), QStringLiteral("416E6E61"));
    // Growing fills up with zero bytes, shrinking cuts at the end.
    b->ReSize(6);
    QCOMPARE(b->Text(BLOB::Hex), QStringLiteral("416E6E610000"));
    b->ReSize(2);
    QCOMPARE(b->Text(BLOB::Hex), QStringLiteral("416E"));
    const auto c = b->Clone();
    // The clone must own its bytes: clearing the original leaves 416E in it.
    b->Clear();
    QCOMPARE(b->Length(), 0);
    QCOMPARE(c->Text(BLOB::Hex), QStringLiteral("416E"));
    // A negative size empties the buffer.
    c->ReSize(-1);
    QCOMPARE(c->Length(), 0);
}

void TestBlob::newGuid() {
    const QString a = NewGUID();
    const QString b = NewGUID();
    static const QRegularExpression form(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
    // 32 hex digits, four hyphens and two braces.
    QCOMPARE(a.size(), 38);
    QVERIFY(a != b);
}

QTEST_GUILESS_MAIN(TestBlob)
#include "tst_blob.moc"
