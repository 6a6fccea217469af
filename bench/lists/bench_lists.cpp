// The list windows under load, offscreen:
//   bench_lists          the desktop frame against norvo-localserver, logged in as Anna in a world
//                        of 20 000 channels (users 0-59 each) and 2 000 friends: both lists loaded
//                        at the login, then 100 filter changes through the channel list's own
//                        controls (a category chosen, the minimum raised by its arrow, one more
//                        letter typed into the category box), then 10 000 friends' online/offline
//                        lines pushed one at a time through the server's admin port (online
//                        friends sorted first; BENCH_FRIEND_CHANGES sets another number). Each
//                        change is painted before the next.
//   bench_lists models   the channel and friends models alone in plain list views.
//   bench_lists statuslog  the status log window alone: lines written one per event-loop pass
//                        into an empty log and into a full one (at its line limit), each painted.
// Prints the client process's CPU seconds per phase, the mean and slowest single change (wall,
// until painted) and the peak RSS of the process. Under callgrind (--instr-atstart=no) only the
// friends' changes (windows) and the two phases of statuslog are instrumented, so instruction
// counts can be compared on a loaded machine.
#include "common/frameloginsession.h"

#include "app/norvoprofile.h"
#include "engine/norvoengine.h"
#include "ui/dialog/statuslog.h"
#include "ui/lists/channellistmodel.h"
#include "ui/lists/friendslistmodel.h"
#include "ui/lists/frmchannels.h"
#include "ui/lists/frmfriends.h"
#include "ui/lists/frmusers.h"
#include "ui/mainwindow/frmmain.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTcpSocket>
#include <QTest>
#include <sys/resource.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

namespace {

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

struct Timing {
    double total = 0, worst = 0;
    int count = 0;
    void add(double ms) {
        total += ms;
        worst = std::max(worst, ms);
        ++count;
    }
};

// Counts the paint events of a list's viewport and the area they paint; `forced` are the paints
// a change did not make by itself (below).
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QListView& view) { view.viewport()->installEventFilter(this); }
    int paints = 0;
    int forced = 0;
    qint64 area = 0; // pixels painted in all
    qint64 forcedArea = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                area += qint64(r.width()) * r.height();
        }
        return false;
    }
};

