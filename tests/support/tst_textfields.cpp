// Field extraction, splitting, replacing and placeholder formatting.
#include "support/textfields.h"

#include <QTest>

// Pins down the text helpers that take apart separated protocol lines, search, replace, format,
// sort and count. Most slots are driven by tables: a _data slot names the case and its expected
// result, and the slot of the same name makes the call and compares. indexOfText carries no
// expected values, since Qt's own search supplies them. The rows centre on the edges, such as a
// missing or trailing separator, an empty argument, an offset past the end and characters made of
// two UTF-16 units. No state passes from one slot to another.
class TestTextFields : public QObject {
    Q_OBJECT
private slots:
    void getField_data();
    void getField();
    void afterFirst_data();
    void afterFirst();
    void splitFields_data();
    void splitFields();
    void splitFieldsKeepsOutWhenEmpty();
    void indexOfText_data();
    void indexOfText();
    void replaceAll_data();
    void replaceAll();
    void formatArgs_data();
    void formatArgs();
    void sortStrings();
    void sortStringsRange();
    void squashAndWordCount_data();
    void squashAndWordCount();
    void randomLetters();
    void reverseText_data();
    void reverseText();
};

void TestTextFields::getField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("toEnd");
    QTest::addColumn<QString>("expected");
    // Start 1 skips the one-letter command, and the field ends before the first separator.
    QTest::newRow("after command") << "aAlice#xyz" << 1 << true << "Alice";
    QTest::newRow("no separator, to end") << "pServer7" << 1 << true << "Server7";
    // toEnd decides what a missing separator means: the rest of the text, or nothing as here.
    QTest::newRow("no separator, not to end") << "pServer7" << 1 << false << "";
    QTest::newRow("start 0 is the first field") << "one#two" << 0 << false << "one";
    // The character at the start index is itself the separator, so the field is empty even with
    // toEnd set.
    QTest::newRow("separator right at start") << "a#b" << 1 << true << "";
    // An index past the end gives an empty field and is not an error.
    QTest::newRow("start past the end") << "abc" << 10 << true << "";
    QTest::newRow("empty text") << "" << 0 << true << "";
}

void TestTextFields::getField() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(bool, toEnd);
    QFETCH(QString, expected);
    QCOMPARE(GetField(text, QStringLiteral("#"), start, toEnd), expected);
}

void TestTextFields::afterFirst_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("expected");
    QTest::newRow("simple") << "gchan#rest#more" << 0 << false << "rest#more";
    // The search begins at index 1, so the separator at 0 is passed over and the one at 2 counts.
    QTest::newRow("start skips a separator") << "#a#b" << 1 << false << "b";
    // Without a separator, whole picks between the full text and an empty one.
    QTest::newRow("missing, whole") << "abc" << 0 << true << "abc";
    QTest::newRow("missing, empty") << "abc" << 0 << false << "";
    QTest::newRow("separator last") << "abc#" << 0 << false << "";
}

void TestTextFields::afterFirst() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(bool, whole);
    QFETCH(QString, expected);
    QCOMPARE(AfterFirst(text, QStringLiteral("#"), start, whole), expected);
}

void TestTextFields::splitFields_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("maxFields");
    QTest::addColumn<QStringList>("expected");
    // With a limit of five the first four separators split and the fifth field takes the rest,
    // separators included. That way a chat text containing "#" survives as the last field.
    QTest::newRow("limit keeps the rest") << 1 << "gchan#nick#0#a#hello#world"
                                          << "#" << 5 << QStringList{"chan", "nick", "0", "a", "hello#world"};
    // A separator at the end closes the last field and does not open an empty one after it; a
    // limit of 0 means no limit.
    QTest::newRow("trailing separator") << 0 << "a#"
                                        << "#" << 0 << QStringList{"a"};
    QTest::newRow("empty fields kept") << 0 << "a##b"
                                       << "#" << 0 << QStringList{"a", "", "b"};
    QTest::newRow("trailing after two") << 0 << "a#b#"
                                        << "#" << 0 << QStringList{"a", "b"};
    QTest::newRow("no separator") << 0 << "abc"
                                  << "#" << 0 << QStringList{"abc"};
    QTest::newRow("limit one is the whole rest") << 0 << "a#b#c"
                                                 << "#" << 1 << QStringList{"a#b#c"};
    QTest::newRow("limit not reached") << 0 << "a#b"
                                       << "#" << 5 << QStringList{"a", "b"};
    // Start 3 skips the two letters of the command and the separator behind them.
    QTest::newRow("two-letter command") << 3 << "ab#x#y"
                                        << "#" << 0 << QStringList{"x", "y"};
    QTest::newRow("longer separator") << 0 << "a::b::c"
                                      << "::" << 0 << QStringList{"a", "b", "c"};
    // One empty field, not two and not none: the part before the separator counts, the part after
    // it does not.
    QTest::newRow("only a separator") << 0 << "#"
                                      << "#" << 0 << QStringList{""};
}

