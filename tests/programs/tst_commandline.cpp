// The command lines of the three programs as a user types them: --version and --help answered
// on stdout with 0, a wrong command line refused on stderr with 2, their own options kept. The
// client answers all of these without a window system.
#include "common/runprogram.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using norvotest::ProgramRun;
using norvotest::runProgram;

namespace {

// NORVO_BIN_DIR must be a string literal, since it is pasted to "/" at compile time. The full path
// returned here is also what helpListsEveryOption() expects to find in the usage line.
QString binary(const QString& name) {
    return QStringLiteral(NORVO_BIN_DIR "/") + name;
}

// No display to reach: a client that connected to a window system would abort here.
QProcessEnvironment withoutDisplay() {
    // A copy of this process's environment, so the removals below reach only the program started
    // with it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Replaces any inherited value: with a platform such as offscreen set outside, a client that
    // did open a window system would still succeed and the test would not notice.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// Each name serves as file name, as the start of the version line and as the prefix of error
// messages, so a renamed program must change in all three at once.
const char* const kPrograms[] = {"norvo-client", "norvo-cli", "norvo-localserver"};

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once for each
// row. The other two slots run once and hold their cases inline.
class TstCommandLine : public QObject {
    Q_OBJECT
private slots:
    void answersAndRefusals_data();
    void answersAndRefusals();
    void helpListsEveryOption_data();
    void helpListsEveryOption();
    void clientTakesQtsOwnOptions();
    void ownOptionsStillWork();
};

// Adds eight rows for each program. An empty err column means that stderr must stay empty.
void TstCommandLine::answersAndRefusals_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out"); // the start of stdout
    QTest::addColumn<QByteArray>("err"); // the whole of stderr, after the program's name and ": "
    for (const char* name : kPrograms) {
        const QByteArray p(name);
        const QByteArray version = p + " " NORVO_VERSION "\n";
        // Begins with a line break because it follows the message on the same stream. For
        // norvo-cli and a stray argument, stderr is "norvo-cli: Unexpected argument 'stray'.",
        // then "Try 'norvo-cli --help' for more information." on a line of its own.
        const QByteArray hint = "\nTry '" + p + " --help' for more information.\n";
        // The row for a missing value needs an option that takes one, and the server's is not
        // called --data-dir.
        const QString valued =
            p == "norvo-localserver" ? QStringLiteral("--config") : QStringLiteral("--data-dir");
        QTest::addRow("%s --version", name)
            << QString(p) << QStringList{"--version"} << 0 << version << QByteArray();
        QTest::addRow("%s -v", name) << QString(p) << QStringList{"-v"} << 0 << version << QByteArray();
        QTest::addRow("%s --help", name)
            << QString(p) << QStringList{"--help"} << 0 << QByteArray("Usage: ") << QByteArray();
        QTest::addRow("%s -h", name) << QString(p) << QStringList{"-h"} << 0 << QByteArray("Usage: ")
                                     << QByteArray();
        QTest::addRow("%s unknown option", name) << QString(p) << QStringList{"--no-such-option"} << 2
                                                 << QByteArray() << "Unknown option 'no-such-option'." + hint;
        // The later --help must not rescue the command line: the result is still 2 with nothing on
        // stdout.
        QTest::addRow("%s unknown option before --help", name)
            << QString(p) << QStringList{"--no-such-option", "--help"} << 2 << QByteArray()
            << "Unknown option 'no-such-option'." + hint;
        QTest::addRow("%s stray argument", name) << QString(p) << QStringList{"stray"} << 2 << QByteArray()
                                                 << "Unexpected argument 'stray'." + hint;
        // The option comes last, so nothing is left to be its value. This message keeps the
        // dashes, while the one for an unknown option drops them.
        QTest::addRow("%s value missing", name) << QString(p) << QStringList{valued} << 2 << QByteArray()
                                                << "Missing value after '" + valued.toUtf8() + "'." + hint;
    }
}

void TstCommandLine::answersAndRefusals() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const ProgramRun run = runProgram(binary(program), arguments, withoutDisplay());
    QVERIFY2(run.exitCode == exitCode, run.describe());
    // Any output starts with an empty array, so for the refusals this check passes whatever was
    // printed; the next one makes sure that their stdout is empty.
    QVERIFY2(run.out.startsWith(out), run.describe());
    if (exitCode != 0)
        QVERIFY2(run.out.isEmpty(), run.describe());
    // Compared whole, so an extra warning on stderr fails the row, even where the program
    // succeeds. The prefix is the bare program name, not the path it was started with.
    QVERIFY2(run.err == (err.isEmpty() ? QByteArray() : program.toUtf8() + ": " + err), run.describe());
}

