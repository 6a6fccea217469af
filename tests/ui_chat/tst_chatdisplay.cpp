/*
 * Checks the path of a chat line from message to screen: FormatChnMsg turns type, nick and text
 * into a coloured line, FindLinks and WordAtIndex work on plain strings, and ChatDisplay queues
 * lines and writes them into a text document. Lines wait in the queue until a flush, started by
 * the event loop or called directly, so tests that read the document flush first. Each line must
 * stay one text block, even with breaks inside, because limit, trimming and line access are
 * checked by block. Message text is treated as plain text throughout, whatever markup it contains.
 */
#include "ui/chat/chatdisplay.h"
#include "ui/chat/chatformatter.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

class TstChatDisplay : public QObject {
    Q_OBJECT

private slots:
    void formatByType_data();
    void formatByType();
    void highlighting_data();
    void highlighting();
    void links_data();
    void links();
    void wordAtIndex_data();
    void wordAtIndex();

    void linesOfOnePassAppendTogether();
    void colourAndBoldPerLine();
    void limitKeepsNewestLines();
    void limitDropsQueuedLinesUnseen();
    void selectionSurvivesTrim();
    void trimsOneLinePerPass_data();
    void trimsOneLinePerPass();
    void freezeKeepsView();
    void serverTextStaysText_data();
    void serverTextStaysText();
    void documentLoadsNoResource();
    void documentUsesTheViewsFont();
    void anchorsOnlyForWebAddresses();
    void wordUnderMouse();
    void plainText();
};

namespace {
// Switches off the login name only; formatByType expects no highlight, so it relies on users and
// words not matching by default.
HighlightSettings noHighlights() {
    HighlightSettings h;
    h.loginEnabled = false;
    return h;
}
} // namespace

// Types come in pairs, the second being the button variant: 97 and 98 are text, 99 and 100 emotes,
// 101 and 102 echoes. The colour column is an index into the palette.
void TstChatDisplay::formatByType_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("colour");
    QTest::newRow("text") << 97 << "hallo"
                          << "Anna: hallo" << 6;
    QTest::newRow("button text") << 98 << "hallo"
                                 << "Anna: hallo" << 6;
    QTest::newRow("emote") << 99 << "winkt"
                           << "Anna winkt" << 7;
    QTest::newRow("button emote") << 100 << "winkt"
                                  << "Anna winkt" << 7;
    // An echo puts the nick in place of /me and names the sender at the end, after two blanks:
    // "/me geht." becomes "Anna geht.  (Anna)".
    QTest::newRow("echo") << 101 << "/me geht."
                          << "Anna geht.  (Anna)" << 8;
    // Each /me is replaced, whatever its case.
    QTest::newRow("echo any case, twice") << 102 << "/ME a /me b"
                                          << "Anna a Anna b  (Anna)" << 8;
    // Without /me the sender appears only in the brackets, so an echo can still be traced to its
    // author.
    QTest::newRow("echo without /me") << 101 << "Regen."
                                      << "Regen.  (Anna)" << 8;
    QTest::newRow("unknown type") << 120 << "x"
                                  << "Anna: x" << 6;
    // Text from a user must not be taken for placeholders when the line is put together.
    QTest::newRow("placeholders stay") << 97 << "%1 %2"
                                       << "Anna: %1 %2" << 6;
}

void TstChatDisplay::formatByType() {
    QFETCH(int, type);
    QFETCH(QString, msg);
    QFETCH(QString, line);
    QFETCH(int, colour);
    // Gives each palette slot its own value, such as 0x106 for slot 6, so that a wrong index shows
    // up as a wrong colour.
    ChatPalette p{};
    for (int i = 0; i < 25; ++i)
        p[i] = 0x100 + i;
    const auto f = FormatChnMsg("Anna", msg, type, "me", p, noHighlights(), false);
    QVERIFY(f);
    QCOMPARE(f->line.text, line);
    QCOMPARE(f->line.color, p[colour]);
    QVERIFY(!f->line.bold);
    QVERIFY(!f->highlighted);
    // Button messages vanish while hidden; typed ones never do.
    const bool button = type == 98 || type == 100 || type == 102;
    QCOMPARE(FormatChnMsg("Anna", msg, type, "me", p, noHighlights(), true).has_value(), !button);
}

