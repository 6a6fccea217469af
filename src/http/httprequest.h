#pragma once

#include "http/httpheaders.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class HttpUserAgent;
class Platform;
class TaggedTimer;
class TcpSocket;

// One HTTP/1.0 exchange over its own TCP connection: connect, write the request, read until the
// server closes, split status line, headers and body, undo gzip. It never runs by itself: the
// HttpUserAgent creates, fills, sends and releases it, and reports its outcome.
//
// The time-out (the agent's TimeOut) bounds only the connecting phase: a server that accepts the
// connection and never answers keeps the request waiting. What arrives is capped at
// HttpLimits::MaxResponseBytes; beyond it the request fails with "OnClose: ..." and the
// connection is closed.
class HttpRequest : public QObject {
    Q_OBJECT
public:
    ~HttpRequest() override;

    QVariant Tag;
    // "GET" when left empty, "POST" or "HEAD".
    QString Method;
    // Sent after the headers; empty for GET and HEAD.
    QByteArray RequestBody;
    // Written in their order; "Host", "Accept-Encoding" and "Connection" are set at connect.
    HttpHeaders Headers;
    HttpCookies Cookies;

    int StatusCode = 0;
    HttpHeaders ResponseHeaders;
    // The response body, gzip already undone.
    QByteArray Body;
    int RedirectCounter = 0;

    // The URL of the current (last) exchange.
    QString URL() const { return m_url; }
    // False unless Method is "GET" or "HEAD", whatever was written.
    bool AllowRedirect() const;
    void setAllowRedirect(bool allow) { m_allowRedirect = allow; }

private:
    friend class HttpUserAgent;

    HttpRequest(Platform& platform, QObject* parent);

    // Starts or restarts the exchange. Throws NorvoError (AppBase, "HttpRequest.send") for an
    // empty request ID, a URL that is not http:// and a port above 65535.
    void send(HttpUserAgent* manager, const QString& requestId, const QString& url);
    // The agent drops the request: nothing it does later reaches the agent.
    void release();

    void onConnected();
    void onDataArrival();
    void onClosed();
    void onSocketError(int number, const QString& description);
    void onTimeout();

    void fail(qint32 number, const QString& description);
    void writeDebugDump() const;

    QString m_requestId;
    QString m_url;
    QString m_host;
    quint16 m_port = 80;
    QString m_path;
    int m_timeOut = 0;
    QPointer<HttpUserAgent> m_manager;
    bool m_allowRedirect = false;
    bool m_cancelled = false;
    QByteArray m_received;
    TcpSocket* m_socket = nullptr;
    TaggedTimer* m_timer = nullptr;
};
