// The HTTP client on hostile responses. The first byte picks what the rest feeds:
//   0  HttpResponseParser on the raw bytes (as for GET and for HEAD), with its invariants;
//   1  a response with Content-Encoding gzip whose body is the rest, packed here, then damaged
//      at a place chosen by the input: the intact one must decode to the rest exactly;
//   2  a script that drives HttpUserAgent over a fake socket and clock (downloads, bytes in
//      pieces, closes, errors, time-outs, redirects, late callbacks), then drops the agent.
#include "http/httprequest.h"
#include "http/httpresponse.h"
#include "http/httpuseragent.h"
#include "platform/testing/fakeplatform.h"
#include "support/encoding.h"
#include "support/norvoerror.h"

#include <cstdint>
#include <cstdlib>
#include <QCoreApplication>
#include <zlib.h>

namespace {

// Aborts the process instead of using an assert, so a broken rule still counts as a crash in
// builds with NDEBUG.
void check(bool ok) {
    if (!ok)
        std::abort();
}

// Builds one gzip member by hand: a fixed 10-byte header, the raw deflate stream, then the CRC-32
// and the length of the content.
QByteArray gzipMember(QByteArrayView content) {
    // One deflate state for the whole run: setting one up per input costs more than the input.
    static z_stream s = [] {
        z_stream z{};
        // Negative window bits select raw deflate without zlib's own header and checksum, which
        // would corrupt the gzip framing written below.
        check(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK);
        return z;
    }();
    // Keeps the compression settings but clears the previous input's stream and total_out, which
    // the truncate below relies on.
    check(deflateReset(&s) == Z_OK);
    // The length is explicit because the header holds zero bytes, at which a plain C string would
    // end.
    QByteArray out("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10);
    const qsizetype header = out.size();
    // deflateBound leaves room for the worst case, so a single Z_FINISH call must reach
    // Z_STREAM_END.
    out.resize(header + qsizetype(deflateBound(&s, uLong(content.size()))));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    s.avail_in = uInt(content.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data() + header);
    s.avail_out = uInt(out.size() - header);
    check(deflate(&s, Z_FINISH) == Z_STREAM_END);
    out.truncate(header + qsizetype(s.total_out));
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
    // The gzip trailer stores both values low byte first: a length of 300 (0x12C) is appended as
    // 2C 01 00 00.
    for (quint32 v : {crc, quint32(content.size())})
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

// The complete set of parser errors parseRaw accepts; a new or reworded message must be added here
// or its first appearance aborts the run.
const QStringList KnownErrors = {
    QStringLiteral("Malformed header"),
    QStringLiteral("Invalid status code"),
    QStringLiteral("Invalid gzip content encoding"),
    QStringLiteral("Header block larger than 64 KiB"),
    QStringLiteral("Response larger than 32 MiB"),
};

void parseRaw(const QByteArray& raw) {
    for (bool head : {false, true}) {
        const HttpResponse r = HttpResponseParser::parse(raw, head);
        if (!r.ok()) {
            check(KnownErrors.contains(r.error));
            continue;
        }
        check(raw.startsWith("HTTP/1."));
        for (const HttpHeader& h : r.headers)
            check(!h.Name().isEmpty() && !h.Value.isEmpty());
        // The expected body starts after the first blank line: in "HTTP/1.0 200 OK\r\n\r\nab" the
        // break is at 15, so the body starts at 19.
        const qsizetype bodyStart = raw.indexOf("\r\n\r\n") + 4;
        // For HEAD the header is ignored, so whatever follows the blank line must come back
        // undecoded even when it claims to be gzip.
        const bool gzip =
            !head && r.headers.value(QStringLiteral("Content-Encoding")) == QLatin1String("gzip");
        if (!gzip)
            check(r.body == raw.sliced(bodyStart));
        check(r.body.size() <= GzipMaxOutput);
    }
}

void gzipRoundTrip(QByteArrayView content) {
    const QByteArray head("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n");
    QByteArray member = gzipMember(content);
    const HttpResponse r = HttpResponseParser::parse(head + member);
    check(r.ok() && r.body == content);
    if (content.size() >= 2) {
        const quint8 at = quint8(content[0]);
        // Setting the lowest bit keeps the mask from being zero, so the XOR changes the chosen
        // byte. With content bytes 200 and 0x40 and a 30-byte member, byte 20 is XORed with 0x41.
        const quint8 flip = quint8(content[1]) | 1;
        member[at % member.size()] = char(quint8(member[at % member.size()]) ^ flip);
        HttpResponseParser::parse(head + member); // any outcome but a crash
    }
}

// Script: one opcode byte, then its operands.
class Script {
public:
    Script(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    // Reading past the end gives 0, so an opcode whose operands are cut off still runs.
    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    QByteArray bytes(size_t n) {
        // m_pos never exceeds m_size, so the subtraction cannot wrap, and a count larger than the
        // rest returns just what is left.
        n = std::min(n, m_size - m_pos);
        QByteArray out(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void driveAgent(const uint8_t* data, size_t size) {
    FakePlatform platform;
    auto* agent = new HttpUserAgent(platform);
    agent->TimeOut = 5000;
    agent->Cookies.Add(QStringLiteral("session1"), QStringLiteral("abc"), QStringLiteral("web"));
    // Together these balance the books: downloads counts accepted calls, events counts their
    // Complete or Error signals.
    int events = 0;
    int downloads = 0;
    QObject::connect(agent, &HttpUserAgent::Complete, agent, [&](HttpRequest* r) {
        ++events;
        check(r->RedirectCounter <= 5);
    });
    QObject::connect(agent, &HttpUserAgent::Error, agent,
                     [&](qint32, const QString&, const QVariant&) { ++events; });

    Script s(data, size);
    while (!s.atEnd()) {
        const uint8_t op = s.byte();
        const QList<QPointer<FakeSocket>> sockets = platform.sockets();
        // The selector byte is consumed only once a socket exists. The pointer is null when that
        // socket has already been deleted, hence the guards in the cases below.
        FakeSocket* socket = sockets.isEmpty() ? nullptr : sockets.at(s.byte() % sockets.size()).data();
        switch (op % 8) {
        case 0: {
            static const char* const urls[] = {"http://web/", "http://web:8080/api/x?a=1", "http://web?x",
                                               "http://other:65536/", "HTTP://web/a/b"};
            const QString url = QString::fromLatin1(urls[s.byte() % 5]);
            const uint8_t flags = s.byte();
            try {
                // A call that throws or returns false is not counted, so it must not raise an
                // event either, or the final balance fails.
                if (agent->Download(url, downloads, flags & 1, (flags & 2) ? QByteArray("a=1") : QByteArray(),
                                    (flags & 4) ? QStringLiteral("u") : QString(), QStringLiteral("p"),
                                    flags & 8))
                    ++downloads;
            } catch (const NorvoError&) {
            }
            break;
        }
        case 1:
            if (socket && socket->state() == TcpSocket::Connecting)
                socket->acceptConnection();
            break;
        case 2:
            if (socket)
                socket->receive(s.bytes(s.byte()));
            break;
        case 3:
            if (socket)
                socket->peerClose();
            break;
        case 4:
            if (socket)
                socket->fail(10054, QStringLiteral("Connection reset by peer"));
            break;
        case 5:
            platform.advance(qint64(s.byte()) * 100);
            break;
        case 6:
            // No event loop runs here, so objects released with deleteLater survive until the
            // script picks this step; earlier steps can still reach them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            break;
        case 7:
            if (socket)
                socket->setWriteError((s.byte() & 1) ? 10055 : 0,
                                      QStringLiteral("No buffer space available"));
            break;
        }
        check(agent->runningCount() >= 0 && agent->runningCount() <= downloads);
    }
    // Each accepted download has either ended with exactly one event or is still running, for
    // example 3 accepted, 2 events, 1 running. This has to be checked before the agent is deleted.
    check(events + agent->runningCount() == downloads);
    delete agent;
    // Runs the deferred deletions the agent left behind; a socket pointer that is still set
    // afterwards is a leak.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<FakeSocket>& socket : platform.sockets())
        check(socket.isNull());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // QCoreApplication keeps references to argc and argv, so both are static to live as long as it
    // does.
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argc > 0) ? (*argv)[0] : const_cast<char*>("fuzz_http_response"), nullptr};
    static QCoreApplication app(qtArgc, qtArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        parseRaw(rest);
        break;
    case 1:
        gzipRoundTrip(rest);
        break;
    case 2:
        driveAgent(data + 1, size - 1);
        break;
    }
    return 0;
}
