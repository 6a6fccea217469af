// The local server's chat side on hostile client lines: the line cutter on its own, then three
// clients on in-memory sockets running the handshake and every command against the demo world.
//
// Input: a flag byte (login challenge on or off, the line cap of the cutter check), then lines.
// Each line's first byte picks a client and what it does: send the rest as a line, send it
// without a line feed, answer the last login challenge it got, or close and connect anew.
//
// Oracles:
//  - the cutter gives the lines a plain reading gives (line feed ends a line, a carriage return
//    before it goes, lines over the cap are dropped), the same however the bytes arrive, and
//    never holds more than the cap of an unfinished line;
//  - every line the server sends has the field count its command letter has (names, nicks,
//    topics and join texts never carry a "#"), and no unknown command letter;
//  - after every step the users' channel lists and the channels' member lists agree, rights are
//    0-15, every temporary channel has a member, no user is in more channels than allowed, ignore
//    lists and away texts stay within their bounds, topics and URLs hold no separator;
//  - when every client has gone, no user is left, no temporary channel, no member anywhere.
#include "server/chatconnection.h"
#include "server/chatlinecutter.h"
#include "server/chatserver.h"
#include "server/config.h"
#include "server/directory.h"
#include "support/norvo32.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& detail = QByteArray()) {
    std::fprintf(stderr, "oracle failed: %s\n%s\n", what, detail.constData());
    std::abort();
}

void check(bool ok, const char* what, const QByteArray& detail = QByteArray()) {
    if (!ok)
        fail(what, detail);
}

