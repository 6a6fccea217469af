// The desktop client under faults, end to end: the frame logged in to norvo-localserver with two
// channel windows and a dialog window open, its timers on a clock the test moves.
// - The disk under the data folder fills up (a small tmpfs, where this process may mount one;
//   else folders made unwritable): the windows keep working, one status line per log says that
//   it is not written, and a profile or global.xml save that fails leaves the previous file as it
//   was.
// - The server is killed and comes back before the retry: 15 s later (on the test's clock) the
//   engine logs in again and the frame rejoins every open channel window, which lists its users
//   as the server does; typed lines reach the other user again.
// - The server is killed and still down when the retry comes: the attempt is refused, which ends
//   the session: the channel windows close, the dialog stays.
#include "common/frameloginsession.h"
#include "common/loopbackfakeclock.h"
#include "common/prerequisite.h"
#include "common/waits.h"

#include "app/norvoprofile.h"
#include "ui/channel/frmchn.h"
#include "ui/dialog/frmdia.h"
#include "ui/dialog/statuslog.h"
#include "ui/mainwindow/frmmain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

class ChatWindows : public WindowFactory {
public:
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
    DialogWindow* createDialogWindow() override { return new frmDia(); }
};

// A small tmpfs over `path`, in a mount namespace of this thread's own: nobody else sees it and
// it goes with the process. False where this process may not mount.
bool mountSmallDisk(const QString& path, qint64 bytes) {
    if (unshare(CLONE_NEWNS) != 0)
        return false;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    return mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                 options.constData()) == 0;
}

