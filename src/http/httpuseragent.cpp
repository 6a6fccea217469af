/*
 * Runs HTTP downloads side by side, each as one request object kept in m_running under a generated
 * id. Download builds and sends a request; the request later comes back with its id to
 * requestCompleted or requestFailed, which emit the signal and then let dropRequest retire it. A
 * redirect sends the same object again under the same id, so it still counts as one download. Both
 * report methods ignore an id that is no longer listed. m_reporting tells the destructor whether
 * it runs inside one of our own signals.
 */
#include "http/httpuseragent.h"

#include "http/httprequest.h"
#include "support/blob.h"
#include "support/encoding.h"
#include "support/norvoerror.h"
#include "support/textfields.h"

#include <algorithm>
#include <QPointer>

HttpUserAgent::HttpUserAgent(Platform& platform, QObject* parent) : QObject(parent), m_platform(platform) {}

HttpUserAgent::~HttpUserAgent() {
    // Requests are our children and die with us; silence them first so that nothing of theirs
    // reaches a half-destroyed agent. When a handler of our own signal deletes us, a request's
    // socket is still on the stack: such requests must outlive this call.
    for (auto& entry : m_running) {
        entry.value->release();
        if (m_reporting > 0) {
            entry.value->setParent(nullptr);
            entry.value->deleteLater();
        }
    }
    m_running.clear();
}

