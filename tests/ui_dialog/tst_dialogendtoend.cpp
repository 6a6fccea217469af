// The dialog and away windows in the desktop frame against the local server on loopback, with a
// second user driven through norvo-cli: dialogs opened by either side, messages both ways, the
// commands and menu entries that reach the server, the reverse lookup of a masked address, and
// away mode with its timers on a fake clock and its three ways of closing.
#include "common/frameloginsession.h"
#include "common/loopbackfakeclock.h"
#include "common/waits.h"

#include "app/norvoprofile.h"
#include "platform/testing/fakeplatform.h"
#include "support/deployment.h"
#include "ui/channel/frmchn.h"
#include "ui/dialog/frmaway.h"
#include "ui/dialog/frmdia.h"
#include "ui/mainwindow/frmmain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>

namespace {

class DialogWindows : public WindowFactory {
public:
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
    DialogWindow* createDialogWindow() override { return new frmDia(); }
    AwayWindow* createAwayWindow(QWidget* owner) override {
        return new frmAway(MainFrame::instance(), owner);
    }
};

bool hasArg(const QJsonArray& a, int i, const QString& v) {
    return a.at(i).toString() == v;
}

} // namespace

class TstDialogEndToEnd : public QObject {
    Q_OBJECT
private:
    DialogWindows m_factory;
    LoopbackFakeClock m_platform;
    FrameLoginSession m_session;
    const ServerProcess& m_server = m_session.server;
    const QTemporaryDir& m_dir = m_session.dir;
    std::unique_ptr<frmMain>& m_frame = m_session.frame;
    CliProcess& m_bob = m_session.second;
    int m_sync = 0;
    int m_run = 0;
    int m_runBreaks = 0;

    // Bob's client takes the sixth of a run of dialog lines from one partner, each within a second
    // of the one before on its own real clock, for a flood and drops it and the rest of the run.
    // His echoes count too. Under load the lines reach him bunched however they were sent, so the
    // run is counted here and ended before its fifth line where his client counts it: once it has
    // handled every line so far (his ping to Anna answered), a line from another sender starts
    // its count anew.
    void paceForBob() {
        if (++m_run < 5)
            return;
        m_run = 1;
        const QString token = u"pace " + QString::number(++m_runBreaks);
        m_bob.call(QStringLiteral("PingUser"), {"Anna", token});
        if (!m_bob.waitForEvent(QStringLiteral("PingUser"), [&](const QJsonArray& a) {
                return hasArg(a, 0, "Anna") && hasArg(a, 1, token);
            }))
            return;
        QCOMPARE(m_server.adminCommand("send Bob hCarl#0#0#a#" + token.toUtf8()), QStringLiteral("OK"));
        m_bob.waitForEvent(QStringLiteral("DiaMsg"),
                           [&](const QJsonArray& a) { return hasArg(a, 0, "Carl") && hasArg(a, 1, token); });
    }

    std::shared_ptr<NorvoProfile> profile() const { return m_frame->App().CurrentProfile(); }
    frmDia* dialog() const { return m_session.child<frmDia>(QStringLiteral("D Bob")); }
    frmAway* awayWindow() const { return dynamic_cast<frmAway*>(m_frame->awayWindow()); }
    QStringList lines() const { return FrameLoginSession::shownLines(dialog()); }
    int count(const QString& line) const { return int(lines().count(line)); }
    // Waits until the dialog shows the line; fails with what it shows.
    bool waitShown(const QString& line, int ms = kUiWaitMs) {
        if (QTest::qWaitFor([&] { return count(line) > 0; }, ms))
            return true;
        qWarning("waited for «%s»; the dialog shows:\n%s", qPrintable(line), qPrintable(lines().join('\n')));
        return false;
    }
    void type(const QString& text) {
        QLineEdit* line = dialog()->findChild<QComboBox*>()->lineEdit();
        paceForBob();
        line->setText(text);
        QTest::keyClick(line, Qt::Key_Return);
    }
    // Bob writes; the clock moves on first so the engine's scroll check sees a calm partner.
    void bobSays(const QString& text, int type = 97) {
        paceForBob();
        m_platform.clock.advance(1000);
        m_bob.call(QStringLiteral("DiaMsg"), {"Anna", text, type});
    }
    bool bobGets(const QString& text, int type = -1) {
        return m_bob.waitForEvent(QStringLiteral("DiaMsg"), [&](const QJsonArray& a) {
            return hasArg(a, 0, QStringLiteral("Anna")) && hasArg(a, 1, text) && !a.at(3).toBool() &&
                   (type < 0 || a.at(2).toInt() == type);
        });
    }
    int bobCount(const QString& event, int textArg, const QString& text) const {
        int n = 0;
        for (const QJsonObject& e : m_bob.events)
            if (e.value(QStringLiteral("event")).toString() == event &&
                e.value(QStringLiteral("args")).toArray().at(textArg).toString() == text)
                ++n;
        return n;
    }
    // Everything Anna sent before this has reached Bob once the marker arrives: the server
    // keeps the order of her lines.
    bool syncWithBob() {
        const QString marker = u"sync " + QString::number(++m_sync);
        paceForBob();
        m_frame->Norvo().DiaMsg(QStringLiteral("Bob"), marker, 97);
        return bobGets(marker);
    }
    QString admin(const QByteArray& command) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), m_server.admin);
        if (!s.waitForConnected(5000))
            return u"no admin connection: " + s.errorString();
        s.write(command + '\n');
        while (!s.canReadLine())
            if (!s.waitForReadyRead(5000))
                return u"no admin answer: " + s.errorString();
        return QString::fromUtf8(s.readLine()).trimmed();
    }
    QString bobSeesAwayText() {
        m_bob.events.clear();
        m_bob.call(QStringLiteral("GetFriendList"), {});
        if (!m_bob.waitForEvent(QStringLiteral("FriendsList"), [](const QJsonArray&) { return true; }))
            return QString();
        return QString::fromUtf8(
            QJsonDocument(m_bob.call(QStringLiteral("get"), {"Friends"})).toJson(QJsonDocument::Compact));
    }

