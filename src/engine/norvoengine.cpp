/*
 * Runs a chat session from login to logout: a web request for the session ID, a line-based socket
 * connection, retries after a loss, and the final cleanup. Initialize must succeed before Connect,
 * and resetSession withdraws that permission, so each ended session needs a new Initialize. One
 * timer serves every wait, and its tag tells onTimerExpired which wait ran out. Socket errors, a
 * close by the peer and connect timeouts meet in handleSocketError, which either schedules
 * Reconnect or ends the session. Outcomes reach the application as signals.
 */
#include "engine/norvoengine.h"

#include "engine/wireformat.h"
#include "http/httprequest.h"
#include "http/httpuseragent.h"
#include "platform/taggedtimer.h"
#include "platform/tcpsocket.h"
#include "support/deployment.h"
#include "support/encoding.h"
#include "support/norvo32.h"
#include "support/norvoerror.h"
#include "support/textfields.h"

namespace {

// The cast to unsigned shows negative numbers as their 32-bit pattern: -1 gives FFFFFFFF instead
// of a minus sign and a digit.
QString hexNumber(qint32 number) {
    return QString::number(quint32(number), 16).toUpper();
}

} // namespace

NorvoEngine::NorvoEngine(Platform& platform, QObject* parent) : QObject(parent), m_platform(platform) {
    // Qt needs the type registered before it can carry a NorvoChatUsers value through a queued
    // signal.
    qRegisterMetaType<NorvoChatUsers>();
    m_agent = new HttpUserAgent(m_platform, this);
    // A first value without the operating system's name; Initialize replaces it with the longer
    // text once a session is prepared.
    m_agent->UserAgent = UserAgentText();
    m_socket = m_platform.createSocket(this);
    m_timer = m_platform.createTimer(this);
    connect(m_agent, &HttpUserAgent::Complete, this, &NorvoEngine::onWebComplete);
    connect(m_agent, &HttpUserAgent::Error, this, &NorvoEngine::onWebError);
    connect(m_socket, &TcpSocket::connected, this, &NorvoEngine::onSocketConnected);
    connect(m_socket, &TcpSocket::dataArrival, this, &NorvoEngine::onDataArrival);
    connect(m_socket, &TcpSocket::closed, this, &NorvoEngine::onSocketClosed);
    connect(m_socket, &TcpSocket::error, this, &NorvoEngine::handleSocketError);
    connect(m_timer, &TaggedTimer::timeout, this, &NorvoEngine::onTimerExpired);
}

NorvoEngine::~NorvoEngine() = default;

QString NorvoEngine::makerHost() const {
    return m_makerHost.isEmpty() ? Deployment::current().makerHost : m_makerHost;
}

bool NorvoEngine::IsLegalNick(const QString& rstrNick) {
    return wire::isLegalNick(rstrNick);
}

bool NorvoEngine::IsLegalChn(const QString& rstrChannel) {
    return wire::isLegalChn(rstrChannel);
}

bool NorvoEngine::Connected() const {
    return m_socket->isConnected();
}

// The stored outside address wins while there is one. resetSession clears it, after which the
// socket's own address is reported again.
QString NorvoEngine::LocalIP() const {
    return m_wanAddress.isEmpty() ? m_socket->localAddress() : m_wanAddress;
}

// An illegal text is ignored and the previous message stays in force. Initialize differs: there an
// illegal text leaves the message empty.
void NorvoEngine::setAutoJoinMsg(const QString& value) {
    if (wire::isLegalArg(value))
        m_autoJoinMsg = value;
}

void NorvoEngine::setAutoLeaveMsg(const QString& value) {
    if (wire::isLegalArg(value))
        m_autoLeaveMsg = value;
}

// ---------------------------------------------------------------------------------------------
// Send path

void NorvoEngine::SendLine(QString text) {
    // Without a connection the line is dropped silently, so callers such as Disconnect can send
    // without checking first.
    if (!m_socket->isConnected())
        return;
    // Works on the copy taken by value, and before the line feed is added, so the terminator is
    // not part of what gets converted.
    norvo32::SafeChars(text);
    QByteArray bytes = TextToBytes(text);
    bytes.append('\n');
    try {
        m_socket->write(bytes);
    } catch (const NorvoError& e) {
        // Reported as not fatal: the session stays as it is, and the activity signal below is
        // skipped because nothing was sent.
        emit evError(2, u"Socket.Write critical error! " + hexNumber(e.number()) + u' ' + e.description(),
                     false);
        return;
    }
    emit evSocket(false);
}

