// The channel window under load, in one process: a real engine on a fake socket receives the
// server lines and a channel window (offscreen) shows them, as the frame's router would.
//   bench_channel flood [--log]   100 000 channel messages from 50 nicks (LimitText on)
//   bench_channel big   [--log]   own join of a 10 000-user channel, then 5 000 joins and leaves
// Prints CPU seconds, wall seconds and peak RSS of the process.
#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "engine/norvoengine.h"
#include "enginetester.h"
#include "platform/testing/fakeplatform.h"
#include "ui/channel/frmchn.h"

#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sys/resource.h>

namespace {

class BenchFrame : public MainFrame {
public:
    BenchFrame(NorvoEngine& e, NorvoApplication& a) : m_e(e), m_a(a) {}
    NorvoEngine& Norvo() override { return m_e; }
    NorvoApplication& App() override { return m_a; }
    void ChildPlugIn(ChildWindow*) override {}
    void ChildSelected(const QString&) override {}
    void ChildClosed(const QString&) override {}
    void ChannelClosed(const QString&) override {}
    void DialogClosed(const QString&) override {}
    void SetChildIcon(const QString&, int) override {}
    void NextChildZOrder(int) override {}
    void ChnQueueAdd(const QString&, const QString&, const QString&, bool) override {}
    void OpenDialog(const QString&) override {}
    void OpenURL(QString&) override {}
    void OpenMail(const QString&) override {}
    void OpenProfile(const QString&) override {}
    void UpdateSettings() override {}
    void MsgBoxCallback(int, int) override {}
    void TraceNet(const QString&) override {}
    int ControlState() const override { return 3; }
    void SetControlState(int) override {}
    int NumChannels() const override { return 1; }
    bool DockFriends() const override { return false; }
    void SetDockFriends(bool) override {}
    bool Away() const override { return false; }
    void SetAway(bool) override {}
    void SetFlash(bool) override {}
    bool IsActive() const override { return true; }
    QWidget* frameWidget() override { return nullptr; }

private:
    NorvoEngine& m_e;
    NorvoApplication& m_a;
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Hands the bytes to the engine in socket-sized pieces, letting the event loop run in between
// as it would between two reads.
void feed(FakeSocket* socket, const QByteArray& bytes) {
    constexpr qsizetype chunk = 64 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        socket->receive(bytes.mid(at, chunk));
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    const bool flood = args.value(1) != QLatin1String("big");
    const bool log = args.contains(QStringLiteral("--log"));

    QTemporaryDir dir;
    FakePlatform platform;
    NorvoEngine engine(platform);
    FakeSocket* socket = platform.lastSocket();
    NorvoEngineTester::setUsername(engine, QStringLiteral("Me"));
    socket->acceptConnection();
    NorvoApplication app(dir.path());
    app.SetSecretStore(nullptr);
    auto profile = std::make_shared<NorvoProfile>(dir.path() + QStringLiteral("/profiles/"));
    profile->Initialize(QStringLiteral("Me"), QString());
    profile->LimitText = true;
    profile->ChnAutoLog = log;
    app.DefaultProfile = profile;
    BenchFrame frame(engine, app);

    auto* win = new frmChn(&frame);
    int messages = 0, floods = 0;
    QObject::connect(&engine, &NorvoEngine::evChnMsg, win, [&messages] { ++messages; });
    QObject::connect(&engine, &NorvoEngine::evFlooding, win, [&floods] { ++floods; });
    const QString channel = QStringLiteral("Lobby");
    QObject::connect(&engine, &NorvoEngine::evChnMsg, win,
                     [win](const QString&, const QString& n, const QString& m, qint32 t, qint32 r) {
                         win->ChnMsg(n, m, t, r);
                     });
    QObject::connect(&engine, &NorvoEngine::evChnJoin, win,
                     [win](const QString&, const QString& n, qint32 r, const QString& ip, const QString& m) {
                         win->ChnJoin(n, r, ip, m);
                     });
    QObject::connect(
        &engine, &NorvoEngine::evChnLeave, win,
        [win](const QString&, const QString& n, qint32 r, const QString& m) { win->ChnLeave(n, r, m); });
    QObject::connect(&engine, &NorvoEngine::evChnUserList, win,
                     [win](const QString&, const NorvoChatUsers& u) { win->UpdateUserList(u); });
    win->Initialize(channel);
    win->resize(800, 600);
    win->show();
    QCoreApplication::processEvents();

    QByteArray bytes;
    if (flood) {
        bytes.reserve(100000 * 60);
        for (int i = 0; i < 100000; ++i)
            bytes += "gLobby#nick" + QByteArray::number(i % 50) + "#3#a#message number " +
                     QByteArray::number(i) + " with some text http://example.org/" + QByteArray::number(i) +
                     "\n";
    } else {
        bytes += "+Lobby#a#Me#-#3##127.0.0.1\n";
        bytes += "jLobby";
        for (int i = 0; i < 10000; ++i)
            bytes += "#user" + QByteArray::number(i) + ":" +
                     QByteArray::number(1 | (i % 2) * 2 | (i % 97 ? 0 : 4)) + ":-";
        bytes += "\n";
        for (int i = 0; i < 5000; ++i) {
            bytes += "+Lobby#a#guest" + QByteArray::number(i) + "#-#1##10.0.0." +
                     QByteArray::number(i % 250) + "\n";
            bytes += "+Lobby#A#user" + QByteArray::number(i * 2) + "#-#1##-\n";
        }
    }

    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    feed(socket, bytes);
    // The sync point: everything shown and logged.
    win->display().flush();
    QCoreApplication::processEvents();
    const double wallS = wall.elapsed() / 1000.0;
    const double cpuS = cpuSeconds() - cpu0;

    std::printf("messages=%d flooding_reports=%d ", messages, floods);
    std::printf("scenario=%s log=%s lines=%d users=%d cpu_s=%.2f wall_s=%.2f peak_rss_mb=%.1f\n",
                flood ? "flood" : "big", log ? "on" : "off", win->display().lineCount(), win->users().count(),
                cpuS, wallS, peakRssKb() / 1024.0);
    delete win;
    return 0;
}
