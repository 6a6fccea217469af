#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

class Barrage;
class Benchmark;
class BenchmarkRun;
class CrowdBenchmark;
class ChatServer;
class QTcpServer;

// The line-command port for tests and demos (127.0.0.1 only). One command per line, one
// answer line per command, "OK …" or "ERR …"; "help" lists them.
class AdminServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MaxLineBytes = 64 * 1024;

    AdminServer(ChatServer& chat, Benchmark& bench, CrowdBenchmark& crowd, QObject* parent = nullptr);

    bool listen(quint16 port);
    quint16 port() const;
    QString errorString() const;

    // One command, as typed; the answer without its line feed. Benchmark runs answer later
    // through `reply`.
    QByteArray execute(const QByteArray& line, QTcpSocket* reply);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* s);
    QByteArray startBarrage(const QString& nick, QByteArray rest, QTcpSocket* reply);

    ChatServer& m_chat;
    Benchmark& m_bench;
    CrowdBenchmark& m_crowd;
    Barrage* m_barrage;
    QTcpServer* m_server;
    QPointer<QTcpSocket> m_benchClient; // who gets the running benchmark's answer
};