void NorvoEngine::sendProtocolHello() {
    SendLine(QStringLiteral("{2"));
}

void NorvoEngine::sendClientId() {
    SendLine(u"AClient: X" + UserAgentText());
}

// With a session ID the line carries both parts: name Bob and ID X1 give "aBob#X1". Without one it
// is just "aBob".
void NorvoEngine::sendLogin() {
    if (m_sid.isEmpty())
        SendLine(u'a' + m_username);
    else
        SendLine(u'a' + m_username + u'#' + m_sid);
}

void NorvoEngine::sendPassword() {
    SendLine(u'b' + m_password);
}

void NorvoEngine::sendAuthRequest() {
    SendLine(QStringLiteral("~a"));
}

// Writes without testing the connection or the length; onChallenge has checked both before
// calling.
void NorvoEngine::sendChallengeAnswer(const QByteArray& answer) {
    // The answer is binary: it bypasses SafeChars and the activity signal.
    QByteArray bytes("~b#21#");
    bytes += answer;
    bytes += '\n';
    try {
        m_socket->write(bytes);
    } catch (const NorvoError& e) {
        emit evError(2, u"Socket.Write critical error! " + hexNumber(e.number()) + u' ' + e.description(),
                     false);
    }
}

void NorvoEngine::sendQuit() {
    SendLine(QStringLiteral("e"));
}

// ---------------------------------------------------------------------------------------------
// Session

bool NorvoEngine::Initialize(const QString& rstrUsername, const QString& rstrPassword,
                             const QString& rstrServer, const QString& rstrHTTPServer, quint16 iPort,
                             const QString& rstrAutoJoinMsg, const QString& rstrAutoLeaveMsg) {
    // A refused nickname returns before anything is assigned, so the settings of an earlier call
    // stay intact.
    if (!IsLegalNick(rstrUsername))
        return false;
    m_username = rstrUsername;
    m_password = rstrPassword;
    m_serverName = rstrServer;
    m_httpServer = rstrHTTPServer;
    m_remotePort = iPort;
    // Like the property setters: a text with "#" or a line break would end its field or start
    // a second command line, so it is not used.
    m_autoJoinMsg = wire::isLegalArg(rstrAutoJoinMsg) ? rstrAutoJoinMsg : QString();
    m_autoLeaveMsg = wire::isLegalArg(rstrAutoLeaveMsg) ? rstrAutoLeaveMsg : QString();
    m_agent->Cookies.Clear();
    m_agent->setSecrets({m_password});
    QString agentText = UserAgentText();
    // Cuts off the last character and puts a closing parenthesis back after the system name: "N
    // (a)" with system "Linux" becomes "N (a; Linux)". This relies on UserAgentText() ending in a
    // parenthesis. Without an application object the name is empty.
    agentText.chop(1);
    agentText += u"; " + (m_app ? m_app->OS() : QString()) + u')';
    m_agent->UserAgent = agentText;
    m_socket->setRemote(m_serverName, m_remotePort);
    m_initialized = true;
    return true;
}

void NorvoEngine::Connect(bool bInvisible) {
    if (!m_initialized)
        throw NorvoError(9, QStringLiteral("NorvoEngine"),
                         QStringLiteral("NorvoEngine.Connect: Initialize before connect"));
    if (m_socket->state() != TcpSocket::Closed) {
        // A failed close is ignored here, because the old connection is being given up anyway.
        try {
            m_socket->close();
        } catch (const NorvoError&) {
        }
        dropReceiveBuffer();
        emit evStatusMsg(u"DEBUG: Connect: Cleanup: " + QString::number(int(m_socket->state())));
    }
    emit evStatusMsg(u"Retrieving session ID from " + m_httpServer);
    m_invisible = bInvisible;
    // Started before the request, so the wait also covers a login request that never completes.
    // Before the first accepted login such a timeout is fatal, since handleSocketError retries
    // only when m_loggedIn is set.
    m_timer->start(ConnectTimeoutMs, ConnectTimeout);
    // The URL carries the password: it never goes into a status line or an error text.
    const QString url =
        webUrl(u"/api/login?login=" + UrlEncode(m_username, false) + u";pw=" + UrlEncode(m_password, false) +
               u";format=text;server=" + QString::number(m_remotePort) + u";client=norvo");
    // A false result and an exception both end up as `started` being false, so the two kinds of
    // failure share one exit.
    bool started = false;
    try {
        started = startRequest(QStringLiteral("SNID"), url, true);
    } catch (const NorvoError&) {
        started = false;
    }
    if (!started) {
        // The reset comes before the signal. A slot may start a new session straight away, and a
        // reset after the signal would tear that one down. The other fatal paths keep the same
        // order.
        resetSession();
        emit evError(3, QStringLiteral("doConnect: error retrieving SID"), true);
    }
}

