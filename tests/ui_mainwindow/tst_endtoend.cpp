// The desktop client against the local server on loopback: login through the login window,
// the connection state, a favourite joined automatically, dialog messages from other users
// under each acceptance mode, disconnect and a second login.
#include "common/serverprocess.h"
#include "common/waits.h"
#include "fakewindows.h"

#include "app/norvoprofile.h"
#include "support/deployment.h"
#include "ui/dialog/statuslog.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/settings/frmlogin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Another user of the service: a second engine logged in over the web session and the chat
// port, with every dialog message it receives and the status and error lines of its login.
struct OtherUser {
    NorvoEngine engine;
    QStringList received;
    QStringList status;
    bool loggedIn = false;
    OtherUser() {
        QObject::connect(&engine, &NorvoEngine::evDiaMsg, &engine,
                         [this](const QString& nick, const QString& msg, qint32, bool echoed, qint32) {
                             if (!echoed)
                                 received << nick + u": " + msg;
                         });
        QObject::connect(&engine, &NorvoEngine::evConfirmConnect, &engine, [this] { loggedIn = true; });
        QObject::connect(&engine, &NorvoEngine::evStatusMsg, &engine,
                         [this](const QString& line) { status << line; });
        QObject::connect(&engine, &NorvoEngine::evError, &engine,
                         [this](qint32 code, const QString& text, bool) {
                             status << u"Error " + QString::number(code) + u": " + text;
                         });
    }
    QString trace() const { return status.join(u'\n'); }
    bool login(const QString& nick, const QString& password, const QString& webHost, quint16 chatPort) {
        if (!engine.Initialize(nick, password, QStringLiteral("127.0.0.1"), webHost, chatPort))
            return false;
        engine.Connect(false);
        return QTest::qWaitFor([this] { return loggedIn; }, 15000);
    }
};

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
private:
    ServerProcess m_server;
    QTemporaryDir m_dir;
    Journal m_journal;
    std::unique_ptr<FakeFactory> m_factory;
    std::unique_ptr<frmMain> m_frame;
    Deployment m_savedDeployment;

    QString log() const { return frmStatus::instance() ? frmStatus::instance()->text() : QString(); }
    // For a wait that runs out: the open windows, the status log and the last window calls.
    QString seen() const {
        return u"windows: " + m_frame->childKeys().join(u", ") + u"\nstatus log:\n" + log() +
               u"\nlast window calls:\n" +
               m_journal.calls.mid(qMax(0, int(m_journal.calls.size()) - 30)).join(u'\n');
    }
    QString webHost() const { return m_server.web; }
    void loginThroughWindow();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginShowsStateAndJoinsFavourite();
    void dialogAcceptanceModes();
    void disconnectAndLoginAgain();
};

void TestEndToEnd::initTestCase() {
    // Every port is free: the login window takes its chat ports, like the web and maker hosts,
    // from the deployment settings.
    QVERIFY2(m_server.start(QStringLiteral(NORVO_BIN_DIR "/norvo-localserver"), 10000),
             qPrintable(m_server.error));
    m_savedDeployment = Deployment::current();
    Deployment d = m_savedDeployment;
    d.germanChatHost = QStringLiteral("127.0.0.1");
    d.germanWebHost = m_server.web;
    d.makerHost = m_server.maker;
    d.internationalChatPort = m_server.chatPorts.at(0);
    d.germanChatPort = m_server.chatPorts.at(1);
    d.eroticChatPort = m_server.chatPorts.at(2);
    Deployment::setCurrent(d);

    m_factory = std::make_unique<FakeFactory>(m_journal);
    m_frame = std::make_unique<frmMain>(m_dir.path(), m_factory.get(), nullptr, false);
    QVERIFY(m_frame->Load());

    // Anna's profile with Lobby marked for the automatic join.
    auto profile = m_frame->App().NewProfile();
    QVERIFY(profile->Initialize(QStringLiteral("Anna"), QString()));
    profile->AddFavorite(NorvoChannel{QStringLiteral("Lobby"), 10, 0, 1, {}, {}});
    profile->ShowFriends = false;
    profile->ShowChannelList = false;
    profile->DiaRejectMsg = QStringLiteral("Keine Zeit");
    profile->SendDiaRejectMsg = true;
    m_frame->App().AddProfile(profile);
}

void TestEndToEnd::cleanupTestCase() {
    if (m_frame) {
        m_frame->close();
        m_frame.reset();
    }
    m_server.stop();
    Deployment::setCurrent(m_savedDeployment);
}

void TestEndToEnd::loginThroughWindow() {
    QTest::mouseClick(m_frame->toolButton(QStringLiteral("connect")), Qt::LeftButton, {}, QPoint(4, 8));
    auto* login = m_frame->findChild<frmLogin*>();
    QVERIFY(login);
    login->cboNickname->setEditText(QString());
    QTest::keyClicks(login->cboNickname, QStringLiteral("Anna"));
    login->txtPassword->clear();
    QTest::keyClicks(login->txtPassword, QStringLiteral("anna"));
    QTest::mouseClick(login->cmdConnect, Qt::LeftButton);
    QCOMPARE(m_frame->ControlState(), 1);
    QTRY_VERIFY2_WITH_TIMEOUT(m_frame->ControlState() == 3, qPrintable(log()), 15000);
}