// Fixes which highlight wins when several match: a word beats the user, and so does the login
// name.
void TstChatDisplay::highlighting_data() {
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<int>("colour"); // 0: not highlighted
    QTest::newRow("user") << false << "bob"
                          << "hi" << 0x11;
    QTest::newRow("login name in lower case") << false << "x"
                                              << "hallo anna" << 0x22;
    // With case respected, "anna" does not match the login name "Anna", so the line keeps its
    // normal colour.
    QTest::newRow("login name, case kept") << true << "x"
                                           << "hallo anna" << 0;
    QTest::newRow("user and login: login wins") << false << "Bob"
                                                << "Anna?" << 0x22;
    QTest::newRow("user and word: word wins") << false << "Bob"
                                              << "kuchen!" << 0x33;
    // The order of the word list counts, not the order in the message: "torte" comes first in the
    // text, but "Kuchen" is first in the list and gives 0x33.
    QTest::newRow("first word wins") << false << "x"
                                     << "torte und kuchen" << 0x33;
    QTest::newRow("nothing") << false << "x"
                             << "hallo" << 0;
    // A user is highlighted by the full nick; the entry "Bob" does not match "Bobby".
    QTest::newRow("user needs the whole nick") << false << "Bobby"
                                               << "hallo" << 0;
}

void TstChatDisplay::highlighting() {
    QFETCH(bool, caseSensitive);
    QFETCH(QString, nick);
    QFETCH(QString, msg);
    QFETCH(int, colour);
    HighlightSettings h;
    h.caseSensitive = caseSensitive;
    h.usersEnabled = h.loginEnabled = h.wordsEnabled = true;
    h.loginColor = 0x22;
    h.users = {{"Bob", 0x11}};
    // The empty word must be ignored. As part of any text it would otherwise colour the row
    // "nothing" with 0x55.
    h.words = {{"Kuchen", 0x33}, {"torte", 0x44}, {"", 0x55}};
    if (caseSensitive)
        h.users = {{"bob", 0x11}};
    const auto f = FormatChnMsg(nick, msg, 97, "Anna", DefaultChatPalette(), h, false);
    QVERIFY(f);
    QCOMPARE(f->highlighted, colour != 0);
    if (colour)
        QCOMPARE(f->line.color, quint32(colour));
    else
        QCOMPARE(f->line.color, DefaultChatPalette()[6]);
}

void TstChatDisplay::links_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("http") << "see http://a.de/x?y=1 now" << QStringList{"http://a.de/x?y=1"};
    QTest::newRow("https, ftp, www") << "https://b.de ftp://c.de www.d.de"
                                     << QStringList{"https://b.de", "ftp://c.de", "www.d.de"};
    QTest::newRow("case") << "WWW.E.DE HTTP://F.DE" << QStringList{"WWW.E.DE", "HTTP://F.DE"};
    // A full stop at the end belongs to the sentence and not to the address.
    QTest::newRow("sentence end") << "go to www.g.de." << QStringList{"www.g.de"};
    QTest::newRow("in brackets") << "(http://h.de/a)" << QStringList{"http://h.de/a"};
    // A closing bracket stays when its opening one is part of the address; in the row above it was
    // opened before the address and is left out.
    QTest::newRow("brackets inside") << "http://h.de/a_(b)" << QStringList{"http://h.de/a_(b)"};
    QTest::newRow("other schemes") << "javascript:alert(1) file:///etc/passwd mailto:a@b.de data:x"
                                   << QStringList{};
    // A link may not begin in the middle of a word.
    QTest::newRow("inside a word") << "xhttp://i.de awww.j.de" << QStringList{};
    // A start with nothing after it is no link.
    QTest::newRow("scheme only") << "http:// www." << QStringList{};
    QTest::newRow("quote ends") << "\"http://k.de\"<b>" << QStringList{"http://k.de"};
}

