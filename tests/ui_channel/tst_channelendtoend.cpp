// The channel window in the desktop frame against the local server on loopback, with a second
// user driven through norvo-cli: joins and the user list, messages both ways (server text stays
// text), slash commands, operator tools acting on the other user, the automatic log, leaving.
#include "common/frameloginsession.h"
#include "common/waits.h"

#include "app/norvoprofile.h"
#include "support/deployment.h"
#include "ui/channel/frmchn.h"
#include "ui/mainwindow/frmmain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {

class ChannelWindows : public WindowFactory {
public:
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
};

bool hasArg(const QJsonArray& a, int i, const QString& v) {
    return a.at(i).toString() == v;
}

} // namespace

class TstChannelEndToEnd : public QObject {
    Q_OBJECT
private:
    ChannelWindows m_factory;
    FrameLoginSession m_session;
    const QTemporaryDir& m_dir = m_session.dir;
    std::unique_ptr<frmMain>& m_frame = m_session.frame;
    CliProcess& m_bob = m_session.second;

    frmChn* lobby() const { return m_session.child<frmChn>(QStringLiteral("C Lobby")); }
    QStringList lines() const { return FrameLoginSession::shownLines(lobby()); }
    bool shown(const QString& part) const { return !lines().filter(part).isEmpty(); }
    void type(const QString& text) {
        QLineEdit* line = lobby()->findChild<QComboBox*>()->lineEdit();
        line->setText(text);
        QTest::keyClick(line, Qt::Key_Return);
    }
    bool bobJoins() {
        m_bob.events.clear();
        m_bob.call(QStringLiteral("Join"), {"Lobby", "", ""});
        return QTest::qWaitFor([&] { return lobby() && lobby()->IsUser(QStringLiteral("Bob")); }, kUiWaitMs);
    }

private slots:
    void initTestCase();
    void cleanupTestCase() { m_session.stop(); }
    void joinShowsUsersAndTheirTextAsText();
    void typedLinesAndCommandsReachOthers();
    void operatorToolsActOnTheOtherUser();
    void autoLogStaysInItsFolder();
    void closingLeavesTheChannel();
};

void TstChannelEndToEnd::initTestCase() {
    // The login as the login window makes it, on the server's free chat port.
    QVERIFY2(m_session.start(QStringLiteral("Anna"), QStringLiteral("anna"), &m_factory, nullptr,
                             [](NorvoProfile& p) {
                                 p.ChnAutoLog = true;
                                 p.HTMLAutoLog = true;
                             }),
             qPrintable(m_session.error));
    QVERIFY2(m_session.startSecond(QStringLiteral("Bob"), QStringLiteral("bob")),
             qPrintable(m_session.error));
}

void TstChannelEndToEnd::joinShowsUsersAndTheirTextAsText() {
    m_frame->Norvo().Join(QStringLiteral("Lobby"));
    NORVO_WAIT_FOR(lobby() != nullptr, kUiWaitMs, m_session.seen(lines()));
    NORVO_WAIT_FOR(lobby()->IsUser(QStringLiteral("Anna")), kUiWaitMs, m_session.seen(lines()));
    // Anna owns the channel: the permanent operator's view.
    QCOMPARE(lobby()->OwnLevel(), 2);
    QTRY_VERIFY2_WITH_TIMEOUT(shown(QStringLiteral("Willkommen in der Lobby")),
                              qPrintable(lines().join(u"\n")), kUiWaitMs);

    QVERIFY2(bobJoins(), qPrintable(m_bob.seen()));
    QTRY_VERIFY2_WITH_TIMEOUT(shown(QStringLiteral("Bob")), qPrintable(lines().join(u"\n")), kUiWaitMs);
    QCOMPARE(lobby()->users().count(), 2);

    const QString hostile = QStringLiteral("<img src=\"file:///etc/passwd\"> <b>fett</b> www.example.org/x");
    m_bob.call(QStringLiteral("ChnMsg"), {"Lobby", hostile, 97});
    QTRY_VERIFY2_WITH_TIMEOUT(shown(u"Bob: " + hostile), qPrintable(lines().join(u"\n")), kUiWaitMs);
    const QString html = lobby()->display().document()->toHtml();
    QVERIFY(!html.contains(QStringLiteral("<img")));
    QVERIFY(!html.contains(QStringLiteral("<b>")));
    QVERIFY(html.contains(QStringLiteral("href=\"http://www.example.org/x\"")) ||
            html.contains(QStringLiteral("href=\"www.example.org/x\"")));
}

void TstChannelEndToEnd::typedLinesAndCommandsReachOthers() {
    QVERIFY(lobby());
    m_bob.events.clear();
    type(QStringLiteral("Hallo Bob, hier ist @CHANNEL@"));
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnMsg"), [](const QJsonArray& a) {
        return hasArg(a, 1, QStringLiteral("Anna")) &&
               hasArg(a, 2, QStringLiteral("Hallo Bob, hier ist Lobby"));
    }));
    // The own line comes back from the server into the window.
    QTRY_VERIFY2_WITH_TIMEOUT(shown(QStringLiteral("Anna: Hallo Bob, hier ist Lobby")),
                              qPrintable(lines().join(u"\n")), kUiWaitMs);

    type(QStringLiteral("/me winkt"));
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnMsg"), [](const QJsonArray& a) {
        return hasArg(a, 1, QStringLiteral("Anna")) && hasArg(a, 2, QStringLiteral("winkt")) &&
               a.at(3).toInt() != 97;
    }));
    type(QStringLiteral("/gibtsnicht"));
    QTRY_VERIFY2_WITH_TIMEOUT(shown(QStringLiteral("[Unbekannter Befehl: /gibtsnicht]")),
                              qPrintable(lines().join(u"\n")), kUiWaitMs);
}

