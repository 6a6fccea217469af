/*
 * Builds the parts of the local server, wires them together and opens their ports. Both HTTP
 * servers hand their requests to the same WebApi object, one through service() and the other
 * through maker(), and that object works on the shared directory and chat server. Logins, logouts
 * and served requests come back as signals and leave as logLine text.
 */
#include "server/localserver.h"

#include "server/adminserver.h"
#include "server/benchmark.h"
#include "server/chatserver.h"
#include "server/crowdbenchmark.h"
#include "server/directory.h"
#include "server/httpserver.h"
#include "server/webapi.h"

// Members are initialised in the order the header declares them, whatever the order here. Each
// part takes references to earlier ones, so moving a declaration could hand out a reference to
// something not yet built.
LocalServer::LocalServer(ServerConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_directory(std::make_unique<Directory>(m_config)),
      m_chat(new ChatServer(m_config, *m_directory, this)),
      m_api(std::make_unique<WebApi>(m_config, *m_directory, *m_chat)),
      m_web(new HttpServer([this](const WebRequest& r) { return m_api->service(r); }, this)),
      m_maker(new HttpServer([this](const WebRequest& r) { return m_api->maker(r); }, this)),
      m_bench(new Benchmark(*m_chat, this)), m_crowd(new CrowdBenchmark(*m_chat, this)),
      m_admin(new AdminServer(*m_chat, *m_bench, *m_crowd, this)) {
    connect(m_chat, &ChatServer::userLoggedIn, this,
            [this](const QString& nick) { emit logLine(QStringLiteral("chat: login ") + nick); });
    connect(m_chat, &ChatServer::userLoggedOut, this,
            [this](const QString& nick) { emit logLine(QStringLiteral("chat: logout ") + nick); });
    for (const auto& entry : {std::pair{m_web, "web"}, std::pair{m_maker, "maker"}}) {
        // A plain copy: clang 14 (the fuzz tree's compiler) cannot capture a structured binding.
        const char* name = entry.second;
        connect(entry.first, &HttpServer::served, this,
                [this, name](const QByteArray& method, const QByteArray& path, int status) {
                    emit logLine(QStringLiteral("%1: %2 %3 -> %4")
                                     .arg(QLatin1String(name), QString::fromLatin1(method),
                                          QString::fromLatin1(path), QString::number(status)));
                });
    }
}

LocalServer::~LocalServer() {
    // The admin port and the benchmarks refer to the chat server: end them first.
    delete m_admin;
    delete m_bench;
    delete m_crowd;
    // Deleted here and not left to QObject, which deletes children only after the members are
    // gone: the handlers of these two use m_api, which the unique_ptr frees after this body.
    delete m_web;
    delete m_maker;
    delete m_chat;
}

bool LocalServer::start(QString& error) {
    if (!m_web->listen(m_config.webPort)) {
        error = QStringLiteral("web port %1: %2").arg(m_config.webPort).arg(m_web->errorString());
        return false;
    }
    if (!m_maker->listen(m_config.makerPort)) {
        error = QStringLiteral("maker port %1: %2").arg(m_config.makerPort).arg(m_maker->errorString());
        return false;
    }
    // The chat server fills in error itself, as it opens several ports.
    if (!m_chat->listen(error))
        return false;
    if (!m_admin->listen(m_config.adminPort)) {
        error = QStringLiteral("admin port %1: %2").arg(m_config.adminPort).arg(m_admin->errorString());
        return false;
    }
    return true;
}

quint16 LocalServer::webPort() const {
    return m_web->port();
}
quint16 LocalServer::makerPort() const {
    return m_maker->port();
}
QList<quint16> LocalServer::chatPorts() const {
    return m_chat->ports();
}
quint16 LocalServer::adminPort() const {
    return m_admin->port();
}
