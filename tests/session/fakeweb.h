#pragma once

#include "platform/testing/fakeplatform.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Plays the web servers for an engine on a FakePlatform: every socket an HTTP request opens is
// accepted, its request read, and a response written back when the test says so.
class FakeWeb {
public:
    struct Exchange {
        FakeSocket* socket = nullptr;
        QByteArray request;
        QString host; // as the request connected (no port)
        quint16 port = 0;
        // "GET /api/rooms?... HTTP/1.0"
        QByteArray requestLine() const { return request.left(request.indexOf("\r\n")); }
        QByteArray path() const { return requestLine().split(' ').value(1); }
        QByteArray header(const QByteArray& name) const;
        QByteArray body() const { return request.mid(request.indexOf("\r\n\r\n") + 4); }
    };

    // `skip`: sockets that are not HTTP (the engine's chat socket, created first).
    explicit FakeWeb(FakePlatform& platform, int skip = 1) : m_platform(platform), m_seen(skip) {}

    // Accepts every HTTP connection started since the last call and returns their requests.
    QList<Exchange> take();
    // The one request started since the last call (fails the test otherwise: empty exchange).
    Exchange takeOne();
    // Writes a response and closes the connection; the engine sees the reply at once.
    static void reply(const Exchange& x, const QByteArray& body, int status = 200,
                      const QByteArray& extraHeaders = QByteArray());

private:
    FakePlatform& m_platform;
    int m_seen;
};
