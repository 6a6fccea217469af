#pragma once

#include "support/keyedlist.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class ChatChannel;
class ChatConnection;
class ChatServer;
struct ChatUser;

// What the admin port's benchmark runs share. Users without a connection ("bots") cause lines
// for one target client as fast as its socket takes them: at most HighWater (or half the output
// limit) stays queued for it, so the output limit never cuts it off. When the scenario has
// produced everything, the first bot sends the target the dialog line "ping" + token; a client
// answers "pong" + token on its own, and since it handles lines in order, the pong proves that
// every earlier line was handled. Then the bots leave, paced the same way, the channel's user
// limit is restored and `finished` carries the answer line.
class BenchmarkRun : public QObject {
    Q_OBJECT
public:
    static constexpr int PongTimeoutMs = 300000;
    static constexpr qint64 HighWater = 256 * 1024;

    ~BenchmarkRun() override;

    bool running() const { return m_stage != Stage::Idle; }

signals:
    // "OK <name> …" or "ERR <name> <reason>".
    void finished(const QByteArray& answer);

protected:
    BenchmarkRun(ChatServer& chat, const QByteArray& name, QObject* parent);

    // Raises the channel's user limit by room for `extraUsers` for the run.
    void holdChannel(ChatChannel& c, int extraUsers);
    // A bot named prefix + number (with "_" appended while the name is taken). It leaves when
    // the run ends; the first one sends the ping.
    ChatUser* addBot(const QByteArray& prefix, int number, quint32 serverRights);
    void removeBot(const QString& nick);
    // Starts the clock and the pacing: produce() runs while done() is false and there is room.
    void begin(ChatUser& target);
    // Ends the run early with "ERR <name> " + reason.
    void fail(const QByteArray& reason);

    virtual bool done() const = 0;
    virtual void produce() = 0;
    // The answer of a run that got its pong.
    virtual QByteArray report() const = 0;

    qint64 elapsedMs() const { return m_clock.elapsed(); }

    ChatServer& m_chat;
    QString m_target;
    QByteArray m_channel;
    qint64 m_bytes = 0;   // written to the target until the last produced line was queued
    qint64 m_writeMs = 0; // until the last produced line was queued
    qint64 m_pongMs = 0;  // until the pong arrived

private:
    enum class Stage { Idle, Produce, Ping, Cleanup };

    bool hasRoom() const;
    void pump();
    bool onDialog(ChatUser& from, const QByteArray& to, const QByteArray& type, const QByteArray& payload);

    QByteArray m_name;
    Stage m_stage = Stage::Idle;
    QPointer<ChatConnection> m_conn;
    KeyedList<bool> m_bots; // in joining order
    QByteArray m_pinger;
    QByteArray m_token;
    QByteArray m_answer;
    bool m_paced = true; // false once the target is gone or stalled: the bots leave at once
    int m_savedMaxUsers = 0;
    qint64 m_startWritten = 0;
    QElapsedTimer m_clock;
    QTimer m_timeLimit;
};

// The flood scenario: M bots join a channel the target is in and send N channel messages in
// turn (or, without a channel, N dialog messages to the target).
class Benchmark : public BenchmarkRun {
    Q_OBJECT
public:
    explicit Benchmark(ChatServer& chat, QObject* parent = nullptr);

    // False with `error` when the run cannot start (another runs, no such user or channel).
    bool start(const QString& target, const QString& channel, int messages, int nicks, int length,
               QByteArray& error);
    // The same flood as dialog lines: the bots ("dia1" …) write to the target directly, in turn,
    // so one bot floods one dialog and many bots open one dialog each.
    bool startDialogs(const QString& target, int messages, int nicks, int length, QByteArray& error);

protected:
    bool done() const override { return m_sent >= m_total; }
    void produce() override;
    QByteArray report() const override;

private:
    // Takes the run's sizes; false with `error` when they are out of range.
    bool checkArguments(int messages, int nicks, int length, QByteArray& error);

    QList<QByteArray> m_senders;
    QByteArray m_text;
    int m_total = 0;
    int m_sent = 0;
};
