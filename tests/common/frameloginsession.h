#pragma once

#include "common/cliprocess.h"
#include "common/serverprocess.h"
#include "common/waits.h"

#include "app/norvoprofile.h"
#include "engine/norvoengine.h"
#include "support/deployment.h"
#include "ui/dialog/statuslog.h"
#include "ui/mainwindow/frmmain.h"

#include <functional>
#include <memory>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// What an end-to-end test of the desktop windows stands on: norvo-localserver on free ports, the
// deployment pointed at it, the frame with a profile logged in through its engine as the login
// window does it, and a second user through norvo-cli. Every step returns false and leaves in
// `error` what it saw; each suite calls the steps it needs and keeps its own set-up between them.
class FrameLoginSession {
public:
    ServerProcess server;
    QTemporaryDir dir;
    CliProcess second;
    std::shared_ptr<NorvoProfile> profile;
    std::unique_ptr<frmMain> frame;
    QString error;
    // More arguments for norvo-localserver (its own world: "--config", file).
    QStringList serverArgs;

    // The frame goes before the server; the deployment is the one the test started with.
    ~FrameLoginSession() {
        frame.reset();
        restoreDeployment();
    }

    bool startServer() {
        if (!server.start(QStringLiteral(NORVO_BIN_DIR "/norvo-localserver"), 10000, serverArgs))
            return fail(server.error);
        m_savedDeployment = Deployment::current();
        m_deploymentSaved = true;
        Deployment d = m_savedDeployment;
        d.germanWebHost = server.web;
        d.makerHost = server.maker;
        Deployment::setCurrent(d);
        return true;
    }

    // The frame over the folder `userFolder` of `dir`, shown, with a new profile for `nick` (no
    // friends or channel list window at the login) that `setUp` adjusts before it becomes the
    // current one.
    bool openFrame(const QString& userFolder, WindowFactory* factory, Platform* platform, const QString& nick,
                   const std::function<void(NorvoProfile&)>& setUp) {
        frame = std::make_unique<frmMain>(dir.path() + u'/' + userFolder, factory, platform, false);
        if (!frame->Load())
            return fail(u"the frame does not load its data from " + dir.path() + u'/' + userFolder);
        frame->resize(1000, 700);
        frame->show();
        profile = frame->App().NewProfile();
        if (!profile->Initialize(nick, QString()))
            return fail(u"no new profile for " + nick);
        // The list windows stay shut unless the suite asks for them.
        profile->ShowFriends = false;
        profile->ShowChannelList = false;
        setUp(*profile);
        frame->App().AddProfile(profile);
        frame->App().SetCurrentProfile(profile);
        return true;
    }

    // Server, frame and login in one: `nick`'s data in the folder of that name in lower case.
    bool start(const QString& nick, const QString& password, WindowFactory* factory, Platform* platform,
               const std::function<void(NorvoProfile&)>& setUp) {
        return startServer() && openFrame(nick.toLower(), factory, platform, nick, setUp) &&
               login(nick, password);
    }

    // The login on the server's chat port; when it does not complete, `error` holds the status
    // lines the engine showed.
    bool login(const QString& nick, const QString& password, int waitMs = kUiWaitMs) {
        NorvoEngine& e = frame->Norvo();
        if (!e.Initialize(nick, password, QStringLiteral("127.0.0.1"), server.web, server.chat, QString(),
                          QString()))
            return fail(u"the engine refuses the login data of " + nick);
        QSignalSpy status(&e, &NorvoEngine::evStatusMsg);
        frame->SetControlState(1);
        e.Connect(false);
        if (QTest::qWaitFor([&] { return frame->ControlState() == 3; }, waitMs))
            return true;
        QStringList lines;
        for (const QList<QVariant>& args : std::as_const(status))
            lines << args.at(0).toString();
        return fail(u"the login of " + nick + u" did not complete within " + QString::number(waitMs) +
                    u" ms (control state " + QString::number(frame->ControlState()) + u"); status lines:\n" +
                    lines.join(u'\n'));
    }

    // norvo-cli with its data in the folder `userFolder` of `dir`.
    bool startSecond(const QString& userFolder) {
        if (second.start(QStringLiteral(NORVO_BIN_DIR "/norvo-cli"),
                         {"--data-dir", dir.path() + u'/' + userFolder, "--maker-host", server.maker})) {
            m_secondStarted = true;
            return true;
        }
        return fail(u"norvo-cli does not start: " + second.process.errorString());
    }

