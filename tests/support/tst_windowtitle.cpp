// Captions of outside text with "[*]" in them, checked against what Qt shows: the title of a
// top-level window and the title bar a sub-window of an MDI area paints.
#include "support/windowtitle.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProxyStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QWindow>

namespace {

// Remembers the text of the last title bar drawn.
class TitleBarRecorder : public QProxyStyle {
public:
    // Holds what the latest title bar was asked to show and is never cleared, so each check uses a
    // recorder of its own.
    QString painted;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        // The drawing function is const in QStyle, hence the const_cast to store the text. The
        // option cast gives null for an option of another type, and then nothing is recorded.
        if (control == CC_TitleBar)
            if (const auto* bar = qstyleoption_cast<const QStyleOptionTitleBar*>(option))
                const_cast<TitleBarRecorder*>(this)->painted = bar->text;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

// The window must have been shown before, as windowHandle is null until the native window exists.
// QWindow holds the title after Qt has resolved its "[*]" marks, unlike windowTitle, which returns
// the text as set.
QString shownTopLevelTitle(QWidget& window, const QString& title) {
    window.setWindowTitle(title);
    return window.windowHandle()->title();
}

} // namespace

// Verifies that a text passed through LiteralWindowTitle appears unchanged wherever Qt treats
// "[*]" as its mark for a modified document. Top-level titles are read back from the native window
// handle, those of sub-windows from the style call that paints the title bar. WindowTitleText is
// checked as the way back. One slot uses chosen texts, the other all short combinations of the
// critical characters.
class TestWindowTitle : public QObject {
    Q_OBJECT
private slots:
    void topLevelAndSubWindowShowTheText_data();
    void topLevelAndSubWindowShowTheText();
    void everyShortTextShowsAsItIs();
};

void TestWindowTitle::topLevelAndSubWindowShowTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shownRaw"); // what the text set as it is would show
    QTest::newRow("plain") << "Lobby"
                           << "Lobby";
    QTest::newRow("mark alone") << "[*]"
                                << "";
    QTest::newRow("channel") << "Lo[*]bby"
                             << "Lobby";
    // Qt reads a doubled mark as one literal "[*]".
    QTest::newRow("two marks") << "[*][*]"
                               << "[*]";
    // Of an odd run the last mark is the placeholder and vanishes; the remaining pair shows as
    // one.
    QTest::newRow("three marks") << "a[*][*][*]b"
                                 << "a[*]b";
    QTest::newRow("marks apart") << "[*]a[*]"
                                 << "a[*]";
    // Taking out the inner mark joins its neighbours into a new "[*]", which stays.
    QTest::newRow("nested brackets") << "x[[*]*]y"
                                     << "x[*]y";
    QTest::newRow("half marks") << "[*[*]] [[*] [*]*]"
                                << "[*] [ [*]*]";
    QTest::newRow("dialog caption") << "Anna[*] (84.12.*.* 2m5s)"
                                    << "Anna (84.12.*.* 2m5s)";
}

void TestWindowTitle::topLevelAndSubWindowShowTheText() {
    QFETCH(QString, text);
    QFETCH(QString, shownRaw);
    QWidget top;
    top.show();
    QVERIFY(top.windowHandle());
    // Pins Qt's own handling of the raw text, so a change there shows up apart from a failure of
    // LiteralWindowTitle.
    QCOMPARE(shownTopLevelTitle(top, text), shownRaw);
    QCOMPARE(shownTopLevelTitle(top, LiteralWindowTitle(text)), text);
    QCOMPARE(WindowTitleText(LiteralWindowTitle(text)), text);

    QMdiArea area;
    area.resize(900, 300);
    area.show();
    auto* child = new QLabel(QStringLiteral("x"));
    // Set on the inner widget: the sub-window takes its caption from there when it is added.
    child->setWindowTitle(LiteralWindowTitle(text));
    QMdiSubWindow* sub = area.addSubWindow(child);
    TitleBarRecorder recorder;
    sub->setStyle(&recorder);
    sub->resize(800, 200);
    sub->show();
    QImage image(sub->size(), QImage::Format_ARGB32);
    // Paints at once into the image, so the recorder is filled without waiting for a paint event.
    sub->render(&image);
    QCOMPARE(recorder.painted, text);
    delete sub; // before the style it paints with
}

void TestWindowTitle::everyShortTextShowsAsItIs() {
    // Every text of up to six characters from "[", "*", "]" and "a".
    const QString alphabet = QStringLiteral("[*]a");
    // The empty text is just the seed for the first round and is not checked itself. Each round
    // appends all four characters to each text of the round before.
    QStringList texts{QString()};
    QWidget top;
    top.show();
    QVERIFY(top.windowHandle());
    top.setWindowTitle(QStringLiteral("start"));
    int checked = 0;
    for (int length = 1; length <= 6; ++length) {
        QStringList longer;
        for (const QString& t : std::as_const(texts))
            for (QChar c : alphabet)
                longer << t + c;
        texts = longer;
        for (const QString& text : std::as_const(texts)) {
            QCOMPARE(shownTopLevelTitle(top, LiteralWindowTitle(text)), text);
            QCOMPARE(WindowTitleText(LiteralWindowTitle(text)), text);
            ++checked;
        }
    }
    // Guards the loops themselves: 5460 texts, the powers of 4 from 1 to 6 added up.
    QCOMPARE(checked, 4 + 16 + 64 + 256 + 1024 + 4096);
}

// Widgets need a QApplication, which this macro creates, unlike the guiless variant.
QTEST_MAIN(TestWindowTitle)
#include "tst_windowtitle.moc"
