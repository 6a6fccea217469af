/*
 * Takes the raw bytes of a finished exchange apart into status, headers and body. parse finds the
 * first empty line, reads the status, gives the block before that line to parseHeaderLines and
 * treats the rest as the body. The first step that fails sets error and returns, possibly with
 * other fields already filled, so callers check ok() first.
 */
#include "http/httpresponse.h"

#include "support/encoding.h"

namespace {

const QByteArray BlankLine = QByteArrayLiteral("\r\n\r\n");
const QByteArray LineEnd = QByteArrayLiteral("\r\n");

} // namespace

void HttpResponseParser::parseHeaderLines(const QByteArray& block, HttpHeaders& headers) {
    headers.Clear();
    // The first line end closes the status line, which is thereby skipped. The block carries no
    // final line end, so the last header runs to the block's end when pos turns negative.
    qsizetype pos = block.indexOf(LineEnd);
    while (pos >= 0) {
        const qsizetype start = pos + LineEnd.size();
        pos = block.indexOf(LineEnd, start);
        const QByteArrayView line =
            QByteArrayView(block).sliced(start, (pos < 0 ? block.size() : pos) - start);
        // "Age: 5" has its colon at 3 and its space at 4, giving "Age" and "5". A colon at 0 is
        // skipped because Add throws for an empty key.
        const qsizetype colon = line.indexOf(':');
        const qsizetype space = line.indexOf(' ');
        // The value starts after the first space of the line, not after the colon: a header
        // written "Name:value" has none and is dropped.
        if (colon <= 0 || space < 0 || space + 1 >= line.size())
            continue;
        headers.Add(QString::fromLatin1(line.first(colon)), QString::fromLatin1(line.sliced(space + 1)));
    }
}

HttpResponse HttpResponseParser::parse(const QByteArray& raw, bool headRequest) {
    HttpResponse response;
    if (raw.size() > HttpLimits::MaxResponseBytes) {
        response.error = QStringLiteral("Response larger than 32 MiB");
        return response;
    }

    // Look for the end of the headers only as far as a header block may reach.
    const qsizetype window = HttpLimits::MaxHeaderBytes + BlankLine.size();
    // The window includes the four bytes of the empty line, so a header block of exactly 65536
    // bytes is still found.
    const qsizetype end = QByteArrayView(raw).first(qMin(raw.size(), window)).indexOf(BlankLine);
    if (end < 0 && raw.size() > window) {
        response.error = QStringLiteral("Header block larger than 64 KiB");
        return response;
    }
    // No empty line gives an empty block, which fails the next test; past it, end is never
    // negative.
    const QByteArray block = end < 0 ? QByteArray() : raw.first(end);
    if (!block.startsWith("HTTP/1.")) {
        response.error = QStringLiteral("Malformed header");
        return response;
    }

    const qsizetype statusEnd = block.indexOf(LineEnd);
    const QByteArray statusLine = statusEnd < 0 ? block : block.first(statusEnd);
    bool numeric = false;
    // In "HTTP/1.0 200 OK" offset 9 is the "2". A shorter line yields an empty text, which is not
    // numeric.
    response.statusCode = statusLine.mid(9, 3).trimmed().toInt(&numeric);
    if (!numeric) {
        response.statusCode = 0;
        response.error = QStringLiteral("Invalid status code");
        return response;
    }

    parseHeaderLines(block, response.headers);

    QByteArray body = raw.sliced(end + BlankLine.size());
    const HttpHeader* encoding = response.headers.IsElement(QStringLiteral("Content-Encoding"))
                                     ? &response.headers.Item(QStringLiteral("Content-Encoding"))
                                     : nullptr;
    if (encoding && encoding->Value == QLatin1String("gzip") && !headRequest) {
        // Inflated into a separate array, so response.body stays empty when decoding fails.
        QByteArray inflated;
        if (!GzipDecode(body, inflated)) {
            response.error = QStringLiteral("Invalid gzip content encoding");
            return response;
        }
        response.body = std::move(inflated);
    } else {
        response.body = std::move(body);
    }
    return response;
}
