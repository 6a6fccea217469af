/*
 * Feeds XML texts to XMLDocument and builds node trees by hand, then compares the resulting tree,
 * the serialised text or the details of the raised error with fixed expectations. Qt Test runs the
 * private slots of one test class; a slot with a _data partner runs once per table row and fetches
 * the columns by name. Error cases pass through catchError, which turns a NorvoError into plain
 * values that can be compared. Input texts stand for file bytes, one character per byte, so UTF-8
 * decoding is part of what is tested. The tests share no document, so they do not depend on
 * running in a given order.
 */
#include "app/xmldocument.h"
#include "app/xmlheaders.h"
#include "support/norvoerror.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Prefix for the texts that must get past the declaration check. The error rows show that version
// 1.0 and upper-case UTF-8 are required, so changing this string would make unrelated tests fail.
const QString Decl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// Copies of the error's fields, so they can be compared after the exception object is gone. If
// nothing was raised, thrown stays false, number is 0 and both strings are empty.
struct Caught {
    bool thrown = false;
    qint32 number = 0;
    QString source;
    QString description;
};

// Runs f, drops its result and reports what it raised. Exceptions other than NorvoError pass
// through and reach the test runner.
template <typename F> Caught catchError(F&& f) {
    Caught c;
    try {
        f();
    } catch (const NorvoError& e) {
        c.thrown = true;
        c.number = e.number();
        c.source = e.source();
        c.description = e.description();
    }
    return c;
}

} // namespace

class TstXmlDocument : public QObject {
    Q_OBJECT

private slots:
    void loadErrors_data();
    void loadErrors();
    void depth_data();
    void depth();
    void deepNestingIsRefused();
    void textContent();
    void mixedContent();
    void otherNodeKinds();
    void attributes_data();
    void attributes();
    void keyedChildren();
    void first();
    void nodeProperties();
    void conversions_data();
    void conversions();
    void addBy();
    void serialiseNewDocument();
    void serialiseAllKinds();
    void roundTripNonAscii();
    void loadAndSave();
    void saveIsAtomicAndPrivate();
    void validate();
    void headers();
};