    // norvo-cli with `nick`'s data in the folder of that name in lower case, logged in when `logIn`.
    bool startSecond(const QString& nick, const QString& password, bool logIn = true) {
        return startSecond(nick.toLower()) && (!logIn || loginSecond(nick, password));
    }

    // The second user's login; a wait that runs out has failed the test with what norvo-cli printed.
    bool loginSecond(const QString& nick, const QString& password, int waitMs = kUiWaitMs) {
        m_secondNick = nick;
        second.events.clear();
        const QJsonObject answer = second.call(
            QStringLiteral("Initialize"), {nick, password, "127.0.0.1", server.web, server.chat, "", ""});
        if (answer.value("result") != QJsonValue(true))
            return fail(u"norvo-cli answered Initialize with " +
                        QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        second.call(QStringLiteral("Connect"), {false});
        if (second.waitForEvent(
                QStringLiteral("ConfirmConnect"), [](const QJsonArray&) { return true; }, waitMs))
            return true;
        return fail(u"no ConfirmConnect for " + nick + u"; norvo-cli printed:\n" + second.seen());
    }

    // The second user's logout as the toolbar does it. Its engine ends the session when the server
    // has taken the goodbye (or after its wait), however soon the others see the user go; a login
    // sent before that would be undone by the end of the old session, so this waits for it.
    bool logoutSecond(int waitMs = kUiWaitMs) {
        second.events.clear();
        second.call(QStringLiteral("Disconnect"), {false, false, false});
        if (second.waitForEvent(
                QStringLiteral("Disconnect"), [](const QJsonArray&) { return true; }, waitMs))
            return true;
        return fail(u"no Disconnect event; norvo-cli printed:\n" + second.seen());
    }

    // The second user leaves `channel`. Its client counts the channel as joined until the server
    // confirms the leave, which others may see sooner, and refuses to join a second channel
    // without VIP rights until then; so this waits for the confirmation.
    bool leaveSecond(const QString& channel, int waitMs = kUiWaitMs) {
        second.events.clear();
        second.call(QStringLiteral("Leave"), {channel, ""});
        if (second.waitForEvent(
                QStringLiteral("ChnLeave"),
                [&](const QJsonArray& a) {
                    return a.at(0).toString() == channel && a.at(1).toString() == m_secondNick;
                },
                waitMs))
            return true;
        return fail(u"no ChnLeave of " + m_secondNick + u" in " + channel + u"; norvo-cli printed:\n" +
                    second.seen());
    }

    // The frame's sub-window `key` ("C Lobby", "D Bob") as a `Window`; null when it is not open.
    template <class Window> Window* child(const QString& key) const {
        QMdiSubWindow* sub = frame->subWindow(key);
        return sub ? qobject_cast<Window*>(sub->widget()) : nullptr;
    }

    // What a chat window's display shows, line by line, with its pending lines written out.
    template <class Window> static QStringList shownLines(Window* w) {
        if (!w)
            return {};
        w->display().flush();
        QStringList out;
        for (int i = 0; i < w->display().lineCount(); ++i)
            out << w->display().lineText(i);
        return out;
    }

    // For a wait that runs out: the frame's windows, the status log's last lines, what a chat
    // window shows (`shown`) and what norvo-cli printed last.
    QString seen(const QStringList& shown = {}) const {
        if (!frame)
            return QStringLiteral("no frame");
        frmStatus* log = frame->statusLog();
        const QStringList logLines = log ? log->text().split(u'\n') : QStringList();
        return u"windows: " + frame->childKeys().join(u", ") + u"\nstatus log (last lines):\n" +
               logLines.mid(qMax(0, int(logLines.size()) - 15)).join(u'\n') + u"\nshown:\n" +
               shown.join(u'\n') + (m_secondStarted ? u"\nnorvo-cli printed:\n" + second.seen() : QString());
    }

    // For cleanupTestCase: the second user quits, the frame closes, the server ends.
    void stop() {
        if (m_secondStarted)
            second.call(QStringLiteral("quit"), {}, 2000);
        if (frame) {
            frame->close();
            frame.reset();
        }
        server.stop();
        restoreDeployment();
    }

private:
    Deployment m_savedDeployment;
    bool m_deploymentSaved = false;
    bool m_secondStarted = false;
    QString m_secondNick;

    bool fail(const QString& why) {
        error = why;
        return false;
    }
    void restoreDeployment() {
        if (m_deploymentSaved)
            Deployment::setCurrent(m_savedDeployment);
        m_deploymentSaved = false;
    }
};
