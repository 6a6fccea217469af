// The Debian package CPack builds: its control fields and dependencies, and its contents
// unpacked with `dpkg -x` into a scratch root, checked like an installation.
#include "installedtree.h"

using norvotest::ProgramRun;
using norvotest::runProgram;

// One slot holds the whole sequence, because each step works on the result of the one before:
// build, read the fields, unpack, check.
class TstPackage : public QObject {
    Q_OBJECT
private slots:
    void debianPackage();
};

void TstPackage::debianPackage() {
    // findExecutable() searches PATH and returns an empty string if there is no such program.
    const QString dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
    NORVO_REQUIRE_PROVIDED(!dpkgDeb.isEmpty(), "dpkg-deb is not installed");
    NORVO_REQUIRE_PROVIDED(!QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty(),
                           "dpkg-shlibdeps (dpkg-dev) is not installed");
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QDir out(scratch.filePath(QStringLiteral("out")));
    // The environment is spelled out only to reach the last argument. -B sends the package into
    // the scratch folder, where no older .deb can be mistaken for it.
    ProgramRun run = runProgram(
        QStringLiteral(NORVO_CPACK_COMMAND),
        {"-G", "DEB", "--config", QStringLiteral(NORVO_BUILD_DIR "/CPackConfig.cmake"), "-B", out.path()},
        QProcessEnvironment::systemEnvironment(), 600000);
    QVERIFY2(run.exitCode == 0, run.describe());
    const QStringList debs = out.entryList({QStringLiteral("*.deb")}, QDir::Files);
    // Comparing the whole list demands exactly one package, which makes first() below valid. The
    // name fixes the architecture to amd64.
    QCOMPARE(debs, QStringList{QStringLiteral("norvo-client_" NORVO_VERSION "_amd64.deb")});
    const QString deb = out.filePath(debs.first());

    run = runProgram(dpkgDeb, {"--field", deb, "Package", "Version", "Section", "Depends", "Recommends"});
    QVERIFY2(run.exitCode == 0, run.describe());
    const QString fields = QString::fromUtf8(run.out);
    QVERIFY2(fields.contains(u"Package: norvo-client\n") &&
                 fields.contains(QStringLiteral("Version: " NORVO_VERSION "\n")) &&
                 fields.contains(u"Section: net\n"),
             run.describe());
    // Takes the rest of the Depends line, then the first word of each entry: "libc6 (>= 2.34),
    // zlib1g" becomes "libc6" and "zlib1g". Names are later compared whole, so a longer name with
    // the same beginning does not match.
    const QString depends = fields.section(QStringLiteral("Depends: "), 1).section(u'\n', 0, 0);
    QStringList names;
    for (const QString& entry : depends.split(u','))
        names << entry.trimmed().section(u' ', 0, 0);
    // What the programs link, found by dpkg-shlibdeps, and the SVG icon engine Qt loads itself.
    for (const char* needed :
         {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6",
          "libqt6dbus6", "libqt6multimedia6", "libqt6keychain1", "libqt6svg6", "zlib1g"})
        QVERIFY2(names.contains(QLatin1String(needed)),
                 qPrintable(QLatin1String(needed) + u" missing in " + depends));
    QVERIFY2(fields.contains(u"Recommends: hicolor-icon-theme"), run.describe());

    const QDir root(scratch.filePath(QStringLiteral("root")));
    // Unpacks the files without installing the package, so neither root rights nor a change to the
    // system is needed.
    run = runProgram(dpkgDeb, {"-x", deb, root.path()});
    QVERIFY2(run.exitCode == 0, run.describe());
    // Hidden entries are listed as well, so anything packed beside usr fails here.
    QCOMPARE(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"usr"});
    const QDir usr(root.filePath(QStringLiteral("usr")));
    // Inside the package, usr takes the place of the install prefix.
    norvotest::checkInstalledTree(usr);
}

QTEST_GUILESS_MAIN(TstPackage)
#include "tst_package.moc"