// The values streamed into a row must follow the order of the addColumn calls: text, source,
// description, number. QFETCH looks the columns up by these names.
void TstXmlDocument::loadErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("description");
    QTest::addColumn<qint32>("number");

    const qint32 app = NorvoError::AppBase;
    const QString load = QStringLiteral("XMLDocument.LoadXML");
    const QString eat = QStringLiteral("XMLNode.eat");
    const QString attrs = QStringLiteral("XMLAttributes.Parse");
    QTest::newRow("no declaration") << "<a/>" << load << "Missing XML declaration" << app;
    // Without a blank after "<?xml" the tag does not count as a declaration, so the error says
    // missing rather than invalid.
    QTest::newRow("declaration needs the space") << "<?xml?><a/>" << load << "Missing XML declaration" << app;
    QTest::newRow("text before declaration")
        << "x" + Decl << load << "Non-whitespace before XML declaration" << app;
    // A tab counts as non-whitespace in this check, so it gets the same error as the letter x
    // above.
    QTest::newRow("tab before declaration")
        << "\t" + Decl << load << "Non-whitespace before XML declaration" << app;
    QTest::newRow("declaration not closed")
        << "<?xml version=\"1.0\"" << load << "Invalid XML declaration" << app;
    QTest::newRow("no encoding") << "<?xml version=\"1.0\"?>" << load << "Invalid XML declaration" << app;
    QTest::newRow("version 1.1") << "<?xml version=\"1.1\" encoding=\"UTF-8\"?>" << load
                                 << "Non-supported XML version" << app;
    // The encoding name is compared with case, so lower-case utf-8 is refused.
    QTest::newRow("encoding utf-8") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>" << load
                                    << "Non-supported encoding" << app;
    QTest::newRow("top-level text") << Decl + "x<a/>" << load << "Illegal node type outside root" << app;
    QTest::newRow("top-level cdata") << Decl + "<![CDATA[x]]>" << load << "Illegal node type outside root"
                                     << app;
    // An empty element counts as a root just like one with an end tag.
    QTest::newRow("two roots") << Decl + "<a/><b></b>" << load << "Multiple root nodes" << app;
    QTest::newRow("not closed") << Decl + "<a>" << eat << "Badly nested tags" << app;
    QTest::newRow("illegal encoding") << Decl + "<a>x>y</a>" << eat << "Illegal encoding" << app;
    QTest::newRow("end tag not closed") << Decl + "<a></a" << eat << "Badly nested tags" << app;
    QTest::newRow("badly nested") << Decl + "<a><b></a></b>" << eat << "Badly nested tags" << app;
    // End tags must match in case, although ID keys and attribute names are compared without it.
    QTest::newRow("case counts in end tag") << Decl + "<a></A>" << eat << "Badly nested tags" << app;
    QTest::newRow("comment") << Decl + "<!-- x" << eat << "Comment not closed" << app;
    QTest::newRow("cdata") << Decl + "<a><![CDATA[x</a>" << eat << "CDATA node not closed" << app;
    // The parser appends the root's end tag, so a ">" is always found further on.
    QTest::newRow("doctype") << Decl + "<!DOCTYPE x" << eat << "Node not closed" << app;
    QTest::newRow("doctype in element") << Decl + "<a><!DOCTYPE x" << eat << "Node not closed" << app;
    QTest::newRow("proc") << Decl + "<?pi x" << eat << "PROC node not closed" << app;
    QTest::newRow("other <!") << Decl + "<!ELEMENT a>" << eat << "Unsupported <! node type" << app;
    QTest::newRow("start tag runs into the root's end tag")
        << Decl + "<a" << eat << "Illegal element name" << app;
    // A line break does not end the element name. It stays part of the name, and a legal name may
    // hold neither CR nor LF.
    QTest::newRow("line break after name")
        << Decl + "<a\r\nx=\"1\"/>" << eat << "Illegal element name" << app;
    QTest::newRow("empty name") << Decl + "<>" << eat << "Illegal element name" << app;
    QTest::newRow("illegal proc name") << Decl + "<?a\"b?>" << eat << "Illegal element name" << app;
    // The attribute name is everything up to the "=", so the blank is part of it and shows up at
    // the end of the message.
    QTest::newRow("space before =") << Decl + "<a x =\"1\"/>" << attrs << "Illegal element name: x " << app;
    QTest::newRow("missing =") << Decl + "<a x/>" << attrs << "Illegal element name: " << app;
    QTest::newRow("no quote") << Decl + "<a x=1/>" << attrs << "Malformed quotation" << app;
    QTest::newRow("quote later") << Decl + "<a x=1\"/>" << attrs << "Malformed quotation" << app;
    QTest::newRow("< in value") << Decl + "<a x=\"<\"/>" << attrs << "Bad attribute value encoding" << app;
    // The first ">" closes the tag even inside quotes. What is left, "/> with its leading quote,
    // is then read as text, and the bare ">" in it is illegal, so the error comes from eat and not
    // from the attribute parser.
    QTest::newRow("> ends the tag") << Decl + "<a x=\">\"/>" << eat << "Illegal encoding" << app;
    // x and X clash because attribute names are compared without case.
    QTest::newRow("duplicate") << Decl + "<a x=\"1\" X=\"2\"/>" << attrs << "Duplicate attributes" << app;
    // The declaration's attributes go through the same attribute parser, and its error arrives
    // before the version is checked.
    QTest::newRow("declaration attribute error")
        << "<?xml version=1.0?>" << attrs << "Malformed quotation" << app;
    // The key is made of name and ID without case, so ID a and id A collide. This row differs from
    // the others in its number: AppBase + 123.
    QTest::newRow("ID not unique") << Decl + "<r><prop ID=\"a\"/><prop id=\"A\"/></r>"
                                   << "XMLNodes.Add"
                                   << "ID'ed node not unique" << app + 123;
}

void TstXmlDocument::loadErrors() {
    QFETCH(QString, text);
    QFETCH(QString, source);
    QFETCH(QString, description);
    QFETCH(qint32, number);
    XMLDocument doc;
    const Caught c = catchError([&] { doc.LoadXML(text); });
    // Passes the input text as the failure message, so a row that raises nothing shows what was
    // parsed.
    QVERIFY2(c.thrown, qPrintable(text));
    QCOMPARE(c.source, source);
    QCOMPARE(c.description, description);
    QCOMPARE(c.number, number);
}