void TestTextFields::splitFields() {
    QFETCH(int, start);
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(int, maxFields);
    QFETCH(QStringList, expected);
    QStringList out;
    // The return value is the number of fields and has to match the list.
    QCOMPARE(SplitFields(start, text, out, separator, maxFields), int(expected.size()));
    QCOMPARE(out, expected);
}

void TestTextFields::splitFieldsKeepsOutWhenEmpty() {
    const QStringList before{"untouched"};
    QStringList out = before;
    // Three ways to have nothing to split: an empty text, a command with nothing behind it, and an
    // empty separator. Each returns 0 and leaves out alone, so a caller has to go by the count, as
    // the list may still hold older fields.
    QCOMPARE(SplitFields(0, QString(), out, QStringLiteral("#"), 0), 0);
    QCOMPARE(out, before);
    QCOMPARE(SplitFields(1, QStringLiteral("g"), out, QStringLiteral("#"), 0), 0);
    QCOMPARE(out, before);
    QCOMPARE(SplitFields(0, QStringLiteral("a#b"), out, QString(), 0), 0);
    QCOMPARE(out, before);
}

// The ASCII road finds what Qt's search finds, wherever the two could part: capitals on either
// side, characters outside ASCII that fold onto ASCII letters, a start offset, a term at the end.
void TestTextFields::indexOfText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("from");
    QTest::newRow("capitals in the text")
        << QStringLiteral("hallo ANNA wie geht's") << QStringLiteral("anna") << 0;
    QTest::newRow("capitals in the term") << QStringLiteral("hallo anna") << QStringLiteral("Anna") << 0;
    QTest::newRow("at the end") << QStringLiteral("hallo anna") << QStringLiteral("ANNA") << 0;
    // Three letters match and then the text ends; the search must not read on for the fourth.
    QTest::newRow("cut off at the end") << QStringLiteral("hallo ann") << QStringLiteral("anna") << 0;
    // Starting at 1 leaves out the match at 0, so the one at 9 is found.
    QTest::newRow("second match from offset")
        << QStringLiteral("anna und anna") << QStringLiteral("anna") << 1;
    QTest::newRow("absent") << QStringLiteral("hallo bob") << QStringLiteral("anna") << 0;
    // U+212A folds to "k", so the case-insensitive search finds "kate" at 6. A comparison that
    // folds ASCII capitals alone would miss it; the long s, which folds to "s", is the same trap.
    QTest::newRow("kelvin sign in the text")
        << QStringLiteral(u"hallo \u212Aate") << QStringLiteral("kate") << 0;
    QTest::newRow("long s in the text") << QStringLiteral(u"\u017Fam ist da") << QStringLiteral("SAM") << 0;
    QTest::newRow("umlaut before the match") << QStringLiteral(u"grüße anna") << QStringLiteral("ANNA") << 0;
    QTest::newRow("umlaut in the term")
        << QStringLiteral(u"GRÜSSE an ärger") << QStringLiteral(u"Ärger") << 0;
    // Setting bit 0x20 turns a capital into its small letter, but it also turns "[", "\" and "]"
    // into "{", "|" and "}". Folding by that bit alone would report 0 here where the match is at
    // 6.
    QTest::newRow("neighbours of the letters") << QStringLiteral("[\\]^_`{|}") << QStringLiteral("{|}") << 0;
    // The same trap below the letters: "@" is 0x40 and the backtick 0x60. The match is at 1, not
    // 0.
    QTest::newRow("at sign is no capital") << QStringLiteral("@`") << QStringLiteral("`") << 0;
    QTest::newRow("long text, match late")
        << QStringLiteral("das ist ein langer Satz ohne sie, aber dann kommt ANNA") << QStringLiteral("anna")
        << 0;
    QTest::newRow("long text, kelvin sign late")
        << QStringLiteral(u"ein langer Satz, und dann \u212Aate am Ende") << QStringLiteral("KATE") << 0;
    QTest::newRow("long text, only look-alikes of the first")
        << QStringLiteral("@@@@@@@@@@@@@@@@@@@@`") << QStringLiteral("`") << 0;
    QTest::newRow("long text, absent")
        << QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789") << QStringLiteral("anna") << 3;
    // An empty term is found at the offset itself, so 1 is the answer.
    QTest::newRow("empty term") << QStringLiteral("abc") << QString() << 1;
    QTest::newRow("offset past the end") << QStringLiteral("abc") << QStringLiteral("a") << 5;
}

