// The local server's web side on hostile requests: the request parser, then the web API and the
// maker's endpoints on the demo world, and the response bytes they make.
//
// Input: a flag byte (which host answers, how the bytes arrive), then up to four requests
// separated by lines "=====". "@SID@" in a request stands for the session ID the last login gave.
//
// Oracles:
//  - the parser decides the same however the bytes arrive: every prefix of a request is "need
//    more" or the decision the whole request gets, and the server's incremental reading takes
//    the request it takes in one piece;
//  - a parsed request written back as a request parses to the same method, path, query,
//    headers and body; the body is exactly Content-Length bytes;
//  - every response is one the client's HTTP parser reads: status and headers as made, no line
//    break or control character in a header, Content-Length matches, the body (gzip undone) is
//    the response's body, and HEAD gets none;
//  - a refusal is 400, 413 or 431 and reads the same way.
#include "http/httpresponse.h"
#include "server/chatserver.h"
#include "server/config.h"
#include "server/directory.h"
#include "server/httpserver.h"
#include "server/webapi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& detail = QByteArray()) {
    std::fprintf(stderr, "oracle failed: %s\n%s\n", what, detail.constData());
    std::abort();
}

void check(bool ok, const char* what, const QByteArray& detail = QByteArray()) {
    if (!ok)
        fail(what, detail);
}

QByteArray describe(const WebRequest& r) {
    QByteArray out = r.method + ' ' + r.path + " ? " + r.query + '\n';
    for (const auto& h : r.headers)
        out += h.first + " = " + h.second + '\n';
    return out + "body " + QByteArray::number(r.body.size()) + ": " + r.body;
}

QByteArray writeBack(const WebRequest& r) {
    QByteArray out =
        r.method + ' ' + r.path + (r.query.isEmpty() ? QByteArray() : '?' + r.query) + " HTTP/1.0\r\n";
    for (const auto& h : r.headers)
        out += h.first + ": " + h.second + "\r\n";
    return out + "\r\n" + r.body;
}

// As the server reads a connection: the buffer so far parsed after every arrival.
int readIncrementally(const QByteArray& bytes, quint32 seed, WebRequest& out) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        seed = seed * 1103515245u + 12345u;
        at = qMin(bytes.size(), at + qsizetype(1 + (seed >> 16) % 512));
        const int result = parseWebRequest(bytes.left(at), out);
        if (result != 0)
            return result;
    }
    return 0;
}

void checkParser(const QByteArray& bytes, quint32 seed, WebRequest& req, int& result) {
    result = parseWebRequest(bytes, req);
    check(result == 0 || result == 200 || result == 400 || result == 413 || result == 431, "parser result");
    // Prefixes: every one "need more" or this very decision (checked at a few cut points).
    for (qsizetype cut : {qsizetype(0), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1,
                          qsizetype(seed % (bytes.size() + 1))}) {
        if (cut < 0 || cut > bytes.size())
            continue;
        WebRequest partial;
        const int r = parseWebRequest(bytes.left(cut), partial);
        if (r != 0) {
            check(r == result, "a prefix gets another decision",
                  QByteArray::number(cut) + ": " + QByteArray::number(r) + " / " +
                      QByteArray::number(result));
            if (r == 200)
                check(describe(partial) == describe(req), "a prefix gives another request");
        }
    }
    WebRequest incremental;
    const int r = readIncrementally(bytes, seed, incremental);
    check(r == result, "incremental reading decides otherwise",
          QByteArray::number(r) + " / " + QByteArray::number(result));
    if (result != 200)
        return;
    check(r != 200 || describe(incremental) == describe(req), "incremental reading gives another request");

    const QByteArray length = req.header("Content-Length");
    check(req.body.size() == (length.isEmpty() ? 0 : length.toLongLong()),
          "body is not Content-Length bytes");
    WebRequest again;
    check(parseWebRequest(writeBack(req), again) == 200 && describe(again) == describe(req),
          "request written back parses differently", describe(req) + "\n---\n" + describe(again));
}

bool clean(const QByteArray& text) {
    for (char c : text) {
        if (uchar(c) < 32 || c == 127)
            return false;
    }
    return true;
}

void checkResponse(const WebRequest& req, const WebResponse& resp, const QByteArray& bytes) {
    check(clean(resp.contentType), "control character in Content-Type", resp.contentType);
    for (const auto& h : resp.headers)
        check(!h.first.isEmpty() && clean(h.first) && clean(h.second), "control character in a header",
              h.first + ": " + h.second);
    const bool head = req.method == "HEAD";
    const HttpResponse parsed = HttpResponseParser::parse(bytes, head);
    check(parsed.ok() && parsed.statusCode == resp.status, "the client cannot read the response",
          bytes.left(2048));
    for (const auto& h : resp.headers) {
        check(parsed.headers.IsElement(QString::fromLatin1(h.first)), "header lost", h.first);
    }
    if (head) {
        check(bytes.endsWith("\r\n\r\n"), "a body for HEAD");
        return;
    }
    check(parsed.body == resp.body, "body differs from the response's", bytes.left(2048));
    const qsizetype bodyStart = bytes.indexOf("\r\n\r\n") + 4;
    check(parsed.headers.value(QStringLiteral("Content-Length")).toLongLong() == bytes.size() - bodyStart,
          "Content-Length differs from the body");
}

struct World {
    ServerConfig config = demoConfig();
    Directory directory{config};
    ChatServer chat{config, directory};
    WebApi api{config, directory, chat};
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argc > 0) ? (*argv)[0] : const_cast<char*>("fuzz_server_http"), nullptr};
    static QCoreApplication app(qtArgc, qtArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const quint8 flags = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QList<QByteArray> requests;
    qsizetype from = 0;
    for (qsizetype sep; requests.size() < 3 && (sep = input.indexOf("\n=====\n", from)) >= 0; from = sep + 7)
        requests << input.mid(from, sep - from);
    requests << input.mid(from);

    World world;
    QByteArray sid;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        QByteArray bytes = requests[i];
        bytes.replace("@SID@", sid);
        WebRequest req;
        int result = 0;
        checkParser(bytes, flags * 2654435761u + quint32(i), req, result);
        if (result == 0)
            continue;
        if (result != 200) {
            const HttpResponse refusal = HttpResponseParser::parse(formatWebRefusal(result, "Refused"));
            check(refusal.ok() && refusal.statusCode == result && refusal.body == "Refused", "refusal");
            continue;
        }
        const bool maker = (flags >> i) & 1;
        WebResponse resp;
        try {
            resp = maker ? world.api.maker(req) : world.api.service(req);
        } catch (const std::exception& e) {
            resp = WebResponse::text(QByteArray("Internal error: ") + e.what(), 500); // as the server answers
        }
        checkResponse(req, resp, formatWebResponse(req, resp));
        if (!maker && req.path == "/api/login" && resp.body.startsWith("OK "))
            sid = resp.body.mid(3).trimmed();
    }
    return 0;
}
