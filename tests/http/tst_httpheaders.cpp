// Header and cookie collections and the response parser, fed with bytes (no socket).
#include "http/gzipbytes.h"
#include "http/httpheaders.h"
#include "http/httpresponse.h"
#include "support/encoding.h"
#include "support/norvoerror.h"

#include <QTest>

namespace {

// "Name=Value" per header, in order.
QStringList listOf(const HttpHeaders& headers) {
    // The value is joined on unchanged, so stray spaces stay visible to the caller's comparison: a
    // header named "A" with the value " two" becomes "A= two".
    QStringList out;
    for (const HttpHeader& h : headers)
        out << h.Name() + QLatin1Char('=') + h.Value;
    return out;
}

// Turns a throw into a value, so that number, source and description can be compared after the
// call. If `f` returns normally, the result has number 0 and the text "no error", which matches
// none of the expected descriptions, so a missing throw fails the test. Exceptions other than
// NorvoError pass through.
template <typename F> NorvoError errorOf(F&& f) {
    try {
        f();
    } catch (const NorvoError& e) {
        return e;
    }
    return NorvoError(0, QString(), QStringLiteral("no error"));
}

} // namespace

// Qt Test runs the private slots in declaration order and calls a slot once per row of its `_data`
// partner, so the locals are new for each row. Two error styles are tested: the collections throw
// NorvoError, while the parser returns its error as text inside HttpResponse.
class TestHttpHeaders : public QObject {
    Q_OBJECT
private slots:
    void addReplacesAndMovesToTheEnd();
    void illegalKeysAndNames_data();
    void illegalKeysAndNames();
    void cookiesByNameOnly();
    void parse_data();
    void parse();
    void gzipBody_data();
    void gzipBody();
    void limits();
    void headAnswerNamesAnEncodingWithoutBody();
};

void TestHttpHeaders::addReplacesAndMovesToTheEnd() {
    HttpHeaders headers;
    headers.Add(QStringLiteral("Content-Type"), QStringLiteral("text/plain"));
    headers.Add(QStringLiteral("Host"), QStringLiteral("a"));
    // The key differs from the first one only in case, so this replaces "Content-Type" instead of
    // adding a third header. `added` refers into the collection and is therefore read before
    // Remove and Clear below.
    HttpHeader& added = headers.Add(QStringLiteral("content-type"), QStringLiteral("text/html"));
    QCOMPARE(added.Name(), QStringLiteral("content-type"));
    // Order after the three calls: Content-Type, Host; then the old Content-Type goes and the new
    // one is appended, leaving Host first. The spelling of the latest Add is kept.
    QCOMPARE(headers.Text(), QStringLiteral("Host: a\r\ncontent-type: text/html\r\n"));
    QVERIFY(headers.IsElement(QStringLiteral("CONTENT-TYPE")));
    QCOMPARE(headers.Item(QStringLiteral("Content-Type")).Value, QStringLiteral("text/html"));
    QVERIFY(headers.Remove(QStringLiteral("HOST")));
    QCOMPARE(headers.Count(), 1);
    headers.Clear();
    QCOMPARE(headers.Text(), QString());
}

// `which` picks the case in the switch of the test function, so a new row needs a matching case
// there. `source` is the class and member that the error must name.
void TestHttpHeaders::illegalKeysAndNames_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("description");
    QTest::newRow("header empty key") << 0 << "HttpHeaders.Add"
                                      << "Illegal key";
    QTest::newRow("cookie empty key") << 1 << "HttpCookies.Add"
                                      << "Illegal key";
    // Rows 2 to 4 expect one text for two causes: an empty name, and naming an element that
    // already has a name.
    QTest::newRow("header name twice") << 2 << "HttpHeader.Name"
                                       << "Illegal name or name already set";
    QTest::newRow("header empty name") << 3 << "HttpHeader.Name"
                                       << "Illegal name or name already set";
    QTest::newRow("cookie name twice") << 4 << "HttpCookie.Name"
                                       << "Illegal name or name already set";
    QTest::newRow("missing item") << 5 << "HttpHeaders.Item"
                                  << "Key not found";
    QTest::newRow("missing cookie") << 6 << "HttpCookies.Item"
                                    << "Key not found";
}