void TstChatDisplay::links() {
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    QStringList found;
    for (const LinkSpan& l : FindLinks(text))
        found << text.mid(l.start, l.length);
    QCOMPARE(found, links);
}

// The index points at a character of the snippet, counted from 0, and the result is the word
// around it without brackets or the colon after a nick.
void TstChatDisplay::wordAtIndex_data() {
    QTest::addColumn<QString>("snippet");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("word");
    QTest::newRow("join notice") << "[Anna betritt Channel Lobby @ 12:00:00]" << 2 << "Anna";
    QTest::newRow("first letter") << "[Anna betritt Channel Lobby @ 12:00:00]" << 1 << "Anna";
    QTest::newRow("message") << "Anna: hallo" << 3 << "Anna";
    // The line break at index 1 bounds the word just as a blank does; index 3 is the "o" of "Bob".
    QTest::newRow("after a line break") << "x\nBob: hi" << 3 << "Bob";
    QTest::newRow("word in a message") << "Anna: hallo du" << 8 << "hallo";
    QTest::newRow("closing bracket") << "[Bob ist online]" << 12 << "online";
    QTest::newRow("empty") << "" << 0 << "";
}

void TstChatDisplay::wordAtIndex() {
    QFETCH(QString, snippet);
    QFETCH(int, index);
    QFETCH(QString, word);
    QCOMPARE(WordAtIndex(snippet, index), word);
}

void TstChatDisplay::linesOfOnePassAppendTogether() {
    QTextBrowser view;
    ChatDisplay d(&view);
    // With no minimum interval, the flush is due as soon as the event loop runs.
    d.setMinFlushInterval(0);
    QSignalSpy flushed(&d, &ChatDisplay::flushed);
    d.append({"one", 0, false});
    d.append({"two", 0, false});
    d.append({"three", 0, false});
    // append only queues: until the event loop gets its turn, the document holds no line.
    QCOMPARE(d.pendingCount(), 3);
    QCOMPARE(d.lineCount(), 0);
    QVERIFY(flushed.wait(1000));
    QCOMPARE(flushed.count(), 1);
    // The signal carries the number of lines written, so one signal with 3 proves that they went
    // in together.
    QCOMPARE(flushed.at(0).at(0).toInt(), 3);
    QCOMPARE(d.lineCount(), 3);
    QCOMPARE(d.document()->blockCount(), 3);
    QCOMPARE(d.lineText(2), QString("three"));
}