bool HttpUserAgent::Download(const QString& rstrURL, const QVariant& vTag, bool bAllowRedirect,
                             const QByteArray& rstrPostBody, const QString& rstrAuthUser,
                             const QString& rstrAuthPass, bool bHeadOnly) {
    if (!rstrURL.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        throw NorvoError(NorvoError::AppBase, QStringLiteral("HttpUserAgent.download"),
                         QStringLiteral("Illegal URL"));
    const QString cookieHost =
        GetField(GetField(rstrURL, QStringLiteral("/"), 7, true), QStringLiteral(":"), 0, true);

    const QString requestId = QLatin1Char('I') + QString::number(++m_counter);
    auto* request = new HttpRequest(m_platform, this);
    // Listed before it is sent: send can report a failure at once, and requestFailed does nothing
    // for an id it cannot find.
    m_running.add(requestId, request);
    try {
        request->Tag = vTag;
        request->setAllowRedirect(bAllowRedirect);
        if (!rstrPostBody.isEmpty()) {
            request->RequestBody = rstrPostBody;
            request->Headers.Add(QStringLiteral("Content-Type"),
                                 QStringLiteral("application/x-www-form-urlencoded"));
            request->Headers.Add(QStringLiteral("Content-Length"), QString::number(rstrPostBody.size()));
            request->Method = QStringLiteral("POST");
        }
        // Set after the POST branch, so HEAD wins when a body is given too.
        if (bHeadOnly)
            request->Method = QStringLiteral("HEAD");
        // User "ann" with password "pw" is encoded from "ann:pw" and sent as "Basic YW5uOnB3".
        // Without a user name the password is ignored.
        if (!rstrAuthUser.isEmpty()) {
            BLOB credentials;
            credentials.SetData(TextToBytes(QString(rstrAuthUser + QLatin1Char(':') + rstrAuthPass)));
            request->Headers.Add(QStringLiteral("Authorization"),
                                 QLatin1String("Basic ") + credentials.Text(BLOB::Base64));
        }
        for (const HttpHeader& header : DefaultHeaders)
            request->Headers.Add(header.Name(), header.Value);
        // Checked after the default headers are in, so a User-Agent among them takes precedence
        // over the UserAgent field.
        if (!request->Headers.IsElement(QStringLiteral("User-Agent")))
            request->Headers.Add(QStringLiteral("User-Agent"), UserAgent);
        for (const HttpCookie& cookie : Cookies) {
            if (cookie.Host == cookieHost)
                request->Cookies.Add(cookie.Name(), cookie.Value, cookie.Host);
        }
        // May report a refused connect before returning; the request is gone then.
        request->send(this, requestId, rstrURL);
    } catch (const NorvoError&) {
        // The pointer is touched only while the id is still listed; once dropRequest has taken it
        // out, the request is already released and due for deletion.
        if (m_running.remove(requestId)) {
            request->release();
            request->deleteLater();
        }
        return false;
    }
    return true;
}

void HttpUserAgent::requestCompleted(const QString& requestId) {
    HttpRequest* const* found = m_running.find(requestId);
    if (!found)
        return;
    HttpRequest* request = *found;
    const int status = request->StatusCode;
    QString location = request->ResponseHeaders.value(QStringLiteral("Location"));
    // Counter values 0 to 4 pass, so five hops are followed. A sixth redirect, one without a
    // Location, or one the caller did not allow is reported through Complete with its own status.
    if ((status == 301 || status == 302 || status == 303) && !location.isEmpty() &&
        request->RedirectCounter < 5 && request->AllowRedirect()) {
        if (location.startsWith(QLatin1Char('/')))
            location =
                QLatin1String("http://") + GetField(request->URL(), QStringLiteral("/"), 7, true) + location;
        ++request->RedirectCounter;
        // Download has long returned, so a failed start can no longer be told by its result and
        // becomes an Error signal. The id is still listed, as requestFailed needs.
        try {
            request->send(this, requestId, location);
        } catch (const NorvoError& e) {
            requestFailed(requestId, e.number(), e.description());
        }
        return;
    }

    // A handler may delete this agent. The guard is on the stack and turns null then, so no member
    // is touched afterwards.
    QPointer<HttpUserAgent> alive(this);
    // A count and not a flag, because a handler may start a download that fails at once and
    // reports inside this signal.
    ++m_reporting;
    emit Complete(request);
    if (!alive)
        return;
    --m_reporting;
    // Dropped only after the signal, so the handler can read the request, and runningCount still
    // includes it meanwhile.
    dropRequest(requestId);
}

void HttpUserAgent::requestFailed(const QString& requestId, qint32 number, const QString& description) {
    HttpRequest* const* found = m_running.find(requestId);
    if (!found)
        return;
    // Copied, so that the reference handed to the handlers does not depend on the request staying
    // alive.
    const QVariant tag = (*found)->Tag;
    QPointer<HttpUserAgent> alive(this);
    ++m_reporting;
    emit Error(number, description, tag);
    if (!alive)
        return;
    --m_reporting;
    dropRequest(requestId);
}

void HttpUserAgent::dropRequest(const QString& requestId) {
    HttpRequest* const* found = m_running.find(requestId);
    if (!found)
        return;
    // Taken out of the list entry first, since found points at that entry and must not be used
    // after the removal.
    HttpRequest* request = *found;
    m_running.remove(requestId);
    // Its socket may be the one whose signal brought us here: delete it later.
    request->release();
    request->deleteLater();
}

void HttpUserAgent::setSecrets(const QStringList& secrets) {
    m_secrets.clear();
    for (const QString& secret : secrets) {
        if (secret.isEmpty())
            continue;
        // The request carried it URL-encoded (Windows-1252 bytes); a reply may quote that, or
        // the decoded text in either encoding.
        for (const QByteArray& form : {secret.toUtf8(), ToAnsi(secret), UrlEncode(secret, false).toLatin1(),
                                       UrlEncode(secret, true).toLatin1()}) {
            // A plain ASCII secret has the same bytes in UTF-8 and Windows-1252, so equal forms
            // are kept once.
            if (!m_secrets.contains(form))
                m_secrets << form;
        }
    }
    // A longer form first, so that a shorter one inside it cannot leave part of it standing.
    std::sort(m_secrets.begin(), m_secrets.end(),
              [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
}

QByteArray HttpUserAgent::masked(QByteArray bytes) const {
    // Each match gives way to as many stars as it has bytes, so the length and the position of all
    // other bytes stay the same.
    for (const QByteArray& form : m_secrets)
        bytes.replace(form, QByteArray(form.size(), '*'));
    return bytes;
}
