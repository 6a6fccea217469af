// The status log at and past its line limit: which lines are kept and in what order, that the
// newest stays in view, and that a line written into a full log lays out only what is new (the
// view never lays out again the lines it keeps). Also the queue of texts waiting for the next
// event-loop pass, which drops what the limit would remove before anyone saw it.
#include "ui/dialog/statuslog.h"
#include "ui/dialog/statuslogqueue.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QtTest>

namespace {

using Writes = QList<QPair<QString, bool>>; // text, bold

// New lines start with "|"; bold pieces are in stars.
QString describe(const QList<StatusLogQueue::Piece>& pieces) {
    QString out;
    for (const StatusLogQueue::Piece& p : pieces)
        out += (p.newLine ? u"|" : u"") + (p.bold ? u"*" + p.text + u"*" : p.text);
    return out;
}

// Numbers of the blocks of the log's document whose text is laid out now.
QList<int> laidOut(const QTextDocument* doc) {
    QList<int> numbers;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.layout() && b.layout()->lineCount() > 0)
            numbers << b.blockNumber();
    return numbers;
}

QString line(int i) {
    return QStringLiteral("Friend freund%1 is online @ 12:00:00").arg(i, 4, 10, QLatin1Char('0'));
}

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// A shown log that holds lines 1 to `lines`, written one per event-loop pass.
struct FilledLog {
    explicit FilledLog(int lines) {
        log.resize(400, 200);
        log.show();
        view = log.findChild<QAbstractScrollArea*>(QStringLiteral("rtfStatus"));
        doc = view ? view->findChild<QTextDocument*>() : nullptr;
        for (int i = 1; i <= lines; ++i) {
            log.StatusMsg(line(i), true, false);
            QCoreApplication::processEvents();
        }
    }
    QStringList lines() { return log.text().split(u'\n', Qt::SkipEmptyParts); }

    frmStatus log{nullptr};
    QAbstractScrollArea* view = nullptr;
    QTextDocument* doc = nullptr;
};

} // namespace

class TstStatusLog : public QObject {
    Q_OBJECT

private slots:
    void queueKeepsWhatTheLogWouldShow_data();
    void queueKeepsWhatTheLogWouldShow();
    void fullLogDropsOldestLineForEachNewOne();
    void lineIntoFullLogLaysOutOnlyTheNewLine();
    void floodInOnePassWritesOnlyTheNewestLines();
    void fullLogShowsWhatAFreshPaintShows();
};

// The queue with a limit of 3 lines: what one pass writes, whether it replaces all shown, and
// whether the last line is still open for the next pass.
void TstStatusLog::queueKeepsWhatTheLogWouldShow_data() {
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<bool>("replaces");
    QTest::addColumn<bool>("open");
    QTest::newRow("lines") << Writes{{"a\n", false}, {"b\n", false}} << "|a|b" << false << false;
    QTest::newRow("text without a break is continued")
        << Writes{{"no break ", false}, {"continued\n", false}} << "|no break continued" << false << false;
    QTest::newRow("open line") << Writes{{"abc", false}} << "|abc" << false << true;
    QTest::newRow("weights are pieces of one line")
        << Writes{{"x ", false}, {"bold\n", true}, {"y\n", false}} << "|x *bold*|y" << false << false;
    // As many new lines as the log holds: nothing it shows now is kept.
    QTest::newRow("limit reached") << Writes{{"a\n", false}, {"b\n", false}, {"c\n", false}} << "|a|b|c"
                                   << true << false;
    QTest::newRow("past the limit") << Writes{{"a\n", false}, {"b\n", false}, {"c\n", false}, {"d\n", false}}
                                    << "|b|c|d" << true << false;
    QTest::newRow("empty lines are lines") << Writes{{"a\n\n\n\n", false}} << "|||" << true << false;
    QTest::newRow("an open last line counts")
        << Writes{{"a\nb\nc\n", false}, {"d", false}} << "|b|c|d" << true << true;
    QTest::newRow("a cut keeps whole lines")
        << Writes{{"a\n", false}, {"b\nc", true}, {" more\n", false}, {"d\n", false}} << "|*b*|*c* more|d"
        << true << false;
    // A flood far beyond the limit is trimmed while it is queued, not only when it is written.
    Writes flood;
    for (int i = 0; i < 1000; ++i)
        flood.append({QString::number(i) + u'\n', i % 7 == 3});
    QTest::newRow("flood") << flood << "|*997*|998|999" << true << false;
}

