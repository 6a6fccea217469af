// Windows-1252, UTF-8, percent, HTML and XOR encodings.
#include "support/deployment.h"
#include "support/encoding.h"
#include "support/norvoerror.h"

#include <QBuffer>
#include <QTest>

// Checks the free functions that turn text into bytes and back: Windows-1252, UTF-8, one byte per
// character, percent encoding, HTML escaping and the XOR scrambling. Most tests run a pair of
// functions against each other or against a table of rows. Two rules return throughout: what
// Windows-1252 cannot hold becomes "?", and bytes that are not valid UTF-8 are kept one character
// per byte. The scrambling falls back on the key in Deployment::current(), so one test exchanges
// these settings and restores them.
class TestEncoding : public QObject {
    Q_OBJECT
private slots:
    void ansiEveryByteRoundTrips();
    void ansiSpecialCharacters_data();
    void ansiSpecialCharacters();
    void ansiUnmappable();
    void utf8Valid_data();
    void utf8Valid();
    void utf8Invalid_data();
    void utf8Invalid();
    void utf8Encode();
    void bytesAndText();
    void urlEncode_data();
    void urlEncode();
    void urlDecode_data();
    void urlDecode();
    void htmlEscape_data();
    void htmlEscape();
    void xorScramble();
    void xorScrambleDefaultKey();
    void xorScrambleWithoutAnyKey();
    void putBytes();
};

void TestEncoding::ansiEveryByteRoundTrips() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = FromAnsi(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(ToAnsi(text), all);
    // AnsiCode has to undo FromAnsi for each single character, not just for the string as a whole.
    for (int b = 0; b < 256; ++b)
        QCOMPARE(int(AnsiCode(text[b])), b);
}

void TestEncoding::ansiSpecialCharacters_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("codePoint");
    QTest::newRow("euro") << 0x80 << 0x20AC;
    QTest::newRow("low quote") << 0x84 << 0x201E;
    QTest::newRow("S caron") << 0x8A << 0x0160;
    // Windows-1252 assigns no character to 81, 8D, 8F, 90 and 9D. They keep their own value as
    // code point, which is what lets all 256 bytes make the round trip.
    QTest::newRow("undefined 81") << 0x81 << 0x81;
    QTest::newRow("undefined 8D") << 0x8D << 0x8D;
    QTest::newRow("undefined 8F") << 0x8F << 0x8F;
    QTest::newRow("undefined 90") << 0x90 << 0x90;
    QTest::newRow("undefined 9D") << 0x9D << 0x9D;
    QTest::newRow("trade mark") << 0x99 << 0x2122;
    QTest::newRow("Y diaeresis") << 0x9F << 0x0178;
    QTest::newRow("a umlaut") << 0xE4 << 0xE4;
    QTest::newRow("nbsp") << 0xA0 << 0xA0;
}

void TestEncoding::ansiSpecialCharacters() {
    QFETCH(int, byte);
    QFETCH(int, codePoint);
    QCOMPARE(int(FromAnsi(QByteArray(1, char(byte)))[0].unicode()), codePoint);
    QCOMPARE(int(AnsiCode(QChar(char16_t(codePoint)))), byte);
}

void TestEncoding::ansiUnmappable() {
    // C1 controls that 1252 gives other meanings, and characters beyond it, become "?".
    QCOMPARE(int(AnsiCode(QChar(char16_t(0x80)))), int('?'));
    QCOMPARE(int(AnsiCode(QChar(char16_t(0x9F)))), int('?'));
    // The last character lies above U+FFFF and takes two UTF-16 units, each of which becomes a
    // "?".
    QCOMPARE(ToAnsi(u"a\u4E2Db\U0001F600"), QByteArray("a?b??"));
}

void TestEncoding::utf8Valid_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("hallo") << QStringLiteral("hallo");
    // The literal is split because the "e" would be read as another digit of \x9F.
    QTest::newRow("two bytes") << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                             "e")
                               << QStringLiteral(u"Grüße");
    QTest::newRow("three bytes") << QByteArray("\xE2\x82\xAC") << QStringLiteral(u"€");
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << QString::fromUcs4(U"\U0001F600", 1);
    QTest::newRow("highest code point")
        << QByteArray("\xF4\x8F\xBF\xBF") << QString::fromUcs4(U"\U0010FFFF", 1);
    // Text and bytes are given with their length, since a NUL would otherwise end them.
    QTest::newRow("NUL byte") << QByteArray("a\0b", 3) << QStringView(u"a\0b", 3).toString();
    // The byte order mark is ordinary text here. Dropping it would break the way back to the same
    // bytes.
    QTest::newRow("BOM kept") << QByteArray("\xEF\xBB\xBFx") << QStringLiteral(u"\uFEFFx");
}

