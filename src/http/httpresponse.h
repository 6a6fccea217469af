#pragma once

#include "http/httpheaders.h"

#include <QByteArray>
#include <QString>

// Limits of what one response may hold. The body of an HTTP/1.0 response runs until the server
// closes, so without a cap a server could fill the memory; no reply of the community comes near.
namespace HttpLimits {
// Everything received for one exchange (status line, headers and body as sent).
constexpr qsizetype MaxResponseBytes = 32 * 1024 * 1024;
// The header block before the first empty line.
constexpr qsizetype MaxHeaderBytes = 64 * 1024;
// How much of a bad response goes into the hexadecimal dump of debug.log.
constexpr qsizetype MaxDumpBytes = 64 * 1024;
} // namespace HttpLimits

// A response taken apart. `error` is empty on success, else the reason without the "OnClose: "
// prefix ("Malformed header", "Invalid gzip content encoding", ...).
struct HttpResponse {
    QString error;
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;

    bool ok() const { return error.isEmpty(); }
};

// Splits a complete HTTP/1.0 response (everything received until the server closed):
//
//   response    = status-line *(CRLF header-line) CRLF CRLF body
//   status-line = "HTTP/1." ...          the status is the three characters at offset 9
//   header-line = name ":" ... SP value  name: text before the first ":";
//                                        value: text after the first space of the line
//
// Lines with an empty name or value are skipped; a later header replaces an earlier one of the
// same name. A body with Content-Encoding exactly "gzip" is inflated (capped by GzipDecode),
// except in the answer to a HEAD request, which names the encoding of a body it does not carry.
// No Content-Length, no chunked coding: the body is all that follows the empty line.
class HttpResponseParser {
public:
    static HttpResponse parse(const QByteArray& raw, bool headRequest = false);
    // The header lines after the status line, into `headers` (cleared first).
    static void parseHeaderLines(const QByteArray& block, HttpHeaders& headers);
};
