// The desktop client's channel window under load, against the local server on loopback.
// The program starts norvo-localserver, logs in as Anna in the real frame (offscreen, LimitText
// on), and lets the server's admin port run a scenario that ends with the dialog ping sync point:
//   bench_channel flood [--log]   100 000 channel messages from 50 nicks in Lobby
//   bench_channel crowd [--log]   own join of a channel of 10 000 users, then 5 000 joins and
//                                 5 000 leaves of others (sizes from FLOOD_LINES, BIG_NAMES and
//                                 BIG_EVENTS where set, as bench/compare.sh passes them)
//   bench_channel diaflood [--log] [--partners N]  100 000 dialog messages from one partner (or N
//                                 in turn, which the engine's scroll check lets through) into
//                                 his dialog
//   bench_channel dialogs [--log]   50 partners opening a dialog each at once
//   bench_channel display         the chat display alone (no server): lines flushed one per
//                                 event-loop pass and in runs of 20, into a short display and
//                                 into one at its 500-line limit (and one as long without a
//                                 limit), each painted; prints the CPU milliseconds per pass
// --log turns ChnAutoLog (DiaAutoLog for the dialog scenarios) on. Prints the client process's CPU seconds
// and wall seconds from the start of the scenario to the sync point (and the display caught up), and its peak
// RSS. Under callgrind (--instr-atstart=no) only the scenario itself is instrumented, so its instruction
// count can be compared on a loaded machine.
#include "common/serverprocess.h"

#include "app/norvoprofile.h"
#include "support/deployment.h"
#include "ui/channel/frmchn.h"
#include "ui/chat/chatdisplay.h"
#include "ui/chat/chatwidgets.h"
#include "ui/dialog/frmdia.h"
#include "ui/mainwindow/frmmain.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <sys/resource.h>
#include <vector>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_DUMP_STATS_AT(name)
#define CALLGRIND_ZERO_STATS
#endif

