// norvo-client: the desktop client.
#include "ui/channel/frmchn.h"
#include "ui/chat/chatfindbar.h"
#include "ui/dialog/frmaway.h"
#include "ui/dialog/frmdia.h"
#include "ui/dialog/statuslog.h"
#include "ui/lists/frmchannels.h"
#include "ui/lists/frmfriends.h"
#include "ui/lists/frmusers.h"
#include "ui/mainwindow/childwindows.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/settings/frmlogin.h"
#include "ui/settings/frmoptions.h"

#include "app/norvoapplication.h"
#include "platform/modules.h"
#include "support/commandline.h"
#include "support/deployment.h"

#include <cstdio>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The windows of the other window libraries; kinds not listed here are not available yet and
// the frame skips what it would do with them.
class ClientWindows : public WindowFactory {
public:
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
    ChannelListWindow* createChannelListWindow(QWidget* owner) override {
        return new frmChannels(MainFrame::instance(), owner);
    }
    FriendsWindow* createFriendsWindow(QWidget* owner) override {
        return new frmFriends(MainFrame::instance(), owner);
    }
    UsersWindow* createUsersWindow(QWidget* owner) override {
        return new frmUsers(MainFrame::instance(), owner);
    }
    DialogWindow* createDialogWindow() override { return new frmDia(); }
    AwayWindow* createAwayWindow(QWidget* owner) override {
        return new frmAway(MainFrame::instance(), owner);
    }
    OptionsWindow* createOptionsWindow(QWidget* owner) override {
        return new frmOptions(MainFrame::instance(), owner);
    }
};

