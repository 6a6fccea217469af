#include "engine/norvoengine.h"

#include "engine/wireformat.h"
#include "platform/taggedtimer.h"
#include "platform/tcpsocket.h"
#include "support/encoding.h"
#include "support/norvo32.h"
#include "support/norvoerror.h"
#include "support/textfields.h"

namespace {

QString hexNumber(qint32 number) {
    return QString::number(quint32(number), 16).toUpper();
}

} // namespace

NorvoEngine::NorvoEngine(Platform& platform, QObject* parent) : QObject(parent), m_platform(platform) {
    qRegisterMetaType<NorvoChatUsers>();
    m_socket = m_platform.createSocket(this);
    m_timer = m_platform.createTimer(this);
    connect(m_socket, &TcpSocket::dataArrival, this, &NorvoEngine::onDataArrival);
    connect(m_socket, &TcpSocket::closed, this, &NorvoEngine::onSocketClosed);
    connect(m_socket, &TcpSocket::error, this, &NorvoEngine::handleSocketError);
    connect(m_timer, &TaggedTimer::timeout, this, &NorvoEngine::onTimerExpired);
}

NorvoEngine::~NorvoEngine() = default;

bool NorvoEngine::IsLegalNick(const QString& rstrNick) {
    return wire::isLegalNick(rstrNick);
}

bool NorvoEngine::IsLegalChn(const QString& rstrChannel) {
    return wire::isLegalChn(rstrChannel);
}

bool NorvoEngine::Connected() const {
    return m_socket->isConnected();
}

QString NorvoEngine::LocalIP() const {
    return m_wanAddress.isEmpty() ? m_socket->localAddress() : m_wanAddress;
}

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
    if (!m_socket->isConnected())
        return;
    norvo32::SafeChars(text);
    QByteArray bytes = TextToBytes(text);
    bytes.append('\n');
    try {
        m_socket->write(bytes);
    } catch (const NorvoError& e) {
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
// Session hooks

void NorvoEngine::onLoginAccepted(const QString& nick) {
    m_timer->stop();
    if (nick != m_username && nick.compare(m_username, Qt::CaseInsensitive) == 0) {
        m_username = nick;
        emit evStatusMsg(u"Server changed nickname case, you're now known as " + m_username);
    }
    // The first user-information reply of a session fills ServerAlias; the "128#" message comes
    // back from the server carrying our own rights.
    GetUserInfo(m_username);
    SendC2C(m_username, u"128#" + RandomLetters(8));
    m_loggedIn = true;
    const bool wasReconnect = m_reconnecting;
    m_reconnecting = false;
    m_attempts = 0;
    if (wasReconnect)
        emit evReconnect(false);
    else
        emit evConfirmConnect(m_username, false);
}

void NorvoEngine::onServerDisconnect(QByteArrayView line) {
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
    if (!m_socket->isConnected()) {
        emit evError(2, QStringLiteral("SOCKET: Unexpected connection loss"), false);
        return;
    }
    sendChallengeAnswer(answer);
}

void NorvoEngine::requestFriendList() {
    // TODO(session): GetFriendList once the web calls are in.
}

void NorvoEngine::handleSocketError(int number, const QString& description) {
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
    emit evReconnect(true);
}

void NorvoEngine::onSocketClosed() {
    // The server closing without an "e" line is a lost connection, retried like a reset one.
    handleSocketError(TcpSocket::ErrConnectionAborted, QStringLiteral("Connection closed by peer"));
}

void NorvoEngine::onTimerExpired() {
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
    case ReconnectWait: // TODO(session): Reconnect()
    case KeepAlive:     // TODO(session): Disconnect(false, false, false)
    default:
        break;
    }
}

void NorvoEngine::resetSession() {
    m_timer->stop();
    m_staleCutoff = m_requestCounter;
    // TODO(session): clear the user agent's cookies.
    m_reconnecting = false;
    try {
        m_socket->close();
    } catch (const NorvoError& e) {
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
    m_pendingOverLong = 0;
    if (m_receiveBusy)
        m_dropBuffered = true;
    else
        m_cutter.clear();
}