namespace {

class ChannelWindows : public WindowFactory {
public:
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
    DialogWindow* createDialogWindow() override { return new frmDia(); }
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Resident now (VmRSS), in KiB.
long rssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Waits in the event loop as the client's own loop does: blocked until something happens (the
// tick only lets the deadline be seen). processEvents with a time limit would poll without
// blocking, and the spinning would count as the client's CPU time.
template <typename F> bool waitFor(int ms, F done) {
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

int fail(const char* what) {
    std::fprintf(stderr, "bench_channel: %s\n", what);
    return 1;
}

// A channel line as the flood sends them; every seventh carries a link.
ChatLine floodLine(int i) {
    QString text =
        QStringLiteral("nick%1: Zeile %2 der Flut, ein wenig Text wie im Channel").arg(i % 50).arg(i);
    if (i % 7 == 0)
        text += QStringLiteral(" http://example.org/seite/%1").arg(i);
    return {text, 0x000000, i % 11 == 0};
}

// The display alone in a shown chat view: `passes` flushes of `perPass` lines each, painted.
// Returns the CPU milliseconds per pass.
double writePasses(ChatDisplay& display, int passes, int perPass, int& next) {
    const double cpu0 = cpuSeconds();
    for (int pass = 0; pass < passes; ++pass) {
        for (int i = 0; i < perPass; ++i)
            display.append(floodLine(next++));
        display.flush();
        QCoreApplication::processEvents();
    }
    return 1000.0 * (cpuSeconds() - cpu0) / passes;
}

int runDisplay() {
    constexpr int kLimit = 500;
    constexpr int kRounds = 7;
    // One round: a fresh display in a shown view, filled, then `passes` flushes measured.
    auto round = [](int limit, int fill, int passes, int perPass) {
        std::unique_ptr<QTextBrowser> view(NewChatView(nullptr));
        view->resize(420, 300);
        view->show();
        ChatDisplay display(view.get());
        display.setLineLimit(limit);
        display.setHangingIndent(10);
        display.setMinFlushInterval(0);
        int next = 0;
        for (int i = 0; i < fill; ++i)
            display.append(floodLine(next++));
        display.flush();
        QCoreApplication::processEvents();
        CALLGRIND_START_INSTRUMENTATION;
        const double ms = writePasses(display, passes, perPass, next);
        CALLGRIND_STOP_INSTRUMENTATION;
        return std::pair(ms, display.lineCount());
    };
    // Prints the median of kRounds rounds; under callgrind one dump per scenario holds all rounds.
    auto run = [&round](const char* name, int limit, int fill, int passes, int perPass) {
        std::vector<double> ms;
        int lines = 0;
        CALLGRIND_ZERO_STATS;
        for (int r = 0; r < kRounds; ++r) {
            const auto [cpu, shown] = round(limit, fill, passes, perPass);
            ms.push_back(cpu);
            lines = shown;
        }
        CALLGRIND_DUMP_STATS_AT(name);
        std::sort(ms.begin(), ms.end());
        std::printf("display %-19s limit=%d lines_before=%d passes=%d lines_per_pass=%d cpu_ms_per_pass=%.3f "
                    "(min %.3f max %.3f) lines=%d\n",
                    name, limit, fill, passes, perPass, ms[ms.size() / 2], ms.front(), ms.back(), lines);
    };
    // Short: a display of 20 lines growing to 120. At the limit every pass trims the oldest lines;
    // the same length without a limit tells what the trim costs and what the length alone.
    // Medians of 7 rounds, each a fresh display.
    run("short", kLimit, 20, 100, 1);
    run("at_limit", kLimit, kLimit, 100, 1);
    run("long_unlimited", 0, kLimit, 100, 1);
    run("short_runs", kLimit, 20, 5, 20);
    run("at_limit_runs", kLimit, kLimit, 5, 20);
    run("long_unlimited_runs", 0, kLimit, 5, 20);
    std::printf("peak_rss_mb=%.1f\n", peakRssKb() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    const QString scenario = args.value(1, QStringLiteral("flood"));
    const bool crowd = scenario == QLatin1String("crowd");
    const bool dialogs = scenario == QLatin1String("diaflood") || scenario == QLatin1String("dialogs");
    const bool log = args.contains(QStringLiteral("--log"));
    if (scenario == QLatin1String("display"))
        return runDisplay();

    ServerProcess server;
    if (!server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/norvo-localserver"),
                      10000))
        return fail("norvo-localserver does not start");
    Deployment d = Deployment::current();
    d.germanWebHost = server.web;
    d.makerHost = server.maker;
    Deployment::setCurrent(d);

    QTemporaryDir dir;
    ChannelWindows windows;
    auto frame = std::make_unique<frmMain>(dir.path(), &windows, nullptr, false);
    if (!frame->Load())
        return fail("the frame does not load");
    frame->resize(1000, 700);
    frame->show();
    auto profile = frame->App().NewProfile();
    profile->Initialize(QStringLiteral("Anna"), QString());
    profile->ShowFriends = false;
    profile->ShowChannelList = false;
    profile->LimitText = true;
    profile->ChnAutoLog = log && !dialogs;
    profile->DiaAutoLog = log && dialogs;
    frame->App().AddProfile(profile);
    frame->App().SetCurrentProfile(profile);

    NorvoEngine& engine = frame->Norvo();
    engine.Initialize(QStringLiteral("Anna"), QStringLiteral("anna"), QStringLiteral("127.0.0.1"), server.web,
                      server.chat, QString(), QString());
    frame->SetControlState(1);
    engine.Connect(false);
    if (!waitFor(15000, [&] { return frame->ControlState() == 3; }))
        return fail("no login");
    const QString channel = QStringLiteral("Lobby");
    auto window = [&]() -> frmChn* {
        QMdiSubWindow* sub = frame->subWindow(u"C " + channel);
        return sub ? qobject_cast<frmChn*>(sub->widget()) : nullptr;
    };
    if (!crowd && !dialogs) {
        engine.Join(channel);
        if (!waitFor(10000, [&] { return window() && window()->IsUser(QStringLiteral("Anna")); }))
            return fail("no join");
    }

    int messages = 0, floods = 0, joins = 0, leaves = 0;
    QObject::connect(&engine, &NorvoEngine::evChnMsg, &engine, [&messages] { ++messages; });
    QObject::connect(&engine, &NorvoEngine::evDiaMsg, &engine, [&messages] { ++messages; });
    QObject::connect(&engine, &NorvoEngine::evFlooding, &engine, [&floods] { ++floods; });
    // The most users the window's list held (the scenario's users leave again after the sync point).
    qsizetype peakUsers = 0;
    QPointer<frmChn> shown;
    auto countUsers = [&] {
        if (!shown)
            shown = window();
        if (shown)
            peakUsers = qMax(peakUsers, shown->users().count());
    };
    QObject::connect(&engine, &NorvoEngine::evChnJoin, &engine, [&] { ++joins, countUsers(); });
    QObject::connect(&engine, &NorvoEngine::evChnLeave, &engine, [&] { ++leaves, countUsers(); });

    QTcpSocket admin;
    admin.connectToHost(QStringLiteral("127.0.0.1"), server.admin);
    if (!admin.waitForConnected(5000))
        return fail("no admin connection");
    // Sizes as the peers' benchmark takes them (FLOOD_LINES, BIG_NAMES, BIG_EVENTS), so that one
    // comparison run can shrink both alike.
    auto size = [](const char* name, int fallback) {
        bool ok = false;
        const int v = qEnvironmentVariableIntValue(name, &ok);
        return QByteArray::number(ok && v > 0 ? v : fallback);
    };
    QByteArray command = crowd ? QByteArray("crowd Anna " + size("BIG_NAMES", 10000) + ' ' +
                                            size("BIG_EVENTS", 5000) + " Lobby\n")
                               : QByteArray("bench Anna " + size("FLOOD_LINES", 100000) + " 50 80 Lobby\n");
    if (scenario == QLatin1String("diaflood"))
        command =
            "diabench Anna 100000 " +
            QByteArray::number(qMax(1, args.value(args.indexOf(QStringLiteral("--partners")) + 1).toInt())) +
            " 80\n";
    else if (scenario == QLatin1String("dialogs"))
        command = "diabench Anna 50 50 20\n";

    const long rssBeforeKb = rssKb();
    CALLGRIND_START_INSTRUMENTATION;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    admin.write(command);
    if (!waitFor(600000, [&] { return admin.canReadLine(); }))
        return fail("no answer from the admin port");
    const QByteArray answer = admin.readLine().trimmed();
    const double syncS = wall.elapsed() / 1000.0;
    if (!answer.startsWith("OK"))
        return fail(answer.constData());
    // The display shows what it has queued once the event loop runs again; count that too.
    frmChn* win = dialogs ? nullptr : window();
    auto dialogWindow = [&]() -> frmDia* {
        QMdiSubWindow* sub = frame->subWindow(QStringLiteral("D dia1"));
        return sub ? qobject_cast<frmDia*>(sub->widget()) : nullptr;
    };
    frmDia* dia = dialogs ? dialogWindow() : nullptr;
    if (!win && !dia)
        return fail(dialogs ? "no dialog window" : "no channel window");
    ChatDisplay& display = win ? win->display() : dia->display();
    display.flush();
    QCoreApplication::processEvents();
    const int openDialogs = int(frame->childKeys().filter(QRegularExpression(QStringLiteral("^D "))).size());
    const double wallS = wall.elapsed() / 1000.0;
    const double cpuS = cpuSeconds() - cpu0;
    CALLGRIND_STOP_INSTRUMENTATION;

    std::printf(
        "scenario=%s log=%s cpu_s=%.3f wall_s=%.3f sync_s=%.3f peak_rss_mb=%.1f rss_before_mb=%.1f lines=%d "
        "peak_users=%d dialogs=%d\n",
        qPrintable(scenario), log ? "on" : "off", cpuS, wallS, syncS, peakRssKb() / 1024.0,
        rssBeforeKb / 1024.0, display.lineCount(), int(peakUsers), openDialogs);
    std::printf("  events: messages=%d flooding=%d joins=%d leaves=%d\n", messages, floods, joins, leaves);
    if (log) {
        // Every line shown must be in the log, also those the display's line limit dropped.
        QFile file(win ? win->logPath() : dia->logPath());
        qlonglong lineCount = 0;
        if (file.open(QIODevice::ReadOnly))
            lineCount = file.readAll().count('\n');
        std::printf("  log: %lld bytes, %lld lines\n", qlonglong(file.size()), lineCount);
    }
    std::printf("  server: %s\n", answer.constData());
    std::fflush(stdout);
    frame->close();
    frame.reset();
    server.stop();
    return 0;
}
