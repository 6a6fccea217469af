#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

class ChatConnection;
class ChatServer;
struct ChatUser;

// The flood scenario: M users without a connection join a channel and send N channel messages
// at full speed (paced only by the target client's socket, so the output limit never cuts it
// off); then one of them sends the target a dialog "ping" + token and the run ends when the
// client's automatic "pong" + token comes back. Every earlier line was handled by then.
class Benchmark : public QObject {
    Q_OBJECT
public:
    struct Figures {
        int messages = 0;
        int nicks = 0;
        qint64 bytes = 0;   // written to the target for the flood
        qint64 writeMs = 0; // until the last flood line was queued
        qint64 pongMs = 0;  // until the pong arrived (from the start)
        bool ok = false;
        QByteArray error;
    };

    static constexpr int PongTimeoutMs = 300000;

    explicit Benchmark(ChatServer& chat, QObject* parent = nullptr);
    ~Benchmark() override;

    bool running() const { return m_running; }
    // False with `error` when the run cannot start (another runs, no such user or channel).
    bool start(const QString& target, const QString& channel, int messages, int nicks, int length,
               QByteArray& error);

    static QByteArray report(const Figures& f);

signals:
    void finished(const Benchmark::Figures& figures);

private:
    void pump();
    void finish(bool ok, const QByteArray& error);
    bool onDialog(ChatUser& from, const QByteArray& to, const QByteArray& type, const QByteArray& payload);

    ChatServer& m_chat;
    bool m_running = false;
    QString m_target;
    QByteArray m_channel;
    QPointer<ChatConnection> m_conn;
    QList<QByteArray> m_bots;
    QByteArray m_text;
    QByteArray m_token;
    int m_savedMaxUsers = 0;
    int m_total = 0;
    int m_sent = 0;
    qint64 m_startWritten = 0;
    bool m_pinged = false;
    Figures m_figures;
    QElapsedTimer m_clock;
};
