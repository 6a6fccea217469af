/*
 * Turns the fake platform's connecting sockets into HTTP exchanges and answers them: take() walks
 * the socket list onwards from m_seen, and reply() feeds a response into the exchange's own
 * socket, then closes it.
 */
#include "fakeweb.h"

QByteArray FakeWeb::Exchange::header(const QByteArray& name) const {
    const QList<QByteArray> lines = request.left(request.indexOf("\r\n\r\n")).split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

QList<FakeWeb::Exchange> FakeWeb::take() {
    QList<Exchange> result;
    const auto sockets = m_platform.sockets();
    // m_seen outlives the call, so a socket is looked at once; one that is gone or not Connecting
    // at that moment is passed over for good.
    for (; m_seen < sockets.size(); ++m_seen) {
        FakeSocket* s = sockets.at(m_seen).data();
        if (!s || s->state() != TcpSocket::Connecting)
            continue;
        Exchange x;
        x.socket = s;
        x.host = s->remoteHost();
        x.port = s->remotePort();
        s->acceptConnection();
        x.request = s->takeWritten();
        result << x;
    }
    return result;
}

FakeWeb::Exchange FakeWeb::takeOne() {
    const QList<Exchange> all = take();
    return all.size() == 1 ? all.first() : Exchange();
}

void FakeWeb::reply(const Exchange& x, const QByteArray& body, int status, const QByteArray& extraHeaders) {
    // Lines in extraHeaders must bring their own CRLF, as the blank line follows them directly.
    QByteArray response = "HTTP/1.0 " + QByteArray::number(status) +
                          " X\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders +
                          "\r\n" + body;
    x.socket->receive(response);
    x.socket->peerClose();
}
