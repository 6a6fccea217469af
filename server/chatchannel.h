#pragma once

#include "support/keyedlist.h"

#include <QByteArray>
#include <QString>

class ChatConnection;

// Channel rights bits.
constexpr int ChnMaySpeak = 1;
constexpr int ChnRegistered = 2;
constexpr int ChnOperator = 4;
constexpr int ChnPermanentOp = 8;

// A logged-in user. Benchmark users have no connection: lines to them go nowhere.
struct ChatUser {
    QByteArray nick; // as the account spells it, one byte per character
    QString key;     // the nick as text, the key of every collection
    quint32 serverRights = 0;
    QByteArray address;
    ChatConnection* conn = nullptr;
    int serverNumber = 3;
    QByteArray clientId; // the "A" line, without its "A"
    bool guest = false;
    bool away = false;
    QByteArray awayText; // UTF-8
    bool serverMuted = false;
    qint64 lastActiveMs = 0;
    KeyedList<bool> ignores;  // nicks this user ignores
    KeyedList<bool> channels; // channel keys this user is in

    bool registered() const;
    bool vip() const;
    bool serverOp() const;
    void send(const QByteArray& line) const;
};

struct ChannelMember {
    ChatUser* user = nullptr;
    int rights = 0;
};

struct ChannelBan {
    QByteArray address;
    qint64 time = 0; // seconds since 1970
    QByteArray by;
};

class ChatChannel {
public:
    QByteArray name;
    QString key;
    int category = 0; // the service's number; 0 = temporary
    int maxUsers = 100;
    QByteArray topic; // one byte per character
    QByteArray url;
    QByteArray password;
    bool hidden = false;
    bool registeredOnly = false;
    bool vipOnly = false;
    bool configured = false; // from the configuration: stays when empty
    int otherUsers = 0;      // counted with the members in the rooms list and the "o" line
    KeyedList<bool> permanentOps;
    KeyedList<ChannelBan> bans; // by address
    KeyedList<ChannelMember> members;
    // The members with a connection, in joining order. Broadcasts walk only these, so a crowd
    // of benchmark users in the channel costs nothing per line.
    KeyedList<ChatUser*> listeners;

    ChannelMember* member(const QString& nick) { return members.find(nick); }
    void addMember(ChatUser& u, int rights);
    void removeMember(const QString& nick);
    bool isOperator(const QString& nick) const;
    // The number of users the rooms list and the channel information give.
    int listedUsers() const { return int(members.count()) + otherUsers; }
    // The rights a user gets on joining.
    int joinRights(const ChatUser& u) const;

    // "o" line: name, users, topic, URL.
    QByteArray infoLine() const;
    // "j" line: name, then name:rights:flags for every member.
    QByteArray userListLine() const;
    // "n" ban list line.
    QByteArray banListLine() const;

    // Sends the line to every member who does not ignore `sender` (may be empty).
    void broadcast(const QByteArray& line, const QString& sender = QString()) const;
};