void TestTextFields::indexOfText() {
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(int, from);
    // Each row runs with and without regard to case, so rows such as the capitals also cover the
    // answer for "not found". Note that the two functions take offset and case in opposite order.
    for (Qt::CaseSensitivity cs : {Qt::CaseInsensitive, Qt::CaseSensitive})
        QCOMPARE(IndexOfText(text, what, cs, from), text.indexOf(what, from, cs));
}

void TestTextFields::replaceAll_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every occurrence") << "a-b-c"
                                      << "-"
                                      << "+" << false << "a+b+c";
    // Each "a" becomes "aa" and the search goes on behind the inserted text; searching that again
    // would never come to an end.
    QTest::newRow("replacement not searched again") << "aa"
                                                    << "a"
                                                    << "aa" << false << "aaaa";
    // The match at 0 uses up two characters, and the single "a" left over is no match.
    QTest::newRow("no overlap") << "aaa"
                                << "aa"
                                << "b" << false << "ba";
    // An empty term matches nothing here, whereas QString::replace would insert the replacement
    // between the characters.
    QTest::newRow("empty find") << "abc"
                                << ""
                                << "x" << false << "abc";
    QTest::newRow("binary compare") << "Abc abc"
                                    << "abc"
                                    << "x" << false << "Abc x";
    QTest::newRow("case-insensitive") << "Abc abc"
                                      << "ABC"
                                      << "x" << true << "x x";
    QTest::newRow("to empty") << "a#b#"
                              << "#"
                              << "" << false << "ab";
}

void TestTextFields::replaceAll() {
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, caseInsensitive);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceAll(text, find, replacement, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive),
             expected);
}

void TestTextFields::formatArgs_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two values") << "[%1 sagt: %2]" << QStringList{"Anna", "hallo"} << "[Anna sagt: hallo]";
    // All placeholders are filled in one pass over the format. Chained calls of QString::arg would
    // first make "[evil%2 sagt: %2]" and then put "hallo" in both places.
    QTest::newRow("value holding a placeholder")
        << "[%1 sagt: %2]" << QStringList{"evil%2", "hallo"} << "[evil%2 sagt: hallo]";
    QTest::newRow("value holding its own placeholder") << "%1 %2" << QStringList{"%1", "%1"} << "%1 %1";
    QTest::newRow("repeated placeholder") << "%1/%1" << QStringList{"x"} << "x/x";
    // A number with no value behind it stays in the text as written.
    QTest::newRow("missing value stays") << "%1 %3" << QStringList{"a", "b"} << "a %3";
    // The longest number that has a value wins: with twelve values "%12" is the twelfth. The next
    // row has a single value, so the same text reads as "%1" followed by a 2.
    QTest::newRow("larger number when it exists")
        << "%12" << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "twelve"}
        << "twelve";
    QTest::newRow("digit after a smaller one") << "%12" << QStringList{"one"} << "one2";
    // Numbering starts at 1, and a leading zero does not lead on to "%1".
    QTest::newRow("zero is no placeholder") << "%0 %01" << QStringList{"a"} << "%0 %01";
    QTest::newRow("lone percent") << "100% %" << QStringList{"a"} << "100% %";
    QTest::newRow("no values") << "%1" << QStringList{} << "%1";
}