private slots:
    void initTestCase();
    void cleanupTestCase() { m_session.stop(); }
    void ownDialogAndMessagesBothWays();
    void commandsReachThePartner();
    void menuEntriesReachTheServer();
    void reverseLookupOfAMaskedAddress();
    void dialogOpenedByThePartner();
    void awayModeTimersAndReceivedMessages();
    void everyWayOfClosingEndsAwayModeOnce_data();
    void everyWayOfClosingEndsAwayModeOnce();
};

void TstDialogEndToEnd::initTestCase() {
    QVERIFY2(m_session.start(QStringLiteral("Anna"), QStringLiteral("anna"), &m_factory, &m_platform,
                             [](NorvoProfile& p) {
                                 p.DiaAutoLog = true;
                                 p.HTMLAutoLog = false;
                                 p.DiaRejectMsg = QStringLiteral("Keine Zeit");
                             }),
             qPrintable(m_session.error));
    QVERIFY2(m_session.startSecond(QStringLiteral("Bob"), QStringLiteral("bob")),
             qPrintable(m_session.error));
}

void TstDialogEndToEnd::ownDialogAndMessagesBothWays() {
    m_frame->OpenDialog(QStringLiteral("Bob"));
    NORVO_WAIT_FOR(dialog() != nullptr, kUiWaitMs, m_session.seen(lines()));
    QVERIFY(!dialog()->RemoteInitiated());
    NORVO_WAIT_FOR(lines().value(0).startsWith(QStringLiteral("[Auto-Logging aktiv - ")), kUiWaitMs,
                   m_session.seen(lines()));

    // The own line shows once, when the server echoes it.
    type(QStringLiteral("Grüße 😀 <b>fett</b>"));
    QVERIFY(bobGets(QStringLiteral("Grüße 😀 <b>fett</b>"), 97));
    QVERIFY(waitShown(QStringLiteral("Anna: Grüße 😀 <b>fett</b>")));
    QVERIFY(syncWithBob());
    QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("Anna: sync 1")), 1, kUiWaitMs);
    QCOMPARE(count(QStringLiteral("Anna: Grüße 😀 <b>fett</b>")), 1);

    // The partner's lines: text as text, a note as a notice.
    bobSays(QStringLiteral("Hallo 🎉 <img src=\"file:///etc/passwd\"> www.example.org"));
    QVERIFY(waitShown(QStringLiteral("Bob: Hallo 🎉 <img src=\"file:///etc/passwd\"> www.example.org")));
    bobSays(QStringLiteral("NOTE:   bitte nicht stören  "));
    QVERIFY(waitShown(QStringLiteral("[bitte nicht stören]")));
    const QString html = dialog()->display().document()->toHtml();
    QVERIFY(!html.contains(QStringLiteral("<img")));
    QVERIFY(!html.contains(QStringLiteral("<b>")));
}

void TstDialogEndToEnd::commandsReachThePartner() {
    QVERIFY(dialog());
    type(QStringLiteral("/me winkt"));
    QVERIFY(bobGets(QStringLiteral("winkt"), 99));
    QVERIFY(waitShown(QStringLiteral("Anna winkt")));
    type(QStringLiteral("hallo /uu"));
    QVERIFY(bobGets(QStringLiteral("hallo Bob"), 97));
    type(QStringLiteral("/foo bar"));
    QVERIFY(bobGets(QStringLiteral("/foo bar"), 97));
    QVERIFY(waitShown(QStringLiteral("Anna: /foo bar")));

    m_bob.events.clear();
    type(QStringLiteral("/ringup"));
    QVERIFY(m_bob.waitForEvent(QStringLiteral("RingUp"), [](const QJsonArray& a) {
        return hasArg(a, 0, QStringLiteral("Anna")) && a.at(1).toInt() == 65;
    }));
    QVERIFY(syncWithBob());
    QCOMPARE(bobCount(QStringLiteral("DiaMsg"), 1, QStringLiteral("/ringup")), 0);
    QVERIFY(lines().filter(QStringLiteral("ringup")).isEmpty());
}

