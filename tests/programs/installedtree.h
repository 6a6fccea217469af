#pragma once

// What an installation must put under its prefix, checked the same way for `cmake --install`
// into a scratch prefix and for the Debian package unpacked into a scratch root: the files in
// their standard places and nothing elsewhere, the desktop entries valid, and the installed
// programs running from there and finding their files.
#include "common/prerequisite.h"
#include "common/runprogram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace norvotest {

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable: " + path.toUtf8() + ")");
}

// The environment of a terminal without a display.
inline QProcessEnvironment terminalWithoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

inline void checkFilesInPlace(const QDir& prefix) {
    const QString id = QStringLiteral(NORVO_APP_ID);
    const QRegularExpression allowed(
        u"^(bin/norvo-(client|cli|localserver)|share/applications/" + QRegularExpression::escape(id) +
        u"\\.desktop|share/metainfo/" + QRegularExpression::escape(id) +
        u"\\.metainfo\\.xml|share/icons/hicolor/([0-9]+x[0-9]+/apps/norvo-client\\.png|scalable/apps/"
        u"norvo-client\\.svg)|share/norvo-client/deployment\\.ini|share/norvo-client/themes/default/"
        u"[a-z]+\\.wav|lib(/[a-z0-9_-]+)?/norvo-client/norvo-(net|sound|keychain)\\.so)$");
    QStringList found;
    QDirIterator it(prefix.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = prefix.relativeFilePath(it.next());
        QVERIFY2(allowed.match(relative).hasMatch(), qPrintable(u"unexpected file " + relative));
        found << relative;
    }
    // The network module, the sound player and the keyring, which the programs load at their
    // first connection, sound and saved or read password.
    for (const char* module : {"norvo-net", "norvo-sound", "norvo-keychain"})
        QVERIFY2(!found.filter(QRegularExpression(u"/norvo-client/" + QLatin1String(module) + u"\\.so$"))
                      .isEmpty(),
                 qPrintable(found.join(u'\n')));
    for (const char* program : {"norvo-client", "norvo-cli", "norvo-localserver"}) {
        const QFileInfo info(prefix.filePath(QStringLiteral("bin/") + QLatin1String(program)));
        QVERIFY2(info.isFile() && info.isExecutable(), program);
    }
    QCOMPARE(fileBytes(prefix.filePath(QStringLiteral("share/norvo-client/deployment.ini"))),
             fileBytes(QStringLiteral(NORVO_SOURCE_DIR "/src/support/deployment.ini")));
    const QDir sounds(QStringLiteral(NORVO_SOURCE_DIR "/data/themes/default"));
    const QStringList wavs = sounds.entryList({QStringLiteral("*.wav")}, QDir::Files);
    QVERIFY(wavs.size() >= 13);
    for (const QString& wav : wavs)
        QVERIFY2(fileBytes(prefix.filePath(QStringLiteral("share/norvo-client/themes/default/") + wav)) ==
                     fileBytes(sounds.filePath(wav)),
                 qPrintable(wav));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString png =
            prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/norvo-client.png").arg(size));
        QCOMPARE(QImageReader(png).size(), QSize(size, size));
    }
    QVERIFY(fileBytes(prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/norvo-client.svg")))
                .startsWith("<svg "));
    const QByteArray desktop = fileBytes(prefix.filePath(u"share/applications/" + id + u".desktop"));
    for (const char* line : {"\nExec=norvo-client\n", "\nIcon=norvo-client\n", "\nType=Application\n"})
        QVERIFY2(desktop.contains(line), line);
    const QByteArray metainfo = fileBytes(prefix.filePath(u"share/metainfo/" + id + u".metainfo.xml"));
    QVERIFY(metainfo.contains("<release version=\"" NORVO_VERSION "\""));
    QVERIFY(metainfo.contains("<launchable type=\"desktop-id\">" NORVO_APP_ID ".desktop</launchable>"));
}

