#pragma once

#include "server/httpserver.h"

class ChatServer;
class Directory;
struct ServerConfig;

// The community's web API (the service host) and the maker's endpoints (the maker host).
class WebApi {
public:
    WebApi(const ServerConfig& config, Directory& directory, ChatServer& chat);

    HttpResponse service(const HttpRequest& req);
    HttpResponse maker(const HttpRequest& req);

private:
    HttpResponse login(const HttpRequest& req);
    HttpResponse rooms(const HttpRequest& req);
    HttpResponse friends(const HttpRequest& req);
    HttpResponse msgInfo(const HttpRequest& req);
    HttpResponse setSession(const HttpRequest& req);
    HttpResponse sessionPath(const HttpRequest& req);
    HttpResponse clientLogin(const HttpRequest& req);
    HttpResponse clientUserList(const HttpRequest& req);
    QString sessionOf(const HttpRequest& req) const;

    const ServerConfig& m_config;
    Directory& m_directory;
    ChatServer& m_chat;
};