void TstChatDisplay::colourAndBoldPerLine() {
    ChatDisplay d;
    // Colours are stored as 0x00BBGGRR, so 0x0000FF is red and 0xFF0000 is blue. The third line
    // checks that bold does not carry over from the second.
    d.append({"plain", 0x0000FF, false});
    d.append({"bold", 0x00FF00, true});
    d.append({"after", 0xFF0000, false});
    d.flush();
    const QColor expected[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    const bool bold[] = {false, true, false};
    int i = 0;
    for (QTextBlock b = d.document()->begin(); b.isValid(); b = b.next(), ++i) {
        const QTextCharFormat f = b.begin().fragment().charFormat();
        QCOMPARE(f.foreground().color(), expected[i]);
        QCOMPARE(f.fontWeight() == QFont::Bold, bold[i]);
    }
    // Without this check, a document with fewer blocks would pass, since the loop would simply end
    // sooner.
    QCOMPARE(i, 3);
}

void TstChatDisplay::limitKeepsNewestLines() {
    ChatDisplay d;
    d.setLineLimit(500);
    for (int batch = 0; batch < 3; ++batch) {
        for (int i = 0; i < 300; ++i)
            d.append({QStringLiteral("line %1").arg(batch * 300 + i), 0, false});
        d.flush();
    }
    QCOMPARE(d.lineCount(), 500);
    QCOMPARE(d.document()->blockCount(), 500);
    QCOMPARE(d.lineText(0), QString("line 400"));
    QCOMPARE(d.lineText(499), QString("line 899"));
    // Without a limit everything stays.
    ChatDisplay all;
    for (int i = 0; i < 700; ++i)
        all.append({QString::number(i), 0, false});
    all.flush();
    QCOMPARE(all.lineCount(), 700);
}

// Nothing is flushed while 5000 lines come in. The queue may grow beyond the limit for a while,
// but the flush writes only the newest 500, and the dropped ones never reach the document.
void TstChatDisplay::limitDropsQueuedLinesUnseen() {
    ChatDisplay d;
    d.setLineLimit(500);
    QSignalSpy flushed(&d, &ChatDisplay::flushed);
    for (int i = 0; i < 5000; ++i)
        d.append({QStringLiteral("line %1").arg(i), 0, false});
    // The queue itself stays bounded under a flood.
    QVERIFY(d.pendingCount() <= 1000);
    d.flush();
    QCOMPARE(flushed.at(0).at(0).toInt(), 500);
    QCOMPARE(d.lineText(0), QString("line 4500"));
    QCOMPARE(d.lineText(499), QString("line 4999"));
}

void TstChatDisplay::selectionSurvivesTrim() {
    QTextBrowser view;
    view.resize(300, 200);
    ChatDisplay d(&view);
    d.setLineLimit(10);
    for (int i = 0; i < 10; ++i)
        d.append({QStringLiteral("line %1").arg(i), 0, false});
    d.flush();
    QTextCursor sel(d.document()->findBlockByNumber(5));
    sel.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view.setTextCursor(sel);
    QCOMPARE(view.textCursor().selectedText(), QString("line 5"));
    d.append({"line 10", 0, false});
    d.append({"line 11", 0, false});
    d.flush();
    QCOMPARE(d.lineText(0), QString("line 2"));
    QCOMPARE(view.textCursor().selectedText(), QString("line 5"));
}

// A display at its limit, shown, gets one line per pass for many passes: each pass trims the
// oldest line. The lines stay in order, the first keeps the hanging indent, every line sits right
// below the one before (no stale layout left by the trims), and the view follows the newest line
// or, frozen, stays where it was.
void TstChatDisplay::trimsOneLinePerPass_data() {
    QTest::addColumn<bool>("frozen");
    QTest::newRow("following") << false;
    QTest::newRow("frozen") << true;
}

void TstChatDisplay::trimsOneLinePerPass() {
    QFETCH(bool, frozen);
    constexpr int kLimit = 40;
    QTextBrowser view;
    view.resize(300, 150);
    view.show();
    ChatDisplay d(&view);
    d.setLineLimit(kLimit);
    d.setHangingIndent(12);
    // Long enough to wrap: a line laid out again or moved wrongly changes the heights.
    auto line = [](int i) {
        // Adds 0, 30 or 60 letters in turn, so the heights of neighbouring lines differ at this
        // narrow width.
        return ChatLine{QStringLiteral("line %1 ").arg(i) + QString(i % 3 * 30, QLatin1Char('x')), 0, false};
    };
    int next = 0;
    for (; next < kLimit; ++next)
        d.append(line(next));
    d.flush();
    QScrollBar* bar = view.verticalScrollBar();
    d.setFreeze(frozen);
    // Scrolls to the middle, so that a jump to either end would be noticed.
    if (frozen)
        bar->setValue(bar->maximum() / 2);
    const int frozenAt = bar->value();
    for (int pass = 0; pass < 150; ++pass, ++next) {
        d.append(line(next));
        d.flush();
        // Lets pending layout and scroll events run between passes, as they would in a running
        // program.
        QCoreApplication::processEvents();
    }
    QCOMPARE(d.lineCount(), kLimit);
    QCOMPARE(d.document()->blockCount(), kLimit);
    for (int i = 0; i < kLimit; ++i)
        QCOMPARE(d.lineText(i), line(next - kLimit + i).text);
    const QTextBlockFormat first = d.document()->begin().blockFormat();
    // The hanging indent of 12 is a left margin of 12 with a first line pulled back by the same
    // amount. The first block is checked because it is the one next to each removal.
    QCOMPARE(first.leftMargin(), 12.0);
    QCOMPARE(first.textIndent(), -12.0);
    QAbstractTextDocumentLayout* layout = d.document()->documentLayout();
    // Compares exact positions: any gap or overlap between neighbours means that the layout kept a
    // height from before a trim.
    for (QTextBlock b = d.document()->begin(); b.next().isValid(); b = b.next())
        QCOMPARE(layout->blockBoundingRect(b.next()).top(), layout->blockBoundingRect(b).bottom());
    if (frozen) {
        QCOMPARE(bar->value(), frozenAt);
    } else {
        QCOMPARE(bar->value(), bar->maximum());
        const QRectF last = layout->blockBoundingRect(d.document()->lastBlock());
        // Being at the maximum is not enough if the maximum itself is out of date, so the newest
        // line must also lie inside the viewport.
        QVERIFY2(last.bottom() - bar->value() <= view.viewport()->height(),
                 qPrintable(QStringLiteral("newest line ends at %1, view shows up to %2")
                                .arg(last.bottom())
                                .arg(bar->value() + view.viewport()->height())));
    }
}

void TstChatDisplay::freezeKeepsView() {
    QTextBrowser view;
    view.resize(300, 100);
    view.show();
    ChatDisplay d(&view);
    for (int i = 0; i < 100; ++i)
        d.append({QStringLiteral("line %1").arg(i), 0, false});
    d.flush();
    QScrollBar* bar = view.verticalScrollBar();
    // Makes sure that the content is taller than the view; otherwise the scroll checks below would
    // prove nothing.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    d.setFreeze(true);
    // The position is set after freezing, and fifty new lines must not move it.
    bar->setValue(10);
    for (int i = 0; i < 50; ++i)
        d.append({QStringLiteral("more %1").arg(i), 0, false});
    d.flush();
    QCOMPARE(bar->value(), 10);
    d.setFreeze(false);
    // The return to the newest line is checked after the next line has arrived.
    d.append({"last", 0, false});
    d.flush();
    QCOMPARE(bar->value(), bar->maximum());
}

// Covers text that a document could take for structure: markup, line breaks, paragraph separators
// and characters with a meaning inside QTextDocument.
void TstChatDisplay::serverTextStaysText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("markup") << "<b>fett</b> &amp; <img src=\"/etc/hostname\">"
                            << "<b>fett</b> &amp; <img src=\"/etc/hostname\">";
    // "\n", "\r\n" and "\r" each become a single break inside the line, which lineText returns as
    // "\n".
    QTest::newRow("line breaks stay in the line") << "a\nb\r\nc\rd"
                                                  << "a\nb\nc\nd";
    // Inserted as it is, U+2029 would start a new block and break the rule of one block per line.
    QTest::newRow("paragraph separator") << QString("a") + QChar(0x2029) + "b"
                                         << "a\nb";
    // QTextDocument uses U+FDD0 and U+FFFC itself, for frames and embedded objects, so both are
    // replaced by U+FFFD.
    QTest::newRow("document markers") << QString("a") + QChar(0xFDD0) + QChar(0xFFFC) + "b"
                                      << QString("a") + QChar(0xFFFD) + QChar(0xFFFD) + "b";
}