void TestEndToEnd::loginShowsStateAndJoinsFavourite() {
    loginThroughWindow();
    QVERIFY(log().contains(QStringLiteral("Login ok @ ")));
    QVERIFY(log().contains(QStringLiteral("Session ID is ")));
    QVERIFY(m_frame->statusBarWidget()->statusText().startsWith(QStringLiteral("Verbunden ")));
    QVERIFY(m_frame->toolButton(QStringLiteral("channels"))->isEnabled());
    QVERIFY(!m_frame->menuAction(QStringLiteral("f_connect"))->isEnabled());
    // The favourite's automatic join reaches the router and opens the channel window.
    NORVO_WAIT_FOR(m_frame->childKeys().contains(QStringLiteral("C Lobby")), kUiWaitMs, seen());
    NORVO_WAIT_FOR(!m_journal.with(QStringLiteral("Lobby.ChnJoin(Anna|")).isEmpty(), kUiWaitMs, seen());
    QCOMPARE(m_frame->App().CurrentProfile()->Name(), QStringLiteral("Anna"));
}

void TestEndToEnd::dialogAcceptanceModes() {
    QVERIFY2(m_frame->ControlState() == 3, "needs the login of the previous test");
    NorvoProfile* p = m_frame->profile();
    QVERIFY(p);
    OtherUser carl, dora, test, bob;
    QVERIFY2(carl.login(QStringLiteral("Carl"), QStringLiteral("carl"), webHost(), m_server.chat),
             qPrintable(carl.trace()));
    QVERIFY2(dora.login(QStringLiteral("Dora"), QStringLiteral("dora"), webHost(), m_server.chat),
             qPrintable(dora.trace()));
    QVERIFY2(test.login(QStringLiteral("Test"), QStringLiteral("test"), webHost(), m_server.chat),
             qPrintable(test.trace()));
    QVERIFY2(bob.login(QStringLiteral("Bob"), QStringLiteral("bob"), webHost(), m_server.chat),
             qPrintable(bob.trace()));

    // 0: everyone gets through.
    p->SetDiaReject(0);
    carl.engine.DiaMsg(QStringLiteral("Anna"), QStringLiteral("Hallo von Carl"), 97);
    NORVO_WAIT_FOR(!m_journal.with(QStringLiteral("D:Carl.DiaMsg(Hallo von Carl|97|0|")).isEmpty(), kUiWaitMs,
                   seen());

    // 1: new dialogs are refused with the profile's text.
    p->SetDiaReject(1);
    dora.engine.DiaMsg(QStringLiteral("Anna"), QStringLiteral("Hallo von Dora"), 97);
    QTRY_COMPARE_WITH_TIMEOUT(dora.received, QStringList({"Anna: NOTE: Keine Zeit"}), kUiWaitMs);
    QVERIFY(m_journal.with(QStringLiteral("D:Dora.")).isEmpty());
    QCOMPARE(m_frame->statusBarWidget()->noticeText(), QStringLiteral(" Dialog mit Dora abgelehnt"));
    QCOMPARE(m_frame->NoticeURL(), QStringLiteral("sdia://Dora"));
    QVERIFY(log().contains(QStringLiteral("Rejected dialog: Dora (Hallo von Dora)")));

    // 2: friends only. Bob is on Anna's friends list, Test is not.
    p->SetDiaReject(2);
    test.engine.DiaMsg(QStringLiteral("Anna"), QStringLiteral("Hallo von Test"), 97);
    QTRY_COMPARE_WITH_TIMEOUT(test.received, QStringList({"Anna: NOTE: Keine Zeit"}), kUiWaitMs);
    bob.engine.DiaMsg(QStringLiteral("Anna"), QStringLiteral("Hallo von Bob"), 97);
    NORVO_WAIT_FOR(!m_journal.with(QStringLiteral("D:Bob.DiaMsg(Hallo von Bob|")).isEmpty(), kUiWaitMs,
                   seen());
    QVERIFY(m_journal.with(QStringLiteral("D:Test.")).isEmpty());

    // 3: friends and users of an open channel: Test joins Lobby and gets through.
    p->SetDiaReject(3);
    test.engine.Join(QStringLiteral("Lobby"));
    NORVO_WAIT_FOR(!m_journal.with(QStringLiteral("Lobby.ChnJoin(Test|")).isEmpty(), kUiWaitMs, seen());
    test.engine.DiaMsg(QStringLiteral("Anna"), QStringLiteral("Jetzt im Channel"), 97);
    NORVO_WAIT_FOR(!m_journal.with(QStringLiteral("D:Test.DiaMsg(Jetzt im Channel|")).isEmpty(), kUiWaitMs,
                   seen());
    p->SetDiaReject(0);
    for (OtherUser* u : {&carl, &dora, &test, &bob})
        u->engine.Disconnect(true, false, true);
}

void TestEndToEnd::disconnectAndLoginAgain() {
    QVERIFY2(m_frame->ControlState() == 3, "needs the login of the first test");
    const QStringList dialogsBefore = m_frame->childKeys().filter(QStringLiteral("D "));
    m_frame->ToolbarClick(QStringLiteral("disconnect"));
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->ControlState(), 0, kUiWaitMs);
    QVERIFY(log().contains(QStringLiteral("Disconnected from server ")));
    // Channels close, dialogs stay readable.
    QVERIFY(!m_frame->childKeys().contains(QStringLiteral("C Lobby")));
    QCOMPARE(m_frame->childKeys().filter(QStringLiteral("D ")), dialogsBefore);
    QVERIFY(m_frame->statusBarWidget()->statusText().startsWith(QStringLiteral("Nicht verbunden")));

    // A new login through the window closes the dialogs and joins the favourite again.
    loginThroughWindow();
    QVERIFY(m_frame->childKeys().filter(QStringLiteral("D ")).isEmpty());
    NORVO_WAIT_FOR(m_frame->childKeys().contains(QStringLiteral("C Lobby")), kUiWaitMs, seen());
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
