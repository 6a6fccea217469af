/*
 * Carries one HTTP exchange through the signals of a socket and a timer. send checks the URL and
 * starts connecting, onConnected writes the request, onDataArrival collects the answer, and
 * onClosed takes the close as its end, parses it and tells the agent. Failures after the argument
 * checks go to the agent through fail instead of being thrown. The handlers share m_cancelled:
 * while it is set they return without acting, until another send clears it.
 */
#include "http/httprequest.h"

#include "http/httpresponse.h"
#include "http/httpuseragent.h"
#include "platform/platform.h"
#include "platform/taggedtimer.h"
#include "platform/tcpsocket.h"
#include "support/blob.h"
#include "support/encoding.h"
#include "support/norvoerror.h"
#include "support/textfields.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

const QString SendSource = QStringLiteral("HttpRequest.send");

// A port text that is no whole number leaves 0 (and so port 80).
qint64 portNumber(const QString& text) {
    bool ok = false;
    const qint64 port = text.toLongLong(&ok);
    return ok ? port : 0;
}

} // namespace

HttpRequest::HttpRequest(Platform& platform, QObject* parent) : QObject(parent) {
    m_socket = platform.createSocket(this);
    m_timer = platform.createTimer(this);
    connect(m_socket, &TcpSocket::connected, this, &HttpRequest::onConnected);
    connect(m_socket, &TcpSocket::dataArrival, this, &HttpRequest::onDataArrival);
    connect(m_socket, &TcpSocket::closed, this, &HttpRequest::onClosed);
    connect(m_socket, &TcpSocket::error, this, &HttpRequest::onSocketError);
    connect(m_timer, &TaggedTimer::timeout, this, &HttpRequest::onTimeout);
}

HttpRequest::~HttpRequest() {
    release();
}

// The comparison is case sensitive, and Method may still be empty before send fills in "GET"; the
// answer is false until then.
bool HttpRequest::AllowRedirect() const {
    return m_allowRedirect && (Method == QLatin1String("GET") || Method == QLatin1String("HEAD"));
}

void HttpRequest::send(HttpUserAgent* manager, const QString& requestId, const QString& url) {
    if (requestId.isEmpty())
        throw NorvoError(NorvoError::AppBase, SendSource, QStringLiteral("Illegal request ID"));
    if (Method.isEmpty())
        Method = QStringLiteral("GET");

    const QString trimmed = url.trimmed();
    if (!trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        throw NorvoError(NorvoError::AppBase, SendSource, QStringLiteral("Illegal URL"));

    const QString hostPart = GetField(trimmed, QStringLiteral("/"), 7, true);
    QString host = hostPart;
    qint64 port = 0;
    const qsizetype colon = hostPart.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = hostPart.left(colon);
        port = portNumber(hostPart.mid(colon + 1));
    }
    if (port <= 0)
        port = 80;
    // Checked before the cast to quint16 below, which would silently turn 65616 into port 80.
    if (port > 65535)
        throw NorvoError(NorvoError::AppBase, SendSource, QStringLiteral("Illegal port"));

    const qsizetype slash = trimmed.indexOf(QLatin1Char('/'), 7);
    m_path = slash < 0 ? QStringLiteral("/") : trimmed.mid(slash);
    // The checks that throw are all above, so a refused URL leaves the previous exchange's URL,
    // host and socket untouched.
    m_url = trimmed;
    m_host = host;
    m_port = quint16(port);
    m_requestId = requestId;
    m_manager = manager;

    // A redirect reuses the socket of the finished exchange.
    if (m_socket->state() != TcpSocket::Closed) {
        try {
            m_socket->close();
        } catch (const NorvoError&) {
        }
    }
    m_received.clear();
    m_cancelled = false;
    // Without an agent, or with a TimeOut of 0 or less, no timer is started.
    m_timeOut = manager ? manager->TimeOut : 0;
    if (m_timeOut > 0)
        m_timer->start(m_timeOut, 0);

    // A connect error is reported rather than thrown, so the agent's requestFailed can run before
    // send has returned.
    try {
        m_socket->connectToHost(m_host, m_port);
    } catch (const NorvoError&) {
        m_timer->stop();
        fail(NorvoError::AppBase, QStringLiteral("Connect failed"));
    }
}

// Also run by the destructor, so it can run twice. The signals are disconnected before the socket
// is closed, so that closing cannot call back into onClosed.
void HttpRequest::release() {
    m_cancelled = true;
    m_manager = nullptr;
    if (m_timer)
        m_timer->stop();
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        try {
            m_socket->close();
        } catch (const NorvoError&) {
        }
    }
}

