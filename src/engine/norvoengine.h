#pragma once

#include "engine/engineappservices.h"
#include "engine/linecutter.h"
#include "engine/norvochannel.h"
#include "engine/norvochatuser.h"
#include "engine/wireformat.h"
#include "platform/platform.h"
#include "support/keyedlist.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

class HttpRequest;
class HttpUserAgent;
class TcpSocket;
class TaggedTimer;

// The one object through which the client talks to the chat service: the chat connection's
// line protocol in both directions, the session state it needs, and one event per server
// message. Events are the signals named "ev" + the event's name, declared in their fixed order;
// commands are the operations of the same names. Failures never reach the caller: they become
// evError and evStatusMsg.
class NorvoEngine : public QObject {
    Q_OBJECT
public:
    explicit NorvoEngine(Platform& platform = Platform::system(), QObject* parent = nullptr);
    // The clock and sockets the engine runs on; windows take their time stamps from it too.
    Platform& platform() const { return m_platform; }
    ~NorvoEngine() override;

    // --- identification ---
    static QString ClientName() { return QStringLiteral("Norvo Client"); }
    static QString ClientVersion() { return QStringLiteral("FE"); }
    static QString ClientPlatform() { return QStringLiteral("win32"); }
    static QString ClientBuildID() { return QStringLiteral("0036"); }
    static QString ClientLangID() { return QStringLiteral("de"); }
    static QString ClientID() { return QStringLiteral("Norvo Client FE win32 de 0036"); }
    static QString UserAgentText() { return QStringLiteral("NorvoClient/0036 (FE; win32; de)"); }

    // --- wiring (set by whoever creates the engine) ---
    // The application object's parts the engine uses; null gives an empty OS text and UUID and
    // drops the games list.
    void setAppServices(EngineAppServices* services) { m_app = services; }
    // The maker's web host ("host[:port]"); empty means the deployment's setting.
    void setMakerHost(const QString& host) { m_makerHost = host; }
    QString makerHost() const;
    // The user agent that carries every web request (its debug log folder is set by the owner).
    HttpUserAgent& httpAgent() const { return *m_agent; }

    // --- session ---
    // Stores the settings for the next session; false (nothing changed) for an illegal nickname.
    bool Initialize(const QString& rstrUsername, const QString& rstrPassword, const QString& rstrServer,
                    const QString& rstrHTTPServer, quint16 iPort, const QString& rstrAutoJoinMsg = QString(),
                    const QString& rstrAutoLeaveMsg = QString());
    // Starts a session; invisible logs into the web only. Throws NorvoError (9) before Initialize.
    void Connect(bool bInvisible = false);
    // Connects the chat half again with the existing session ID (also: going visible).
    void Reconnect();
    void Disconnect(bool bForce = false, bool bKeepSID = false, bool bNoNorvoLogout = false);
    // Arms the keep-alive wait: without news within it the session is ended.
    void PingPong();

    // --- web calls ---
    void GetChnList();
    void GetFriendList();
    void GetMsgInfo();
    void SIDPing();
    void UpdateGames();
    // Write-only: joins (true) or leaves the chat partner list.
    void setUserListMode(bool bJoin);
    void GetNorvoUserList();
    // Not offered by the service any more: they report so and send nothing.
    void GetUserList();
    void UserSearch(qint32 eMode, const QString& rstrSearch);
    void GetStaticRejectList();
    void FriendAdd(const QString& rstrNick);
    void FriendRemove(const QString& rstrNick);

    // --- argument checks ---
    // A non-empty text without space, "#", carriage return or line feed.
    static bool IsLegalNick(const QString& rstrNick);
    // A non-empty text without "#", carriage return or line feed; spaces are allowed.
    static bool IsLegalChn(const QString& rstrChannel);

    // --- properties ---
    QString Username() const { return m_username; }
    QString Password() const { return m_password; }
    QString ServerName() const { return m_serverName; }
    QString HTTPServer() const { return m_httpServer; }
    quint16 RemotePort() const { return m_remotePort; }
    QString SID() const { return m_sid; }
    bool Invisible() const { return m_invisible; }
    bool Connected() const;
    bool Registered() const { return (m_serverRights & 0x800) == 0; }
    bool VIP() const { return (m_serverRights & 0x100) != 0; }
    qint32 ServerRights() const { return m_serverRights; }
    QString ServerAlias() const { return m_serverAlias; }
    QString AutoJoinMsg() const { return m_autoJoinMsg; }
    QString AutoLeaveMsg() const { return m_autoLeaveMsg; }
    // A new value is taken only when it passes the argument check.
    void setAutoJoinMsg(const QString& value);
    void setAutoLeaveMsg(const QString& value);
    // The WAN address when the update check reported one, else the socket's local address.
    QString LocalIP() const;
    // A link that opens the web site inside the session; callers append a site path.
    QString URLSession() const {
        return u"http://" + m_httpServer + u"/login/setsession?session=" + m_sid + u";target=/";
    }
    QString URLMail() const { return URLSession() + u"mail"; }
    const KeyedList<NorvoChannel>& Channels() const { return m_channels; }
    const NorvoChatUsers& Friends() const { return m_friends; }

