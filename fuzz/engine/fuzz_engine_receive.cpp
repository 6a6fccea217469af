// Arbitrary bytes through the engine's receive pass, cut into arrivals at points taken from the
// input, with the clock moving between them and handlers that answer and re-enter. Oracles: the
// byte-level field helpers agree with the support library's text helpers on every line, the
// fast UTF-8 road agrees with Utf8ToText, and the receive buffer stays within its cap.
#include "engine/norvoengine.h"
#include "engine/wireformat.h"
#include "platform/testing/fakeplatform.h"
#include "support/encoding.h"
#include "support/textfields.h"

#include <cstdint>
#include <cstdlib>

class NorvoEngineTester {
public:
    static void prepare(NorvoEngine& e, quint8 mode) {
        e.m_username = QStringLiteral("Me");
        e.m_password = QStringLiteral("pw");
        e.m_serverRights = (mode & 1) ? 0x100 : 0x800;
        e.m_loggedIn = mode & 2;
        if (mode & 4)
            e.m_friends.AddBy(QStringLiteral("Anna"));
    }
    static qsizetype buffered(const NorvoEngine& e) { return e.m_cutter.buffered() + e.m_pending.size(); }
};

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "oracle failed: %s\n", what);
        abort();
    }
}

// The byte helpers against the text helpers on one line.
void crossCheck(QByteArrayView line, int maxFields) {
    const QString text = BytesToText(line);
    for (int start : {0, 1, 3}) {
        QStringList expected;
        const int n = SplitFields(start, text, expected, QStringLiteral("#"), maxFields);
        wire::Fields f;
        check(wire::splitFields(start, line, f, '#', maxFields) == n, "splitFields count");
        for (int i = 0; i < n; ++i)
            check(BytesToText(f[i]) == expected[i], "splitFields field");
        check(BytesToText(wire::getField(line, start, true)) ==
                  GetField(text, QStringLiteral("#"), start, true),
              "getField");
    }
    check(wire::freeText(line) == Utf8ToText(line), "freeText");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const quint8 mode = data[0];
    const quint8 cuts = data[1];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    for (qsizetype from = 0; from <= bytes.size();) {
        qsizetype lf = bytes.indexOf('\n', from);
        if (lf < 0)
            lf = bytes.size();
        crossCheck(QByteArrayView(bytes).sliced(from, lf - from), mode % 9 - 1);
        from = lf + 1;
    }

    FakePlatform platform;
    NorvoEngine engine(platform);
    NorvoEngineTester::prepare(engine, mode);
    FakeSocket* socket = platform.lastSocket();
    socket->acceptConnection();

    // Handlers that send, re-enter with more bytes, and reconnect after the server ends a session.
    int reentries = 0;
    QObject::connect(&engine, &NorvoEngine::evPing, &engine, [&](const QString& args) {
        engine.ChnMsg(QStringLiteral("Lobby"), args, 97);
        if (reentries++ < 3)
            socket->receive("J" + args.toLatin1().left(8) + "\n");
    });
    QObject::connect(&engine, &NorvoEngine::evDisconnect, &engine,
                     [&](const QString&, qint32) { socket->acceptConnection(); });
    QObject::connect(&engine, &NorvoEngine::evChnUserList, &engine,
                     [&](const QString& channel, const NorvoChatUsers& users) {
                         check(!channel.isEmpty(), "user list channel");
                         for (const auto& e : users)
                             check(!e.value.Name.isEmpty(), "user name");
                     });
    QObject::connect(&engine, &NorvoEngine::evDiaMsg, &engine,
                     [&](const QString& nick, const QString&, qint32, bool, qint32) {
                         engine.DiaMsg(nick, QStringLiteral("auto"), 97);
                     });

    // Arrivals cut at points chosen by the input; the clock moves by up to 2.5 s between them.
    qsizetype at = 0;
    quint32 seed = cuts;
    while (at < bytes.size()) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype len = (cuts & 0x80) ? bytes.size() - at : qsizetype(1 + (seed >> 16) % 64);
        const qsizetype take = qMin(len, bytes.size() - at);
        socket->receive(bytes.mid(at, take));
        at += take;
        check(NorvoEngineTester::buffered(engine) <= LineCutter::MaxLineLength + take + 64, "buffer bound");
        platform.advance((seed >> 8) % 2500);
        if (!socket->isConnected())
            socket->acceptConnection();
    }
    return 0;
}