void TestEncoding::utf8Valid() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(Utf8ToText(bytes), text);
    QCOMPARE(TextToUtf8(text), bytes);
}

void TestEncoding::utf8Invalid_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("lone continuation") << QByteArray("a\x80z");
    QTest::newRow("Latin-1 umlaut") << QByteArray("Gr\xFC\xDF"
                                                  "e");
    // Would decode to 2F, the slash, which has a one-byte form. Longer forms of the same character
    // have to be refused, here and in the next three rows.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
    QTest::newRow("overlong C1") << QByteArray("\xC1\xBF");
    QTest::newRow("overlong three") << QByteArray("\xE0\x80\xAF");
    QTest::newRow("overlong four") << QByteArray("\xF0\x80\x80\xAF");
    // Would decode to U+D800. The next row spells the pair D83D DE00 as two such sequences, which
    // is not valid either; U+1F600 needs one sequence of four bytes.
    QTest::newRow("surrogate half") << QByteArray("\xED\xA0\x80");
    QTest::newRow("surrogate pair as two") << QByteArray("\xED\xA0\xBD\xED\xB8\x80");
    // One past the highest code point: these bytes would give 0x110000.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("F5 lead") << QByteArray("\xF5\x80\x80\x80");
    // The valid start does not help: one bad byte makes the whole input fall back.
    QTest::newRow("FF") << QByteArray("ok\xFF");
    QTest::newRow("cut two") << QByteArray("ok\xC3");
    QTest::newRow("cut three") << QByteArray("ok\xE2\x82");
    QTest::newRow("cut four") << QByteArray("\xF0\x9F\x98");
    QTest::newRow("ascii after lead") << QByteArray("\xC3"
                                                    "A");
}

void TestEncoding::utf8Invalid() {
    // Invalid UTF-8 comes back as it was, one character per byte, never partly decoded.
    QFETCH(QByteArray, bytes);
    const QString text = Utf8ToText(bytes);
    QCOMPARE(text, BytesToText(bytes));
    // The fallback loses nothing, so the original bytes can still be recovered from the text.
    QCOMPARE(TextToBytes(text), bytes);
}

void TestEncoding::utf8Encode() {
    QCOMPARE(TextToUtf8(u"\u00E4\u4E2D"), QByteArray("\xC3\xA4\xE4\xB8\xAD"));
    // Round trip through every plane boundary.
    const QString text = QString::fromUcs4(U"\u007F\u0080\u07FF\u0800\uFFFD\U00010000", 6);
    // The six code points take 1, 2, 2, 3, 3 and 4 bytes, so both sides of each change in length
    // are covered.
    QCOMPARE(Utf8ToText(TextToUtf8(text)), text);
}

void TestEncoding::bytesAndText() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = BytesToText(all);
    QCOMPARE(text.size(), 256);
    // Unlike FromAnsi, this maps a byte to the code point of the same number, including 80 to 9F.
    QCOMPARE(int(text[255].unicode()), 255);
    QCOMPARE(TextToBytes(text), all);
    // The low byte of each character.
    QCOMPARE(TextToBytes(u"\u0141\u20AC"), QByteArray("\x41\xAC"));
}

void TestEncoding::urlEncode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<QString>("expected");
    // The text goes through Windows-1252 first, so the umlaut is the single byte E4 and not the
    // two bytes of UTF-8. The hyphen is encoded as well.
    QTest::newRow("umlaut through 1252") << QStringLiteral(u"a b-ä") << false << "a%20b%2D%E4";
    QTest::newRow("space as plus") << "a b" << true << "a+b";
    QTest::newRow("unreserved are encoded too") << "._~" << false << "%2E%5F%7E";
    // Values below 16 get a leading zero, so an escape has two digits here too.
    QTest::newRow("control characters")
        << QStringView(u"\x01\n\x0F\x10", 4).toString() << false << "%01%0A%0F%10";
    QTest::newRow("euro") << QStringLiteral(u"€") << false << "%80";
    // U+4E2D first becomes "?", and that is then encoded as 3F.
    QTest::newRow("outside 1252") << QStringLiteral(u"\u4E2D") << false << "%3F";
    QTest::newRow("alphanumerics") << "AZaz09" << false << "AZaz09";
}

void TestEncoding::urlEncode() {
    QFETCH(QString, text);
    QFETCH(bool, plus);
    QFETCH(QString, expected);
    QCOMPARE(UrlEncode(text, plus), expected);
}

