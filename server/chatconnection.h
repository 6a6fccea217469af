#pragma once

#include "server/chatlinecutter.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// One client's chat socket: cuts the incoming bytes into lines and queues outgoing lines.
// Lines longer than MaxLineBytes are dropped up to their line feed. When more than the output
// limit is queued for a client that does not read, the connection is cut off at once, so a
// stalled client never holds memory or slows anyone else.
class ChatConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MaxLineBytes = 16 * 1024;

    ChatConnection(QTcpSocket* socket, qint64 outputLimit, QObject* parent = nullptr);
    ~ChatConnection() override;

    // Appends the line feed. Does nothing once the connection is closing.
    void send(const QByteArray& line);
    // Writes the bytes as they are (no line feed added).
    void sendRaw(const QByteArray& bytes);
    // Writes what is queued, then closes.
    void closeGracefully();
    // Closes at once without flushing (a lost connection as the client sees it).
    void drop();
    // Resets the connection (RST).
    void reset();

    bool isClosing() const { return m_closing; }
    bool wasCutOff() const { return m_cutOff; }
    qint64 queuedBytes() const;
    qint64 outputLimit() const { return m_outputLimit; }
    quint16 localPort() const { return m_localPort; }
    QTcpSocket* socket() const { return m_socket; }

    // Runs `action` once after `ms` unless the connection is gone by then. The timer belongs to
    // the connection: one that never fires goes with it (a single-shot timer of Qt's own would
    // stay for its whole time, a minute per connection under a flood of them).
    template <typename Action> void after(int ms, Action action) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [timer, action] {
            timer->deleteLater();
            action();
        });
        timer->start(ms);
    }

    // Lets the benchmark write many lines and be told when the queue drained.
    qint64 bytesWrittenTotal() const { return m_written; }

signals:
    void lineReceived(const QByteArray& line);
    void closed();
    void drained(); // the output queue ran empty

private:
    void onReadyRead();
    void onDisconnected();
    void checkQueue();

    QTcpSocket* m_socket;
    qint64 m_outputLimit;
    ChatLineCutter m_lines{MaxLineBytes};
    bool m_closing = false;
    bool m_cutOff = false;
    bool m_closedEmitted = false;
    quint16 m_localPort = 0;
    qint64 m_written = 0;
};
