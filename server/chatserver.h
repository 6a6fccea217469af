#pragma once

#include "server/chatchannel.h"
#include "server/config.h"
#include "support/keyedlist.h"

#include <array>
#include <functional>
#include <memory>
#include <QHash>
#include <QObject>

class ChatConnection;
class Directory;
class QTcpServer;
class QTcpSocket;

// The chat server: accepts clients on the three chat ports, runs the login handshake and
// then every command of the line protocol. All ports share one world of users and channels;
// the port a client used only decides its server number (1, 3 or 4).
class ChatServer : public QObject {
    Q_OBJECT
public:
    // A login must complete within this time, else the connection is closed.
    static constexpr int HandshakeTimeoutMs = 60000;

    ChatServer(const ServerConfig& config, Directory& directory, QObject* parent = nullptr);
    ~ChatServer() override;

    bool listen(QString& error);
    // Takes over a connected socket as a new client, as the chat ports do with every accepted one.
    void adoptConnection(QTcpSocket* socket);
    QList<quint16> ports() const;
    // 1, 3 or 4 for a listening port (or the well-known 3001, 3003, 3004); 3 otherwise.
    int serverNumberForPort(quint16 port) const;

    int userCount() const { return int(m_users.count()); }
    const KeyedList<std::unique_ptr<ChatUser>>& users() const { return m_users; }
    ChatUser* user(const QString& nick);
    const KeyedList<std::unique_ptr<ChatChannel>>& channels() const { return m_channels; }
    ChatChannel* channel(const QString& name);

    // Admin operations; false when the user is not online.
    bool sendRaw(const QString& nick, const QByteArray& line);
    // kind: 'a' mail, 'b' guestbook, 'c' gift (counted in the message counts), 'l' reload
    // friends, 'n' game start.
    bool webNotice(const QString& nick, char kind, const QByteArray& from);
    bool kickFromServer(const QString& nick, const QByteArray& by); // "eA#" + by
    bool kickByServer(const QString& nick);                         // "eB"
    bool dropConnection(const QString& nick);                       // closed without "e"
    bool resetConnection(const QString& nick);                      // TCP reset

    // Users without a connection, for the benchmarks.
    ChatUser* addVirtualUser(const QByteArray& nick);
    void removeUser(const QString& nick);
    void joinChannel(ChatUser& u, const QByteArray& channel, const QByteArray& password,
                     const QByteArray& message);
    // Handles the line as if the user's client had sent it.
    void handleLine(ChatUser& u, const QByteArray& line) { command(u, line); }
    // Whether a join of this unknown channel would create it (legal name, creation allowed).
    bool mayCreateChannel(const QByteArray& name) const;
    // A new temporary channel without an owner (the name must be legal and unused).
    ChatChannel* createChannel(const QByteArray& name);
    // Puts the user into the channel with these rights, past every check: the user gets the
    // "o" line, all members the join line.
    void enterChannel(ChatUser& u, ChatChannel& c, int rights, const QByteArray& message);
    void channelMessage(ChatUser& u, const QByteArray& channel, char type, const QByteArray& text);

    // Sees every dialog line first; returning true consumes it.
    using DialogTap = std::function<bool(ChatUser& from, const QByteArray& to, const QByteArray& type,
                                         const QByteArray& payload)>;
    void setDialogTap(DialogTap tap) { m_dialogTap = std::move(tap); }

signals:
    void userLoggedIn(const QString& nick);
    void userLoggedOut(const QString& nick);

private:
    enum class Stage { Login, AuthAck, Answer, Password, Refused, Online };
    struct Pending {
        Stage stage = Stage::Login;
        QByteArray nick;
        QString sid;
        QByteArray clientId;
        std::array<qint32, 5> challenge{};
    };

    void onNewConnection(QTcpServer* server);
    void onLine(ChatConnection* conn, const QByteArray& line);
    void onClosed(ChatConnection* conn);

    // Handshake (chatserver.cpp).
    void handshakeLine(ChatConnection* conn, Pending& p, const QByteArray& line);
    void loginLine(ChatConnection* conn, Pending& p, const QByteArray& line);
    void credentials(ChatConnection* conn, Pending& p);
    void refuse(ChatConnection* conn, Pending& p, char code);
    void accept(ChatConnection* conn, Pending& p);
    void logout(ChatUser* u);

    // Commands of a logged-in user (chatcommands.cpp).
    void command(ChatUser& u, const QByteArray& line);
    void cmdJoin(ChatUser& u, const QByteArray& args);
    void cmdLeave(ChatUser& u, const QByteArray& args);
    void cmdChannelMessage(ChatUser& u, const QByteArray& args);
    void cmdDialog(ChatUser& u, const QByteArray& args);
    void cmdOpMute(ChatUser& u, const QByteArray& args);
    void cmdChannelMode(ChatUser& u, const QByteArray& args);
    void cmdKick(ChatUser& u, const QByteArray& args);
    void cmdTopicUrl(ChatUser& u, char which, const QByteArray& args);
    void cmdChannelQuery(ChatUser& u, char which, const QByteArray& name);
    void cmdUserInfo(ChatUser& u, const QByteArray& nick);
    void cmdIgnore(ChatUser& u, char which, const QByteArray& nick);
    void cmdServerOp(ChatUser& u, const QByteArray& line);
    void leaveChannel(ChatUser& u, ChatChannel& c, const QByteArray& line);
    bool visibleTo(const ChatChannel& c, const ChatUser& u) const;

    const ServerConfig& m_config;
    Directory& m_directory;
    QList<QTcpServer*> m_servers;
    QHash<ChatConnection*, Pending> m_pending;
    QHash<ChatConnection*, ChatUser*> m_online;
    KeyedList<std::unique_ptr<ChatUser>> m_users;
    KeyedList<std::unique_ptr<ChatChannel>> m_channels;
    KeyedList<bool> m_serverBans; // names banned from chat until restart
    DialogTap m_dialogTap;
};

// Splits at "#" into at most maxFields fields, the last holding the rest (maxFields <= 0: no
// limit). Unlike the client's splitter it keeps a trailing empty field.
QList<QByteArray> splitFields(const QByteArray& text, int maxFields);