void TestEncoding::urlDecode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<QString>("expected");
    QTest::newRow("umlaut") << "a%20b%2D%E4" << false << QStringLiteral(u"a b-ä");
    QTest::newRow("euro") << "%80" << false << QStringLiteral(u"€");
    QTest::newRow("plus as space") << "a+b" << true << "a b";
    QTest::newRow("plus kept") << "a+b" << false << "a+b";
    // %25 gives "%", and the result is not scanned again, so %41 stays as text.
    QTest::newRow("no second decode") << "%2541" << false << "%41";
    QTest::newRow("lower-case hex") << "%e4" << false << QStringLiteral(u"ä");
    // The G ends the number, leaving 4, but it still belongs to the escape and is consumed. With
    // no digit at all, as in the next row, the value is 0.
    QTest::newRow("partial hex") << "%4Gx" << false << QStringLiteral(u"\x04x");
    QTest::newRow("no hex digit") << "%GGx" << false << QStringView(u"\0x", 2).toString();
    // An escape needs two characters after the percent sign; with fewer the text stays as it is.
    QTest::newRow("percent near the end stays") << "ab%4" << false << "ab%4";
    QTest::newRow("percent last") << "ab%" << false << "ab%";
}

void TestEncoding::urlDecode() {
    QFETCH(QString, text);
    QFETCH(bool, plus);
    QFETCH(QString, expected);
    QCOMPARE(UrlDecode(text, plus), expected);
}

void TestEncoding::htmlEscape_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("markup, quotes stay") << "<b>&\""
                                         << "&lt;b&gt;&amp;\"";
    QTest::newRow("latin-1 stays") << QStringLiteral(u"ä'") << QStringLiteral(u"ä'");
    // 0x20AC is 8364 in decimal. Characters up to 255 stay as they are.
    QTest::newRow("above 255") << QStringLiteral(u"\u20AC") << "&#8364;";
    // The two UTF-16 units are joined before the number is written: 0x1F600 is 128512.
    QTest::newRow("pair as one reference") << QString::fromUcs4(U"\U0001F600", 1) << "&#128512;";
    // Half a pair has no valid reference of its own, so U+FFFD, 65533, takes its place.
    QTest::newRow("lone surrogate") << QString(QChar(char16_t(0xD800))) << "&#65533;";
    QTest::newRow("empty") << ""
                           << "";
}

void TestEncoding::htmlEscape() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(HtmlEscape(text), expected);
}

void TestEncoding::xorScramble() {
    const QString key = QStringLiteral("k3y");
    const QString secret = QStringLiteral(u"Pässwort€!");
    const QString scrambled = XorScramble(secret, key);
    QCOMPARE(scrambled.size(), secret.size());
    QVERIFY(scrambled != secret);
    // XOR with the same key undoes itself, so one function both scrambles and restores. The key
    // has three characters and the text ten, so the key is repeated.
    QCOMPARE(XorScramble(scrambled, key), secret);
    // Character i uses key character i mod key length.
    QCOMPARE(XorScramble(QStringLiteral("AAAA"), QStringLiteral("\x01\x02")), QStringLiteral("@C@C"));
}

void TestEncoding::xorScrambleDefaultKey() {
    const QString secret = QStringLiteral("geheim");
    QCOMPARE(Deployment::current().passwordKey.size(), 40);
    // An empty key argument stands for the key of the current settings.
    QCOMPARE(XorScramble(secret, QString()), XorScramble(secret, Deployment::current().passwordKey));
    QCOMPARE(XorScramble(XorScramble(secret, QString()), QString()), secret);
}

void TestEncoding::xorScrambleWithoutAnyKey() {
    const Deployment saved = Deployment::current();
    Deployment none = saved;
    // With the argument and the settings both empty there is nothing to scramble with, and
    // XorScramble has to throw instead of returning the text unchanged.
    none.passwordKey.clear();
    Deployment::setCurrent(none);
    // The flag is needed because a call that does not throw would simply run past the catch block
    // and pass.
    bool thrown = false;
    try {
        XorScramble(QStringLiteral("x"), QString());
    } catch (const NorvoError& e) {
        thrown = true;
        QCOMPARE(e.number(), NorvoError::AppBase);
        QCOMPARE(e.description(), QStringLiteral("Invalid key"));
    }
    Deployment::setCurrent(saved);
    QVERIFY(thrown);
}

void TestEncoding::putBytes() {
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::ReadWrite));
    buffer.write("xyz");
    buffer.seek(1);
    // Writing starts at the current position, 1, and overwrites y and z with E4 and 41, the low
    // bytes of the two characters. The empty text after it adds nothing, so the buffer keeps its
    // three bytes.
    PutBytes(buffer, u"\u00E4\u0141");
    PutBytes(buffer, u"");
    QCOMPARE(buffer.data(), QByteArray("x\xE4\x41"));
}

QTEST_GUILESS_MAIN(TestEncoding)
#include "tst_encoding.moc"