void TestHttpHeaders::illegalKeysAndNames() {
    QFETCH(int, which);
    QFETCH(QString, source);
    QFETCH(QString, description);
    HttpHeaders headers;
    HttpCookies cookies;
    // The lambda captures by reference, so both collections can still be inspected after the throw
    // has left it.
    NorvoError e = errorOf([&] {
        switch (which) {
        case 0:
            headers.Add(QString(), QStringLiteral("x"));
            break;
        case 1:
            cookies.Add(QString(), QStringLiteral("x"), QStringLiteral("h"));
            break;
        case 2:
            // Add has already named the element "A", so setName on the returned reference is the
            // second naming, which must throw.
            headers.Add(QStringLiteral("A"), QString()).setName(QStringLiteral("B"));
            break;
        case 3: {
            // A header built on its own has no name yet, so here the empty string is what gets
            // refused, not a repeated naming.
            HttpHeader h;
            h.setName(QString());
            break;
        }
        case 4:
            cookies.Add(QStringLiteral("A"), QString()).setName(QStringLiteral("B"));
            break;
        case 5:
            // Looking up an absent key must throw; it must not hand back an empty element.
            headers.Item(QStringLiteral("nope"));
            break;
        case 6:
            cookies.Item(QStringLiteral("nope"));
            break;
        }
    });
    // The number is the same for all seven cases; source and description tell them apart.
    QCOMPARE(e.number(), NorvoError::AppBase);
    QCOMPARE(e.source(), source);
    QCOMPARE(e.description(), description);
    // Rows 2 and 4 add "A" before setName fails, so one remaining element is allowed for.
    QVERIFY(headers.Count() <= 1 && cookies.Count() <= 1);
}

void TestHttpHeaders::cookiesByNameOnly() {
    HttpCookies jar;
    jar.Add(QStringLiteral("session1"), QStringLiteral("abc"), QStringLiteral("one.example"));
    jar.Add(QStringLiteral("lang"), QStringLiteral("de"), QStringLiteral("one.example"));
    // Same name, other host: the jar keeps one cookie per name.
    jar.Add(QStringLiteral("Session1"), QStringLiteral("xyz"), QStringLiteral("two.example"));
    // Three calls leave two cookies: "Session1" took the place of "session1", and its host and
    // value came with it.
    QCOMPARE(jar.Count(), 2);
    QCOMPARE(jar.Item(QStringLiteral("session1")).Host, QStringLiteral("two.example"));
    // The replaced cookie moves behind "lang", as with headers. Each cookie gets a line of its
    // own, and the host does not appear in the text.
    QCOMPARE(jar.Text(), QStringLiteral("Cookie: lang=de\r\nCookie: Session1=xyz\r\n"));
}