    // --- commands ---
    void ChnMsg(const QString& rstrChannel, QString strMsg, qint32 eMsgType);
    void DiaMsg(const QString& rstrNick, const QString& rstrMsg, qint32 eMsgType);
    void Away(bool bEnter, QString strAwayMsg);
    void ChnAway(const QString& rstrChannel, bool bEnter);
    void Join(const QString& rstrChannel, const QString& rstrPassword = QString(),
              const QString& rstrJoinMsg = QString());
    void Leave(const QString& rstrChannel, const QString& rstrLeaveMsg = QString());
    void Op(const QString& rstrChannel, const QString& rstrNick);
    void DeOp(const QString& rstrChannel, const QString& rstrNick);
    void Mute(const QString& rstrChannel, const QString& rstrNick);
    void UnMute(const QString& rstrChannel, const QString& rstrNick);
    void Ban(const QString& rstrChannel, const QString& rstrNick);
    void UnBan(const QString& rstrChannel, const QString& rstrIP);
    void Kick(const QString& rstrChannel, const QString& rstrNick);
    void KickBan(const QString& rstrChannel, const QString& rstrNick);
    void ChnTopic(const QString& rstrChannel, const QString& rstrTopic);
    void ChnUrl(const QString& rstrChannel, const QString& rstrURL);
    void ChnHide(const QString& rstrChannel);
    void GetChnBanList(const QString& rstrChannel);
    void GetChnUserList(const QString& rstrChannel);
    void GetChnInfo(const QString& rstrChannel);
    void Ignore(const QString& rstrNick);
    void UnIgnore(const QString& rstrNick);
    void GetIgnoreList();
    void GetUserInfo(const QString& rstrNick);
    void GetServerTime();
    void GetServerID();
    void GetServerUsers();
    void Ping(const QString& rstrArgs);
    void SendC2C(const QString& rstrNick, const QString& rstrArgs);
    void PingUser(const QString& rstrNick, const QString& rstrArgs);
    void RingUp(const QString& rstrNick, qint32 eMsgType);
    void ModuleMsg(const QString& rstrNick, const QString& rstrModID, qint32 eMsgType);
    void Warn(const QString& rstrChannel, const QString& rstrNick, const QString& rstrMsg);
    void SrvKick(const QString& rstrNick);
    void SrvKickBan(const QString& rstrNick);
    void SrvMute(const QString& rstrNick);

signals:
    // The 44 events, in their declared order (the order is part of the interface).
    void evStatusMsg(const QString& strMsg);
    void evSessionID(const QString& strSID);
    void evConfirmConnect(const QString& strReturnedNick, bool bInvisible);
    void evReconnect(bool bTrying);
    void evServerFlags();
    void evDiaMsg(const QString& strNick, const QString& strMsg, qint32 eMsgType, bool bEchoed,
                  qint32 eServerRights);
    void evAwayMsg(const QString& strNick, const QString& strMsg);
    void evChnMsg(const QString& strChannel, const QString& strNick, const QString& strMsg, qint32 eMsgType,
                  qint32 eChnRights);
    void evChnAway(const QString& strChannel, const QString& strNick, bool bEnter);
    void evChnJoin(const QString& strChannel, const QString& strNick, qint32 eChnRights, const QString& strIP,
                   const QString& strJoinMsg);
    void evChnOpped(const QString& strChannel, const QString& strNick, const QString& strOp, bool bOpped);
    void evChnLeave(const QString& strChannel, const QString& strNick, qint32 eChnRights,
                    const QString& strLeaveMsg);
    void evChnKicked(const QString& strChannel, const QString& strNick, const QString& strOp, qint32 eMode);
    void evChnBanned(const QString& strChannel, const QString& strOp, const QString& strIP, bool bBanned);
    void evChnMuted(const QString& strChannel, const QString& strNick, const QString& strOp, bool bMuted);
    void evChnUserList(const QString& strChannel, const NorvoChatUsers& colUsers);
    void evChnBanList(const QString& strChannel, const NorvoChatUsers& colIPs);
    void evChnInfo(const QString& strChannel, qint32 lNumUsers, const QString& strTopic,
                   const QString& strURL);
    void evFlooding(const QString& strChannel, const QString& strNick);
    void evServerTime(const QDateTime& tDate);
    void evServerUsers(qint32 lUsers);
    void evPing(const QString& strArgs);
    void evPingUser(const QString& strNick, const QString& strArgs);
    void evModule(const QString& strNick, const QString& strArgs, const QString& strCmd,
                  const QString& strModID);
    void evUserInfo(const QString& strNick, const QString& strHostName, const QString& strIP,
                    const QString& strIdle);
    void evNoSuchUser(const QString& strNick);
    void evNoSuchChannel(const QString& strChannel);
    void evIgnored(const QString& strNick, bool bIgnored);
    void evFriendOnOff(const QString& strNick, bool bIsOn);
    void evChannelList();
    void evUserList(const NorvoChatUsers& colUsers);
    void evIgnoreList(const NorvoChatUsers& colUsers);
    void evFriendsList();
    void evMail(const QString& strNick);
    void evMsgStatus(qint32 lUnreadMails, qint32 lTotalMails, qint32 lUnreadEntries, qint32 lTotalEntries,
                     qint32 lUnreadGifts, qint32 lTotalGifts);
    void evGuestbook(const QString& strNick);
    void evGift(const QString& strNick);
    void evWarned(const QString& strChannel, const QString& strNick, const QString& strOp,
                  const QString& strMsg);
    void evNoSpam();
    void evRingUp(const QString& strNick, qint32 eMsgType);
    void evUpdate(qint32 lBuild, const QString& strMsg);
    void evDisconnect(const QString& strParam, qint32 eMode);
    void evSocket(bool bRecv);
    void evError(qint32 eErrCode, const QString& strDesc, bool bShutdown);

private:
    friend class NorvoEngineTester;
    using LineHandler = void (NorvoEngine::*)(QByteArrayView line);