void TstStatusLog::queueKeepsWhatTheLogWouldShow() {
    QFETCH(Writes, writes);
    QFETCH(QString, pieces);
    QFETCH(bool, replaces);
    QFETCH(bool, open);
    StatusLogQueue queue(3);
    for (const auto& [text, bold] : writes)
        queue.append(text, bold);
    bool replacesShown = !replaces;
    QCOMPARE(describe(queue.take(replacesShown)), pieces);
    QCOMPARE(replacesShown, replaces);
    QCOMPARE(queue.lineOpen(), open);
    QVERIFY(queue.isEmpty());
    // The next pass continues an open line and replaces nothing by itself.
    queue.append(QStringLiteral("z\n"), false);
    QCOMPARE(describe(queue.take(replacesShown)), open ? QStringLiteral("z") : QStringLiteral("|z"));
    QVERIFY(!replacesShown);
    QVERIFY(!queue.lineOpen());
}

// Past the limit every new line drops the oldest one; order and the open last line hold, and
// the view keeps the newest line in sight.
void TstStatusLog::fullLogDropsOldestLineForEachNewOne() {
    FilledLog f(frmStatus::MaxLines);
    QVERIFY(f.view && f.doc);
    QCOMPARE(f.log.lineCount(), frmStatus::MaxLines);
    QCOMPARE(f.lines().first(), line(1));

    for (int i = frmStatus::MaxLines + 1; i <= frmStatus::MaxLines + 10; ++i) {
        f.log.StatusMsg(line(i), true, false);
        QCoreApplication::processEvents();
        QCOMPARE(f.log.lineCount(), frmStatus::MaxLines);
    }
    QStringList expected;
    for (int i = 11; i <= frmStatus::MaxLines + 10; ++i)
        expected << line(i);
    QCOMPARE(f.lines(), expected);
    QVERIFY(f.log.text().endsWith(line(frmStatus::MaxLines + 10) + u'\n'));
    const QScrollBar* bar = f.view->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    // A text without a line break is continued by the next one, also at the limit.
    f.log.StatusMsg(QStringLiteral("no break "), false, false);
    QCoreApplication::processEvents();
    QCOMPARE(f.log.lineCount(), frmStatus::MaxLines);
    QVERIFY(f.log.text().endsWith(QStringLiteral("\nno break ")));
    f.log.StatusMsg(QStringLiteral("continued"), true, true);
    QCoreApplication::processEvents();
    QCOMPARE(f.log.lineCount(), frmStatus::MaxLines);
    QCOMPARE(f.lines().last(), QStringLiteral("no break continued"));
    QCOMPARE(f.lines().first(), line(12));
    // The line keeps the weight of each of its parts.
    QTextBlock::iterator part = f.doc->find(QStringLiteral("no break continued")).block().begin();
    QCOMPARE(part.fragment().text(), QStringLiteral("no break "));
    QVERIFY(part.fragment().charFormat().fontWeight() < QFont::Bold);
    ++part;
    QCOMPARE(part.fragment().text(), QStringLiteral("continued"));
    QCOMPARE(part.fragment().charFormat().fontWeight(), int(QFont::Bold));

    // Cleared at the limit, the log starts again from its first line, and keeps its limit.
    f.log.Clear();
    QCOMPARE(f.log.lineCount(), 0);
    QCOMPARE(f.log.text(), QString());
    f.log.StatusMsg(QString(), true, false); // a first line that is empty, in a pass of its own
    QCOMPARE(f.log.text(), QStringLiteral("\n"));
    f.log.StatusMsg(QStringLiteral("again"), true, false);
    QCOMPARE(f.log.text(), QStringLiteral("\nagain\n"));
    for (int i = 1; i <= frmStatus::MaxLines; ++i) {
        f.log.StatusMsg(line(i), true, false);
        QCoreApplication::processEvents();
    }
    QCOMPARE(f.log.lineCount(), frmStatus::MaxLines);
    QCOMPARE(f.lines().first(), line(1));
}