// A connect that fails at once ends the session, even during a reconnect. Failures the socket
// reports later go through handleSocketError and may be retried.
void NorvoEngine::openChatConnection() {
    emit evStatusMsg(u"Connecting to " + m_serverName + u':' + QString::number(m_remotePort));
    try {
        dropReceiveBuffer();
        m_socket->setRemote(m_serverName, m_remotePort);
        m_socket->connectToRemote();
    } catch (const NorvoError& e) {
        resetSession();
        emit evError(2, u"SOCKET: connect failed: " + e.description(), true);
    }
}

void NorvoEngine::onSocketConnected() {
    // The connection can be gone again by the time the signal is handled. That is treated as
    // fatal, without a retry.
    if (!m_socket->isConnected()) {
        resetSession();
        emit evError(2, QStringLiteral("Connection lost"), true);
        return;
    }
    emit evStatusMsg(QStringLiteral("Connection established"));
    // The order is hello, client ID, login. The password is not part of this sequence; sendLogin
    // adds the session ID when there is one.
    sendProtocolHello();
    emit evStatusMsg(QStringLiteral("Sending client ID"));
    sendClientId();
    emit evStatusMsg(u"Logging in as " + m_username);
    sendLogin();
}

void NorvoEngine::Reconnect() {
    // Without a session ID there is nothing to resume, so the call does nothing.
    if (m_sid.isEmpty())
        return;
    // Serves two cases: an invisible session going visible, and a retry after a loss. Only the
    // retry sets m_reconnecting, which later makes onLoginAccepted emit evReconnect(false) instead
    // of evConfirmConnect.
    if (m_invisible) {
        emit evStatusMsg(QStringLiteral("Going visible..."));
        GetFriendList();
        // The friends request may have failed in a way that ended the session.
        if (m_sid.isEmpty())
            return;
    } else {
        m_reconnecting = true;
        emit evStatusMsg(u"Trying to reconnect (" + QString::number(m_attempts) + u" of " +
                         QString::number(MaxReconnectAttempts) + u')');
    }
    m_invisible = false;
    // Must precede openChatConnection: if that fails at once, resetSession stops the timer.
    // Started afterwards, the timer would run on for a session that has already ended.
    m_timer->start(ConnectTimeoutMs, ConnectTimeout);
    if (!m_socket->isConnected()) {
        // A connection still being set up is dropped for the new attempt.
        if (m_socket->state() != TcpSocket::Closed) {
            try {
                m_socket->close();
            } catch (const NorvoError&) {
            }
        }
        openChatConnection();
    }
}

// `bForce` skips the web logouts and the wait, `bKeepSID` skips the session logout, and
// `bNoNorvoLogout` skips the logout at the maker's host. With all three false, a visible session
// with an ID sends the quit line, starts both logout requests and then waits for the server.
// Without a session ID neither request is made.
void NorvoEngine::Disconnect(bool bForce, bool bKeepSID, bool bNoNorvoLogout) {
    sendQuit();
    if (!bForce && !m_sid.isEmpty()) {
        if (!bKeepSID) {
            // A logout request that cannot be started must not keep the session from ending, so
            // its exception is swallowed.
            try {
                startRequest(QStringLiteral("LOUT"), URLSession() + u"logout", false);
            } catch (const NorvoError&) {
            }
        }
        if (!bNoNorvoLogout) {
            try {
                startRequest(
                    QStringLiteral("CLGO"), makerUrl(QStringLiteral("/client/logout")), false,
                    TextToBytes(QString(u"n=" + UrlEncode(m_username, false) + u"&s=" + serverNumber())));
            } catch (const NorvoError&) {
            }
        }
    }
    // The session stays alive during this wait. It ends when the server's goodbye line arrives,
    // when the socket fails or closes, or at the latest when the timer expires.
    if (!bForce && !m_invisible) {
        m_timer->start(DisconnectWaitMs, DisconnectWait);
        return;
    }
    resetSession();
    emit evDisconnect(QString(), 0);
}

