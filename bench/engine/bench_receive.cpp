// Receive pass throughput: a realistic mixed stream of server lines (channel messages with
// UTF-8 text, joins and leaves, user lists, dialog lines, friend notices) fed through the engine
// with every event connected to an empty slot, side by side with a baseline that only cuts the
// same bytes at line feeds and decodes each line as UTF-8.
//
//   bench_engine_receive [megabytes=32] [rounds=5] [only: g h + = a k J j, or ! for all but j]
#include "engine/norvoengine.h"
#include "platform/testing/fakeplatform.h"

#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>

namespace {

QByteArray nick(QRandomGenerator& rng) {
    return "User" + QByteArray::number(rng.bounded(5000));
}

QByteArray chatText(QRandomGenerator& rng) {
    static const char* const words[] = {"hallo",
                                        "wie",
                                        "geht's",
                                        "gr\xC3\xBC\xC3\x9F"
                                        "e",
                                        "sch\xC3\xB6n",
                                        "heute",
                                        "wetter",
                                        "lol",
                                        "\xE2\x82\xAC"
                                        "5",
                                        "m\xC3\xBC"
                                        "de",
                                        "kaffee",
                                        "wirklich",
                                        "#tag",
                                        "http://example.org/x",
                                        ":)"};
    QByteArray text;
    const int n = 3 + rng.bounded(12);
    for (int i = 0; i < n; ++i) {
        if (i)
            text += ' ';
        text += words[rng.bounded(int(std::size(words)))];
    }
    return text;
}

// About `bytes` of server lines in a realistic mix.
// `only` (a command letter) restricts the mix to that kind of line, for finding where time goes.
QByteArray makeStream(qsizetype bytes, qsizetype& lines, char only) {
    QRandomGenerator rng(4711);
    QByteArray out;
    out.reserve(bytes + 64 * 1024);
    lines = 0;
    const QByteArray channels[] = {"Lobby", "Plauderecke", "Mein Raum", "Flirt 30+"};
    while (out.size() < bytes) {
        const int pick = rng.bounded(1000);
        if (only) {
            static const QHash<char, QPair<int, int>> ranges = {
                {'g', {0, 600}},   {'h', {600, 720}}, {'+', {720, 850}}, {'=', {850, 900}},
                {'a', {900, 930}}, {'k', {930, 960}}, {'J', {960, 998}}, {'j', {998, 1000}}};
            // "!" is the whole mix without user lists.
            const auto range = ranges.value(only, {0, only == '!' ? 998 : 1000});
            if (pick < range.first || pick >= range.second)
                continue;
        }
        const QByteArray& chn = channels[rng.bounded(4)];
        if (pick < 600) {
            out += "g" + chn + '#' + nick(rng) + "#" + QByteArray::number(rng.bounded(16)) + "#a#" +
                   chatText(rng);
        } else if (pick < 720) {
            out += "h" + nick(rng) + "#0#2#" + char('a' + rng.bounded(6)) + '#' + chatText(rng);
        } else if (pick < 850) {
            out += "+" + chn + (rng.bounded(2) ? "#a#" : "#A#") + nick(rng) +
                   "#x#2#Hallo zusammen \xC3\xA4#10." + QByteArray::number(rng.bounded(255)) + ".0.1";
        } else if (pick < 900) {
            out += "=g#" + nick(rng);
        } else if (pick < 930) {
            out += "gLobby#" + nick(rng) + "#6#0#away#1";
        } else if (pick < 960) {
            out += "kUser1#srv1#10.0.0.1#x#" + QByteArray::number(rng.bounded(4000));
        } else if (pick < 998) {
            out += "J" + QByteArray::number(rng.bounded(100000));
        } else {
            out += "j" + chn;
            const int users = 50 + rng.bounded(300);
            for (int i = 0; i < users; ++i)
                out += "#User" + QByteArray::number(i) + ':' + QByteArray::number(rng.bounded(16)) +
                       (rng.bounded(5) ? ":" : ":a");
        }
        out += '\n';
        ++lines;
    }
    return out;
}

struct Result {
    double seconds;
    qint64 events;
};

// Not inlined, so that callgrind reports each side on its own.
[[gnu::noinline]] Result runEngine(const QByteArray& stream, qsizetype chunk) {
    FakePlatform platform;
    NorvoEngine engine(platform);
    qint64 events = 0;
    // Every event to an empty slot (one counter, so the compiler keeps the connection busy).
#define SINK(Name)                                                                                           \
    QObject::connect(&engine, &NorvoEngine::ev##Name, &engine, [&events](const auto&...) { ++events; })
    SINK(StatusMsg);
    SINK(SessionID);
    SINK(ConfirmConnect);
    SINK(Reconnect);
    SINK(ServerFlags);
    SINK(DiaMsg);
    SINK(AwayMsg);
    SINK(ChnMsg);
    SINK(ChnAway);
    SINK(ChnJoin);
    SINK(ChnOpped);
    SINK(ChnLeave);
    SINK(ChnKicked);
    SINK(ChnBanned);
    SINK(ChnMuted);
    SINK(ChnUserList);
    SINK(ChnBanList);
    SINK(ChnInfo);
    SINK(Flooding);
    SINK(ServerTime);
    SINK(ServerUsers);
    SINK(Ping);
    SINK(PingUser);
    SINK(Module);
    SINK(UserInfo);
    SINK(NoSuchUser);
    SINK(NoSuchChannel);
    SINK(Ignored);
    SINK(FriendOnOff);
    SINK(ChannelList);
    SINK(UserList);
    SINK(IgnoreList);
    SINK(FriendsList);
    SINK(Mail);
    SINK(MsgStatus);
    SINK(Guestbook);
    SINK(Gift);
    SINK(Warned);
    SINK(NoSpam);
    SINK(RingUp);
    SINK(Update);
    SINK(Disconnect);
    SINK(Socket);
    SINK(Error);
#undef SINK
    FakeSocket* socket = platform.lastSocket();
    socket->acceptConnection();
    QElapsedTimer t;
    t.start();
    for (qsizetype at = 0; at < stream.size(); at += chunk)
        socket->receive(stream.mid(at, chunk));
    return {t.nsecsElapsed() / 1e9, events};
}

[[gnu::noinline]] Result runBaseline(const QByteArray& stream, qsizetype chunk) {
    // Split at line feeds and decode UTF-8, with the same chunking and a carried-over tail.
    qint64 chars = 0;
    QElapsedTimer t;
    t.start();
    QByteArray buffer;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        buffer += stream.mid(at, chunk);
        qsizetype pos = 0;
        for (;;) {
            const qsizetype lf = buffer.indexOf('\n', pos);
            if (lf < 0)
                break;
            const QString line = QString::fromUtf8(buffer.constData() + pos, lf - pos);
            chars += line.size();
            pos = lf + 1;
        }
        buffer.remove(0, pos);
    }
    return {t.nsecsElapsed() / 1e9, chars};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qsizetype megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 32;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    const qsizetype chunk = 64 * 1024;
    qsizetype lines = 0;
    const char only = argc > 3 ? argv[3][0] : '\0';
    const QByteArray stream = makeStream(megabytes * 1024 * 1024, lines, only);
    std::printf("stream: %.1f MB, %lld lines, %lld-byte reads, best of %d rounds\n", stream.size() / 1e6,
                qlonglong(lines), qlonglong(chunk), rounds);
    double bestEngine = 1e9, bestBase = 1e9;
    qint64 events = 0;
    for (int r = 0; r < rounds; ++r) {
        const Result b = runBaseline(stream, chunk);
        const Result e = runEngine(stream, chunk);
        bestBase = std::min(bestBase, b.seconds);
        bestEngine = std::min(bestEngine, e.seconds);
        events = e.events;
    }
    auto report = [&](const char* name, double s) {
        std::printf("%-10s %8.3f s  %12.0f lines/s  %8.1f MB/s\n", name, s, lines / s,
                    stream.size() / 1e6 / s);
    };
    report("baseline", bestBase);
    report("engine", bestEngine);
    std::printf("events raised: %lld; engine / baseline time: %.2fx\n", qlonglong(events),
                bestEngine / bestBase);
    return 0;
}
