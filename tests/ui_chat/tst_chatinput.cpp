// The input line both chat windows use, with real widgets: what Enter hands on, the history
// on Up and Down, the line as last typed, Tab completion and the IME input; the addresses of the
// look-up commands.
#include "support/deployment.h"
#include "ui/chat/chatinput.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <QUrl>

namespace {

// The combo and text edit must exist before input, whose constructor takes them, so the member
// order matters. The lineEntered handler records a line and also puts it into the history; the IME
// handler only records it, which is why imeInput() can expect an empty history.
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
    // Keys go to whatever holds the focus, so a test that lost it would type elsewhere.
    // focusWidget() is null while no widget of the application has the focus, hence the wait for
    // the active window at the start of each test that types.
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
    void lookupUrls_data();
    void lookupUrls();
    void lookupAddressFromDeploymentFile();
};

void TstChatInput::upOnTheEmptiedLineRecallsTheSentLine() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.type("hallo Anna");
    QCOMPARE(f.entered, QStringList{"hallo Anna"});
    QCOMPARE(f.text(), QString());
    // The combo is the focus proxy of its line edit: setFocus() on the edit gives the combo the
    // focus, and the combo passes the keys on to the edit.
    QCOMPARE(f.focus(), static_cast<QWidget*>(f.combo)); // the focus stays in the input
    QTest::keyClick(f.focus(), Qt::Key_Up);
    QCOMPARE(f.text(), QString("hallo Anna"));
    // Typed text replaces what Up brings back.
    f.combo->lineEdit()->clear();
    QTest::keyClicks(f.focus(), "neu");
    // From the typed "neu", Down goes to the newest history entry and Up leads back to "neu"; the
    // typed line sits in front of the history without being one of its entries.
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
    // Four steps over three entries: the last Down finds no older line and leaves "eins" standing.
    for (const char* expected : {"Drei", "zwei", "eins", "eins"}) {
        QTest::keyClick(f.focus(), Qt::Key_Down);
        QCOMPARE(f.text(), QString(expected));
    }
    // One Up is enough to reach "zwei", so the extra Down at the end must not have moved the
    // position past the oldest entry.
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
    // With "hi an" and the caret at 5, left(3) keeps "hi ", "Anna " replaces the two typed letters
    // and mid(5) is empty. Five characters for two move the caret by three, to 8.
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
    // isVisibleTo() asks about the widgets' own hidden state relative to the window; exactly one
    // of the two inputs may be showing in either mode.
    QVERIFY(f.ime->isVisibleTo(&f.window) && !f.combo->isVisibleTo(&f.window));
    f.input.focus();
    QApplication::clipboard()->setText("eingefügt");
    f.ime->insertPlainText("日本 "); // as an input method commits it
    // The paste lands at the cursor behind the committed text and its space, so Return must hand
    // on both pieces as one line.
    QTest::keyClick(f.ime, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(f.ime, Qt::Key_Return);
    QCOMPARE(f.imeEntered, QStringList{"日本 eingefügt"});
    QCOMPARE(f.ime->toPlainText(), QString());
    // The handler here adds nothing, so an entry could only come from the input line itself.
    QVERIFY(f.input.history().entries().isEmpty());
    f.input.setImeMode(false);
    QVERIFY(!f.ime->isVisibleTo(&f.window) && f.combo->isVisibleTo(&f.window));
}

void TstChatInput::variablesInOnePass() {
    const QList<TextVariable> vars = {{QLatin1String("@A@"), [] { return QStringLiteral("@B@"); }},
                                      {QLatin1String("@B@"), [] { return QStringLiteral("b"); }}};
    // "@a@" matches regardless of case and yields "@B@", which is not replaced again; the "@B@"
    // that was typed becomes "b". The unknown "@c@" and the single "@" stay as they are.
    QCOMPARE(ReplaceVariables("x @a@ @B@ @c@ @", vars), QString("x @B@ b @c@ @"));
    int asked = 0;
    // A value is fetched only when its variable occurs in the text, so the callback must not run
    // here.
    ReplaceVariables("nichts", {{QLatin1String("@A@"), [&] { return QString::number(++asked); }}});
    QCOMPARE(asked, 0);
}

