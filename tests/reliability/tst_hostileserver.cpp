// The desktop client under a hostile chat server: the real frame with a channel window and a
// dialog window open, the automatic logs on, while norvo-localserver's admin port sends it the
// scripted barrage (random bytes, an 8 MiB line, broken text in every field, every command
// letter malformed, 100 000 joins and leaves, a list of 50 000 names, a rights storm, 1 000
// dialog openers). Afterwards the client answers the ping, its peak memory stayed bounded, and
// the windows still work against a second user through norvo-cli.
#include "common/frameloginsession.h"
#include "common/waits.h"

#include "app/norvoprofile.h"
#include "ui/channel/frmchn.h"
#include "ui/dialog/frmdia.h"
#include "ui/dialog/statuslog.h"
#include "ui/mainwindow/frmmain.h"

#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <sys/resource.h>

namespace {

class ChatWindows : public WindowFactory {
public:
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
    DialogWindow* createDialogWindow() override { return new frmDia(); }
};

// The process's peak resident memory so far, in KiB (0 when /proc cannot tell).
qint64 peakRssKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression hwm(QStringLiteral("^VmHWM:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    return hwm.match(QString::fromLatin1(f.readAll())).captured(1).toLongLong();
}

bool hasArg(const QJsonArray& a, int i, const QString& v) {
    return a.at(i).toString() == v;
}

} // namespace

class TstHostileServer : public QObject {
    Q_OBJECT
private:
    // Everything the barrage does must fit in this much resident memory of the whole test process
    // (frame, 1 000 dialog windows with their logs, the channel window's lists).
    static constexpr qint64 PeakRssBoundMiB = 320;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory and quarantine triple the figure: not the client's.
    static constexpr bool MemoryMeasured = false;
#else
    static constexpr bool MemoryMeasured = true;
#endif

    ChatWindows m_factory;
    FrameLoginSession m_session;
    std::unique_ptr<frmMain>& m_frame = m_session.frame;
    CliProcess& m_bob = m_session.second;
    QStringList m_engineSaid; // the engine's last status and error lines, for failure messages
    QStringList m_logFailures;

    QString engineSaid() const {
        return m_engineSaid.join(u'\n');
    }

    frmChn* lobby() const {
        return m_session.child<frmChn>(QStringLiteral("C Lobby"));
    }
    frmDia* bobDialog() const {
        return m_session.child<frmDia>(QStringLiteral("D Bob"));
    }

    static void typeInto(QWidget* window, const QString& text) {
        QLineEdit* line = window->findChild<QComboBox*>()->lineEdit();
        line->setText(text);
        QTest::keyClick(line, Qt::Key_Return);
    }

    QString admin(const QByteArray& command, int waitMs = 10000) const {
        return m_session.server.adminCommand(command, waitMs);
    }

    // "nick:registered:struck" for every member, sorted, as the server and as the window see them.
    QStringList serverMembers(const QString& channel) {
        const QStringList words = admin("members " + channel.toLatin1()).split(u' ');
        QStringList out;
        for (const QString& w : words.mid(2)) {
            const int rights = w.section(u':', -1).toInt();
            out << w.section(u':', 0, -2) + u':' + QString::number(bool(rights & 2)) + u':' +
                       QString::number(!(rights & 1));
        }
        out.sort();
        return out;
    }
    QStringList windowMembers(frmChn* w) const {
        QStringList out;
        for (int i = 0; i < w->users().count(); ++i) {
            const auto* e = w->users().entry(i);
            out << e->nick + u':' + QString::number(e->registered) + u':' + QString::number(e->struck);
        }
        out.sort();
        return out;
    }

private slots:
    void initTestCase();
    void cleanupTestCase() {
        m_session.stop();
    }
    void windowsSurviveTheBarrage();
};

void TstHostileServer::initTestCase() {
    // The descriptors a desktop session allows by default: a thousand windows must fit in them.
    rlimit files{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &files) == 0);
    files.rlim_cur = qMin<rlim_t>(files.rlim_max, 1024);
    QVERIFY(setrlimit(RLIMIT_NOFILE, &files) == 0);
    QVERIFY2(m_session.start(QStringLiteral("Anna"), QStringLiteral("anna"), &m_factory, nullptr,
                             [](NorvoProfile& p) {
                                 p.ChnAutoLog = true;
                                 p.DiaAutoLog = true;
                                 p.HTMLAutoLog = true;
                             }),
             qPrintable(m_session.error));
    QVERIFY2(m_session.startSecond(QStringLiteral("Bob"), QStringLiteral("bob")),
             qPrintable(m_session.error));
    NorvoEngine* e = &m_frame->Norvo();
    auto keep = [this](const QString& line) {
        if (line.contains(QStringLiteral("log not written")))
            m_logFailures << line;
        m_engineSaid << line.left(200);
        if (m_engineSaid.size() > 40)
            m_engineSaid.removeFirst();
    };
    connect(e, &NorvoEngine::evStatusMsg, this, keep);
    connect(e, &NorvoEngine::evError, this, [keep](qint32 code, const QString& text, bool shutdown) {
        keep(u"Error " + QString::number(code) + u" " + text + (shutdown ? u" (shut down)" : u""));
    });
}