    // What a wait of the session timer means.
    enum TimerTag { ConnectTimeout = 1, DisconnectWait = 2, ReconnectWait = 3, KeepAlive = 4 };
    static constexpr int ConnectTimeoutMs = 35000;
    static constexpr int ReconnectWaitMs = 15000;
    static constexpr qint32 MaxReconnectAttempts = 5;
    static constexpr int ErrConnectTimeout = 30060;
    static constexpr int DisconnectWaitMs = 5000;
    static constexpr int KeepAliveMs = 166584;

    // --- send path ---
    // Every line but the challenge answer: SafeChars, line feed, write, evSocket(false).
    void SendLine(QString text);
    // Join and leave texts: the caller's or the automatic text, "@CHANNEL@" filled in; empty
    // for unregistered users.
    QString joinLeaveText(const QString& text, const QString& automatic, const QString& channel) const;
    void sendOpLine(const QString& channel, QStringView mode, const QString& nick);

    // --- login sequence, in the order the session sends them ---
    void sendProtocolHello();                           // "{2"
    void sendClientId();                                // "AClient: X" + user agent text
    void sendLogin();                                   // "a" + Username [+ "#" + SID]
    void sendPassword();                                // "b" + Password
    void sendAuthRequest();                             // "~a"
    void sendChallengeAnswer(const QByteArray& answer); // 15 raw bytes, no SafeChars
    void sendQuit();                                    // "e"

    // --- session ---
    void openChatConnection();
    void onSocketConnected();
    // The service's web host, and the maker's, as URL starts.
    QString webUrl(const QString& path) const { return u"http://" + m_httpServer + path; }
    QString makerUrl(const QString& path) const { return u"http://" + makerHost() + path; }
    // RemotePort - 3000: the server number the maker's host knows.
    QString serverNumber() const { return QString::number(int(m_remotePort) - 3000); }
    // Counter + 1 and a download tagged kind + counter. Throws what the agent throws.
    bool startRequest(const QString& kind, const QString& url, bool allowRedirect,
                      const QByteArray& postBody = QByteArray());
    void startUpdateCheck();
    bool isStale(const QVariant& tag, QString& kind) const;
    void onWebComplete(HttpRequest* request);
    void onWebError(qint32 code, const QString& description, const QVariant& tag);
    void onSessionIdReply(HttpRequest* request);
    void onUpdateCheckReply(HttpRequest* request);
    void onChannelListReply(const QByteArray& body);
    void onFriendListReply(const QByteArray& body);
    void onMsgInfoReply(const QByteArray& body);
    void onGamesReply(const QByteArray& body);
    void onClientUsersReply(const QByteArray& body);
    // The operations the service dropped: report, send nothing.
    void notSupported();

    // --- session hooks ---
    void onLoginAccepted(const QString& nick);
    void onServerDisconnect(QByteArrayView line);
    void onChallenge(QByteArrayView line);
    void requestFriendList();
    void handleSocketError(int number, const QString& description);
    // Ends a session: timer, socket, session state, channels, friends and the receive buffer.
    void resetSession();
    // Empties the receive buffer (also when a lost connection is to be retried).
    void dropReceiveBuffer();