// A connected socket without a network: the harness delivers the client's bytes and takes what
// the server wrote.
class MemorySocket : public QTcpSocket {
public:
    explicit MemorySocket(quint16 localPort) {
        setSocketState(QAbstractSocket::ConnectedState);
        setLocalAddress(QHostAddress::LocalHost);
        setLocalPort(localPort);
        setPeerAddress(QHostAddress::LocalHost);
        setPeerPort(40000);
        setOpenMode(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    void deliver(const QByteArray& bytes) {
        if (state() != ConnectedState)
            return;
        m_inbox += bytes;
        emit readyRead();
    }
    QByteArray takeOutput() { return std::exchange(m_output, QByteArray()); }
    // The client closes its end.
    void peerClose() { disconnectFromHost(); }

    void disconnectFromHost() override {
        if (state() == UnconnectedState)
            return;
        setSocketState(UnconnectedState);
        emit disconnected();
    }
    void close() override {
        disconnectFromHost();
        QIODevice::close();
    }
    qint64 bytesAvailable() const override { return m_inbox.size(); }
    qint64 bytesToWrite() const override { return 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = qMin<qint64>(maxSize, m_inbox.size());
        std::memcpy(data, m_inbox.constData(), size_t(n));
        m_inbox.remove(0, n);
        return n;
    }
    qint64 writeData(const char* data, qint64 size) override {
        if (state() != ConnectedState)
            return -1;
        m_output.append(data, size);
        return size;
    }

private:
    QByteArray m_inbox;
    QByteArray m_output;
};

// ---- the cutter against a plain reading

QList<QByteArray> cutAll(const QByteArray& bytes, qsizetype cap, quint32 seed, bool whole) {
    ChatLineCutter cutter(cap);
    QList<QByteArray> lines;
    qsizetype at = 0;
    while (at < bytes.size()) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype take = whole ? bytes.size() : qsizetype(1 + (seed >> 16) % (2 * cap + 2));
        const qsizetype n = qMin(take, bytes.size() - at);
        cutter.feed(QByteArrayView(bytes).sliced(at, n), [&lines](const QByteArray& line) {
            lines << line;
            return true;
        });
        at += n;
        check(cutter.buffered() <= cap, "cutter holds more than the cap");
    }
    return lines;
}

void checkCutter(const QByteArray& bytes, qsizetype cap, quint32 seed) {
    QList<QByteArray> expected = bytes.split('\n');
    expected.removeLast();
    expected.removeIf([cap](const QByteArray& line) { return line.size() > cap; });
    for (QByteArray& line : expected) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    check(cutAll(bytes, cap, seed, true) == expected, "cutter: lines differ from a plain reading");
    check(cutAll(bytes, cap, seed, false) == expected, "cutter: lines depend on how the bytes arrive");
}

// ---- what the server sends

bool digits(const QByteArray& text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

void checkOutputLine(const QByteArray& line) {
    check(!line.isEmpty(), "empty line sent");
    const char letter = line[0];
    const QByteArray rest = line.mid(1);
    const QList<QByteArray> f = rest.split('#');
    switch (letter) {
    case 'o':
        check(f.size() == 4 && digits(f[1]), "channel info line", line);
        return;
    case '+':
        check(f.size() == 7 && f[1].size() == 1 && digits(f[4]), "join or leave line", line);
        return;
    case '|':
        check(f.size() == 4 && f[1].size() == 1, "operator or mute line", line);
        return;
    case 'n':
        if (f.value(1) == "1") {
            check(f.size() % 2 == 0, "ban list line", line);
            for (qsizetype i = 3; i < f.size(); i += 2)
                check(digits(f[i]), "ban time", line);
        } else if (f.value(1) == "c") {
            check(f.size() == 2, "hide line", line);
        } else {
            check(f.size() == 4 && (f[1] == "e" || f[1] == "E"), "ban line", line);
        }
        return;
    case 'g':
    case 'h':
        check(f.size() >= 5 && digits(f[2]) && f[3].size() == 1, "message line", line);
        return;
    case 'j':
        for (qsizetype i = 1; i < f.size(); ++i) {
            // name ":" rights ":" flags; a name may hold ":" itself.
            const QList<QByteArray> parts = f[i].split(':');
            check(parts.size() >= 3 && digits(parts[parts.size() - 2]) &&
                      (parts.last().isEmpty() || parts.last() == "a"),
                  "user list entry", line);
        }
        return;
    case 'k':
        check(f.size() == 5 && digits(f[4]), "user info line", line);
        return;
    case '=':
        check(f.size() == 2 && (f[0] == "g" || f[0] == "h"), "friend line", line);
        return;
    case '~':
        check(rest == "z" || (f.size() == 6 && f[0] == "a"), "challenge line", line);
        return;
    case 'b':
        check(rest.size() == 1, "login refusal", line);
        return;
    case 'e':
        check(rest.isEmpty() || rest == "B" || rest.startsWith("A#") || rest.startsWith("C#"), "end line",
              line);
        return;
    case ';':
    case 's':
        check(digits(rest), "number line", line);
        return;
    case 'c':
        check(rest.isEmpty(), "password request", line);
        return;
    case 'a': // login accepted: the nick
    case 'x': // no such user
    case 'v': // no such channel
    case 'P': // ignored
    case 'O': // no longer ignored
    case 'L': // ignore list
    case 'p': // server ID
    case 'J': // ping echo
        return;
    default:
        fail("unknown command letter sent", line);
    }
}

// ---- the server's state

void checkState(ChatServer& server, const ServerConfig& config) {
    for (const auto& e : server.users()) {
        const ChatUser& u = *e.value;
        const int limit = u.vip() ? config.maxChannelsPerVip : config.maxChannelsPerUser;
        check(u.channels.count() <= limit, "user in more channels than allowed", u.nick);
        check(u.ignores.count() <= 500 && u.awayText.size() <= 500, "ignore list or away text unbounded",
              u.nick);
        for (const auto& c : u.channels) {
            ChatChannel* channel = server.channel(c.key);
            check(channel && channel->member(u.key) && channel->member(u.key)->user == &u,
                  "user lists a channel that does not list the user", u.nick + " in " + c.key.toLatin1());
        }
    }
    for (const auto& e : server.channels()) {
        const ChatChannel& c = *e.value;
        check(c.configured || !c.members.isEmpty(), "empty temporary channel kept", c.name);
        check(!c.topic.contains('#') && !c.url.contains('#') && !c.topic.contains('\n') &&
                  !c.url.contains('\n'),
              "separator in a topic or URL", c.name);
        for (const auto& m : c.members) {
            check(m.value.rights >= 0 && m.value.rights <= 15, "rights out of range", c.name);
            check(server.user(m.key) == m.value.user && m.value.user->channels.contains(c.key),
                  "channel lists a member that does not list the channel",
                  c.name + " has " + m.key.toLatin1());
        }
        for (const auto& l : c.listeners)
            check(c.members.contains(l.key), "listener without membership", c.name);
    }
}

struct Client {
    QPointer<MemorySocket> socket;
    QByteArray received; // everything the server sent, line feeds included
    QByteArray unfinished;
};

class Harness {
public:
    Harness(quint8 flags)
        : m_config(makeConfig(flags)), m_directory(m_config), m_server(m_config, m_directory) {
        for (int i = 0; i < 3; ++i)
            connectClient(i);
    }
    ~Harness() = default;

    void step(quint8 selector, const QByteArray& rest) {
        const int i = selector % 3;
        if (!m_clients[i].socket)
            connectClient(i); // the server closed it: the client comes back
        Client& c = m_clients[i];
        switch ((selector / 3) % 4) {
        case 0:
            c.socket->deliver(rest + '\n');
            break;
        case 1:
            c.socket->deliver(rest);
            break;
        case 2:
            answerChallenge(c);
            break;
        default:
            c.socket->peerClose();
            settle();
            connectClient(i);
            break;
        }
        settle();
    }

    void finish() {
        for (Client& c : m_clients) {
            if (c.socket)
                c.socket->peerClose();
        }
        settle();
        check(m_server.userCount() == 0, "users left after every client has gone");
        for (const auto& e : m_server.channels()) {
            check(e.value->configured, "temporary channel left after every client has gone", e.value->name);
            check(e.value->members.isEmpty() && e.value->listeners.isEmpty(), "members left", e.value->name);
        }
    }

private:
    static ServerConfig makeConfig(quint8 flags) {
        ServerConfig c = demoConfig();
        c.challenge = flags & 1;
        c.maxChannelsPerUser = 1 + ((flags >> 1) & 3);
        c.maxChannelsPerVip = 3;
        return c;
    }

    void connectClient(int i) {
        static const quint16 ports[3] = {3001, 3003, 3004};
        auto* socket = new MemorySocket(ports[i]);
        m_clients[i] = Client{socket, QByteArray(), QByteArray()};
        m_server.adoptConnection(socket);
    }

    void answerChallenge(Client& c) {
        const qsizetype at = c.received.lastIndexOf("~a#");
        if (at < 0 || (at > 0 && c.received[at - 1] != '\n'))
            return;
        const qsizetype end = c.received.indexOf('\n', at);
        const QList<QByteArray> f = c.received.mid(at, end - at).split('#');
        if (f.size() != 6)
            return;
        std::array<qint32, 5> values{};
        for (int k = 0; k < 5; ++k)
            values[k] = f[k + 1].toInt();
        c.socket->deliver("~b#21#" + norvo32::Challenge(values, norvo32::ChallengeKey()) + '\n');
    }

    // Delivers the queued closes and deletions, then reads and checks what the server sent.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        for (Client& c : m_clients) {
            if (!c.socket)
                continue;
            const QByteArray out = c.socket->takeOutput();
            c.received += out;
            c.unfinished += out;
            const qsizetype lastLf = c.unfinished.lastIndexOf('\n');
            if (lastLf < 0)
                continue;
            for (const QByteArray& line : c.unfinished.left(lastLf).split('\n'))
                checkOutputLine(line);
            c.unfinished.remove(0, lastLf + 1);
            if (c.received.size() > 1024 * 1024)
                c.received.remove(0, c.received.size() - 64 * 1024);
        }
        checkState(m_server, m_config);
    }

    ServerConfig m_config;
    Directory m_directory;
    ChatServer m_server;
    std::array<Client, 3> m_clients;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argc > 0) ? (*argv)[0] : const_cast<char*>("fuzz_server_chat"), nullptr};
    static QCoreApplication app(qtArgc, qtArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const quint8 flags = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    checkCutter(input, 1 + (flags >> 3), flags);

    {
        Harness h(flags);
        for (const QByteArray& line : input.split('\n')) {
            if (!line.isEmpty())
                h.step(quint8(line[0]), line.mid(1));
        }
        h.finish();
    }
    // The timers of the connections go with a deferred deletion: within this run, so that a
    // run ends with nothing of its own left (libFuzzer looks for leaks when it does not).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
