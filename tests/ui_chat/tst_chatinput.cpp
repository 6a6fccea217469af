// The input line both chat windows use, with real widgets: what Enter hands on, the history
// on Up and Down, the line as last typed, Tab completion and the IME input.
#include "ui/chat/chatinput.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>
#include <QtTest>

namespace {

struct Fixture {
    QWidget window;
    QComboBox* combo = new QComboBox(&window);
    QTextEdit* ime = new QTextEdit(&window);
    ChatInputLine input{combo, ime, &window};
    QStringList entered, imeEntered;

    Fixture() {
        QObject::connect(&input, &ChatInputLine::lineEntered, [this](const QString& t) {
            entered << t;
            input.addHistory(t);
        });
        QObject::connect(&input, &ChatInputLine::imeLineEntered,
                         [this](const QString& t) { imeEntered << t; });
        window.show();
        QApplication::setActiveWindow(&window);
        combo->lineEdit()->setFocus();
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    QString text() const { return combo->lineEdit()->text(); }
    void type(const QString& t) {
        QTest::keyClicks(focus(), t);
        QTest::keyClick(focus(), Qt::Key_Return);
    }
};

} // namespace

class TstChatInput : public QObject {
    Q_OBJECT

private slots:
    void upOnTheEmptiedLineRecallsTheSentLine();
    void historyWalk();
    void tabCompletes();
    void imeInput();
    void variablesInOnePass();
};

void TstChatInput::upOnTheEmptiedLineRecallsTheSentLine() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.type("hallo Anna");
    QCOMPARE(f.entered, QStringList{"hallo Anna"});
    QCOMPARE(f.text(), QString());
    QCOMPARE(f.focus(), static_cast<QWidget*>(f.combo)); // the focus stays in the input
    QTest::keyClick(f.focus(), Qt::Key_Up);
    QCOMPARE(f.text(), QString("hallo Anna"));
    // Typed text replaces what Up brings back.
    f.combo->lineEdit()->clear();
    QTest::keyClicks(f.focus(), "neu");
    QTest::keyClick(f.focus(), Qt::Key_Down);
    QCOMPARE(f.text(), QString("hallo Anna"));
    QTest::keyClick(f.focus(), Qt::Key_Up);
    QCOMPARE(f.text(), QString("neu"));
}

void TstChatInput::historyWalk() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    for (const char* line : {"eins", "zwei", "Drei"})
        f.type(line);
    QCOMPARE(f.input.history().entries(), (QStringList{"Drei", "zwei", "eins"}));
    // Up on typed text keeps it; Down walks into the history, newest first; the end stays.
    QTest::keyClicks(f.focus(), "dr");
    QTest::keyClick(f.focus(), Qt::Key_Up);
    QCOMPARE(f.text(), QString("dr"));
    for (const char* expected : {"Drei", "zwei", "eins", "eins"}) {
        QTest::keyClick(f.focus(), Qt::Key_Down);
        QCOMPARE(f.text(), QString(expected));
    }
    QTest::keyClick(f.focus(), Qt::Key_Up);
    QCOMPARE(f.text(), QString("zwei"));
    // What goes out is what is shown, not a history entry that matches regardless of case.
    f.combo->lineEdit()->clear();
    f.type("drei");
    QCOMPARE(f.entered.last(), QString("drei"));
}

void TstChatInput::tabCompletes() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClicks(f.focus(), "hi an");
    QTest::keyClick(f.focus(), Qt::Key_Tab); // no completer: nothing happens, the focus stays
    QCOMPARE(f.text(), QString("hi an"));
    QCOMPARE(f.focus(), static_cast<QWidget*>(f.combo));
    f.input.setCompleter([](const QString& text, int caret) {
        Completion c;
        c.handled = true;
        c.text = text.left(caret - 2) + "Anna " + text.mid(caret);
        c.caret = caret + 3;
        return c;
    });
    QTest::keyClick(f.focus(), Qt::Key_Tab);
    QCOMPARE(f.text(), QString("hi Anna "));
    QCOMPARE(f.combo->lineEdit()->cursorPosition(), 8);
    // The completed line counts as typed.
    f.combo->lineEdit()->clear();
    QTest::keyClick(f.focus(), Qt::Key_Up);
    QCOMPARE(f.text(), QString("hi Anna "));
}

void TstChatInput::imeInput() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.input.setImeMode(true);
    QVERIFY(f.ime->isVisibleTo(&f.window) && !f.combo->isVisibleTo(&f.window));
    f.input.focus();
    QApplication::clipboard()->setText("eingefügt");
    f.ime->insertPlainText("日本 "); // as an input method commits it
    QTest::keyClick(f.ime, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(f.ime, Qt::Key_Return);
    QCOMPARE(f.imeEntered, QStringList{"日本 eingefügt"});
    QCOMPARE(f.ime->toPlainText(), QString());
    QVERIFY(f.input.history().entries().isEmpty());
    f.input.setImeMode(false);
    QVERIFY(!f.ime->isVisibleTo(&f.window) && f.combo->isVisibleTo(&f.window));
}

void TstChatInput::variablesInOnePass() {
    const QList<TextVariable> vars = {{QLatin1String("@A@"), [] { return QStringLiteral("@B@"); }},
                                      {QLatin1String("@B@"), [] { return QStringLiteral("b"); }}};
    QCOMPARE(ReplaceVariables("x @a@ @B@ @c@ @", vars), QString("x @B@ b @c@ @"));
    int asked = 0;
    ReplaceVariables("nichts", {{QLatin1String("@A@"), [&] { return QString::number(++asked); }}});
    QCOMPARE(asked, 0);
}

QTEST_MAIN(TstChatInput)
#include "tst_chatinput.moc"