void TstChatInput::lookupUrls_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("fixedPart"); // address, path and the query keys before the text
    const QString search = "https://www.google.de/search?q=";
    const QString dict = "https://dict.leo.org/?searchLoc=0&relink=on&deStem=standard&lang=de&search=";
    const QString translate = "https://translate.google.de/translate_t?hl=de&langpair=";
    QTest::newRow("google") << "/google a b" << search + "a%20b" << search;
    QTest::newRow("goo, any case") << "/GOO Haus" << search + "Haus" << search;
    // The ß goes out as the single Latin-1 byte DF, not as the two UTF-8 bytes C3 9F.
    QTest::newRow("leo") << "/leo Straße" << dict + "Stra%DFe" << dict;
    // The text up to the first space is the language pair, with "|" encoded as %7C; everything
    // after it goes into the text key.
    QTest::newRow("translate") << "/translate de|en guten Tag" << translate + "de%7Cen&text=guten%20Tag"
                               << translate;
    QTest::newRow("empty text") << "/google" << search << search;
    // Text that would leave the query, start another key, a fragment or a header if it went in raw.
    QTest::newRow("query, fragment, path, percent")
        << "/goo x&q=y#top/../?%41+" << search + "x%26q%3Dy%23top%2F%2E%2E%2F%3F%2541%2B" << search;
    // The trailing tab is kept and encoded as %09; nothing is trimmed from the end.
    QTest::newRow("line breaks and controls")
        << QString("/leo a\r\nHost: evil\t") << dict + "a%0D%0AHost%3A%20evil%09" << dict;
    QTest::newRow("translate with another key")
        << "/translate de&hl=en x&text=y" << translate + "de%26hl%3Den&text=x%26text%3Dy" << translate;
}

void TstChatInput::lookupUrls() {
    QFETCH(QString, line);
    QFETCH(QString, url);
    QFETCH(QString, fixedPart);
    // A default Deployment gives the built-in addresses, whatever deployment is current in the
    // process.
    const std::optional<QString> built = WebSearchUrl(SplitCommand(line), LookupAddresses::of(Deployment()));
    QVERIFY(built);
    QCOMPARE(*built, url);
    // Whatever was typed ends up as letters, digits and "%XX" after the fixed part ("&text="
    // between the two halves of "translate").
    QVERIFY(built->startsWith(fixedPart));
    QString typed = built->mid(fixedPart.size());
    typed.replace("&text=", "");
    QVERIFY2(QRegularExpression("^([A-Za-z0-9]|%[0-9A-F]{2})*$").match(typed).hasMatch(), qPrintable(typed));
    // StrictMode rejects a malformed address, where the tolerant default would repair it and hide
    // the mistake.
    const QUrl parsed(*built, QUrl::StrictMode);
    QVERIFY2(parsed.isValid(), qPrintable(parsed.errorString()));
    QVERIFY(!parsed.hasFragment());
    // Without the query, scheme, host and path must equal those of the fixed part: typed text may
    // only change the query.
    QCOMPARE(parsed.adjusted(QUrl::RemoveQuery), QUrl(fixedPart).adjusted(QUrl::RemoveQuery));
}

void TstChatInput::lookupAddressFromDeploymentFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("deployment.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[deployment]\ntranslationUrl = https://translate.example.org:8443/t\n");
    f.close();
    Deployment::setCurrent(Deployment::fromFile(path));
    const LookupAddresses lookup = LookupAddresses::current();
    // The current deployment is shared by the whole process, so it is put back before the first
    // check; a failing QCOMPARE returns at once and would leave it to later tests. The checks
    // below also show that lookup keeps the file's address after this reset.
    Deployment::setCurrent(Deployment());
    QCOMPARE(WebSearchUrl(SplitCommand("/translate de|en hallo"), lookup).value_or(QString()),
             QString("https://translate.example.org:8443/t/translate_t?hl=de&langpair=de%7Cen&text=hallo"));
    // The others keep their defaults.
    QCOMPARE(WebSearchUrl(SplitCommand("/google hallo"), lookup).value_or(QString()),
             QString("https://www.google.de/search?q=hallo"));
    QCOMPARE(WebSearchUrl(SplitCommand("/leo hallo"), lookup).value_or(QString()),
             QString("https://dict.leo.org/?searchLoc=0&relink=on&deStem=standard&lang=de&search=hallo"));
    // A command that is no look-up gives an empty optional, not an address.
    QVERIFY(!WebSearchUrl(SplitCommand("/me hallo"), lookup));
}

QTEST_MAIN(TstChatInput)
#include "tst_chatinput.moc"