// Lets events run for up to `ms` or until `done` holds.
template <typename F> void waitFor(int ms, F done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void save(QWidget* w, const QString& folder, const QString& name) {
    if (w)
        w->grab().save(QDir(folder).filePath(name));
}

// The screenshot run of scripts/screenshots.sh: the login window filled in with the demo
// account, a login when the engine can do one, then the frame and the status log; and, once the
// script's second and third users have joined the channel, talked and written to the account,
// the channel window, the dialog and the channel's find bar.
void takeScreenshots(frmMain& frame, const QString& folder, const QString& account) {
    QDir().mkpath(folder);
    const QString nick = account.section(u':', 0, 0);
    const QString password = account.section(u':', 1);
    frame.ShowLogin();
    waitFor(300, [] { return false; });
    auto* login = frame.findChild<frmLogin*>();
    if (login) {
        login->cboNickname->setEditText(nick);
        login->txtPassword->setText(password);
        login->chkSavePassword->setChecked(true);
        waitFor(200, [] { return false; });
        save(login, folder, QStringLiteral("login.png"));
        login->cmdConnect->click();
        waitFor(15000, [&] { return frame.ControlState() == 3; });
        // A channel beside the status log, so the frame shows a tab strip with two windows.
        if (frame.ControlState() == 3) {
            frame.Norvo().Join(QStringLiteral("Lobby"));
            waitFor(5000, [&] { return frame.childKeys().contains(QStringLiteral("C Lobby")); });
        }
        waitFor(1500, [] { return false; });
    }
    auto* lobby = dynamic_cast<frmChn*>(frame.child(QStringLiteral("C Lobby")));
    // The other users' lines and the dialog (nothing comes without the script's users).
    waitFor(10000, [&] {
        return lobby && lobby->users().count() >= 3 && frame.child(QStringLiteral("D Bob")) &&
               lobby->display().plainText().count(QStringLiteral("Bob: ")) >= 2;
    });
    waitFor(500, [] { return false; });
    QMdiSubWindow* channel = frame.subWindow(QStringLiteral("C Lobby"));
    QMdiSubWindow* dialog = frame.subWindow(QStringLiteral("D Bob"));
    if (channel)
        channel->setGeometry(140, 60, 760, 440);
    if (dialog)
        dialog->setGeometry(420, 200, 460, 320);
    if (QMdiSubWindow* status = frame.subWindow(QStringLiteral("I status"))) {
        status->resize(620, 330);
        status->raise();
    }
    waitFor(300, [] { return false; });
    save(&frame, folder, QStringLiteral("frame.png"));
    save(frame.subWindow(QStringLiteral("I status")), folder, QStringLiteral("status.png"));
    save(dialog, folder, QStringLiteral("dialog.png"));
    if (channel && lobby) {
        frame.raiseChild(lobby);
        waitFor(300, [] { return false; });
        save(channel, folder, QStringLiteral("channel.png"));
        ChatFindBar* find = ChatFindBar::Of(&lobby->display());
        find->open();
        find->setText(nick);
        waitFor(300, [] { return false; });
        save(channel, folder, QStringLiteral("findbar.png"));
    }
}

// The answer to --paths: where this run keeps its files and finds the shipped ones.
QString ClientPaths(const QString& dataDir) {
    const NorvoApplication app(dataDir);
    const QString deployment = Deployment::fileIn(QCoreApplication::applicationDirPath());
    const QString themes = app.ShippedThemesFolder();
    const auto found = [](const QString& path) {
        return path.isEmpty() ? QStringLiteral("none found") : path;
    };
    return QStringLiteral("data folder: ") + app.Path() + QStringLiteral("\ndeployment settings: ") +
           (deployment.isEmpty() ? QStringLiteral("built-in defaults") : deployment) +
           QStringLiteral("\nsound themes: ") + found(QFileInfo(themes).isDir() ? themes : QString()) +
           QStringLiteral("\nnetwork module: ") + found(ModuleFile(QStringLiteral("norvo-net"))) +
           QStringLiteral("\nsound module: ") + found(ModuleFile(QStringLiteral("norvo-sound"))) +
           QStringLiteral("\nkeychain module: ") + found(ModuleFile(QStringLiteral("norvo-keychain"))) +
           u'\n';
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("norvo-client"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NORVO_VERSION));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Norvo Client, the desktop chat client."));
    commandline::AddStandardOptions(p);
    const QCommandLineOption dataOpt(QStringLiteral("data-dir"),
                                     QStringLiteral("Folder for profiles, logs and settings (portable use)."),
                                     QStringLiteral("dir"));
    const QCommandLineOption pathsOpt(
        QStringLiteral("paths"), QStringLiteral("Print the folders and files the client uses and exit."));
    const QCommandLineOption shotsOpt(QStringLiteral("screenshots"),
                                      QStringLiteral("Take screenshots into this folder and quit."),
                                      QStringLiteral("dir"));
    const QCommandLineOption accountOpt(QStringLiteral("demo-account"),
                                        QStringLiteral("Account for the screenshot run (nick:password)."),
                                        QStringLiteral("nick:password"), QStringLiteral("Anna:anna"));
    p.addOptions({dataOpt, pathsOpt, shotsOpt, accountOpt});

    // The command line is checked before the window system is reached, so that a terminal
    // without a display answers --help, --version and --paths and refuses a wrong command line.
    commandline::AcceptWindowSystemOptions(p);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (commandline::Ends(p, arguments) || p.isSet(pathsOpt)) {
        const QCoreApplication printing(argc, argv);
        if (const std::optional<int> rc = commandline::Process(p, arguments))
            return *rc;
        std::fputs(ClientPaths(p.value(dataOpt)).toLocal8Bit().constData(), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Norvo Client"));
    // Ties the windows to the installed .desktop file (its icon and name in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral(NORVO_APP_ID));

    // Qt's own buttons and dialogs in German, like the rest of the client.
    QTranslator qtGerman;
    if (qtGerman.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);

    ClientWindows windows;
    frmMain frame(p.value(dataOpt), &windows);
    if (!frame.Load())
        return 1;
    if (p.isSet(shotsOpt)) {
        frame.resize(1000, 680);
        takeScreenshots(frame, p.value(shotsOpt), p.value(accountOpt));
        frame.close();
        return 0;
    }
    return QApplication::exec();
}
