#pragma once

#include <functional>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.0 server: one request per connection, answered and closed. Enough for the
// client's web calls and for a browser opening session links; nothing more.

struct WebRequest {
    QByteArray method;
    QByteArray path;                              // without the query
    QByteArray query;                             // raw, after "?"
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent
    QByteArray body;

    QByteArray header(const QByteArray& name) const; // case-insensitive, the last one wins
    // Query parameters are separated by ";" (the client's way) or "&"; values are
    // percent-decoded through Windows-1252 (as the client encodes them).
    QString queryParam(const QByteArray& name) const;
    QString formParam(const QByteArray& name) const; // the same for a form body
    QByteArray cookie(const QByteArray& name) const;
    bool acceptsGzip() const;

    static QString param(const QByteArray& text, const QByteArray& name);
};

struct WebResponse {
    int status = 200;
    QByteArray contentType = QByteArrayLiteral("text/plain; charset=ISO-8859-1");
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static WebResponse text(const QByteArray& body, int status = 200);
    static WebResponse redirect(const QByteArray& location);
};

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<WebResponse(const WebRequest&)>;

    // Caps: a request's header section and its body; beyond them the answer is 431 or 413.
    static constexpr qsizetype MaxHeaderBytes = 16 * 1024;
    static constexpr qsizetype MaxBodyBytes = 64 * 1024;
    // A connection that has not delivered a complete request by then is closed.
    static constexpr int RequestTimeoutMs = 10000;

    HttpServer(Handler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(quint16 port); // on 127.0.0.1; 0 picks a free port
    quint16 port() const;
    QString errorString() const;
    int requestsServed() const { return m_served; }

signals:
    void served(const QByteArray& method, const QByteArray& path, int status);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const WebRequest& req, WebResponse resp);
    void fail(QTcpSocket* socket, int status, const QByteArray& text);

    Handler m_handler;
    QTcpServer* m_server;
    int m_served = 0;
};

// Parses a complete request held in `data`. Returns 0 when more bytes are needed, the HTTP
// status of the refusal (400, 413, 431) when the request is bad, or 200 with `out` filled.
int parseWebRequest(const QByteArray& data, WebRequest& out);
// The bytes of the answer to `req` (gzip when the request accepts it, no body for HEAD).
QByteArray formatWebResponse(const WebRequest& req, const WebResponse& resp);
// The bytes of a refusal (status 400, 413, 431) sent before a request could be read.
QByteArray formatWebRefusal(int status, const QByteArray& text);