void TstCommandLine::helpListsEveryOption_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("options");
    const QStringList standard{"-h, --help", "-v, --version"};
    // Placeholders are matched letter by letter, including case: <dir> here, <DIR> for norvo-cli.
    QTest::newRow("norvo-client") << "norvo-client"
                                  << standard + QStringList{"--data-dir <dir>", "--paths",
                                                            "--screenshots <dir>",
                                                            "--demo-account <nick:password>"};
    QTest::newRow("norvo-cli") << "norvo-cli"
                               << standard + QStringList{"--data-dir <DIR>", "--maker-host <HOST[:PORT]>"};
    QTest::newRow("norvo-localserver")
        << "norvo-localserver" << standard + QStringList{"--config <file>",      "--port-base <n>",
                                                         "--web-port <port>",    "--maker-port <port>",
                                                         "--chat-ports <a,b,c>", "--admin-port <port>",
                                                         "--dump-config",        "--verbose"};
}

void TstCommandLine::helpListsEveryOption() {
    QFETCH(QString, program);
    QFETCH(QStringList, options);
    const ProgramRun run = runProgram(binary(program), {"--help"}, withoutDisplay());
    QVERIFY2(run.exitCode == 0, run.describe());
    const QString help = QString::fromUtf8(run.out);
    QVERIFY2(help.startsWith(u"Usage: " + binary(program) + u" [options]\n"), run.describe());
    // The two spaces in front and the one behind tie the match to an indented entry with something
    // after it on the same line. An option that is merely mentioned inside a description, or that
    // ends its line, does not count.
    for (const QString& option : options)
        QVERIFY2(help.contains(u"  " + option + u' '), qPrintable(option + u" missing in:\n" + help));
    // Qt's own window-system options are taken, not advertised as the program's.
    QVERIFY2(!help.contains(u"platform"), run.describe());
}

void TstCommandLine::clientTakesQtsOwnOptions() {
    // Qt's options in both spellings, with their values, before the program's own.
    ProgramRun run =
        runProgram(binary("norvo-client"),
                   {"-platform", "offscreen", "-style=Fusion", "-reverse", "--version"}, withoutDisplay());
    // Had "offscreen" not been taken as the value of -platform, it would count as a stray argument
    // and the exit code would be 2.
    QVERIFY2(run.exitCode == 0 && run.out == "norvo-client " NORVO_VERSION "\n", run.describe());
    // Accepting Qt's options must not make the client lenient: an unknown one after them is still
    // refused.
    run = runProgram(binary("norvo-client"), {"-platform", "offscreen", "--bogus"}, withoutDisplay());
    QVERIFY2(run.exitCode == 2 && run.err.startsWith("norvo-client: Unknown option 'bogus'."),
             run.describe());
}

void TstCommandLine::ownOptionsStillWork() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Only a path at this point; the folder itself is not created here.
    const QString data = dir.filePath(QStringLiteral("data"));

    ProgramRun run = runProgram(binary("norvo-client"), {"--data-dir", data, "--paths"}, withoutDisplay());
    QVERIFY2(run.exitCode == 0, run.describe());
    // Must be the first line of the output. The checks below start with a line break, so each
    // matches only from the beginning of a later line.
    const QByteArray folder = "data folder: " + QDir(data).absolutePath().toUtf8() + "/\n";
    QVERIFY2(run.out.startsWith(folder), run.describe());
    QVERIFY2(run.out.contains("\ndeployment settings: " NORVO_BIN_DIR "/deployment.ini\n"), run.describe());
    QVERIFY2(run.out.contains("\nsound themes: " NORVO_BIN_DIR "/themes\n"), run.describe());
    QVERIFY2(run.out.contains("\nnetwork module: " NORVO_BIN_DIR "/norvo-net.so\n"), run.describe());
    QVERIFY2(run.out.contains("\nsound module: " NORVO_BIN_DIR "/norvo-sound.so\n"), run.describe());
    QVERIFY2(run.out.contains("\nkeychain module: " NORVO_BIN_DIR "/norvo-keychain.so\n"), run.describe());

    run = runProgram(binary("norvo-localserver"), {"--port-base", "20000", "--dump-config"});
    QVERIFY2(run.exitCode == 0, run.describe());
    // Output that is not valid JSON gives empty objects and thus port 0, which fails the check
    // below. With base 20000 the web port is the base itself and the admin port is base + 5.
    const QJsonObject ports = QJsonDocument::fromJson(run.out).object().value(u"ports").toObject();
    QVERIFY2(ports.value(u"web").toInt() == 20000 && ports.value(u"admin").toInt() == 20005, run.describe());
    // 70000 is above 65535, the highest TCP port. The option itself is well formed, so the whole
    // of stderr is this one line, without the hint to try --help.
    run = runProgram(binary("norvo-localserver"), {"--web-port", "70000", "--dump-config"});
    QVERIFY2(run.exitCode == 2 && run.err == "norvo-localserver: bad port 70000\n", run.describe());

    // The scripted client reads its folder and ends at the end of its input.
    run = runProgram(binary("norvo-cli"), {"--data-dir", data});
    QVERIFY2(run.exitCode == 0 && run.out.isEmpty(), run.describe());
    // Shows that the folder given with --data-dir was really used, since the run itself prints
    // nothing.
    QVERIFY2(QFileInfo(data + QStringLiteral("/profiles")).isDir(), run.describe());
}

// The test itself creates no GUI application, so it can run without a display, too.
QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_commandline.moc"