    // --- receive pass ---
    void onDataArrival(qint64 bytesTotal);
    void holdPending(QByteArrayView bytes);
    void onSocketClosed();
    void onTimerExpired();
    void receivePass();
    void dispatchLine(QByteArrayView line);
    void reportOverLongLine();
    static const LineHandler* dispatchTable();

    // One handler per command letter.
    void onLoginOk(QByteArrayView line);         // a
    void onLoginDenied(QByteArrayView line);     // b
    void onPasswordRequest(QByteArrayView line); // c
    void onSessionEnd(QByteArrayView line);      // e
    void onChannelLine(QByteArrayView line);     // g
    void onDialogLine(QByteArrayView line);      // h
    void onDialogControl(const QString& peer, QByteArrayView payload, qint32 rights);
    void onUserList(QByteArrayView line);      // j
    void onUserInfo(QByteArrayView line);      // k
    void onChannelMode(QByteArrayView line);   // n
    void onChannelInfo(QByteArrayView line);   // o
    void onOpMute(QByteArrayView line);        // |
    void onJoinLeave(QByteArrayView line);     // +
    void onFriendState(QByteArrayView line);   // =
    void onWebNotice(QByteArrayView line);     // >
    void onClientAuth(QByteArrayView line);    // ~
    void onCaseMode(QByteArrayView line);      // :
    void onServerTime(QByteArrayView line);    // ;
    void onPingEcho(QByteArrayView line);      // J
    void onIgnoreList(QByteArrayView line);    // L
    void onUnignored(QByteArrayView line);     // O
    void onIgnored(QByteArrayView line);       // P
    void onServerId(QByteArrayView line);      // p
    void onUserCount(QByteArrayView line);     // s
    void onNoSuchChannel(QByteArrayView line); // v
    void onNoSuchUser(QByteArrayView line);    // x
    void onServerRights(QByteArrayView line);  // !
    void onGameLine(QByteArrayView line);      // ,
    void onIgnoredLine(QByteArrayView line);   // $ 6 7 X i q r w y z
    void onUnknownLine(QByteArrayView line);   // anything else

    // Flood and scroll protection; both return true when the line is to be dropped.
    bool dialogScrollDrops(QByteArrayView sender);
    bool joinFloodSuppresses(QByteArrayView channel, QByteArrayView nick);
    void countOwnJoin(QByteArrayView nick, int delta);

    void protocolError(const QString& text) { emit evError(4, text, false); }

    Platform& m_platform;
    EngineAppServices* m_app = nullptr;
    QString m_makerHost;
    HttpUserAgent* m_agent = nullptr;
    TcpSocket* m_socket = nullptr;
    TaggedTimer* m_timer = nullptr;

    // Settings of the session (Initialize).
    QString m_username;
    QString m_password;
    QString m_serverName;
    QString m_httpServer;
    quint16 m_remotePort = 0;
    QString m_autoJoinMsg;
    QString m_autoLeaveMsg;

    // Session state.
    bool m_initialized = false;
    QString m_sid;
    qint32 m_requestCounter = 0;
    qint32 m_staleCutoff = 0;
    bool m_loggedIn = false;
    bool m_reconnecting = false;
    qint32 m_attempts = 0;
    bool m_invisible = false;
    QString m_wanAddress;
    QString m_serverAlias;
    qint32 m_serverRights = 0;
    int m_joinedCount = 0;
    KeyedList<NorvoChannel> m_channels;
    NorvoChatUsers m_friends;

    // Receive side.
    LineCutter m_cutter;
    wire::NameCache m_names;           // channel and nick texts of the receive pass
    QString m_spareText;               // a free text's allocation, handed on to the next line
    QString m_spareAddress;            // the same for a joining user's address
    QByteArray m_pending;              // bytes that arrived while a pass was dispatching
    bool m_pendingDiscard = false;     // dropping an over-long line's rest among those bytes
    QList<qsizetype> m_pendingDropped; // where in them over-long lines were dropped (to report)
    bool m_cutterTailDropped = false;  // the over-long line began in the cutter's unfinished tail
    bool m_receiveBusy = false;
    bool m_dropBuffered = false; // a reset during the pass: drop the old connection's lines
    bool m_channelListBusy = false;

    struct DialogScroll {
        QByteArray lastSender;
        qint64 lastTick = 0;
        int count = 0;
        bool ignoring = false;
    } m_scroll;

    struct JoinFlood {
        QByteArray channel;
        QByteArray nick;
        qint64 windowStart = 0;
        int count = 0;
        bool suppressed = false;
    } m_joinFlood;

    bool m_ringUpSeen = false;
    qint64 m_lastRingUp = 0;
};