void TstChatDisplay::serverTextStaysText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    ChatDisplay d;
    d.append({text, 0, false});
    d.append({"next", 0, false});
    d.flush();
    QCOMPARE(d.lineCount(), 2);
    // The second line shows that the first one did not spill into further blocks.
    QCOMPARE(d.document()->blockCount(), 2);
    QCOMPARE(d.lineText(0), shown);
    // Literal text is exported as "&lt;img", so a real "<img" could only come from an image in the
    // document.
    QVERIFY(!d.document()->toHtml().contains("<img"));
}

// The document takes over the view's font on creation and must also follow later changes to it.
void TstChatDisplay::documentUsesTheViewsFont() {
    QTextEdit view;
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(17);
    view.setFont(font);
    ChatDisplay d(&view);
    QCOMPARE(d.document()->defaultFont().pointSize(), 17);
    // A later change of the view's font reaches the document too.
    font.setPointSize(11);
    view.setFont(font);
    QCOMPARE(d.document()->defaultFont().pointSize(), 11);
}

void TstChatDisplay::documentLoadsNoResource() {
    QTemporaryDir dir;
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString file = dir.filePath("secret.png");
    QVERIFY(img.save(file));
    const QUrl url = QUrl::fromLocalFile(file);
    // A plain document reads the file; ours reads nothing, for any URL or type.
    QTextDocument plain;
    // Proves that the file can be loaded at all; without this, the checks below could pass merely
    // because the image was unreadable.
    QVERIFY(plain.resource(QTextDocument::ImageResource, url).isValid());
    ChatDisplay d;
    QVERIFY(!d.document()->resource(QTextDocument::ImageResource, url).isValid());
    QVERIFY(!d.document()->resource(QTextDocument::StyleSheetResource, url).isValid());
    QVERIFY(!d.document()->resource(QTextDocument::HtmlResource, QUrl("http://127.0.0.1/x")).isValid());
    // Even HTML that names the file directly must not lead to a resource being loaded.
    d.document()->setHtml("<img src=\"" + url.toString() + "\">");
    QVERIFY(!d.document()->resource(QTextDocument::ImageResource, url).isValid());
}

