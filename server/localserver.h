#pragma once

#include "server/config.h"

#include <memory>
#include <QObject>

class AdminServer;
class Benchmark;
class ChatServer;
class CrowdBenchmark;
class Directory;
class HttpServer;
class WebApi;

// The whole local server in one object: web API, maker host, chat ports and admin port.
// Tests run it in-process with every port 0 and read the chosen ports back.
class LocalServer : public QObject {
    Q_OBJECT
public:
    explicit LocalServer(ServerConfig config, QObject* parent = nullptr);
    ~LocalServer() override;

    // Listens on every port; false with `error` when one cannot be opened.
    bool start(QString& error);

    quint16 webPort() const;
    quint16 makerPort() const;
    QList<quint16> chatPorts() const;
    quint16 adminPort() const;

    const ServerConfig& config() const { return m_config; }
    Directory& directory() { return *m_directory; }
    ChatServer& chat() { return *m_chat; }
    AdminServer& admin() { return *m_admin; }
    Benchmark& benchmark() { return *m_bench; }
    CrowdBenchmark& crowdBenchmark() { return *m_crowd; }

signals:
    // One line per login, logout and web request, for a console log.
    void logLine(const QString& line);

private:
    ServerConfig m_config;
    std::unique_ptr<Directory> m_directory;
    ChatServer* m_chat;
    std::unique_ptr<WebApi> m_api;
    HttpServer* m_web;
    HttpServer* m_maker;
    Benchmark* m_bench;
    CrowdBenchmark* m_crowd;
    AdminServer* m_admin;
};