void TstDialogEndToEnd::menuEntriesReachTheServer() {
    QVERIFY(dialog());
    m_bob.events.clear();
    paceForBob();
    dialog()->MenuCommand(QStringLiteral("c_sendmsg"));
    QVERIFY(bobGets(QStringLiteral("NOTE: Keine Zeit"), 97));
    QVERIFY(waitShown(QStringLiteral("[Dialog wurde von dir abgelehnt]")));
    // The own note's echo is not shown.
    QVERIFY(syncWithBob());
    QVERIFY(lines().filter(QStringLiteral("Keine Zeit")).isEmpty());

    dialog()->MenuCommand(QStringLiteral("c_rctadd"));
    QVERIFY(profile()->RejectUsers.contains(QStringLiteral("Bob")));
    QVERIFY(waitShown(QStringLiteral("[User auf Rejectliste gesetzt]")));
    profile()->RejectUsers.Remove(QStringLiteral("Bob"));

    // Ignoring goes to the server, whose answer the window shows.
    dialog()->MenuCommand(QStringLiteral("c_ignore"));
    NORVO_WAIT_FOR(!lines().filter(QRegularExpression("^\\[Bob wird ignoriert @ ")).isEmpty(), kUiWaitMs,
                   m_session.seen(lines()));
    dialog()->MenuCommand(QStringLiteral("c_unignore"));
    NORVO_WAIT_FOR(!lines().filter(QRegularExpression("^\\[Bob wird nicht mehr ignoriert @ ")).isEmpty(),
                   kUiWaitMs, m_session.seen(lines()));

    // The word count covers the lines shown: Bob's two messages and Anna's echoed ones.
    dialog()->MenuCommand(QStringLiteral("e_wc"));
    const DialogCounters& c = dialog()->counters();
    QVERIFY(c.recvWords >= 5 && c.sentWords >= 8);
    QVERIFY(waitShown(c.notice(QStringLiteral("Bob"), QStringLiteral("Anna"))));
}

void TstDialogEndToEnd::reverseLookupOfAMaskedAddress() {
    QVERIFY(dialog());
    // A user information whose address hides its last part, as the service sends it.
    QCOMPARE(admin("send Anna kBob#Alpha#127.0.0.*#x#125"), QStringLiteral("OK"));
    QTRY_COMPARE_WITH_TIMEOUT(dialog()->windowTitle(), QStringLiteral("Bob (127.0.0.* 2m5s)"), kUiWaitMs);
    dialog()->MenuCommand(QStringLiteral("e_trace"));
    QCOMPARE(dialog()->traceIP(), QStringLiteral("127.0.0.1"));
    // The loopback address has a name in every hosts file.
    NORVO_WAIT_FOR(!lines().filter(QRegularExpression("^\\[127\\.0\\.0\\.\\* aufgelöst als ")).isEmpty(),
                   15000, m_session.seen(lines()));
}

void TstDialogEndToEnd::dialogOpenedByThePartner() {
    QVERIFY(dialog());
    const QString logPath = dialog()->logPath();
    dialog()->close();
    NORVO_WAIT_FOR(dialog() == nullptr, kUiWaitMs, m_session.seen(lines()));
    QVERIFY(!m_frame->childKeys().contains(QStringLiteral("D Bob")));
    // The log of the closed dialog holds its lines, in its folder, readable by the owner only.
    QFile log(logPath);
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(logPath));
    QVERIFY(logPath.startsWith(m_dir.path() + QStringLiteral("/anna/chatlog/dialogs/Bob_")));
    QCOMPARE(log.permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Anna: Grüße 😀 <b>fett</b>")));

    bobSays(QStringLiteral("bist du noch da?"));
    NORVO_WAIT_FOR(dialog() != nullptr, kUiWaitMs, m_session.seen(lines()));
    QVERIFY(dialog()->RemoteInitiated());
    QVERIFY(waitShown(QStringLiteral("Bob: bist du noch da?")));
}