void TstChannelEndToEnd::operatorToolsActOnTheOtherUser() {
    QVERIFY(lobby());
    QVERIFY(lobby()->IsUser(QStringLiteral("Bob")));
    // Opping through the user menu: both sides see Bob's new rights.
    m_bob.events.clear();
    lobby()->MenuCommand(QStringLiteral("u_op"), QStringLiteral("Bob"));
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnOpped"), [](const QJsonArray& a) {
        return hasArg(a, 1, QStringLiteral("Bob")) && a.at(3).toBool();
    }));
    lobby()->MenuCommand(QStringLiteral("u_deop"), QStringLiteral("Bob"));
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnOpped"), [](const QJsonArray& a) {
        return hasArg(a, 1, QStringLiteral("Bob")) && !a.at(3).toBool();
    }));

    // A kick removes Bob from the list and tells him who did it.
    m_bob.events.clear();
    lobby()->MenuCommand(QStringLiteral("u_kick"), QStringLiteral("Bob"));
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnKicked"), [](const QJsonArray& a) {
        return hasArg(a, 1, QStringLiteral("Bob")) && hasArg(a, 2, QStringLiteral("Anna"));
    }));
    NORVO_WAIT_FOR(!lobby()->IsUser(QStringLiteral("Bob")), kUiWaitMs, m_session.seen(lines()));

    // A kick-ban keeps him out and fills the ban list when it is asked for. The ban's notice
    // to the channel is the server's word that the ban is in place.
    QVERIFY2(bobJoins(), qPrintable(m_bob.seen()));
    QSignalSpy bans(&m_frame->Norvo(), &NorvoEngine::evChnBanned);
    m_bob.events.clear();
    lobby()->MenuCommand(QStringLiteral("u_kickban"), QStringLiteral("Bob"));
    NORVO_WAIT_FOR(!lobby()->IsUser(QStringLiteral("Bob")), kUiWaitMs, m_session.seen(lines()));
    NORVO_WAIT_FOR(!bans.isEmpty(), kUiWaitMs, m_session.seen(lines()));
    QCOMPARE(bans.first().at(3).toBool(), true);
    // Bob's client must have heard of the kick before he tries again: until then it counts the
    // channel as joined and refuses a second one without VIP rights.
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnKicked"),
                               [](const QJsonArray& a) { return hasArg(a, 1, QStringLiteral("Bob")); }));
    m_bob.events.clear();
    m_bob.call(QStringLiteral("Join"), {"Lobby", "", ""});
    QVERIFY(m_bob.waitForEvent(QStringLiteral("StatusMsg"), [](const QJsonArray& a) {
        return hasArg(a, 0, QStringLiteral("Joining Lobby failed: you are banned"));
    }));
    // The ban list is asked for on Anna's connection after the refusal, so a join the server
    // had announced would have reached the window before the list does.
    lobby()->MenuCommand(QStringLiteral("b_list"));
    auto* banList = lobby()->findChild<QListWidget*>();
    QVERIFY(banList);
    NORVO_WAIT_FOR(banList->count() > 0 && banList->isVisible(), kUiWaitMs, m_session.seen(lines()));
    QVERIFY(!lobby()->IsUser(QStringLiteral("Bob")));
    QCOMPARE(banList->count(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\."))
                 .match(banList->item(0)->text())
                 .hasMatch(),
             qPrintable(banList->item(0)->text()));

    // "Unban *" lets him in again, once the server has announced the lifted bans.
    bans.clear();
    lobby()->MenuCommand(QStringLiteral("b_unbanall"));
    NORVO_WAIT_FOR(!bans.isEmpty(), kUiWaitMs, m_session.seen(lines()));
    QCOMPARE(bans.first().at(3).toBool(), false);
    QVERIFY2(bobJoins(), qPrintable(m_bob.seen()));
}

void TstChannelEndToEnd::autoLogStaysInItsFolder() {
    QVERIFY(lobby());
    lobby()->display().flush();
    const QString path = lobby()->logPath();
    const QString folder = QDir(m_dir.path() + QStringLiteral("/anna/chatlog/channels")).canonicalPath();
    QVERIFY2(!folder.isEmpty() && path.startsWith(folder + u'/'), qPrintable(path));
    QVERIFY(path.endsWith(QStringLiteral(".html")));
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    QVERIFY(log.contains("&lt;img src=&quot;file:///etc/passwd&quot;&gt;") ||
            log.contains("&lt;img src=\"file:///etc/passwd\"&gt;"));
    QVERIFY(!log.contains("<img"));
}

void TstChannelEndToEnd::closingLeavesTheChannel() {
    QVERIFY(lobby());
    m_bob.events.clear();
    m_frame->subWindow(QStringLiteral("C Lobby"))->close();
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnLeave"), [](const QJsonArray& a) {
        return hasArg(a, 0, QStringLiteral("Lobby")) && hasArg(a, 1, QStringLiteral("Anna"));
    }));
    NORVO_WAIT_FOR(!m_frame->childKeys().contains(QStringLiteral("C Lobby")), kUiWaitMs,
                   m_session.seen(lines()));
}

QTEST_MAIN(TstChannelEndToEnd)
#include "tst_channelendtoend.moc"