// Depth starts at 1 for the declaration and grows by one for an element with an end tag, even an
// empty one, but not for <a/>. Length is one more than the number of nodes on all levels: the
// nested row has a, b and c, which gives 4.
void TstXmlDocument::depth_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("depth");
    QTest::addColumn<qsizetype>("length");
    QTest::newRow("declaration only") << Decl << 1 << qsizetype(1);
    QTest::newRow("empty element") << Decl + "<a/>" << 1 << qsizetype(2);
    QTest::newRow("element") << Decl + "<a></a>" << 2 << qsizetype(2);
    QTest::newRow("nested") << Decl + "\r\n<a>\r\n  <b><c/></b>\r\n</a>\r\n" << 3 << qsizetype(4);
    QTest::newRow("comment after declaration") << Decl + "<!--x--><a/>" << 1 << qsizetype(3);
    // Guards the step from a comment straight into a tag: a, the comment and b plus one make 4.
    QTest::newRow("tag right after comment") << Decl + "<a><!--c--><b/></a>" << 2 << qsizetype(4);
}

void TstXmlDocument::depth() {
    QFETCH(QString, text);
    QFETCH(int, depth);
    QFETCH(qsizetype, length);
    XMLDocument doc;
    doc.LoadXML(text);
    QCOMPARE(doc.Depth(), depth);
    QCOMPARE(doc.Length(), length);
}

void TstXmlDocument::deepNestingIsRefused() {
    // Builds the given number of <a> elements inside one another, with matching end tags, so that
    // nesting is the sole reason for a refusal.
    auto nested = [](int levels) {
        QString s = Decl;
        for (int i = 0; i < levels; ++i)
            s += QLatin1String("<a>");
        for (int i = 0; i < levels; ++i)
            s += QLatin1String("</a>");
        return s;
    };
    XMLDocument doc;
    // The declaration already counts as depth 1, so XMLMaxDepth - 1 elements reach the limit
    // exactly and one more must be refused.
    doc.LoadXML(nested(XMLMaxDepth - 1));
    QCOMPARE(doc.Depth(), XMLMaxDepth);

    const Caught c = catchError([&] { doc.LoadXML(nested(XMLMaxDepth)); });
    QVERIFY(c.thrown);
    QCOMPARE(c.source, QStringLiteral("XMLNode.eat"));
    // The limit is spelled out as 256 here, so this text has to be kept in step with the parser's
    // message.
    QCOMPARE(c.description, QStringLiteral("Nesting deeper than 256 levels"));

    // Far deeper than any stack would take recursively.
    QString hostile = Decl + QString(QLatin1String("<a>")).repeated(100000);
    QVERIFY(catchError([&] { doc.LoadXML(hostile); }).thrown);
}

void TstXmlDocument::textContent() {
    XMLDocument doc;
    doc.LoadXML(Decl +
                "<r><a>  x  </a><b>\r\n</b><c>a &amp;lt; b</c><d>&apos;&quot;&gt;&lt;&amp;&#65;</d></r>");
    const XMLNodePtr r = doc.First();
    QCOMPARE(r->Children().Count(), 4);
    QCOMPARE(r->First("a")->Text(), QStringLiteral("  x  "));
    // Text that is an element's sole content is stored as the element's own text, not as a child
    // node.
    QVERIFY(!r->First("a")->HasChildren());
    // A blank run is kept when it is the whole content, unlike blank runs between child nodes,
    // which mixedContent shows being dropped.
    QCOMPARE(r->First("b")->Text(), QStringLiteral("\r\n"));
    // Entities are decoded in one pass: &amp;lt; becomes &lt; and is not turned into "<" by a
    // second round.
    QCOMPARE(r->First("c")->Text(), QStringLiteral("a &lt; b"));
    // The five named entities are decoded, while the numeric reference &#65; stays as written.
    QCOMPARE(r->First("d")->Text(), QStringLiteral("'\"><&&#65;"));
}

void TstXmlDocument::mixedContent() {
    XMLDocument doc;
    doc.LoadXML(Decl + "<a>x<b/>y</a>");
    XMLNodePtr a = doc.First("a");
    // With a child element present, the text around it becomes text nodes of their own. Item
    // counts from 1.
    QCOMPARE(a->Children().Count(), 3);
    QCOMPARE(a->Children().Item(1)->NodeType(), qint32(XMLText));
    QCOMPARE(a->Children().Item(1)->Text(), QStringLiteral("x"));
    QCOMPARE(a->Children().Item(2)->Name(), QStringLiteral("b"));
    QCOMPARE(a->Children().Item(3)->Text(), QStringLiteral("y"));

    // A run loses exactly one leading CR LF pair when it becomes a text node; blank runs vanish.
    doc.LoadXML(Decl + "<a>\r\n\r\nx<b/>\r\n  <c/>\r\n</a>");
    a = doc.First("a");
    // The first run is CR LF CR LF x and keeps one CR LF. The runs before and after <c/> are blank
    // and vanish, which leaves the text, b and c.
    QCOMPARE(a->Children().Count(), 3);
    QCOMPARE(a->Children().Item(1)->Text(), QStringLiteral("\r\nx"));
}

