// The list windows' models in real list views (offscreen, shown, painted after every change):
//   bench_lists   20 000 channels loaded, then 100 filter changes (category, minimum users,
//                 typed search text); 2 000 friends rebuilt, then 10 000 online/offline changes
//                 with online friends sorted first.
// Prints CPU seconds, the mean and slowest single change (wall, including the repaint) and the
// peak RSS of the process.
#include "ui/lists/channellistmodel.h"
#include "ui/lists/friendslistmodel.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QRandomGenerator>
#include <sys/resource.h>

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

// Runs one change and lets the view lay out and paint it.
template <typename F> double timed(QListView& view, F change) {
    QElapsedTimer t;
    t.start();
    change();
    view.viewport()->repaint();
    QCoreApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e6;
}

QString name(QRandomGenerator& rng, int i) {
    static const char* const words[] = {"chat", "Treff", "Lounge", "Bar", "Ecke", "Talk", "Zone", "Cafe"};
    return QString::fromLatin1(words[rng.bounded(8)]) + QString::number(i);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QRandomGenerator rng(42);

    // --- channel list ---
    KeyedList<NorvoChannel> channels;
    for (int i = 0; i < 20000; ++i) {
        NorvoChannel c;
        c.Name = name(rng, i);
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

    const double cpu0 = cpuSeconds();
    const double loadMs = timed(view, [&] {
        model.setChannels(channels);
        proxy.setFilter(ChannelFilter{0, QString(), 1});
        ChannelCategories::count(model.rows(), 1);
    });
    Timing filters;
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
        const double ms = timed(view, [&] {
            proxy.setFilter(f);
            if (f.search.isEmpty())
                ChannelCategories::count(model.rows(), f.minUsers);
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

    const double cpu1 = cpuSeconds();
    const double rebuildMs = timed(friendsView, [&] { friendsModel.rebuild(friends, true, false); });
    friendsView.setCurrentIndex(friendsModel.index(1000));
    Timing changes;
    Timing modelOnly;
    for (int i = 0; i < 10000; ++i) {
        const QString nick = friendsModel.nickAt(int(rng.bounded(2000)));
        const bool online =
            !friendsModel.index(friendsModel.indexOf(nick)).data(FriendsListModel::OnlineRole).toBool();
        changes.add(timed(friendsView, [&] {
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
    std::printf("friends model only: mean_ms=%.3f max_ms=%.2f\n", modelOnly.total / modelOnly.count,
                modelOnly.worst);
    std::printf("peak_rss_mb=%.1f\n", peakRssKb() / 1024.0);
    return 0;
}
