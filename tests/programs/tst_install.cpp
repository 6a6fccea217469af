// `cmake --install` into a scratch prefix: the programs, the deployment settings, the sounds,
// the desktop entries and the icons in their standard places, and the installed client finding
// its files there.
#include "installedtree.h"

using norvotest::ProgramRun;
using norvotest::runProgram;

class TstInstall : public QObject {
    Q_OBJECT
private slots:
    void installIntoAPrefix();
};

void TstInstall::installIntoAPrefix() {
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QDir prefix(scratch.filePath(QStringLiteral("prefix")));
    const ProgramRun run =
        runProgram(QStringLiteral(NORVO_CMAKE_COMMAND),
                   {"--install", QStringLiteral(NORVO_BUILD_DIR), "--prefix", prefix.path()});
    QVERIFY2(run.exitCode == 0, run.describe());
    norvotest::checkInstalledTree(prefix);
}

QTEST_GUILESS_MAIN(TstInstall)
#include "tst_install.moc"