// Each call begins the keep-alive period anew. If it runs out without another call, onTimerExpired
// disconnects.
void NorvoEngine::PingPong() {
    m_timer->start(KeepAliveMs, KeepAlive);
}

// ---------------------------------------------------------------------------------------------
// Session hooks

void NorvoEngine::onLoginAccepted(const QString& nick) {
    // Ends the connect timeout begun in Connect or Reconnect; left running, it would report a
    // failed connect for a working session.
    m_timer->stop();
    // Only a difference in letter case is adopted: "bob" becomes "Bob", while an entirely
    // different name leaves m_username alone.
    if (nick != m_username && nick.compare(m_username, Qt::CaseInsensitive) == 0) {
        m_username = nick;
        emit evStatusMsg(u"Server changed nickname case, you're now known as " + m_username);
    }
    // The first user-information reply of a session fills ServerAlias; the "128#" message comes
    // back from the server carrying our own rights.
    GetUserInfo(m_username);
    SendC2C(m_username, u"128#" + RandomLetters(8));
    m_loggedIn = true;
    // The flag is copied before it is cleared, because it still selects the signal below. Zeroing
    // m_attempts gives the next loss the full number of retries.
    const bool wasReconnect = m_reconnecting;
    m_reconnecting = false;
    m_attempts = 0;
    if (wasReconnect)
        emit evReconnect(false);
    else
        emit evConfirmConnect(m_username, false);
}

void NorvoEngine::onServerDisconnect(QByteArrayView line) {
    // Stays 0 for a bare one-byte line or an unlisted letter; a second byte of 'B', for example,
    // gives 2.
    qint32 kind = 0;
    if (line.size() > 1) {
        switch (line[1]) {
        case 'A':
            kind = 1;
            break; // kicked from the server by a person
        case 'B':
            kind = 2;
            break; // kicked by the server
        case 'C':
            kind = 3;
            break; // replaced by another login
        default:
            break;
        }
    }
    // The text is taken out of the line before the reset, which drops received data.
    const QString param = wire::text(wire::getField(line, 3, true));
    resetSession();
    emit evDisconnect(param, kind);
}

void NorvoEngine::onChallenge(QByteArrayView line) {
    wire::Fields f;
    if (wire::splitFields(3, line, f) < 5) {
        protocolError(QStringLiteral("PROTO: invalid challenge"));
        return;
    }
    emit evStatusMsg(QStringLiteral("Challenge received, sending answer"));
    QByteArray answer;
    // Any exception leaves the answer empty, so it fails the length check below and takes the same
    // error path as an answer of the wrong size.
    try {
        std::array<qint32, 5> values{};
        for (int i = 0; i < 5; ++i)
            values[i] = wire::toInt(f[i]);
        answer = norvo32::Challenge(values, norvo32::ChallengeKey());
    } catch (...) {
        answer.clear();
    }
    if (answer.size() != 8) {
        protocolError(QStringLiteral("PROTO: error calculating challenge answer"));
        return;
    }
    // Needed here because sendChallengeAnswer writes directly and, unlike SendLine, does not test
    // the connection.
    if (!m_socket->isConnected()) {
        emit evError(2, QStringLiteral("SOCKET: Unexpected connection loss"), false);
        return;
    }
    sendChallengeAnswer(answer);
}

void NorvoEngine::requestFriendList() {
    GetFriendList();
}