// An empty `error` means that the parse must succeed. In rows with an error the status, headers
// and body are only fillers, because the test returns before it compares them.
void TestHttpHeaders::parse_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("plain") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nhello") << ""
                           << 200 << QStringList{"Content-Type=text/plain"} << QByteArray("hello");
    // A value begins after the first space of its line. "X-Test:1" has no space, so there is no
    // value and the header is left out.
    QTest::newRow("no space after colon is dropped")
        << QByteArray("HTTP/1.0 200 OK\r\nX-Test:1\r\nX-Other: a b\r\n\r\n") << "" << 200
        << QStringList{"X-Other=a b"} << QByteArray();
    // The name ends at the colon but the value starts after the line's first space, wherever that
    // is. "X Y: z" gives the name "X Y" and the value "Y: z"; "A:  two" keeps its second space in
    // the value.
    QTest::newRow("value after the first space of the line")
        << QByteArray("HTTP/1.0 200 OK\r\nX Y: z\r\nA:  two\r\n\r\n") << "" << 200
        << QStringList{"X Y=Y: z", "A= two"} << QByteArray();
    QTest::newRow("later header wins, with its spelling")
        << QByteArray("HTTP/1.0 200 OK\r\nSet-Thing: 1\r\nB: b\r\nset-thing: 2\r\n\r\n") << "" << 200
        << QStringList{"B=b", "set-thing=2"} << QByteArray();
    QTest::newRow("empty name, empty value, no colon skipped")
        << QByteArray("HTTP/1.0 200 OK\r\n: x\r\nA: \r\njunk line\r\n\r\n") << "" << 200 << QStringList{}
        << QByteArray();
    // Only the first blank line ends the headers; later ones belong to the body. The explicit
    // length 3 is needed because a plain literal would stop at the zero byte. A 404 is a normal
    // parse result, not an error.
    QTest::newRow("body keeps blank lines and bytes")
        << QByteArray("HTTP/1.0 404 Not Found\r\n\r\na\r\n\r\n") + QByteArray("b\0c", 3) << "" << 404
        << QStringList{} << QByteArray("a\r\n\r\n") + QByteArray("b\0c", 3);
    QTest::newRow("status without reason") << QByteArray("HTTP/1.0 302\r\nLocation: /x\r\n\r\n") << "" << 302
                                           << QStringList{"Location=/x"} << QByteArray();
    QTest::newRow("no blank line") << QByteArray("HTTP/1.0 200 OK\r\nA: b\r\n") << "Malformed header" << 0
                                   << QStringList{} << QByteArray();
    QTest::newRow("nothing at all") << QByteArray() << "Malformed header" << 0 << QStringList{}
                                    << QByteArray();
    QTest::newRow("not HTTP/1.") << QByteArray("HTTP/2 200 OK\r\n\r\n") << "Malformed header" << 0
                                 << QStringList{} << QByteArray();
    // The header block must end in CR LF CR LF; two line feeds alone do not count as its end.
    QTest::newRow("bare line feeds") << QByteArray("HTTP/1.0 200 OK\n\nbody") << "Malformed header" << 0
                                     << QStringList{} << QByteArray();
    QTest::newRow("status not a number") << QByteArray("HTTP/1.0 2x0 OK\r\n\r\n") << "Invalid status code"
                                         << 0 << QStringList{} << QByteArray();
    QTest::newRow("status missing") << QByteArray("HTTP/1.0\r\n\r\n") << "Invalid status code" << 0
                                    << QStringList{} << QByteArray();
}

void TestHttpHeaders::parse() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, error);
    QFETCH(int, status);
    QFETCH(QStringList, headers);
    QFETCH(QByteArray, body);
    // Failures come back in `r.error`, so nothing has to be caught here.
    const HttpResponse r = HttpResponseParser::parse(raw);
    QCOMPARE(r.error, error);
    if (!error.isEmpty())
        return;
    QCOMPARE(r.statusCode, status);
    QCOMPARE(listOf(r.headers), headers);
    QCOMPARE(r.body, body);
}

void TestHttpHeaders::gzipBody_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("expected");

    // 200 lines of 32 bytes make 6400 bytes of repetitive text. It shrinks a lot, so the
    // compressed and the inflated form cannot be mistaken for each other.
    const QByteArray text = QByteArray("Treff Punkt#x#y#10#50#12#Hallo#\n").repeated(200);
    const QByteArray gz = gzipBytes(text);
    QTest::newRow("gzip") << QByteArray("Content-Encoding") << QByteArray("gzip") << gz << "" << text;
    QTest::newRow("gzip with file name")
        << QByteArray("Content-Encoding") << QByteArray("gzip") << gzipBytes(text, "rooms.txt") << "" << text;
    QTest::newRow("header name any case")
        << QByteArray("content-encoding") << QByteArray("gzip") << gz << "" << text;
    // The header name matches in any case but the value must be exactly "gzip". Other spellings
    // are no error: the body is passed on as received, so `gz` itself is expected.
    QTest::newRow("value GZIP stays compressed")
        << QByteArray("Content-Encoding") << QByteArray("GZIP") << gz << "" << gz;
    QTest::newRow("value x-gzip stays compressed")
        << QByteArray("Content-Encoding") << QByteArray("x-gzip") << gz << "" << gz;
    // Empty content still makes a complete gzip member with header and trailer, so it inflates to
    // nothing without an error. A body of zero bytes, two rows below, is not a member and fails.
    QTest::newRow("empty content") << QByteArray("Content-Encoding") << QByteArray("gzip")
                                   << gzipBytes(QByteArray()) << "" << QByteArray();
    QTest::newRow("not gzip") << QByteArray("Content-Encoding") << QByteArray("gzip")
                              << QByteArray("plain text, long enough to look at")
                              << "Invalid gzip content encoding" << QByteArray();
    QTest::newRow("empty body") << QByteArray("Content-Encoding") << QByteArray("gzip") << QByteArray()
                                << "Invalid gzip content encoding" << QByteArray();
    // Half of the member lacks the end of the deflate data and the trailer. The partial output
    // must not pass as a success.
    QTest::newRow("cut short") << QByteArray("Content-Encoding") << QByteArray("gzip")
                               << gz.first(gz.size() / 2) << "Invalid gzip content encoding" << QByteArray();
}

