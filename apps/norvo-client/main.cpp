// norvo-client: the desktop client.
#include "ui/mainwindow/childwindows.h"
#include "ui/mainwindow/frmmain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The windows of the other window libraries join here as they become available; until then
// the frame skips what it would do with them.
class ClientWindows : public WindowFactory {};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("norvo-client"));
    QApplication::setApplicationDisplayName(QStringLiteral("Norvo Client"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Norvo Client, the desktop chat client."));
    p.addHelpOption();
    const QCommandLineOption dataOpt(QStringLiteral("data-dir"),
                                     QStringLiteral("Folder for profiles, logs and settings (portable use)."),
                                     QStringLiteral("dir"));
    p.addOption(dataOpt);
    p.process(app);

    // Qt's own buttons and dialogs in German, like the rest of the client.
    QTranslator qtGerman;
    if (qtGerman.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);

    ClientWindows windows;
    frmMain frame(p.value(dataOpt), &windows);
    if (!frame.Load())
        return 1;
    return QApplication::exec();
}
