/*
 * Declares the request handler behind two HTTP hosts, with one public entry for each and private
 * handlers per path that share the session lookup.
 */
#pragma once

#include "server/httpserver.h"

class ChatServer;
class Directory;
struct ServerConfig;

// The community's web API (the service host) and the maker's endpoints (the maker host).
class WebApi {
public:
    WebApi(const ServerConfig& config, Directory& directory, ChatServer& chat);

    WebResponse service(const WebRequest& req);
    WebResponse maker(const WebRequest& req);

private:
    WebResponse login(const WebRequest& req);
    WebResponse rooms(const WebRequest& req);
    WebResponse friends(const WebRequest& req);
    WebResponse msgInfo(const WebRequest& req);
    WebResponse setSession(const WebRequest& req);
    WebResponse sessionPath(const WebRequest& req);
    WebResponse clientLogin(const WebRequest& req);
    WebResponse clientUserList(const WebRequest& req);
    QString sessionOf(const WebRequest& req) const;

    // References, not owned: the configuration, directory and chat server must outlive this
    // object.
    const ServerConfig& m_config;
    Directory& m_directory;
    ChatServer& m_chat;
};
