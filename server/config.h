#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Everything the local server is told: ports, accounts, channels and a few policy switches.
// Read from one JSON file (format in docs/localserver.md); demoConfig() is what runs when no
// file is given.

struct MsgCounts {
    int unreadMails = 0;
    int totalMails = 0;
    int unreadEntries = 0;
    int totalEntries = 0;
    int pendingGifts = 0;
    int totalGifts = 0;
};

struct AccountConfig {
    QString name;
    QString password;
    quint32 rights = 0; // server rights bits (0x100 VIP is added by `vip`)
    bool vip = false;
    bool webBanned = false;    // web login answers "LOGIN BANNED"
    bool chatBanned = false;   // chat login refused with "bD"
    bool clientBanned = false; // the maker's update check answers "BANNED"
    QString only;              // "", "erotic" or "normal": which servers the name may use
    QString address;           // address shown to others; derived from the name when empty
    QString imageUrl;
    QStringList friends;
    MsgCounts counts;
};

struct ChannelConfig {
    QString name;
    int category = 10; // the service's category number
    int maxUsers = 100;
    QString topic;
    QString url;
    QString password;
    bool hidden = false;
    bool registeredOnly = false;
    bool vipOnly = false;
    QStringList operators; // permanent operators
    // Users of the channel on the service's other chat servers: counted in the rooms list and
    // the channel information, never members here (a busy list for demos and benchmarks).
    int otherUsers = 0;
};

struct GameConfig {
    QString name;
    QString id;
    QString javaClass;
};

struct ServerConfig {
    // 0 means "any free port" (tests); the chosen ports are reported after listening.
    quint16 webPort = 8080;
    quint16 makerPort = 8081;
    QList<quint16> chatPorts{3001, 3003, 3004}; // servers 1, 3 and 4 in this order
    quint16 adminPort = 8099;

    QString serverName = QStringLiteral("norvo-local"); // the "k" server name and the "p" server ID
    bool challenge = true;                              // ask clients for the challenge answer
    bool allowGuests = true;          // unknown names may log in without a password (unregistered)
    bool allowChannelCreation = true; // joining an unknown channel opens a temporary one
    int maxUsers = 5000;              // "ba" (server full) beyond this
    int maxChannelsPerUser = 1;       // without VIP rights ("J" beyond it)
    int maxChannelsPerVip = 10;
    int maxFriends = 500;                      // "toomanyfriends" beyond it
    qint64 outputQueueLimit = 4 * 1024 * 1024; // bytes queued for one client before it is cut off
    int refusalLingerMs = 40000;               // how long a refused login connection stays open
    int latestBuild = 36;
    QString updateText;

    QList<AccountConfig> accounts;
    QList<ChannelConfig> channels;
    QList<GameConfig> games;
};

// The built-in demo world: a few channels and accounts (listed in docs/localserver.md).
ServerConfig demoConfig();

// Reads a JSON configuration over the defaults of ServerConfig (not over the demo world).
// On failure returns false and sets `error`.
bool loadConfig(const QString& path, ServerConfig& out, QString& error);
bool parseConfig(const QByteArray& json, ServerConfig& out, QString& error);

// The configuration as JSON (the demo world written out is a starting point for own files).
QByteArray configToJson(const ServerConfig& config);