// Decides between a retry and the end of the session. An aborted, reset or timed-out connection is
// retried after a login while attempts remain. An unknown host is retried only when a reconnect is
// already under way. Other error numbers are fatal at once.
void NorvoEngine::handleSocketError(int number, const QString& description) {
    // While waiting for the server's goodbye after Disconnect, a lost connection is that
    // goodbye: the session ends instead of being retried.
    if (m_timer->isActive() && m_timer->tag() == DisconnectWait) {
        resetSession();
        emit evDisconnect(QString(), 0);
        return;
    }
    // m_loggedIn survives a loss that is retried, so a retry failing before its own login still
    // qualifies for another. m_attempts counts the losses since the last accepted login.
    const bool mayRetry = m_attempts < MaxReconnectAttempts && m_loggedIn;
    bool fatal = true;
    if (number == TcpSocket::ErrConnectionAborted || number == TcpSocket::ErrConnectionReset ||
        number == ErrConnectTimeout)
        fatal = !mayRetry;
    else if (number == TcpSocket::ErrHostNotFound)
        fatal = !(mayRetry && m_reconnecting);
    if (fatal)
        resetSession();
    emit evError(2, u"SOCKET: " + QString::number(number) + u": " + description, fatal);
    if (fatal)
        return;
    // Closes only the socket. A resetSession here would clear the session ID, and Reconnect would
    // then return without doing anything.
    try {
        m_socket->close();
    } catch (const NorvoError&) {
    }
    dropReceiveBuffer();
    ++m_attempts;
    m_timer->start(ReconnectWaitMs, ReconnectWait);
    if (m_attempts == 1)
        emit evStatusMsg(QStringLiteral("Connection lost, reconnecting in 15 seconds"));
    else
        emit evStatusMsg(QStringLiteral("Reconnect failed, trying again in 15 seconds"));
    // Announces that a reconnect is pending; evReconnect(false) from onLoginAccepted is the
    // counterpart once the login succeeds.
    emit evReconnect(true);
}

void NorvoEngine::onSocketClosed() {
    // The server closing without an "e" line is a lost connection, retried like a reset one.
    handleSocketError(TcpSocket::ErrConnectionAborted, QStringLiteral("Connection closed by peer"));
}

void NorvoEngine::onTimerExpired() {
    // The tag is read and the timer stopped before the dispatch, because the handlers may start
    // the next wait. Stopping afterwards would cancel it.
    const int tag = m_timer->tag();
    m_timer->stop();
    switch (tag) {
    case ConnectTimeout:
        handleSocketError(ErrConnectTimeout, QStringLiteral("Connect failed: Timeout"));
        break;
    case DisconnectWait:
        resetSession();
        emit evDisconnect(QString(), 0);
        break;
    case ReconnectWait:
        Reconnect();
        break;
    case KeepAlive:
        // The full logout, not a forced one: a visible session then goes on to the DisconnectWait
        // stage with the same timer.
        Disconnect(false, false, false);
        break;
    default:
        break;
    }
}

// Returns the engine to the state before Initialize. User name, password and server settings are
// kept, and no disconnect signal is sent: the caller reports the reason afterwards.
void NorvoEngine::resetSession() {
    m_timer->stop();
    // Records how far request numbering had come at the reset, as a dividing mark between this
    // session's requests and later ones.
    m_staleCutoff = m_requestCounter;
    m_agent->Cookies.Clear();
    m_reconnecting = false;
    try {
        m_socket->close();
    } catch (const NorvoError& e) {
        // A failed close is reported as not fatal, and the rest of the cleanup still runs.
        emit evError(2, u"safeShutdown: " + QString::number(e.number()) + u": " + e.description(), false);
    }
    m_sid.clear();
    m_serverAlias.clear();
    m_wanAddress.clear();
    m_initialized = false;
    m_loggedIn = false;
    m_invisible = false;
    m_serverRights = 0;
    m_joinedCount = 0;
    m_channels.clear();
    m_friends.clear();
    dropReceiveBuffer();
}

void NorvoEngine::dropReceiveBuffer() {
    // An unfinished line of the old connection must never be glued to the first line of the next
    // one. Inside a pass the current line is still in use: the pass drops the rest itself.
    m_pending.clear();
    m_pendingDiscard = false;
    m_pendingDropped.clear();
    m_cutterTailDropped = false;
    // LineCutter hands out lines as views into its buffer, and clearing it would invalidate the
    // one being handled, for instance when onServerDisconnect resets the session. During a pass
    // the wish is therefore only noted.
    if (m_receiveBusy)
        m_dropBuffered = true;
    else
        m_cutter.clear();
}