void TestHttpHeaders::gzipBody() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(QByteArray, expected);
    const HttpResponse r =
        HttpResponseParser::parse("HTTP/1.1 200 OK\r\n" + name + ": " + encoding + "\r\n\r\n" + body);
    QCOMPARE(r.error, error);
    if (error.isEmpty())
        QCOMPARE(r.body, expected);
}

void TestHttpHeaders::limits() {
    // A header block right at the limit still parses; one byte more does not.
    const QByteArray start("HTTP/1.0 200 OK\r\nX: ");
    // `start` is 20 bytes long, so `fill` takes MaxHeaderBytes - 20 and the two together meet the
    // limit exactly. The CR LF CR LF that follows is not counted.
    const QByteArray fill(HttpLimits::MaxHeaderBytes - start.size(), 'a');
    HttpResponse r = HttpResponseParser::parse(start + fill + "\r\n\r\nbody");
    QCOMPARE(r.error, QString());
    QCOMPARE(r.body, QByteArray("body"));
    r = HttpResponseParser::parse(start + fill + "a\r\n\r\nbody");
    QCOMPARE(r.error, QStringLiteral("Header block larger than 64 KiB"));

    // A whole response of 32 MiB parses; one byte more does not. The numbers are written out
    // so that a changed limit shows here.
    QByteArray huge("HTTP/1.0 200 OK\r\n\r\n");
    // The status line and the blank line take 19 bytes. The limit covers the whole response, so
    // the body below is 33554432 - 19 = 33554413 bytes.
    const qsizetype headSize = huge.size();
    huge.resize(32 * 1024 * 1024, 'x');
    r = HttpResponseParser::parse(huge);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.body.size(), 32 * 1024 * 1024 - headSize);
    r = HttpResponse(); // let the 32 MiB go before the next copies
    huge.append('x');
    QCOMPARE(HttpResponseParser::parse(huge).error, QStringLiteral("Response larger than 32 MiB"));
    huge.clear();

    // Inflate output is capped (64 MiB) by the support library: a small bomb fails instead of
    // filling memory.
    const QByteArray bomb = gzipBytes(QByteArray(64 * 1024 * 1024 + 1024, '\0'));
    // Keeps the input far below the 32 MiB response limit, so the failure below can only come from
    // inflating it.
    QVERIFY(bomb.size() < 200 * 1024);
    r = HttpResponseParser::parse("HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + bomb);
    // Hitting the inflate cap gives the same text as damaged gzip data; callers cannot tell the
    // two apart by the message.
    QCOMPARE(r.error, QStringLiteral("Invalid gzip content encoding"));
}

void TestHttpHeaders::headAnswerNamesAnEncodingWithoutBody() {
    const QByteArray raw("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n");
    // By default an empty body under "Content-Encoding: gzip" is an error. Passing true as the
    // second argument, for an answer to HEAD, accepts the same bytes.
    QCOMPARE(HttpResponseParser::parse(raw).error, QStringLiteral("Invalid gzip content encoding"));
    const HttpResponse r = HttpResponseParser::parse(raw, true);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.statusCode, 200);
    QVERIFY(r.body.isEmpty());
}

// Creates a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestHttpHeaders)
#include "tst_httpheaders.moc"
