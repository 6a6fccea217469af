/*
 * Serves HTTP on the loopback address, one request per connection. Arriving bytes collect in a
 * property of the socket and are parsed again from the start on each arrival, until
 * parseWebRequest() gives something other than 0. A 200 goes through the handler to answer(),
 * another status goes to fail(); both count the request, emit served and begin closing. The
 * parsing and formatting functions touch no socket and work on plain byte arrays.
 */
#include "server/httpserver.h"

#include "server/gzipbody.h"
#include "support/encoding.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    // Reached for the 500 that onReadyRead() makes from an exception, and for other statuses a
    // handler may choose.
    default:
        return "Error";
    }
}

} // namespace

QByteArray WebRequest::header(const QByteArray& name) const {
    QByteArray value;
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            value = h.second;
    }
    return value;
}

QString WebRequest::param(const QByteArray& text, const QByteArray& name) {
    qsizetype pos = 0;
    // The bound is <= so that pos can step past the last separator and end the loop: "a=1;b=2" has
    // size 7, its parts start at 0 and 4, and then pos is 8.
    while (pos <= text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != ';' && text[end] != '&')
            ++end;
        const QByteArray part = text.mid(pos, end - pos);
        const qsizetype eq = part.indexOf('=');
        const QByteArray key = eq < 0 ? part : part.left(eq);
        // The first match returns, unlike in header() and cookie(), where the last counts. Only
        // the value is decoded; the key is compared as raw bytes.
        if (key == name)
            return UrlDecode(QString::fromLatin1(eq < 0 ? QByteArray() : part.mid(eq + 1)), false);
        pos = end + 1;
    }
    return QString();
}

QString WebRequest::queryParam(const QByteArray& name) const {
    return param(query, name);
}
QString WebRequest::formParam(const QByteArray& name) const {
    return param(body, name);
}

QByteArray WebRequest::cookie(const QByteArray& name) const {
    QByteArray value;
    for (const auto& h : headers) {
        if (h.first.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& part : h.second.split(';')) {
            const QByteArray p = part.trimmed();
            // Including "=" in the prefix keeps a search for "id" from matching "idx=5".
            if (p.startsWith(QByteArray(name + '=')))
                value = p.mid(name.size() + 1);
        }
    }
    return value;
}

bool WebRequest::acceptsGzip() const {
    return header("Accept-Encoding").toLower().contains("gzip");
}

WebResponse WebResponse::text(const QByteArray& body, int status) {
    WebResponse r;
    r.status = status;
    r.body = body;
    return r;
}

WebResponse WebResponse::redirect(const QByteArray& location) {
    WebResponse r;
    r.status = 302;
    r.headers.append({QByteArrayLiteral("Location"), location});
    r.body = "Moved";
    return r;
}

int parseWebRequest(const QByteArray& data, WebRequest& out) {
    qsizetype headerEnd = data.indexOf("\r\n\r\n");
    qsizetype sepLen = 4;
    const qsizetype lfEnd = data.indexOf("\n\n");
    // Both kinds of blank line end the headers, and the earlier one counts; otherwise a blank line
    // inside the body could be taken for the end of the headers. sepLen then tells how far to skip
    // to the body.
    if (lfEnd >= 0 && (headerEnd < 0 || lfEnd < headerEnd)) {
        headerEnd = lfEnd;
        sepLen = 2;
    }
    if (headerEnd < 0)
        return data.size() > HttpServer::MaxHeaderBytes ? 431 : 0;
    if (headerEnd > HttpServer::MaxHeaderBytes)
        return 431;
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // Exactly three parts are needed, so a doubled space, which yields an empty fourth part, is
    // refused with 400.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/") || requestLine[0].isEmpty() ||
        !requestLine[1].startsWith('/'))
        return 400;
    WebRequest req;
    req.method = requestLine[0];
    const QByteArray target = requestLine[1];
    const qsizetype q = target.indexOf('?');
    req.path = q < 0 ? target : target.left(q);
    req.query = q < 0 ? QByteArray() : target.mid(q + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Covers both a missing colon (-1) and an empty name (0).
        if (colon <= 0)
            return 400;
        req.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    qint64 length = 0;
    const QByteArray lengthText = req.header("Content-Length");
    if (!lengthText.isEmpty()) {
        bool ok = false;
        length = lengthText.toLongLong(&ok);
        if (!ok || length < 0)
            return 400;
        // Checked before the body has arrived, so an oversized request is refused on its headers
        // alone instead of being buffered.
        if (length > HttpServer::MaxBodyBytes)
            return 413;
    }
    const qsizetype bodyStart = headerEnd + sepLen;
    // With headers of 100 bytes, a separator of 4 and a length of 10, the request is complete at
    // 114 bytes; further bytes are ignored.
    if (data.size() - bodyStart < length)
        return 0;
    req.body = data.mid(bodyStart, length);
    // The only write to out, so any other result leaves the caller's object as it was.
    out = req;
    return 200;
}

