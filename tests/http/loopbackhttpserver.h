#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

// An HTTP server on 127.0.0.1 that answers with scripted bytes. Every connection reads one
// request (headers plus a Content-Length body), keeps it, then plays the next answer in the
// queue; without one it answers 200 with the request line as the body.
class LoopbackHttpServer : public QTcpServer {
    Q_OBJECT
public:
    enum class End {
        Close,    // close after the bytes
        Reset,    // send the bytes, then reset the connection (RST)
        StayOpen, // send the bytes and keep the connection open
    };
    struct Answer {
        QByteArray bytes;
        End end = End::Close;
        // When > 0 the bytes go out in pieces of this size, one per event-loop pass.
        int chunk = 0;
        // Answer as soon as the connection is accepted, without waiting for the request.
        bool early = false;
        // Accept and say nothing at all (the other fields are ignored).
        bool silent = false;
    };

    LoopbackHttpServer() {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
    }

    ~LoopbackHttpServer() override {
        for (Conn* c : std::as_const(m_conns)) {
            if (c->socket)
                disconnect(c->socket, nullptr, this, nullptr);
            delete c;
        }
    }

    quint16 port() const { return serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    void answer(const QByteArray& bytes, End end = End::Close) { m_answers.enqueue(Answer{bytes, end}); }
    void answer(const Answer& a) { m_answers.enqueue(a); }

    // Raw requests received, in order.
    QList<QByteArray> requests;
    int connections = 0;
    // Connections the client closed (or lost) while the server still held them open.
    int clientClosed = 0;

private:
    struct Conn {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        Answer answer;
        bool answered = false;
        bool serverClosing = false;
        bool echo = false;
    };

    void onNewConnection() {
        while (QTcpSocket* s = nextPendingConnection()) {
            ++connections;
            const bool scripted = !m_answers.isEmpty();
            auto* c = new Conn{s, {}, scripted ? m_answers.dequeue() : Answer{}};
            c->echo = !scripted;
            m_conns << c;
            connect(s, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
            connect(s, &QTcpSocket::disconnected, this, [this, c] {
                if (!c->serverClosing)
                    ++clientClosed;
                c->socket->deleteLater();
                m_conns.removeOne(c);
                delete c;
            });
            if (c->answer.early && !c->answer.silent)
                play(c);
        }
    }

    void onReadyRead(Conn* c) {
        c->buffer += c->socket->readAll();
        if (c->answered || c->answer.silent)
            return;
        const qsizetype end = c->buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray& line : c->buffer.first(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (c->buffer.size() < end + 4 + length)
            return;
        requests << c->buffer.first(end + 4 + length);
        if (c->echo)
            c->answer.bytes = "HTTP/1.0 200 OK\r\n\r\n" + c->buffer.first(c->buffer.indexOf("\r\n"));
        play(c);
    }

    void play(Conn* c) {
        c->answered = true;
        writeFrom(c, 0);
    }

    void writeFrom(Conn* c, qsizetype offset) {
        QTcpSocket* s = c->socket;
        if (!s || s->state() != QAbstractSocket::ConnectedState)
            return;
        const QByteArray& bytes = c->answer.bytes;
        const qsizetype n = c->answer.chunk > 0 ? qMin<qsizetype>(c->answer.chunk, bytes.size() - offset)
                                                : bytes.size() - offset;
        if (n > 0)
            s->write(bytes.constData() + offset, n);
        if (offset + n < bytes.size()) {
            QPointer<QTcpSocket> guard(s);
            QTimer::singleShot(0, this, [this, c, guard, offset, n] {
                if (guard)
                    writeFrom(c, offset + n);
            });
            return;
        }
        finish(c);
    }

    void finish(Conn* c) {
        QTcpSocket* s = c->socket;
        switch (c->answer.end) {
        case End::Close:
            c->serverClosing = true;
            s->disconnectFromHost();
            break;
        case End::Reset: {
            s->flush();
            s->waitForBytesWritten(1000);
            // SO_LINGER with a zero time turns the close into a reset.
            struct linger lin {
                1, 0
            };
            ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &lin, sizeof lin);
            c->serverClosing = true;
            s->abort();
            break;
        }
        case End::StayOpen:
            break;
        }
    }

    QQueue<Answer> m_answers;
    QList<Conn*> m_conns;
};