void TstDialogEndToEnd::awayModeTimersAndReceivedMessages() {
    auto p = profile();
    p->AwayMsg = QStringLiteral("bin weg seit @AFKTIME@");
    p->SendAwayMsg = true;
    p->SendReMsg = false;
    // As the menu "Ausführen" enters it.
    m_frame->MenuClick(QStringLiteral("x_away"));
    QVERIFY(m_frame->Away());
    QVERIFY(awayWindow());
    NORVO_WAIT_FOR(bobSeesAwayText().contains(QStringLiteral("bin weg seit 0:00")), kUiWaitMs,
                   m_session.seen(lines()));
    m_platform.clock.advance(60000);
    NORVO_WAIT_FOR(bobSeesAwayText().contains(QStringLiteral("bin weg seit 0:01")), kUiWaitMs,
                   m_session.seen(lines()));

    // The partner's lines are listed in the away window as well as in the dialog.
    bobSays(QStringLiteral("winkt"), 99);
    bobSays(QStringLiteral("hallo"), 97);
    QVERIFY(waitShown(QStringLiteral("Bob: hallo")));
    const QString received = awayWindow()->received();
    QVERIFY2(
        QRegularExpression("^\\[\\d\\d:\\d\\d:\\d\\d\\] Bob winkt\n\\[\\d\\d:\\d\\d:\\d\\d\\] Bob: hallo\n?$")
            .match(received)
            .hasMatch(),
        qPrintable(received));

    // Editing row 0 reaches the engine 5 s after the last change, not before.
    awayWindow()->comboBox(0)->setEditText(QStringLiteral("gleich zurück"));
    QCOMPARE(p->AwayMsg, QStringLiteral("gleich zurück"));
    m_platform.clock.advance(4999);
    QVERIFY(bobSeesAwayText().contains(QStringLiteral("bin weg seit 0:01")));
    m_platform.clock.advance(1);
    NORVO_WAIT_FOR(bobSeesAwayText().contains(QStringLiteral("gleich zurück")), kUiWaitMs,
                   m_session.seen(lines()));
    m_frame->SetAway(false);
    QVERIFY(!m_frame->Away());
}

void TstDialogEndToEnd::everyWayOfClosingEndsAwayModeOnce_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Esc") << 0;
    QTest::newRow("button") << 1;
    QTest::newRow("close box") << 2;
}

void TstDialogEndToEnd::everyWayOfClosingEndsAwayModeOnce() {
    QFETCH(int, how);
    QVERIFY(dialog());
    if (!m_frame->childKeys().contains(QStringLiteral("C Lobby"))) {
        m_frame->Norvo().Join(QStringLiteral("Lobby"));
        NORVO_WAIT_FOR(m_frame->childKeys().contains(QStringLiteral("C Lobby")), kUiWaitMs,
                       m_session.seen(lines()));
        m_bob.events.clear();
        m_bob.call(QStringLiteral("Join"), {"Lobby", "", ""});
        QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnJoin"),
                                   [](const QJsonArray& a) { return hasArg(a, 1, QStringLiteral("Bob")); }));
    }
    auto p = profile();
    p->SendReMsg = true;
    p->ReMsg = u"wieder da " + QString::number(how);
    p->SendAwayChnMsg = false;
    p->SendReChnMsg = true;
    p->ReChnMsg = u"zurück im Channel " + QString::number(how);
    m_frame->SetAway(true);
    QPointer<QWidget> w = awayWindow();
    QVERIFY(w);
    NORVO_WAIT_FOR(w->isVisible(), kUiWaitMs, m_session.seen(lines()));
    m_bob.events.clear();
    paceForBob();
    if (how == 0)
        QTest::keyClick(awayWindow()->comboBox(1), Qt::Key_Escape);
    else if (how == 1)
        awayWindow()->closeButton()->click();
    else {
        // The window system's close box: a close event for the window, as the platform sends it.
        QCloseEvent closeBox;
        QCoreApplication::sendEvent(w->windowHandle(), &closeBox);
    }
    QVERIFY(!m_frame->Away());
    NORVO_WAIT_FOR(w.isNull(), kUiWaitMs, m_session.seen(lines()));
    QVERIFY(bobGets(p->ReMsg, 97));
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnMsg"), [&](const QJsonArray& a) {
        return hasArg(a, 1, QStringLiteral("Anna")) && hasArg(a, 2, p->ReChnMsg);
    }));
    QVERIFY(syncWithBob());
    m_frame->Norvo().ChnMsg(QStringLiteral("Lobby"), u"sync " + QString::number(++m_sync), 97);
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnMsg"), [&](const QJsonArray& a) {
        return hasArg(a, 2, u"sync " + QString::number(m_sync));
    }));
    QCOMPARE(bobCount(QStringLiteral("DiaMsg"), 1, p->ReMsg), 1);
    QCOMPARE(bobCount(QStringLiteral("ChnMsg"), 2, p->ReChnMsg), 1);
    QCOMPARE(count(u"Anna: " + p->ReMsg), 1);
}

QTEST_MAIN(TstDialogEndToEnd)
#include "tst_dialogendtoend.moc"