bool hasArg(const QJsonArray& a, int i, const QString& v) {
    return a.at(i).toString() == v;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstFaults : public QObject {
    Q_OBJECT
private:
    ChatWindows m_factory;
    LoopbackFakeClock m_platform;
    FrameLoginSession m_session;
    std::unique_ptr<frmMain>& m_frame = m_session.frame;
    CliProcess& m_bob = m_session.second;
    QString m_data;         // the frame's data folder
    bool m_onTmpfs = false; // else the faults are folders without write permission
    QStringList m_status;   // every status line of the engine

    frmChn* channel(const QString& name) const { return m_session.child<frmChn>(u"C " + name); }
    frmDia* bobDialog() const { return m_session.child<frmDia>(QStringLiteral("D Bob")); }
    int statusCount(const QString& part) const { return int(m_status.filter(part).size()); }
    // Waits for the line in the engine's status lines or the frame's status log.
    bool statusSaid(const QString& part) {
        if (QTest::qWaitFor(
                [&] { return statusCount(part) > 0 || m_frame->statusLog()->text().contains(part); },
                kUiWaitMs))
            return true;
        qWarning("no status line «%s»; the engine said:\n%s", qPrintable(part),
                 qPrintable(m_status.mid(qMax<qsizetype>(0, m_status.size() - 30)).join(u'\n')));
        return false;
    }
    static bool shows(frmChn* w, const QString& line) {
        return FrameLoginSession::shownLines(w).contains(line);
    }
    static bool shows(frmDia* w, const QString& line) {
        return FrameLoginSession::shownLines(w).contains(line);
    }
    static void typeInto(QWidget* window, const QString& text) {
        QLineEdit* line = window->findChild<QComboBox*>()->lineEdit();
        line->setText(text);
        QTest::keyClick(line, Qt::Key_Return);
    }

    // Fills the small disk (or takes away the write permission of the folders) and back.
    QString filler() const { return m_data + QStringLiteral("filler"); }
    void diskFull(bool full) {
        if (m_onTmpfs) {
            if (!full) {
                QFile::remove(filler());
                return;
            }
            QFile f(filler());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(64 * 1024, 'x');
            while (f.write(block) == block.size()) {
            }
            // The last partial block: whatever room was left.
            while (f.write(block.left(512)) > 0) {
            }
            return;
        }
        const auto mode = full ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                               : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        for (const char* folder : {"profiles", "chatlog/channels", "chatlog/dialogs", ""})
            QVERIFY(QFile::setPermissions(m_data + QLatin1String(folder), mode));
    }

    QStringList serverMembers(const QString& name) const {
        QStringList out;
        for (const QString& w :
             m_session.server.adminCommand("members " + name.toLatin1()).split(u' ').mid(2))
            out << w.section(u':', 0, -2);
        out.sort();
        return out;
    }
    static QStringList windowMembers(frmChn* w) {
        QStringList out;
        for (int i = 0; w && i < w->users().count(); ++i)
            out << w->users().nickAt(i);
        out.sort();
        return out;
    }
    bool joinAndWait(const QString& name) {
        m_frame->Norvo().Join(name);
        return QTest::qWaitFor([&] { return channel(name) && channel(name)->IsUser(QStringLiteral("Anna")); },
                               kUiWaitMs);
    }
    bool bobJoins(const QString& name) {
        m_bob.call(QStringLiteral("Join"), {name, "", ""});
        return QTest::qWaitFor([&] { return channel(name) && channel(name)->IsUser(QStringLiteral("Bob")); },
                               kUiWaitMs);
    }
    // Kills the server and waits until the engine has scheduled its retry.
    bool serverKilled() {
        const int before = statusCount(QStringLiteral("Connection lost, reconnecting in 15 seconds"));
        m_session.server.kill();
        return QTest::qWaitFor(
            [&] {
                return statusCount(QStringLiteral("Connection lost, reconnecting in 15 seconds")) > before;
            },
            kUiWaitMs);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fullDiskKeepsWindowsWorking();
    void failedSavesKeepThePreviousFiles();
    void serverRestartRejoinsChannels();
    void serverStillDownAtTheRetryEndsTheSession();
};

void TstFaults::initTestCase() {
    QVERIFY2(m_session.startServer(), qPrintable(m_session.error));
    m_data = m_session.dir.path() + QStringLiteral("/anna/");
    QVERIFY(QDir().mkpath(m_data));
    m_onTmpfs = mountSmallDisk(m_data, 2 * 1024 * 1024);
    // Root writes into folders without write permission: then only the small disk makes the fault.
    NORVO_REQUIRE_PROVIDED(m_onTmpfs || geteuid() != 0,
                           "a tmpfs this process may mount, or a user whom folder permissions stop");
    qInfo("faults on %s", m_onTmpfs ? "a 2 MiB tmpfs" : "folders without write permission");
    QVERIFY2(m_session.openFrame(QStringLiteral("anna"), &m_factory, &m_platform, QStringLiteral("Anna"),
                                 [](NorvoProfile& p) {
                                     p.ChnAutoLog = true;
                                     p.DiaAutoLog = true;
                                     p.HTMLAutoLog = false;
                                 }),
             qPrintable(m_session.error));
    connect(&m_frame->Norvo(), &NorvoEngine::evStatusMsg, this, [this](const QString& s) { m_status << s; });
    connect(&m_frame->Norvo(), &NorvoEngine::evError, this,
            [this](qint32, const QString& s, bool) { m_status << s; });
    QVERIFY2(m_session.login(QStringLiteral("Anna"), QStringLiteral("anna")), qPrintable(m_session.error));
    QVERIFY2(m_session.startSecond(QStringLiteral("Bob"), QStringLiteral("bob")),
             qPrintable(m_session.error));
    QVERIFY(joinAndWait(QStringLiteral("Lobby")));
    QVERIFY(joinAndWait(QStringLiteral("Treff")));
    QVERIFY2(bobJoins(QStringLiteral("Lobby")), qPrintable(m_bob.seen()));
    m_frame->OpenDialog(QStringLiteral("Bob"));
    QTRY_VERIFY_WITH_TIMEOUT(bobDialog() != nullptr, kUiWaitMs);
}

void TstFaults::cleanupTestCase() {
    if (!m_onTmpfs)
        diskFull(false);
    m_session.stop();
    if (m_onTmpfs)
        umount2(QFile::encodeName(m_data).constData(), MNT_DETACH);
}

void TstFaults::fullDiskKeepsWindowsWorking() {
    frmChn* lobby = channel(QStringLiteral("Lobby"));
    QVERIFY(lobby && bobDialog());
    const QString lobbyLog = lobby->logPath();
    const QString dialogLog = bobDialog()->logPath();
    QVERIFY(QFileInfo::exists(lobbyLog) && QFileInfo::exists(dialogLog));

    diskFull(true);
    auto restore = qScopeGuard([this] { diskFull(false); });
    // Lines keep coming and going in both windows; together more than the page of room a file
    // may still have at its end.
    const QString text = QString(800, u'v');
    for (int i = 1; i <= 6; ++i) {
        const QString line = text + QString::number(i);
        m_bob.call(QStringLiteral("ChnMsg"), {QStringLiteral("Lobby"), line, 97});
        m_bob.call(QStringLiteral("DiaMsg"), {QStringLiteral("Anna"), line, 97});
        QTRY_VERIFY_WITH_TIMEOUT(shows(lobby, u"Bob: " + line) && shows(bobDialog(), u"Bob: " + line),
                                 kUiWaitMs);
        m_platform.clock.advance(1000); // a calm partner for the dialog's scroll check
    }
    m_bob.events.clear();
    typeInto(lobby, QStringLiteral("trotzdem im Channel"));
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnMsg"), [](const QJsonArray& a) {
        return hasArg(a, 1, QStringLiteral("Anna")) && hasArg(a, 2, QStringLiteral("trotzdem im Channel"));
    }));
    // Bob's own client counts his six echoes on its real clock: a second's pause, or it takes
    // the next line for a flood.
    QTest::qWait(1100);
    typeInto(bobDialog(), QStringLiteral("trotzdem im Dialog"));
    QVERIFY(m_bob.waitForEvent(QStringLiteral("DiaMsg"), [](const QJsonArray& a) {
        return hasArg(a, 0, QStringLiteral("Anna")) && hasArg(a, 1, QStringLiteral("trotzdem im Dialog"));
    }));
    QTRY_VERIFY_WITH_TIMEOUT(shows(lobby, QStringLiteral("Anna: trotzdem im Channel")), kUiWaitMs);

    if (m_onTmpfs) {
        // Each log that stopped being written says so once, whatever it lost since.
        QTRY_COMPARE_WITH_TIMEOUT(statusCount(QStringLiteral("ERROR: channel log not written: ")), 1,
                                  kUiWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(statusCount(QStringLiteral("ERROR: dialog log not written: ")), 1,
                                  kUiWaitMs);
    }
    // A window opened now cannot write its log: one status line, and the window works.
    const int before = statusCount(QStringLiteral("ERROR: channel log not written: "));
    QVERIFY(joinAndWait(QStringLiteral("Neu")));
    QTRY_COMPARE_WITH_TIMEOUT(statusCount(QStringLiteral("ERROR: channel log not written: ")), before + 1,
                              kUiWaitMs);
    QVERIFY(m_frame->statusLog()->text().contains(QStringLiteral("ERROR: channel log not written: ")));

    // Room again: the open logs go on with the next lines.
    diskFull(false);
    restore.dismiss();
    m_bob.call(QStringLiteral("ChnMsg"), {"Lobby", "wieder Platz", 97});
    QTRY_VERIFY_WITH_TIMEOUT(shows(lobby, QStringLiteral("Bob: wieder Platz")), kUiWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(fileBytes(lobbyLog).contains("Bob: wieder Platz"), kUiWaitMs);
    QCOMPARE(statusCount(QStringLiteral("ERROR: channel log not written: ")), before + 1);
    channel(QStringLiteral("Neu"))->close();
}

void TstFaults::failedSavesKeepThePreviousFiles() {
    NorvoApplication& app = m_frame->App();
    NorvoProfile& profile = *app.CurrentProfile();
    profile.Notepad = QStringLiteral("vor dem Fehler");
    app.Save();
    const QString profileFile = profile.FilePath();
    const QString globalFile = m_data + QStringLiteral("global.xml");
    const QByteArray profileBefore = fileBytes(profileFile);
    const QByteArray globalBefore = fileBytes(globalFile);
    QVERIFY(profileBefore.contains("vor dem Fehler"));
    QVERIFY(!globalBefore.isEmpty());
    const QStringList filesBefore =
        QDir(m_data + QStringLiteral("profiles")).entryList(QDir::Files | QDir::Hidden);

    diskFull(true);
    auto restore = qScopeGuard([this] { diskFull(false); });
    profile.Notepad = QStringLiteral("nach dem Fehler");
    app.FMLeft += 15;
    app.Save(); // fails quietly: the settings stay in memory for the next save
    QCOMPARE(fileBytes(profileFile), profileBefore);
    QCOMPARE(fileBytes(globalFile), globalBefore);
    QCOMPARE(QDir(m_data + QStringLiteral("profiles")).entryList(QDir::Files | QDir::Hidden), filesBefore);

    restore.dismiss();
    diskFull(false);
    app.Save();
    QVERIFY(fileBytes(profileFile).contains("nach dem Fehler"));
    NorvoProfile reread(m_data + QStringLiteral("profiles/"), nullptr);
    QVERIFY(reread.Initialize(QString(), QFileInfo(profileFile).fileName()));
    QCOMPARE(reread.Notepad, QStringLiteral("nach dem Fehler"));
}

void TstFaults::serverRestartRejoinsChannels() {
    QPointer<frmChn> lobby = channel(QStringLiteral("Lobby"));
    QPointer<frmChn> treff = channel(QStringLiteral("Treff"));
    QPointer<frmDia> dialog = bobDialog();
    QVERIFY(lobby && treff && dialog);

    QVERIFY(serverKilled());
    const QString lost = QStringLiteral("[FEHLER: Verbindung verloren, es wird neu verbunden...]");
    QTRY_VERIFY_WITH_TIMEOUT(shows(lobby, lost) && shows(treff, lost) && shows(dialog, lost), kUiWaitMs);
    QVERIFY2(m_session.server.restart(10000), qPrintable(m_session.server.error));

    // The retry waits its 15 s on the engine's clock.
    m_platform.clock.advance(14999);
    QTest::qWait(100);
    QCOMPARE(statusCount(QStringLiteral("Trying to reconnect")), 0);
    m_platform.clock.advance(1);
    QVERIFY(statusSaid(QStringLiteral("Trying to reconnect (1 of 5)")));
    QVERIFY(statusSaid(QStringLiteral("Rejoining channels")));

    // The same windows, in the channels again, listing what the server lists.
    QTRY_VERIFY_WITH_TIMEOUT(serverMembers(QStringLiteral("Lobby")).contains(QStringLiteral("Anna")) &&
                                 serverMembers(QStringLiteral("Treff")).contains(QStringLiteral("Anna")),
                             kUiWaitMs);
    QVERIFY(lobby && treff && dialog);
    QCOMPARE(lobby, channel(QStringLiteral("Lobby")));
    QTRY_COMPARE_WITH_TIMEOUT(windowMembers(lobby), serverMembers(QStringLiteral("Lobby")), kUiWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(windowMembers(treff), serverMembers(QStringLiteral("Treff")), kUiWaitMs);
    QCOMPARE(m_frame->ControlState(), 3);

    // The other user, logged in anew, meets the windows as before.
    m_bob.call(QStringLiteral("Disconnect"), {true, false, true});
    QVERIFY2(m_session.loginSecond(QStringLiteral("Bob"), QStringLiteral("bob")),
             qPrintable(m_session.error));
    QVERIFY(bobJoins(QStringLiteral("Lobby")));
    QCOMPARE(windowMembers(lobby), serverMembers(QStringLiteral("Lobby")));
    m_bob.events.clear();
    typeInto(lobby, QStringLiteral("wieder verbunden"));
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnMsg"), [](const QJsonArray& a) {
        return hasArg(a, 1, QStringLiteral("Anna")) && hasArg(a, 2, QStringLiteral("wieder verbunden"));
    }));
    typeInto(dialog, QStringLiteral("auch im Dialog"));
    QVERIFY(m_bob.waitForEvent(QStringLiteral("DiaMsg"), [](const QJsonArray& a) {
        return hasArg(a, 0, QStringLiteral("Anna")) && hasArg(a, 1, QStringLiteral("auch im Dialog"));
    }));
}

void TstFaults::serverStillDownAtTheRetryEndsTheSession() {
    QPointer<frmChn> lobby = channel(QStringLiteral("Lobby"));
    QPointer<frmDia> dialog = bobDialog();
    QVERIFY(lobby && dialog);
    QVERIFY(serverKilled());
    m_platform.clock.advance(15000);
    // A refused connection is not among the errors that are retried.
    QVERIFY(statusSaid(QStringLiteral("SOCKET: 10061: ")));
    QTRY_VERIFY_WITH_TIMEOUT(lobby.isNull() && !channel(QStringLiteral("Treff")), kUiWaitMs);
    QVERIFY(dialog);
    QCOMPARE(m_frame->ControlState(), 0);
    QVERIFY2(m_session.server.restart(10000), qPrintable(m_session.server.error));
}

QTEST_MAIN(TstFaults)
#include "tst_faults.moc"