HttpServer::HttpServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(quint16 port) {
    return m_server->listen(QHostAddress::LocalHost, port);
}
quint16 HttpServer::port() const {
    return m_server->serverPort();
}
QString HttpServer::errorString() const {
    return m_server->errorString();
}

void HttpServer::onNewConnection() {
    // One newConnection signal may stand for several waiting sockets, so the queue is drained.
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // A client that never finishes its request must not hold the socket for ever.
        QTimer::singleShot(RequestTimeoutMs, s, [s] { s->abort(); });
    }
}

void HttpServer::onReadyRead(QTcpSocket* s) {
    if (s->property("answered").toBool()) {
        s->readAll();
        return;
    }
    QByteArray data = s->property("buffer").toByteArray() + s->readAll();
    WebRequest req;
    const int result = parseWebRequest(data, req);
    if (result == 0) {
        s->setProperty("buffer", data);
        return;
    }
    s->setProperty("buffer", QVariant());
    // Set before the handler runs, so that bytes arriving later are read and dropped instead of
    // being parsed as a second request.
    s->setProperty("answered", true);
    if (result != 200) {
        fail(s, result, reason(result));
        return;
    }
    WebResponse resp;
    // Qt does not support exceptions passing through its signal delivery, so they become a 500
    // answer here.
    try {
        resp = m_handler(req);
    } catch (const std::exception& e) {
        resp = WebResponse::text(QByteArray("Internal error: ") + e.what(), 500);
    }
    answer(s, req, std::move(resp));
}

QByteArray formatWebResponse(const WebRequest& req, const WebResponse& resp) {
    QByteArray body = resp.body;
    bool gzipped = false;
    // The body is compressed before the headers are built, because Content-Length must count the
    // bytes really sent.
    if (req.acceptsGzip() && !body.isEmpty() && req.method != "HEAD") {
        body = gzipEncode(body);
        gzipped = true;
    }
    QByteArray out = "HTTP/1.0 " + QByteArray::number(resp.status) + ' ' + reason(resp.status) + "\r\n";
    out += "Server: norvo-localserver\r\n";
    out += "Content-Type: " + resp.contentType + "\r\n";
    for (const auto& h : resp.headers)
        out += h.first + ": " + h.second + "\r\n";
    if (gzipped)
        out += "Content-Encoding: gzip\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (req.method != "HEAD")
        out += body;
    return out;
}

QByteArray formatWebRefusal(int status, const QByteArray& text) {
    return "HTTP/1.0 " + QByteArray::number(status) + ' ' + reason(status) +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(text.size()) +
           "\r\nConnection: close\r\n\r\n" + text;
}

void HttpServer::answer(QTcpSocket* s, const WebRequest& req, WebResponse resp) {
    ++m_served;
    s->write(formatWebResponse(req, resp));
    emit served(req.method, req.path, resp.status);
    // The socket closes only once the written bytes have gone out; abort() here would discard
    // them.
    s->disconnectFromHost();
}

void HttpServer::fail(QTcpSocket* s, int status, const QByteArray& text) {
    ++m_served;
    s->write(formatWebRefusal(status, text));
    emit served(QByteArray(), QByteArray(), status);
    s->disconnectFromHost();
}