// The desktop's own checkers, as a software centre or a distribution's lint would run them.
inline void checkDesktopEntriesValid(const QDir& prefix) {
    const QString id = QStringLiteral(NORVO_APP_ID);
    const QString desktopValidate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    NORVO_REQUIRE_PROVIDED(!desktopValidate.isEmpty(), "desktop-file-validate is not installed");
    NORVO_REQUIRE_PROVIDED(!appstream.isEmpty(), "appstreamcli is not installed");
    ProgramRun run =
        runProgram(desktopValidate, {prefix.filePath(u"share/applications/" + id + u".desktop")});
    QVERIFY2(run.exitCode == 0 && run.out.isEmpty() && run.err.isEmpty(), run.describe());
    run = runProgram(appstream,
                     {"validate", "--no-net", prefix.filePath(u"share/metainfo/" + id + u".metainfo.xml")});
    QVERIFY2(run.exitCode == 0 && !run.out.contains("W:") && !run.out.contains("E:"), run.describe());
}

// The installed programs start from there (no display needed to ask them) and find the
// installed deployment settings and sounds.
inline void checkProgramsRunInstalled(const QDir& prefix) {
    const QProcessEnvironment env = terminalWithoutDisplay();
    for (const char* program : {"norvo-client", "norvo-cli", "norvo-localserver"}) {
        const ProgramRun run =
            runProgram(prefix.filePath(QStringLiteral("bin/") + QLatin1String(program)), {"--version"}, env);
        QVERIFY2(run.exitCode == 0 && run.out == QByteArray(program) + " " NORVO_VERSION "\n",
                 run.describe());
    }
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const QString share = QDir::cleanPath(prefix.filePath(QStringLiteral("share/norvo-client")));
    ProgramRun run = runProgram(prefix.filePath(QStringLiteral("bin/norvo-client")),
                                {"--paths", "--data-dir", data.path()}, env);
    QVERIFY2(run.exitCode == 0, run.describe());
    const QByteArray deployment = "\ndeployment settings: " + share.toUtf8() + "/deployment.ini\n";
    const QByteArray sounds = "\nsound themes: " + share.toUtf8() + "/themes\n";
    QVERIFY2(run.out.contains(deployment) && run.out.contains(sounds), run.describe());
    for (const char* module : {"network", "sound", "keychain"}) {
        const QByteArray line = "\n" + QByteArray(module) + " module: ";
        QVERIFY2(run.out.contains(QByteArray(line + prefix.absolutePath().toUtf8())), run.describe());
    }
    // Started, the client maps neither Qt Network nor Qt Multimedia nor QtKeychain: the
    // modules bring them at the first connection, sound and password.
    QProcessEnvironment tracing = env;
    tracing.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    run = runProgram(prefix.filePath(QStringLiteral("bin/norvo-client")), {}, tracing);
    QVERIFY2(run.exitCode == 0 && run.out.contains("libQt6Widgets"), run.describe());
    for (const char* library :
         {"libQt6Network", "libQt6Multimedia", "libgssapi", "libproxy", "libqt6keychain"})
        QVERIFY2(!run.out.contains(library),
                 qPrintable(QString::fromLatin1(library) + u'\n' + run.describe()));
    // The scripted client shares the application object: its first start copies the shipped
    // sounds into the data folder, from where every sound is played.
    run = runProgram(prefix.filePath(QStringLiteral("bin/norvo-cli")), {"--data-dir", data.path()}, env);
    QVERIFY2(run.exitCode == 0, run.describe());
    const QStringList copied = QDir(data.filePath(QStringLiteral("themes/default")))
                                   .entryList({QStringLiteral("*.wav")}, QDir::Files);
    QCOMPARE(
        copied,
        QDir(share + QStringLiteral("/themes/default")).entryList({QStringLiteral("*.wav")}, QDir::Files));
}

// All of the above; stops at the first part that fails.
inline void checkInstalledTree(const QDir& prefix) {
    checkFilesInPlace(prefix);
    if (QTest::currentTestFailed())
        return;
    checkProgramsRunInstalled(prefix);
    if (QTest::currentTestFailed())
        return;
    checkDesktopEntriesValid(prefix);
}

} // namespace norvotest