void TstXmlDocument::otherNodeKinds() {
    XMLDocument doc;
    // Adding a char literal to a QString decodes it as UTF-8, so the parser receives a single
    // U+00E4 here and not two byte characters. It has to come through unchanged, as in the
    // "invalid utf-8 kept" row.
    doc.LoadXML(Decl + "<!DOCTYPE profile SYSTEM \"p.dtd\"><?pi a=\"1\" b?><?note hello there?><a>"
                       "<![CDATA[<raw> & \xc3\xa4]]><!--c\xc3\xa4--></a>");
    const XMLNodes& top = doc.Children();
    QCOMPARE(top.Count(), 4);
    QCOMPARE(top.Item(1)->NodeType(), qint32(XMLDocType));
    QCOMPARE(top.Item(1)->Text(), QStringLiteral("profile SYSTEM \"p.dtd\""));
    // Attributes parsed before an error stay; the instruction then has no text.
    QCOMPARE(top.Item(2)->Name(), QStringLiteral("pi"));
    QCOMPARE(top.Item(2)->Attributes().Count(), 1);
    QCOMPARE(top.Item(3)->Name(), QStringLiteral("note"));
    // The content does not parse as attributes, so it is kept as the instruction's text.
    QCOMPARE(top.Item(3)->Text(), QStringLiteral("hello there"));
    const XMLNodePtr a = top.Item(4);
    QCOMPARE(a->Children().Item(1)->NodeType(), qint32(XMLCData));
    QCOMPARE(a->Children().Item(1)->Text(), QString::fromUtf8("<raw> & \xc3\xa4"));
    QCOMPARE(a->Children().Item(2)->NodeType(), qint32(XMLComment));
    QCOMPARE(a->Children().Item(2)->Text(), QString::fromUtf8("c\xc3\xa4"));
    QCOMPARE(doc.DocType(), QString());
}

void TstXmlDocument::attributes_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("expected"); // name=value pairs
    // The quote that opens the value also closes it, so the other kind may appear inside.
    QTest::newRow("apostrophes hold a double quote") << "<a x='it\"s'/>" << QStringList{"x=it\"s"};
    QTest::newRow("apostrophes") << "<a x='1'/>" << QStringList{"x=1"};
    QTest::newRow("two") << "<a x=\"1\" y=\"&lt;2&amp;\"/>" << QStringList{"x=1", "y=<2&"};
    QTest::newRow("no space between") << "<a x=\"1\"y=\"2\"/>" << QStringList{"x=1", "y=2"};
    // A value without a closing quote runs to the end of the tag. The slash is taken off first as
    // the empty-element mark, which leaves 1.
    QTest::newRow("unclosed value") << "<a x=\"1/>" << QStringList{"x=1"};
    // fromLatin1 makes one character per byte, C3 and A4, which the parser joins into one letter.
    QTest::newRow("utf-8 value") << QString::fromLatin1("<a x=\"\xc3\xa4\"/>")
                                 << QStringList{QString::fromUtf8("x=\xc3\xa4")};
    // E4 alone is not valid UTF-8, so the value is kept as it came instead of being replaced.
    QTest::newRow("invalid utf-8 kept")
        << QString::fromLatin1("<a x=\"\xe4\"/>") << QStringList{QString::fromLatin1("x=\xe4")};
    // A tab does not separate names, so the element is called a, tab, b, and the attribute starts
    // after the blank.
    QTest::newRow("tab and = in names") << "<a\tb c?d=\"1\"/>" << QStringList{"c?d=1"};
}

void TstXmlDocument::attributes() {
    QFETCH(QString, tag);
    QFETCH(QStringList, expected);
    XMLDocument doc;
    // The tags hold bytes as they come from a file: one character per byte.
    doc.LoadXML(Decl + tag);
    const XMLNodePtr a = doc.First();
    QStringList got;
    for (const XMLAttributePtr& attr : a->Attributes().NewEnum())
        got << attr->ID() + "=" + attr->Value();
    // The list comparison also checks the order, which must be the order in the text.
    QCOMPARE(got, expected);
}

