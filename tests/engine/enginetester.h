#pragma once

#include "engine/norvoengine.h"
#include "platform/testing/fakeplatform.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

// Test access to the engine's private session state and login lines.
class NorvoEngineTester {
public:
    static void setUsername(NorvoEngine& e, const QString& v) { e.m_username = v; }
    static void setPassword(NorvoEngine& e, const QString& v) { e.m_password = v; }
    static void setSid(NorvoEngine& e, const QString& v) { e.m_sid = v; }
    static void setHttpServer(NorvoEngine& e, const QString& v) { e.m_httpServer = v; }
    static void setWanAddress(NorvoEngine& e, const QString& v) { e.m_wanAddress = v; }
    static void setServerRights(NorvoEngine& e, qint32 v) { e.m_serverRights = v; }
    static void setServerAlias(NorvoEngine& e, const QString& v) { e.m_serverAlias = v; }
    static void setLoggedIn(NorvoEngine& e, bool v) { e.m_loggedIn = v; }
    static void setAttempts(NorvoEngine& e, qint32 v) { e.m_attempts = v; }
    static void setReconnecting(NorvoEngine& e, bool v) { e.m_reconnecting = v; }
    static int joinedCount(const NorvoEngine& e) { return e.m_joinedCount; }
    static bool loggedIn(const NorvoEngine& e) { return e.m_loggedIn; }
    static qint32 attempts(const NorvoEngine& e) { return e.m_attempts; }
    static NorvoChatUsers& friends(NorvoEngine& e) { return e.m_friends; }
    static KeyedList<NorvoChannel>& channels(NorvoEngine& e) { return e.m_channels; }
    static qsizetype buffered(const NorvoEngine& e) { return e.m_cutter.buffered() + e.m_pending.size(); }
    static TaggedTimer* timer(NorvoEngine& e) { return e.m_timer; }

    static void sendProtocolHello(NorvoEngine& e) { e.sendProtocolHello(); }
    static void sendClientId(NorvoEngine& e) { e.sendClientId(); }
    static void sendLogin(NorvoEngine& e) { e.sendLogin(); }
    static void sendPassword(NorvoEngine& e) { e.sendPassword(); }
    static void sendAuthRequest(NorvoEngine& e) { e.sendAuthRequest(); }
    static void sendQuit(NorvoEngine& e) { e.sendQuit(); }
    static void resetSession(NorvoEngine& e) { e.resetSession(); }
    static qint32 requestCounter(const NorvoEngine& e) { return e.m_requestCounter; }
    static bool initialized(const NorvoEngine& e) { return e.m_initialized; }

    // A web reply body handed to its parser, as the dispatch does for that kind.
    static void webReply(NorvoEngine& e, const QString& kind, const QByteArray& body) {
        if (kind == u"CHNL")
            e.onChannelListReply(body);
        else if (kind == u"FRDL")
            e.onFriendListReply(body);
        else if (kind == u"MSIN")
            e.onMsgInfoReply(body);
        else if (kind == u"PROP")
            e.onGamesReply(body);
        else if (kind == u"CUSR")
            e.onClientUsersReply(body);
    }
};

// The application object's parts the engine uses, with fixed values.
class FakeAppServices : public EngineAppServices {
public:
    QString os = QStringLiteral("TestOS 1");
    QString uuid = QStringLiteral("{12345678-ABCD-ABCD-ABCD-123456789ABC}");
    QStringList properties;
    int games = 0;
    QString OS() const override { return os; }
    QString UUID() const override { return uuid; }
    void UpdateProperties(const QString& text) override {
        properties << text;
        games = int(text.count(u'\n'));
    }
    int gameCount() const override { return games; }
};

// Every event of the engine as one text, in the order raised: «ChnMsg(Lobby|Anna|Hallo|97|6)».
// User lists print as «[Anna:6:a,Bob:0:]» (name, rights, "a" when away).
class EventLog : public QObject {
public:
    explicit EventLog(NorvoEngine& engine, bool withSocket = false);
    QStringList events;
    int socketRecv = 0; // evSocket(true) count
    int socketSent = 0; // evSocket(false) count
    QStringList take() { return std::exchange(events, {}); }

private:
    void add(const QString& name, const QStringList& args) { events << name + u'(' + args.join(u'|') + u')'; }
    bool m_withSocket;
};

// A connected engine on a fake platform, with every event logged.
struct EngineFixture {
    FakePlatform platform;
    NorvoEngine engine{platform};
    FakeSocket* socket = platform.lastSocket();
    EventLog log{engine};

    EngineFixture(const QString& username = QStringLiteral("Me"), qint32 rights = 0) {
        NorvoEngineTester::setUsername(engine, username);
        NorvoEngineTester::setServerRights(engine, rights);
        socket->acceptConnection();
        // The login lines the connection starts with are the session tests' business.
        log.take();
        log.socketSent = 0;
        socket->takeWritten();
    }
    void feed(const QByteArray& bytes) { socket->receive(bytes); }
    QByteArray written() { return socket->takeWritten(); }
};
