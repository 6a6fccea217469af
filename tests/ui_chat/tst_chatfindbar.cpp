// The find bar over a chat display holding 500 lines, driven by its keys on the offscreen
// platform: stepping and wrapping, match case, Esc, new lines, and the document never touched.
#include "ui/chat/chatdisplay.h"
#include "ui/chat/chatfindbar.h"
#include "ui/chat/chatwidgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>
#include <QVBoxLayout>

namespace {

constexpr int kLines = 500;

// "Nadel" on three lines of the 500, in three spellings.
QString lineText(int i) {
    switch (i) {
    case 10:
        return QStringLiteral("Anna: eine Nadel im Heu");
    case 250:
        return QStringLiteral("Bob: noch eine nadel");
    case 490:
        return QStringLiteral("Carl: NADEL!");
    default:
        return QStringLiteral("Zeile %1: Heu, Heu und Heu").arg(i);
    }
}

// A window with a display as the channel and dialog windows have it, and an Esc of its own.
struct Fixture {
    QWidget window;
    QTextBrowser* view = NewChatView(&window);
    ChatDisplay display{view};
    ChatFindBar* bar = nullptr; // made by the first Ctrl+F
    QLineEdit* input = new QLineEdit(&window);
    int windowEscapes = 0;
    QString html;
    int revision = 0;

    Fixture() {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(view);
        column->addWidget(input);
        auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
        esc->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(esc, &QShortcut::activated, &window, [this] { ++windowEscapes; });
        ChatFindBar::Attach(&display, &window);
        display.setLineLimit(kLines);
        for (int i = 0; i < kLines; ++i)
            display.append({lineText(i), 0x000000, false});
        display.flush();
        window.resize(500, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        input->setFocus();
        html = display.document()->toHtml();
        revision = display.document()->revision();
    }
    bool ready() { return QTest::qWaitForWindowActive(&window) && input->hasFocus(); }
    // Ctrl+F where the focus is, then the text typed into the bar; false when no bar opened.
    [[nodiscard]] bool find(const QString& text) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        bar = window.findChild<ChatFindBar*>();
        if (!bar || !bar->isVisible())
            return false;
        bar->textField()->clear();
        QTest::keyClicks(bar->textField(), text);
        return true;
    }
    int currentLine() const {
        const QTextCursor c = bar->currentMatch();
        return c.isNull() ? -1 : c.block().blockNumber();
    }
    bool currentInSight() const {
        const QRect r = view->cursorRect(bar->currentMatch());
        return view->viewport()->rect().contains(r);
    }
    bool documentUntouched() const {
        return display.document()->toHtml() == html && display.document()->revision() == revision &&
               display.lineCount() == kLines;
    }
};

} // namespace

class TestChatFindBar : public QObject {
    Q_OBJECT
private slots:
    void stepsWrapBothWays_data();
    void stepsWrapBothWays();
    void matchCase_data();
    void matchCase();
    void escapeClosesOnlyTheBar();
    void newLinesAreSearchedAndDoNotScrollAway();
};

void TestChatFindBar::stepsWrapBothWays_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter and Shift+Enter") << "enter";
    QTest::newRow("F3 and Shift+F3") << "f3";
    QTest::newRow("buttons") << "buttons";
}

void TestChatFindBar::stepsWrapBothWays() {
    QFETCH(QString, how);
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.find(QStringLiteral("nadel")));
    QVERIFY(f.bar->isVisible());
    QVERIFY(f.bar->textField()->hasFocus());
    QCOMPARE(f.bar->matchCount(), 3);
    // The view stands at the end: the first match from the top of what it shows is the last one.
    QCOMPARE(f.currentLine(), 490);
    QCOMPARE(f.bar->countText(), QStringLiteral("3 von 3"));
    QCOMPARE(f.view->extraSelections().size(), 3);

    auto step = [&](bool forward) {
        if (how == QLatin1String("enter"))
            QTest::keyClick(f.bar->textField(), Qt::Key_Return, forward ? Qt::NoModifier : Qt::ShiftModifier);
        else if (how == QLatin1String("f3"))
            QTest::keyClick(f.bar->textField(), Qt::Key_F3, forward ? Qt::NoModifier : Qt::ShiftModifier);
        else
            f.bar->findChild<QToolButton*>(forward ? "btnFindNext" : "btnFindPrevious")->click();
    };
    QList<int> lines;
    for (bool forward : {true, true, true, false, false, false, false}) {
        step(forward);
        lines << f.currentLine();
        QVERIFY2(f.currentInSight(), qPrintable(QString::number(lines.last())));
    }
    QCOMPARE(lines, QList<int>({10, 250, 490, 250, 10, 490, 250}));
    QCOMPARE(f.bar->countText(), QStringLiteral("2 von 3"));
    QVERIFY(f.documentUntouched());
}