void TstXmlDocument::keyedChildren() {
    XMLDocument doc;
    // Both prop and other carry ID a without a clash, because the name is part of the key. The
    // bare prop has no key.
    doc.LoadXML(Decl + "<r><prop ID=\"a\"/><prop id=\"b\">x</prop><prop/><other ID=\"a\"/></r>");
    XMLNodes& kids = doc.First()->Children();
    QCOMPARE(kids.Count(), 4);
    QVERIFY(kids.IsElement("PROP", "B"));
    QCOMPARE(kids.Item("prop", "B")->Text(), QStringLiteral("x"));
    // The single-string form of a key is name, blank, ID. Names cannot hold a blank, so the split
    // is unambiguous.
    QCOMPARE(kids.Item("prop a")->Name(), QStringLiteral("prop"));
    QVERIFY(!kids.IsElement("prop", "c"));
    const Caught missing = catchError([&] { kids.Item("prop", "c"); });
    QVERIFY(missing.thrown);
    QCOMPARE(missing.number, XMLErrNoSuchItem);

    kids.Remove("prop", "a");
    QCOMPARE(kids.Count(), 3);
    QVERIFY(!kids.IsElement("prop", "a"));
    // Removal by position must also release the node's key, or the AddBy below would fail as a
    // duplicate.
    kids.Remove(1); // the former "b"
    QVERIFY(!kids.IsElement("prop", "b"));
    QCOMPARE(kids.Count(), 2);
    // Key freed: another node of that name and ID can be added now.
    XMLNodePtr again = kids.AddBy(XMLEmptyElement, "prop", {}, "B");
    QVERIFY(again);
    QCOMPARE(kids.Item("prop", "b"), again);

    auto noName = std::make_shared<XMLNode>();
    noName->SetID("x");
    // A node may hold an ID without a name, but the list refuses it because no key can be formed.
    const Caught unnamed = catchError([&] { kids.Add(noName); });
    QCOMPARE(unnamed.description, QStringLiteral("ID'ed nodes must have a name"));

    XMLNodes props = doc.First()->EnumChildrenByName("prop");
    // The two are the unkeyed prop from the text and the one just added. Unlike the keyed lookup,
    // this search respects case.
    QCOMPARE(props.Count(), 2);
    QCOMPARE(doc.First()->EnumChildrenByName("Prop").Count(), 0);
}

void TstXmlDocument::first() {
    XMLDocument doc;
    doc.LoadXML(Decl + "<r><!--c--><prop ID=\"playsounds\" value=\"true\"/><prop/></r>");
    const XMLNodePtr r = doc.First();
    QCOMPARE(r->Name(), QStringLiteral("r"));
    // Without a name, First passes over the comment and returns the first element.
    QCOMPARE(r->First()->ID(), QStringLiteral("playsounds"));
    QCOMPARE(r->First("prop", "PlaySounds")->BoolValue(), true);
    // A search by name alone respects case and returns null when nothing fits, whereas the search
    // with an ID below raises an error.
    QVERIFY(!r->First("Prop"));
    QVERIFY(catchError([&] { r->First("prop", "nothing"); }).thrown);
    const Caught noName = catchError([&] { r->First(QString(), "x"); });
    QCOMPARE(noName.source, QStringLiteral("XMLDocument.First"));
    QCOMPARE(noName.description, QStringLiteral("Node name required"));
}

// The steps build on one another: type, name and ID can be set once, so the order of the calls
// matters.
void TstXmlDocument::nodeProperties() {
    XMLNode node;
    Caught c = catchError([&] { node.NodeType(); });
    QCOMPARE(c.description, QStringLiteral("Required property not initialized"));
    node.SetNodeType(XMLElement);
    c = catchError([&] { node.SetNodeType(XMLText); });
    QCOMPARE(c.description, QStringLiteral("Node type illegal or already set"));
    c = catchError([&] { node.Name(); });
    QCOMPARE(c.source, QStringLiteral("XMLNode.Name"));
    QCOMPARE(c.description, QStringLiteral("Required property not initialized"));
    QVERIFY(catchError([&] { node.SetName("a b"); }).thrown);
    // The refused name above must not use up the single assignment, so this call still succeeds.
    node.SetName(QString::fromUtf8("\xc3\xa4=?!"));
    c = catchError([&] { node.SetName("b"); });
    QCOMPARE(c.description, QStringLiteral("Name illegal or already set"));

    node.SetID("x");
    c = catchError([&] { node.SetID("y"); });
    // The source names XMLAttribute because the ID is kept as an ordinary attribute with a fixed
    // value.
    QCOMPARE(c.source, QStringLiteral("XMLAttribute.Value"));
    QCOMPARE(c.description, QStringLiteral("Changing ID attribute value not allowed"));
    node.SetValue("1");
    node.SetValue("2");
    QCOMPARE(node.Value(), QStringLiteral("2"));
    // Setting the value twice overwrites it, so the count stays at ID plus value.
    QCOMPARE(node.Attributes().Count(), 2);

    XMLNode empty;
    empty.SetNodeType(XMLEmptyElement);
    c = catchError([&] { empty.SetText("x"); });
    QCOMPARE(c.description, QStringLiteral("Empty node may not contain text"));

    XMLNode cdata;
    cdata.SetNodeType(XMLCData);
    cdata.SetText("x]]>y");
    // The sequence ]]> would end the CDATA section early, so its second bracket is replaced by a
    // blank.
    QCOMPARE(cdata.Text(), QStringLiteral("x] >y"));

    XMLNode unset;
    c = catchError([&] { unset.XML(); });
    QCOMPARE(c.source, QStringLiteral("XMLNode.XML"));
    QCOMPARE(c.description, QStringLiteral("Illegal Node Type"));

    XMLAttributes attrs;
    c = catchError([&] { attrs.Add(QString(), "x"); });
    QCOMPARE(c.source, QStringLiteral("XMLAttribute.Add"));
    QCOMPARE(c.description, QStringLiteral("Attribute ID required"));
    XMLAttribute attr;
    attr.SetID("a");
    c = catchError([&] { attr.SetID("b"); });
    QCOMPARE(c.description, QStringLiteral("ID empty or already set"));
}