void TestTextFields::formatArgs() {
    QFETCH(QString, format);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    QCOMPARE(FormatArgs(format, values), expected);
}

void TestTextFields::sortStrings() {
    // Case-insensitive and stable: "b" and "B" keep their order, so do "x" and "X".
    QStringList items{"delta", "b", "Alpha", "X", "B", "charlie", "a", "x"};
    // The last index is included, hence the minus one.
    SortStrings(items, 0, int(items.size()) - 1);
    // The brackets around the list keep the macro from taking its commas for argument separators.
    QCOMPARE(items, (QStringList{"a", "Alpha", "b", "B", "charlie", "delta", "X", "x"}));
}

void TestTextFields::sortStringsRange() {
    QStringList items{"z", "c", "b", "a", "y"};
    // Sorts indexes 1 to 3; "z" and "y" lie outside the range and keep their places although they
    // are out of order.
    SortStrings(items, 1, 3);
    QCOMPARE(items, (QStringList{"z", "a", "b", "c", "y"}));
    // Out-of-range bounds are clamped rather than read past the list.
    SortStrings(items, -5, 99);
    QCOMPARE(items, (QStringList{"a", "b", "c", "y", "z"}));
    QStringList empty;
    // An empty list has no valid index to clamp to, and it must come back untouched.
    SortStrings(empty, 0, 3);
    QVERIFY(empty.isEmpty());
}

void TestTextFields::squashAndWordCount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("squashed");
    QTest::addColumn<int>("words");
    QTest::newRow("empty") << ""
                           << "" << 0;
    QTest::newRow("spaces only") << "   \r\n "
                                 << "" << 0;
    QTest::newRow("one word") << "  hallo "
                              << "hallo" << 1;
    // Line breaks count as spaces, and a run of either shrinks to one: the carriage return and
    // line feed leave a single space.
    QTest::newRow("line breaks and runs") << "a\r\nb   c\nd"
                                          << "a b c d" << 4;
    // A tab is not treated as a space, so "a\tb" is one word. The emoji takes two UTF-16 units and
    // still counts once.
    QTest::newRow("tabs join, emoji count") << "a\tb \U0001F600 "
                                            << "a\tb \U0001F600" << 2;
}

void TestTextFields::squashAndWordCount() {
    QFETCH(QString, text);
    QFETCH(QString, squashed);
    QFETCH(int, words);
    QCOMPARE(SquashSpaces(text), squashed);
    // Counts on the raw text, not the squashed one, so the two functions have to agree on what
    // parts words: "a b c d" has three single spaces and four words.
    QCOMPARE(WordCount(text), words);
}

void TestTextFields::randomLetters() {
    QCOMPARE(RandomLetters(0), QString());
    // Long enough for the checks on A and Z below. If letters are drawn evenly, the chance that
    // one of the 26 is missing from 2000 is (25/26)^2000, about 10^-34.
    const QString letters = RandomLetters(2000);
    QCOMPARE(letters.size(), 2000);
    bool upper = false, lower = false, sawA = false, sawZ = false;
    for (QChar c : letters) {
        QVERIFY2((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'), qPrintable(QString(c)));
        upper |= c.isUpper();
        lower |= c.isLower();
        // Looks for both ends of the alphabet in either case, which would expose a range that
        // stops one letter short.
        sawA |= c.toUpper() == u'A';
        sawZ |= c.toUpper() == u'Z';
    }
    QVERIFY(upper && lower && sawA && sawZ);
}

void TestTextFields::reverseText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("ascii") << "abc"
                           << "cba";
    // The emoji is a high and a low surrogate in that order; reversing unit by unit would swap
    // them and leave no valid character. The expected literal is split because "a" is a hex digit
    // and would join the escape before it.
    QTest::newRow("surrogate pair stays whole") << QString::fromUtf8("a\xF0\x9F\x98\x80z")
                                                << QString::fromUtf8("z\xF0\x9F\x98\x80"
                                                                     "a");
}

void TestTextFields::reverseText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ReverseText(text), expected);
    // Reversing twice has to restore the text, which fails if a unit is lost or a pair is torn
    // apart.
    QCOMPARE(ReverseText(ReverseText(text)), text);
}

QTEST_GUILESS_MAIN(TestTextFields)
#include "tst_textfields.moc"