void TestChatFindBar::matchCase_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QString>("count"); // how the count text ends
    QTest::newRow("any case") << "NaDeL" << false << QList<int>{10, 250, 490} << "3 von 3";
    QTest::newRow("exact") << "Nadel" << true << QList<int>{10} << "1 von 1";
    QTest::newRow("upper only") << "NADEL" << true << QList<int>{490} << "1 von 1";
    QTest::newRow("no such case") << "NaDeL" << true << QList<int>{} << "Nicht gefunden";
    QTest::newRow("not there") << "Stroh" << false << QList<int>{} << "Nicht gefunden";
    // Three on each ordinary line: the marks stop at 1000 and say so.
    QTest::newRow("too many") << "heu" << false << QList<int>{} << " von 1000+";
}

void TestChatFindBar::matchCase() {
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(QList<int>, lines);
    QFETCH(QString, count);
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.find(text));
    if (matchCase)
        f.bar->findChild<QCheckBox*>()->click(); // the click leaves the focus in the text
    QList<int> found;
    for (int i = 0; i < f.bar->matchCount() && lines.size() > 0; ++i) {
        f.bar->findNext();
        found << f.currentLine();
    }
    if (!lines.isEmpty()) {
        std::sort(found.begin(), found.end());
        QCOMPARE(found, lines);
    }
    if (text == QLatin1String("heu"))
        QCOMPARE(f.bar->matchCount(), ChatFindBar::MaxMatches);
    // The matches are marked; nothing else is.
    QCOMPARE(f.view->extraSelections().size(), f.bar->matchCount());
    const QString shown = f.bar->findChild<QLabel*>()->text();
    QVERIFY2(shown.endsWith(count), qPrintable(shown));
    QVERIFY(f.documentUntouched());
}

// Esc in the bar closes it (the window's own Esc, the operator tools' off switch in a channel,
// does not fire) and gives the focus back; Esc elsewhere is the window's again.
void TestChatFindBar::escapeClosesOnlyTheBar() {
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.find(QStringLiteral("nadel")));
    QVERIFY(f.bar->isVisible());
    QTest::keyClick(f.bar->textField(), Qt::Key_Escape);
    QVERIFY(!f.bar->isVisible());
    QCOMPARE(f.windowEscapes, 0);
    QVERIFY(f.view->extraSelections().isEmpty());
    QVERIFY(f.input->hasFocus());
    QTest::keyClick(f.input, Qt::Key_Escape);
    QCOMPARE(f.windowEscapes, 1);
    // Opened again, it shows the last text and its matches at once.
    QTest::keyClick(f.input, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.bar->isVisible());
    QCOMPARE(f.bar->textField()->selectedText(), QStringLiteral("nadel"));
    QCOMPARE(f.bar->matchCount(), 3);
    QVERIFY(f.documentUntouched());
}

// Lines arriving while the bar is open are searched; the match being looked at stays where it
// is on screen instead of scrolling away, and the limit's trimming moves the marks along.
void TestChatFindBar::newLinesAreSearchedAndDoNotScrollAway() {
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.find(QStringLiteral("nadel")));
    f.bar->findNext(); // line 10
    QCOMPARE(f.currentLine(), 10);
    const int scroll = f.view->verticalScrollBar()->value();
    const QString marked = f.bar->currentMatch().selectedText();
    for (int i = 0; i < 5; ++i)
        f.display.append({QStringLiteral("Dora: Nadel Nummer %1").arg(i), 0x000000, false});
    f.display.flush();
    QTRY_COMPARE(f.bar->matchCount(), 8);
    QCOMPARE(f.currentLine(), 5); // five lines went off the top
    QCOMPARE(f.bar->currentMatch().selectedText(), marked);
    QCOMPARE(f.bar->countText(), QStringLiteral("1 von 8"));
    QCOMPARE(f.view->verticalScrollBar()->value(), scroll);

    // Closed, the display follows new lines again.
    QTest::keyClick(f.bar->textField(), Qt::Key_Escape);
    f.display.append({QStringLiteral("Emil: und weiter"), 0x000000, false});
    f.display.flush();
    QCOMPARE(f.view->verticalScrollBar()->value(), f.view->verticalScrollBar()->maximum());
}

QTEST_MAIN(TestChatFindBar)
#include "tst_chatfindbar.moc"