void TstXmlDocument::conversions_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint32>("lng");
    QTest::addColumn<bool>("boolean");
    QTest::newRow("empty") << "" << 0 << false;
    QTest::newRow("TRUE") << "TRUE" << 0 << true;
    QTest::newRow("False") << "False" << 0 << false;
    QTest::newRow("number") << "42" << 42 << true;
    QTest::newRow("negative") << "-7" << -7 << true;
    QTest::newRow("zero") << "0" << 0 << false;
    // 2.5 lies midway and goes to the even neighbour 2; rounding half up would give 3.
    QTest::newRow("half to even") << "2.5" << 2 << true;
    QTest::newRow("word") << "yes" << 0 << false;
    // The number exceeds the 32-bit maximum 2147483647, so LngValue gives 0. BoolValue is still
    // true, so it cannot be derived from LngValue.
    QTest::newRow("too large") << "99999999999" << 0 << true;
}

void TstXmlDocument::conversions() {
    QFETCH(QString, value);
    QFETCH(qint32, lng);
    QFETCH(bool, boolean);
    XMLNode node;
    node.SetNodeType(XMLEmptyElement);
    node.SetName("p");
    node.SetValue(value);
    QCOMPARE(node.LngValue(), lng);
    QCOMPARE(node.BoolValue(), boolean);
}

void TstXmlDocument::addBy() {
    XMLNodes list;
    // The arguments after the type are name, text, ID and value.
    XMLNodePtr n = list.AddBy(XMLElement, "msg", "hi", "away", "true");
    QCOMPARE(n->XML(), QStringLiteral("<msg ID=\"away\" value=\"true\">hi</msg>\r\n"));
    QVERIFY(list.IsElement("msg", "AWAY"));
    QCOMPARE(list.AddBy(XMLText, "ignored", "t")->Text(), QStringLiteral("t"));
    // Types that AddBy does not create give null instead of an error, and the list stays as it
    // was, as the count of 2 below confirms.
    QVERIFY(!list.AddBy(XMLDocType, "x"));
    QVERIFY(!list.AddBy(0, "x"));
    QCOMPARE(list.Count(), 2);
    QCOMPARE(list.Length(), 2);
    const Caught dup = catchError([&] { list.AddBy(XMLEmptyElement, "MSG", {}, "Away"); });
    QCOMPARE(dup.number, NorvoError::AppBase + 123);
}