void TstHostileServer::windowsSurviveTheBarrage() {
    m_frame->Norvo().Join(QStringLiteral("Lobby"));
    NORVO_WAIT_FOR(lobby() && lobby()->IsUser(QStringLiteral("Anna")), kUiWaitMs,
                   m_session.seen(FrameLoginSession::shownLines(lobby())));
    m_frame->OpenDialog(QStringLiteral("Bob"));
    NORVO_WAIT_FOR(bobDialog() != nullptr, kUiWaitMs, m_session.seen(FrameLoginSession::shownLines(lobby())));
    const qint64 rssBefore = peakRssKiB();
    QVERIFY2(rssBefore > 0, "no VmHWM in /proc/self/status");

    // The server's answer comes with the client's pong to the ping after the last line: the
    // client handled every byte in order and still answers.
    QElapsedTimer clock;
    clock.start();
    const QString answer = admin("barrage Anna Lobby Bob", 280000);
    QVERIFY2(answer.startsWith(QStringLiteral("OK barrage")),
             qPrintable(answer + u"; the engine said last:\n" + engineSaid()));
    const qint64 peak = peakRssKiB();
    qInfo("barrage: %s; %.1f s in the test; peak RSS %lld MiB before, %lld MiB after (bound %lld MiB)",
          qPrintable(answer), clock.elapsed() / 1000.0, rssBefore / 1024, peak / 1024, PeakRssBoundMiB);
    if (MemoryMeasured)
        QVERIFY2(peak < PeakRssBoundMiB * 1024,
                 qPrintable(u"peak RSS " + QString::number(peak / 1024) + u" MiB"));

    // Both windows are still there and show text as text.
    QVERIFY(lobby());
    QVERIFY(bobDialog());
    QVERIFY(lobby()->display().lineCount() <= 500);
    for (QTextBrowser* b : {lobby()->findChild<QTextBrowser*>(), bobDialog()->findChild<QTextBrowser*>()}) {
        QVERIFY(b);
        QVERIFY(!b->document()->toHtml().contains(QStringLiteral("<img")));
        QVERIFY(!b->document()->toHtml().contains(QStringLiteral("href=\"javascript")));
    }
    QVERIFY(m_frame->statusLog());
    QVERIFY(m_frame->statusLog()->text().count(u'\n') <= 256);
    // The 1 000 openers each have a dialog window with its log, which holds the opener's line.
    const QStringList openers =
        m_frame->childKeys().filter(QRegularExpression(QStringLiteral("^D opener\\d+$")));
    QVERIFY2(openers.size() == 1000, qPrintable(QString::number(m_frame->childKeys().size()) + u" windows"));
    for (const QString& key : openers) {
        const frmDia* d = m_session.child<frmDia>(key);
        QVERIFY(d);
        QFile log(d->logPath());
        QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(key + u": " + log.errorString()));
        QVERIFY2(log.readAll().contains("Hallo &lt;img"), qPrintable(key));
    }
    QVERIFY2(m_logFailures.isEmpty(), qPrintable(m_logFailures.join(u'\n')));

    // The user list is the server's after its true list; Bob's join then arrives as usual.
    QCOMPARE(windowMembers(lobby()), serverMembers(QStringLiteral("Lobby")));
    m_bob.call(QStringLiteral("Join"), {"Lobby", "", ""});
    NORVO_WAIT_FOR(lobby()->IsUser(QStringLiteral("Bob")), kUiWaitMs,
                   m_session.seen(FrameLoginSession::shownLines(lobby())));
    QCOMPARE(windowMembers(lobby()), serverMembers(QStringLiteral("Lobby")));

    // Typed lines reach the other user from both windows.
    m_bob.events.clear();
    typeInto(lobby(), QStringLiteral("noch da im Channel"));
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnMsg"), [](const QJsonArray& a) {
        return hasArg(a, 0, QStringLiteral("Lobby")) && hasArg(a, 1, QStringLiteral("Anna")) &&
               hasArg(a, 2, QStringLiteral("noch da im Channel"));
    }));
    typeInto(bobDialog(), QStringLiteral("noch da im Dialog"));
    QVERIFY(m_bob.waitForEvent(QStringLiteral("DiaMsg"), [](const QJsonArray& a) {
        return hasArg(a, 0, QStringLiteral("Anna")) && hasArg(a, 1, QStringLiteral("noch da im Dialog"));
    }));

    // Every log stayed inside its folder, whatever the channel or nick was called.
    const QString data = m_session.dir.path() + QStringLiteral("/anna/");
    QDirIterator files(m_session.dir.path(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QVERIFY2(path.startsWith(data) || path.startsWith(m_session.dir.path() + QStringLiteral("/bob/")),
                 qPrintable(path));
    }
}

QTEST_MAIN(TstHostileServer)
#include "tst_hostileserver.moc"