void HttpRequest::onConnected() {
    if (m_cancelled)
        return;
    // The time-out bounds only the connecting phase.
    m_timer->stop();
    // Add replaces a record of the same name, so a resend does not double these three. Only gzip
    // is offered because the parser undoes nothing else, and "close" is asked for because the
    // close marks the end of the answer.
    Headers.Add(QStringLiteral("Host"), m_host);
    Headers.Add(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
    Headers.Add(QStringLiteral("Connection"), QStringLiteral("close"));
    const QString head = Method + QLatin1Char(' ') + m_path + QLatin1String(" HTTP/1.0\r\n") +
                         Headers.Text() + Cookies.Text() + QLatin1String("\r\n");
    try {
        // Only the head is converted from text; the body is appended as the bytes it already is.
        m_socket->write(TextToBytes(head) + RequestBody);
    } catch (const NorvoError& e) {
        fail(NorvoError::AppBase, QLatin1String("Socket.Connect: ") + e.description());
    }
}

void HttpRequest::onDataArrival() {
    if (m_cancelled)
        return;
    const QByteArray bytes = m_socket->readAll();
    // Tested before appending, so the buffer never grows past the limit. For the dump, 60000 bytes
    // already held leave room for 5536 more, and a buffer past 65536 takes none.
    if (m_received.size() + bytes.size() > HttpLimits::MaxResponseBytes) {
        // Keep what the dump needs, then give up on the connection.
        m_received +=
            bytes.first(qMin(bytes.size(), qMax<qsizetype>(0, HttpLimits::MaxDumpBytes - m_received.size())));
        // Set before closing, so a closed signal is ignored. onClosed also looks at it after its
        // own call of onDataArrival, to see that the failure has been reported already.
        m_cancelled = true;
        m_timer->stop();
        try {
            m_socket->close();
        } catch (const NorvoError&) {
        }
        writeDebugDump();
        m_received.clear();
        fail(NorvoError::AppBase, QStringLiteral("OnClose: Response larger than 32 MiB"));
        return;
    }
    m_received += bytes;
}

void HttpRequest::onClosed() {
    if (m_cancelled)
        return;
    m_timer->stop();
    onDataArrival(); // anything the close brought along
    if (m_cancelled)
        return;
    try {
        m_socket->close();
    } catch (const NorvoError&) {
    }

    HttpResponse response = HttpResponseParser::parse(m_received, Method == QLatin1String("HEAD"));
    if (!response.ok()) {
        // The dump reads m_received, so it has to come before the clear.
        writeDebugDump();
        m_received.clear();
        fail(NorvoError::AppBase, QLatin1String("OnClose: ") + response.error);
        return;
    }
    // The results are stored and the buffer is emptied before the agent is told, since it may read
    // them or send again from within that call.
    StatusCode = response.statusCode;
    ResponseHeaders = std::move(response.headers);
    Body = std::move(response.body);
    m_received.clear();
    if (m_manager)
        m_manager->requestCompleted(m_requestId);
}

void HttpRequest::onSocketError(int number, const QString& description) {
    if (m_cancelled)
        return;
    m_timer->stop();
    // The socket's own number is passed on here; the other failures use AppBase.
    fail(number, description);
}

void HttpRequest::onTimeout() {
    m_timer->stop();
    if (m_cancelled)
        return;
    // A connection that still comes up after the time-out then finds the flag set, and no request
    // is written.
    m_cancelled = true;
    fail(NorvoError::AppBase, QStringLiteral("Timeout"));
}

void HttpRequest::fail(qint32 number, const QString& description) {
    // The agent may release (and schedule the deletion of) this request while it reports.
    if (m_manager)
        m_manager->requestFailed(m_requestId, number, description);
}

void HttpRequest::writeDebugDump() const {
    const QString folder = m_manager ? m_manager->debugLogFolder() : QString();
    if (folder.isEmpty())
        return;
    BLOB blob;
    // The agent masks the raw bytes first; only the result is turned into hexadecimal.
    blob.SetData(m_manager->masked(m_received.first(qMin(m_received.size(), HttpLimits::MaxDumpBytes))));
    QByteArray entry =
        QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() +
        " Error HttpRequest.wscSocket_OnClose():pstrData HEX:" + blob.Text(BLOB::Hex).toLatin1();
    entry += '\n';
    QFile file(QDir(folder).filePath(QStringLiteral("debug.log")));
    // Truncate leaves only the latest bad response in the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // Access is narrowed to the owner before the entry is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(entry);
}