void TstXmlDocument::serialiseNewDocument() {
    XMLDocument doc;
    // A document that was not parsed has depth 0; loading a bare declaration gives 1.
    QCOMPARE(doc.Depth(), 0);
    QCOMPARE(doc.XML(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    XMLNodePtr root = doc.Children().AddBy(XMLElement, "r", {}, "x");
    root->Children().AddBy(XMLEmptyElement, "e", {}, {}, "a\"b'<>&");
    XMLNodePtr inner = root->Children().AddBy(XMLElement, "i");
    inner->Children().AddBy(XMLElement, "t", QString::fromUtf8("\xc3\xa4 \xe2\x82\xac"));
    // XML() returns UTF-8 with one character per byte, so the expectation is built with
    // fromLatin1. Children are indented by two blanks per level, and an element holding just text
    // stays on one line.
    QCOMPARE(doc.XML(), QString::fromLatin1("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                            "<r ID=\"x\">\r\n"
                                            "  <e value=\"a&quot;b&apos;&lt;&gt;&amp;\"/>\r\n"
                                            "  <i>\r\n"
                                            "    <t>\xc3\xa4 \xe2\x82\xac</t>\r\n"
                                            "  </i>\r\n"
                                            "</r>\r\n"));
    QCOMPARE(doc.HasChildren(), true);
}

void TstXmlDocument::serialiseAllKinds() {
    XMLDocument doc;
    doc.Children().AddBy(XMLComment, {}, "c");
    // AddBy gives null for this type, so the node is assembled by hand and added.
    auto dt = std::make_shared<XMLNode>();
    dt->SetNodeType(XMLDocType);
    dt->SetText("r");
    doc.Children().Add(dt);
    doc.Children().AddBy(XMLProcInstr, "pi", QString::fromUtf8("t\xc3\xa4"));
    XMLNodePtr pa = doc.Children().AddBy(XMLProcInstr, "pa", {}, {}, "1");
    QVERIFY(pa);
    XMLNodePtr r = doc.Children().AddBy(XMLElement, "r");
    // Once the element has children, its own text is left out of the output.
    r->SetText("not written");
    r->Children().AddBy(XMLText, {}, "a<b");
    r->Children().AddBy(XMLCData, {}, "x]]>y");
    // A text node is written without indentation or line break, so the two blanks that indent the
    // CDATA section follow a&lt;b directly.
    QCOMPARE(doc.XML(), QString::fromLatin1("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                            "<!--c-->\r\n"
                                            "<!DOCTYPE r>\r\n"
                                            "<?pi t\xc3\xa4?>\r\n"
                                            "<?pa value=\"1\"?>\r\n"
                                            "<r>\r\n"
                                            "a&lt;b  <![CDATA[x] >y]]>\r\n"
                                            "</r>\r\n"));
}

void TstXmlDocument::roundTripNonAscii() {
    const QString texts[] = {
        QString::fromUtf8("Grüße aus Köln – €, 日本語, 😀"),
        QStringLiteral("line\r\nbreak\tand <angle> & \"quotes\" 'too'"),
        QString::fromUtf8("\xc3\x83\xc2\xa4"), // looks like UTF-8 once encoded: must not be decoded twice
        QString(),
    };
    for (const QString& text : texts) {
        XMLDocument doc;
        XMLNodePtr r = doc.Children().AddBy(XMLElement, "r", {}, QString::fromUtf8("ID-ä"));
        // An empty argument writes no attribute, so "-" is used to keep a value attribute in the
        // empty case.
        r->Children().AddBy(XMLElement, "t", text, {}, text.isEmpty() ? "-" : text);
        r->Children().AddBy(XMLCData, {}, text);
        r->Children().AddBy(XMLComment, {}, text.isEmpty() ? "x" : text);
        // The serialised text has one character per byte, so narrowing to char loses nothing. A
        // character above 0xFF would be cut here and break the comparisons below.
        const QByteArray bytes = [&] {
            QString xml = doc.XML();
            QByteArray b;
            for (QChar c : xml)
                b.append(char(c.unicode()));
            return b;
        }();
        XMLDocument back;
        back.LoadXML(QString::fromLatin1(bytes));
        XMLNodePtr br = back.First("r");
        QCOMPARE(br->ID(), QString::fromUtf8("ID-ä"));
        QCOMPARE(br->First("t")->Text(), text);
        QCOMPARE(br->First("t")->Value(), text.isEmpty() ? QStringLiteral("-") : text);
        QCOMPARE(br->Children().Item(2)->Text(), text);
        QCOMPARE(br->Children().Item(3)->Text(), text.isEmpty() ? QStringLiteral("x") : text);
        // Serialising the reloaded tree must give the same text, which also catches changes in
        // layout and attribute order.
        QCOMPARE(back.XML(), doc.XML());
    }
}

void TstXmlDocument::loadAndSave() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    XMLDocument doc;
    Caught c = catchError([&] { doc.Load(dir.filePath("missing.xml")); });
    QCOMPARE(c.number, XMLErrFileNotFound);
    // A folder is reported in the same way as a missing file.
    c = catchError([&] { doc.Load(dir.path()); });
    QCOMPARE(c.number, XMLErrFileNotFound);

    QFile empty(dir.filePath("empty.xml"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // An empty file opens normally, so the error comes from the parser and not from file access.
    c = catchError([&] { doc.Load(empty.fileName()); });
    QCOMPARE(c.description, QStringLiteral("Missing XML declaration"));

    // Starts from a fresh document, so nothing from the failed loads can end up in the saved file.
    doc = XMLDocument();
    doc.Children().AddBy(XMLElement, "r", QString::fromUtf8("Grüße"));
    const QString file = dir.filePath("out.xml");
    doc.Save(file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The literal is split before the e because e is a hex digit and would otherwise be read as
    // part of the escape \x9f.
    QCOMPARE(f.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>Gr\xc3\xbc\xc3\x9f"
                                     "e</r>\r\n"));
    XMLDocument back;
    back.Load(file);
    QCOMPARE(back.First("r")->Text(), QString::fromUtf8("Grüße"));

    c = catchError([&] { doc.Save(dir.filePath("no/such/folder/x.xml")); });
    QVERIFY(c.thrown);
    QCOMPARE(c.source, QStringLiteral("XMLDocument.Save"));
}

void TstXmlDocument::saveIsAtomicAndPrivate() {
    QTemporaryDir dir;
    const QString file = dir.filePath("s.xml");
    {
        // The inner block closes the old file before Save replaces it.
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        // Gives others read access first, so the check below proves that the old permissions are
        // not carried over.
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    XMLDocument doc;
    doc.Children().AddBy(XMLEmptyElement, "r");
    doc.Save(file);
    // Selects the owner, group and other bits. The 0x0700 bits, which Qt uses for the current
    // user, are left out because they mirror the access of whoever runs the test.
    const auto ownerGroupOther = QFileDevice::Permissions::fromInt(0x7077);
    QCOMPARE(QFile::permissions(file) & ownerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // No temporary file may remain beside the saved one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"s.xml"});
}

void TstXmlDocument::validate() {
    XMLDocument doc;
    XMLNodePtr r = doc.Children().AddBy(XMLElement, "r");
    r->Children().AddBy(XMLElement, "a", "x");
    QVERIFY(doc.Validate());
    // The count comes from the reparsed text: 1 for the declaration plus the open elements r and
    // a.
    QCOMPARE(doc.Depth(), 3);
    // Node pointers taken before Validate no longer belong to the tree. The old r is still held
    // here, so the new node cannot reuse its address.
    QVERIFY(doc.First("r") != r); // rebuilt from the text

    XMLDocument bad;
    bad.Children().AddBy(XMLElement, "r");
    // The list accepts a second root; the error appears when Validate parses the text.
    bad.Children().AddBy(XMLElement, "s");
    const Caught c = catchError([&] { bad.Validate(); });
    QCOMPARE(c.description, QStringLiteral("Multiple root nodes"));
}

void TstXmlDocument::headers() {
    QCOMPARE(XMLBoolText(true), QStringLiteral("true"));
    QCOMPARE(XMLBoolText(false), QStringLiteral("false"));
    // Blanks, CR and LF are removed everywhere in the string, but the tab stays.
    QCOMPARE(StripBlanks(" a \r\n b\t"), QStringLiteral("ab\t"));
    // A run of blanks and line breaks shrinks to one blank, and runs at both ends disappear.
    QCOMPARE(SquashBlanks("  a \r\n\r\n b  "), QStringLiteral("a b"));
    QCOMPARE(XMLEscape("&<>\"'"), QStringLiteral("&amp;&lt;&gt;&quot;&apos;"));
    QCOMPARE(XMLUnescape("&amp;lt;&lt;&#65;"), QStringLiteral("&lt;<&#65;"));
    QVERIFY(IsLegalAttrValue("a\"b", '\''));
    // A quote is illegal just when it is the delimiter passed in; the angle bracket below is
    // refused as well.
    QVERIFY(!IsLegalAttrValue("a'b", '\''));
    QVERIFY(!IsLegalAttrValue("a>b", '"'));
    QVERIFY(HasAngleBracket("x>"));
    QVERIFY(IsLegalXMLName("a\tb=?!"));
    // Together with the empty string, these are the characters that would break a tag apart. Tab,
    // =, ? and ! are accepted above.
    for (const char* bad : {"", "a b", "a/b", "a\"", "a&", "a<", "a>", "a'", "a\nb", "a\rb"})
        QVERIFY2(!IsLegalXMLName(QString::fromLatin1(bad)), bad);
}

// Supplies a main function without a GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TstXmlDocument)
#include "tst_xmldocument.moc"