// A line written into a full log lays out the new line, not the lines kept: the view's layout
// works from the blocks an edit touched, so the removal of the oldest line must not be one edit
// with the append at the other end of the document.
void TstStatusLog::lineIntoFullLogLaysOutOnlyTheNewLine() {
    FilledLog f(frmStatus::MaxLines);
    QTextDocument* doc = f.doc;
    // The lines in view, and one more at either edge.
    const int page = f.view->viewport()->height() / QFontMetrics(f.view->font()).lineSpacing() + 2;
    QVERIFY(page < frmStatus::MaxLines / 4);
    // Laid out may be the first line (where the removal left its cursor) and the page in view.
    const auto onlyFirstAndLastPage = [&](const QList<int>& numbers) {
        for (int n : numbers)
            if (n != 0 && n < doc->blockCount() - page)
                return false;
        return numbers.size() <= page + 1;
    };
    for (int round = 0; round < 3; ++round) {
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            b.layout()->clearLayout();
        QVERIFY(laidOut(doc).isEmpty());
        f.log.StatusMsg(line(1000 + round), true, false);
        f.log.flush();
        QCOMPARE(f.log.lineCount(), frmStatus::MaxLines);
        QCOMPARE(f.lines().last(), line(1000 + round));
        QVERIFY2(onlyFirstAndLastPage(laidOut(doc)), qPrintable(QDebug::toString(laidOut(doc))));
        f.view->viewport()->repaint();
        QVERIFY2(onlyFirstAndLastPage(laidOut(doc)), qPrintable(QDebug::toString(laidOut(doc))));
    }
}

// Lines of one event-loop pass beyond the limit are dropped before they are written, and what
// is kept is written without laying out the log again.
void TstStatusLog::floodInOnePassWritesOnlyTheNewestLines() {
    FilledLog f(10);
    QTextDocument* doc = f.doc;
    QSignalSpy changes(doc, &QTextDocument::contentsChange);
    for (int i = 1; i <= 5 * frmStatus::MaxLines; ++i)
        f.log.StatusMsg(u"flood " + QString::number(i), true, false);
    QCOMPARE(f.log.lineCount(), frmStatus::MaxLines);
    const QStringList kept = f.lines();
    QCOMPARE(kept.first(), u"flood " + QString::number(4 * frmStatus::MaxLines + 1));
    QCOMPARE(kept.last(), u"flood " + QString::number(5 * frmStatus::MaxLines));
    // The ten old lines went at once; no line of the flood was written only to be removed.
    int added = 0;
    for (const QList<QVariant>& c : std::as_const(changes))
        added += c.at(2).toInt();
    QVERIFY2(added <= doc->characterCount() + 1, qPrintable(QString::number(added)));
}

// What the log's window shows after lines written into a full log, each painted only where it
// changed, is what painting the whole window afresh shows (the view scrolls by copying and its
// scroll bar skips repaints).
void TstStatusLog::fullLogShowsWhatAFreshPaintShows() {
    FilledLog f(frmStatus::MaxLines - 3);
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    f.view->clearFocus(); // no blinking caret
    QCoreApplication::processEvents();
    PaintCounter bar(f.view->verticalScrollBar());
    int barPaintsWhenFull = 0;
    for (int i = 0; i < 8; ++i) {
        // An open line, continued in bold; then whole lines.
        f.log.StatusMsg(line(2000 + i), i != 1, i == 2);
        // The write, the scroll bar's check, the paint: one pass each.
        const int before = bar.paints;
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        // The log is full after the fourth write; the bar then shows the same every time.
        if (i >= 4)
            barPaintsWhenFull += bar.paints - before;
        const QImage shown = f.log.screen()->grabWindow(f.log.winId()).toImage();
        const QImage fresh = f.log.grab().toImage();
        QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), fresh.convertToFormat(QImage::Format_RGB32));
    }
    QCOMPARE(f.log.lineCount(), frmStatus::MaxLines);
    QCOMPARE(barPaintsWhenFull, 0);
}

QTEST_MAIN(TstStatusLog)
#include "tst_statuslog.moc"