void TstChatDisplay::anchorsOnlyForWebAddresses() {
    ChatDisplay d;
    d.append({"a www.x.de b javascript:alert(1) c", 0x0000FF, true});
    d.flush();
    QStringList hrefs;
    QTextBlock b = d.document()->begin();
    // A link splits the line into several fragments, and each of them has to keep the line's
    // colour and weight.
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        QCOMPARE(f.foreground().color(), QColor(255, 0, 0));
        QCOMPARE(f.fontWeight(), int(QFont::Bold));
        if (f.isAnchor())
            hrefs << f.anchorHref();
    }
    // The address is stored as it was typed, without a scheme being added, and the script address
    // gets no anchor.
    QCOMPARE(hrefs, QStringList{"www.x.de"});
    QCOMPARE(d.lineText(0), QString("a www.x.de b javascript:alert(1) c"));
}

void TstChatDisplay::wordUnderMouse() {
    QTextBrowser view;
    view.resize(400, 200);
    view.show();
    ChatDisplay d(&view);
    d.append({"[Anna betritt Channel Lobby @ 12:00:00]", 0, false});
    d.append({"Bob: hallo http://x.de", 0, false});
    d.flush();
    // Finds the screen point of a character from its block and column. The cursor rectangle lies
    // at the character's left edge, so two pixels more lead into the character itself.
    auto pointAt = [&](int block, int column) {
        QTextCursor c(d.document()->findBlockByNumber(block));
        c.setPosition(c.position() + column);
        return view.cursorRect(c).center() + QPoint(2, 0);
    };
    QCOMPARE(d.wordAt(pointAt(0, 2)), QString("Anna"));
    QCOMPARE(d.wordAt(pointAt(1, 1)), QString("Bob"));
    // Column 14 is the "p" of "http", since "Bob: hallo " takes up columns 0 to 10.
    QCOMPARE(d.linkAt(pointAt(1, 14)), QString("http://x.de"));
    QCOMPARE(d.linkAt(pointAt(1, 1)), QString());
    // A display without a view has no positions on screen and must answer with an empty word.
    ChatDisplay empty;
    QCOMPARE(empty.wordAt(QPoint(1, 1)), QString());
}

void TstChatDisplay::plainText() {
    ChatDisplay d;
    QCOMPARE(d.plainText(), QString());
    d.append({"a\nb", 0, false});
    d.append({"ä", 0, false});
    d.flush();
    // Breaks inside a line and the end of each line are both written as "\r\n", including after
    // the last line.
    QCOMPARE(d.plainText(), QString("a\r\nb\r\nä\r\n"));
    // After clear the display must be as empty as at the start, with no line end left over.
    d.clear();
    QCOMPARE(d.lineCount(), 0);
    QCOMPARE(d.plainText(), QString());
}

QTEST_MAIN(TstChatDisplay)
#include "tst_chatdisplay.moc"