// Runs one change and lets events run, so the view lays out and paints what changed (once: a
// change the view did not paint by itself is painted here, the whole viewport).
template <typename F> double timed(QListView& view, PaintCounter& painted, F change) {
    QElapsedTimer t;
    t.start();
    const int before = painted.paints;
    change();
    QCoreApplication::processEvents();
    if (painted.paints == before) {
        const qint64 area = painted.area;
        view.viewport()->repaint();
        ++painted.forced;
        painted.forcedArea += painted.area - area;
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// The share of the viewport the changes themselves painted, on average.
double ownPaintShare(const PaintCounter& painted, const QListView& view, int changes) {
    const qint64 viewport = qint64(view.viewport()->width()) * view.viewport()->height();
    return double(painted.area - painted.forcedArea) / double(viewport) / changes;
}

QString channelName(QRandomGenerator& rng, int i) {
    static const char* const words[] = {"chat", "Treff", "Lounge", "Bar", "Ecke", "Talk", "Zone", "Cafe"};
    return QString::fromLatin1(words[rng.bounded(8)]) + QString::number(i);
}

class ListWindows : public WindowFactory {
public:
    ChannelListWindow* createChannelListWindow(QWidget* owner) override {
        return new frmChannels(MainFrame::instance(), owner);
    }
    FriendsWindow* createFriendsWindow(QWidget* owner) override {
        return new frmFriends(MainFrame::instance(), owner);
    }
    UsersWindow* createUsersWindow(QWidget* owner) override {
        return new frmUsers(MainFrame::instance(), owner);
    }
};

constexpr int kChannels = 20000;
constexpr int kFriends = 2000;
constexpr int kFriendChanges = 10000;

// BENCH_FRIEND_CHANGES where set (fewer for a run under callgrind).
int friendChanges() {
    const int n = qEnvironmentVariableIntValue("BENCH_FRIEND_CHANGES");
    return n > 0 ? n : kFriendChanges;
}

QString friendName(int i) {
    return QStringLiteral("freund%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Anna with 2 000 friends (names without an account) and 20 000 channels in all categories.
QByteArray world() {
    static const int services[] = {0, 1, 3, 4, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    QRandomGenerator rng(42);
    QJsonArray friends;
    for (int i = 0; i < kFriends; ++i)
        friends.append(friendName(i));
    QJsonArray channels;
    for (int i = 0; i < kChannels; ++i)
        channels.append(QJsonObject{{"name", channelName(rng, i)},
                                    {"category", services[rng.bounded(17)]},
                                    {"maxUsers", 100},
                                    {"topic", QStringLiteral("Thema %1").arg(i)},
                                    {"otherUsers", int(rng.bounded(60))}});
    const QJsonObject anna{{"name", "Anna"}, {"password", "anna"}, {"vip", true}, {"friends", friends}};
    return QJsonDocument(
               QJsonObject{{"maxFriends", 5000}, {"accounts", QJsonArray{anna}}, {"channels", channels}})
        .toJson(QJsonDocument::Compact);
}

// Lets events run until `done` holds; false after `ms`.
template <typename F> bool waitFor(int ms, F done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

int fail(const QString& what) {
    std::fprintf(stderr, "bench_lists: %s\n", qPrintable(what));
    return 1;
}

int runWindows() {
    FrameLoginSession session;
    if (!session.dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString config = session.dir.filePath(QStringLiteral("world.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(world()) < 0)
        return fail(u"cannot write " + config);
    file.close();
    session.serverArgs = {QStringLiteral("--config"), config};
    ListWindows windows;
    if (!session.startServer() || !session.openFrame(QStringLiteral("anna"), &windows, nullptr,
                                                     QStringLiteral("Anna"), [](NorvoProfile& p) {
                                                         p.ShowFriends = true;
                                                         p.SortFriends = true;
                                                         p.ShowChannelList = true;
                                                     }))
        return fail(session.error);
    frmMain& frame = *session.frame;
    const auto channelList = [&] { return dynamic_cast<frmChannels*>(frame.channelListWindow(false)); };
    const auto friendsList = [&] { return dynamic_cast<frmFriends*>(frame.friendsWindow(false)); };

    // --- login: both lists loaded and shown ---
    double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    if (!session.login(QStringLiteral("Anna"), QStringLiteral("anna"), 60000))
        return fail(session.error);
    if (!waitFor(60000, [&] {
            return channelList() && channelList()->channels().count() == kChannels && friendsList() &&
                   friendsList()->friends().count() == kFriends;
        }))
        return fail(QStringLiteral("the lists did not load"));
    frmChannels& channels = *channelList();
    frmFriends& friends = *friendsList();
    channels.odcChannels->viewport()->repaint();
    friends.odcFriends->viewport()->repaint();
    QCoreApplication::processEvents();
    const double loadCpu = cpuSeconds() - cpu;
    const double loadMs = double(wall.nsecsElapsed()) / 1e6;

    // --- 100 filter changes through the window's controls ---
    PaintCounter channelPaints(*channels.odcChannels);
    PaintCounter friendPaints(*friends.odcFriends);
    QLineEdit* typedBox = channels.cboCategory->lineEdit();
    const QString typed = QStringLiteral("lounge1");
    std::array<Timing, 3> filters; // category, minimum, typed letter
    cpu = cpuSeconds();
    for (int i = 0; i < 100; ++i) {
        const int kind = i % 3;
        int letters = 0;
        if (kind == 2) {
            // The text typed so far is there already; the timed change is the next letter.
            letters = 1 + (i / 3) % int(typed.size());
            typedBox->setText(typed.left(letters - 1));
            typedBox->end(false);
        }
        const double ms = timed(*channels.odcChannels, channelPaints, [&] {
            switch (kind) {
            case 0: {
                const int entry = (i / 3) % ChannelCategories::EntryCount;
                channels.cboCategory->setCurrentIndex(entry);
                emit channels.cboCategory->activated(entry);
                break;
            }
            case 1:
                channels.vscMinUsers->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                break;
            default:
                QTest::keyClick(typedBox, typed.at(letters - 1).toLatin1());
                break;
            }
        });
        filters[kind].add(ms);
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::printf("filter %d kind %d rows %d ms %.2f\n", i, kind, channels.shownChannels().rowCount(),
                        ms);
    }
    const double filterCpu = cpuSeconds() - cpu;

    // --- 10 000 friends going online and offline, one line at a time ---
    QTcpSocket admin;
    admin.connectToHost(QStringLiteral("127.0.0.1"), session.server.admin);
    if (!admin.waitForConnected(5000))
        return fail(QStringLiteral("no admin connection"));
    int arrived = 0;
    QObject::connect(&frame.Norvo(), &NorvoEngine::evFriendOnOff, &frame, [&] { ++arrived; });
    QList<bool> online(kFriends, false);
    QRandomGenerator rng(7);
    Timing changes;
    cpu = cpuSeconds();
    CALLGRIND_START_INSTRUMENTATION;
    const int changeCount = friendChanges();
    for (int i = 0; i < changeCount; ++i) {
        const int who = int(rng.bounded(kFriends));
        online[who] = !online[who];
        const double ms = timed(*friends.odcFriends, friendPaints, [&] {
            admin.write("send Anna =" + QByteArray(online[who] ? "g#" : "h#") + friendName(who).toLatin1() +
                        '\n');
            admin.flush();
            if (!waitFor(10000, [&] { return arrived > i; }))
                std::fprintf(stderr, "bench_lists: change %d did not arrive\n", i);
            admin.readAll();
        });
        changes.add(ms);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    const double friendsCpu = cpuSeconds() - cpu;
    int listedOnline = 0;
    for (const FriendsListModel::Row& r : friends.friends().rows())
        listedOnline += r.online ? 1 : 0;
    if (arrived != changeCount || listedOnline != int(std::count(online.cbegin(), online.cend(), true)))
        return fail(QStringLiteral("the friends list does not show what arrived"));

    std::printf("login: channels=%d friends=%d until both lists shown: wall_ms=%.0f cpu_s=%.2f\n", kChannels,
                kFriends, loadMs, loadCpu);
    std::printf(
        "filters=100 paints=%d cpu_s=%.2f mean_ms=%.2f max_ms=%.2f (category mean %.2f, minimum %.2f, "
        "typed letter %.2f)\n",
        channelPaints.paints, filterCpu, (filters[0].total + filters[1].total + filters[2].total) / 100.0,
        std::max({filters[0].worst, filters[1].worst, filters[2].worst}), filters[0].total / filters[0].count,
        filters[1].total / filters[1].count, filters[2].total / filters[2].count);
    std::printf("friend changes=%d paints=%d cpu_s=%.2f mean_ms=%.3f max_ms=%.2f (a line through the admin "
                "port, the client's handling, the repaint)\n",
                changeCount, friendPaints.paints, friendsCpu, changes.total / changes.count, changes.worst);
    std::printf(
        "friend changes painted by the list itself: %d of %d, %.1f %% of the list's viewport a change "
        "on average (the others painted whole by the benchmark)\n",
        changeCount - friendPaints.forced, changeCount,
        100.0 * ownPaintShare(friendPaints, *friends.odcFriends, changeCount));
    std::printf("peak_rss_mb=%.1f\n", peakRssKb() / 1024.0);
    session.stop();
    return 0;
}

int runModels() {
    QRandomGenerator rng(42);

    // --- channel list ---
    KeyedList<NorvoChannel> channels;
    for (int i = 0; i < 20000; ++i) {
        NorvoChannel c;
        c.Name = channelName(rng, i);
        c.Category = int(rng.bounded(17));
        c.CurUsers = int(rng.bounded(60));
        channels.add(c.Name, c);
    }
    ChannelListModel model;
    ChannelFilterProxy proxy;
    proxy.setSourceModel(&model);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&proxy);
    view.resize(260, 400);
    view.show();
    QCoreApplication::processEvents();
    PaintCounter channelPaints(view);

    const double cpu0 = cpuSeconds();
    const double loadMs = timed(view, channelPaints, [&] {
        model.setChannels(channels);
        proxy.setFilter(ChannelFilter{0, QString(), 1});
        ChannelCategories::count(model.rows(), 1);
    });
    Timing filters;
    Timing filterOnly; // the proxy's pass and the counts, without the view
    const QString typed = QStringLiteral("lounge1");
    for (int i = 0; i < 100; ++i) {
        ChannelFilter f = proxy.filter();
        switch (i % 3) {
        case 0: // a category entry
            f.entry = i % ChannelCategories::EntryCount;
            f.search.clear();
            break;
        case 1: // the minimum users
            f.minUsers = (i * 7) % 40;
            break;
        default: // one more typed letter
            f.entry = -1;
            f.search = typed.left(1 + (i / 3) % typed.size());
            break;
        }
        const double ms = timed(view, channelPaints, [&] {
            QElapsedTimer m;
            m.start();
            proxy.setFilter(f);
            (void)proxy.rowCount(); // the proxy filters when it is first asked
            if (f.search.isEmpty())
                ChannelCategories::count(model.rows(), f.minUsers);
            filterOnly.add(double(m.nsecsElapsed()) / 1e6);
        });
        filters.add(ms);
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::printf("filter %d kind %d rows %d ms %.2f\n", i, i % 3, proxy.rowCount(), ms);
    }
    const double channelCpu = cpuSeconds() - cpu0;

    // --- friends list ---
    NorvoChatUsers friends;
    for (int i = 0; i < 2000; ++i) {
        const QString nick = QStringLiteral("freund%1").arg(i, 4, 10, QLatin1Char('0'));
        friends.AddBy(nick, 2, rng.bounded(2) == 0);
    }
    FriendsListModel friendsModel;
    friendsModel.setColors({0x008000, 0x800000, 0x808080});
    QListView friendsView;
    friendsView.setUniformItemSizes(true);
    friendsView.setModel(&friendsModel);
    friendsView.resize(160, 400);
    friendsView.show();
    QCoreApplication::processEvents();
    PaintCounter friendPaints(friendsView);

    const double cpu1 = cpuSeconds();
    const double rebuildMs =
        timed(friendsView, friendPaints, [&] { friendsModel.rebuild(friends, true, false); });
    friendsView.setCurrentIndex(friendsModel.index(1000));
    Timing changes;
    Timing modelOnly;
    for (int i = 0; i < 10000; ++i) {
        const QString nick = friendsModel.nickAt(int(rng.bounded(2000)));
        const bool online =
            !friendsModel.index(friendsModel.indexOf(nick)).data(FriendsListModel::OnlineRole).toBool();
        changes.add(timed(friendsView, friendPaints, [&] {
            QElapsedTimer m;
            m.start();
            friendsModel.friendOnOff(nick, online, true);
            modelOnly.add(double(m.nsecsElapsed()) / 1e6);
        }));
    }
    const double friendsCpu = cpuSeconds() - cpu1;

    std::printf("channels=20000 load_ms=%.1f filters=%d filter_mean_ms=%.2f filter_max_ms=%.2f cpu_s=%.2f\n",
                loadMs, filters.count, filters.total / filters.count, filters.worst, channelCpu);
    std::printf("friends=2000 rebuild_ms=%.1f changes=%d change_mean_ms=%.3f change_max_ms=%.2f cpu_s=%.2f\n",
                rebuildMs, changes.count, changes.total / changes.count, changes.worst, friendsCpu);
    std::printf("channel filter only: mean_ms=%.3f max_ms=%.2f\n", filterOnly.total / filterOnly.count,
                filterOnly.worst);
    std::printf("friends model only: mean_ms=%.3f max_ms=%.2f\n", modelOnly.total / modelOnly.count,
                modelOnly.worst);
    std::printf("peak_rss_mb=%.1f\n", peakRssKb() / 1024.0);
    return 0;
}

// One line a pass, as friends coming and going write them: the flush (the log's own edit) timed
// alone, then the paint.
struct LineCost {
    Timing flush, total;
    double cpu = 0;
};

LineCost writeLines(frmStatus& log, int lines, int first) {
    LineCost cost;
    const double cpu0 = cpuSeconds();
    for (int i = 0; i < lines; ++i) {
        QElapsedTimer t;
        t.start();
        log.StatusMsg(
            QStringLiteral("Friend freund%1 is online @ 17:03:28").arg(first + i, 4, 10, QLatin1Char('0')),
            true, false);
        QElapsedTimer f;
        f.start();
        log.flush();
        cost.flush.add(double(f.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
        cost.total.add(double(t.nsecsElapsed()) / 1e6);
    }
    cost.cpu = cpuSeconds() - cpu0;
    return cost;
}

int runStatusLog() {
    frmStatus log(nullptr);
    if (!QTest::qWaitForWindowExposed(&log))
        return fail(QStringLiteral("the status log was not shown"));
    constexpr int kLines = 2000;
    CALLGRIND_START_INSTRUMENTATION;
    const LineCost empty = writeLines(log, frmStatus::MaxLines, 0);
    CALLGRIND_DUMP_STATS_AT("filling");
    if (log.lineCount() != frmStatus::MaxLines)
        return fail(QStringLiteral("the log did not fill"));
    const LineCost full = writeLines(log, kLines, frmStatus::MaxLines);
    CALLGRIND_DUMP_STATS_AT("at_limit");
    CALLGRIND_STOP_INSTRUMENTATION;
    if (log.lineCount() != frmStatus::MaxLines)
        return fail(QStringLiteral("the log did not keep its limit"));
    for (const auto& [name, c] : {std::pair{"filling", &empty}, std::pair{"at_limit", &full}})
        std::printf("statuslog %s lines=%d cpu_ms_per_line=%.3f flush_mean_ms=%.3f flush_max_ms=%.2f "
                    "with_paint_mean_ms=%.3f\n",
                    name, c->flush.count, 1000.0 * c->cpu / c->flush.count, c->flush.total / c->flush.count,
                    c->flush.worst, c->total.total / c->total.count);
    std::printf("peak_rss_mb=%.1f\n", peakRssKb() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString scenario = app.arguments().value(1, QStringLiteral("windows"));
    if (scenario == QLatin1String("models"))
        return runModels();
    if (scenario == QLatin1String("windows"))
        return runWindows();
    if (scenario == QLatin1String("statuslog"))
        return runStatusLog();
    std::fprintf(stderr, "usage: bench_lists [windows|models|statuslog]\n");
    return 2;
}
