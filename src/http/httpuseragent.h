#pragma once

#include "http/httpheaders.h"
#include "platform/platform.h"
#include "support/keyedlist.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

class HttpRequest;

// The download manager: hands out tagged HTTP/1.0 downloads, follows redirects (301, 302 and
// 303, for GET and HEAD only, at most 5 in a row) and reports each download exactly once, as
// Complete or Error, carrying the caller's tag. Several downloads run at the same time.
//
// Responses never add cookies: the jar is filled by the caller, and a request carries the
// cookies whose Host equals its URL's host (without port) exactly.
class HttpUserAgent : public QObject {
    Q_OBJECT
public:
    explicit HttpUserAgent(Platform& platform = Platform::system(), QObject* parent = nullptr);
    ~HttpUserAgent() override;

    // Added to every request, in order.
    HttpHeaders DefaultHeaders;
    // The cookie jar.
    HttpCookies Cookies;
    // Sent as "User-Agent" unless the request already has one.
    QString UserAgent = QStringLiteral("HttpUserAgentClass/1.0");
    // Connect time-out of each request in ms; 0 or less disables it.
    qint32 TimeOut = 30000;

    // The folder of "debug.log", where a response that cannot be parsed is dumped (upper-case
    // hexadecimal of the first HttpLimits::MaxDumpBytes received, with a time stamp; each dump
    // starts the file anew). The application object sets its own folder; empty (the default)
    // writes no log.
    QString debugLogFolder() const { return m_debugLogFolder; }
    void setDebugLogFolder(const QString& folder) { m_debugLogFolder = folder; }
    // Texts that never go into the debug log (the password): a reply that quotes the request
    // (an error page, a broken proxy) has them masked with "*", as they are and as a URL or a
    // form carries them.
    void setSecrets(const QStringList& secrets);
    QByteArray masked(QByteArray bytes) const;

    // Starts a download; true when it is under way (its Complete or Error follows, possibly
    // before this returns when the socket refuses to start). A non-empty rstrPostBody makes it a
    // form POST, bHeadOnly a HEAD; rstrAuthUser adds Basic authorisation. False when the request
    // could not be started (illegal port, ...); no event follows then.
    // Throws NorvoError (AppBase, "HttpUserAgent.download", "Illegal URL") unless the URL begins
    // with "http://" (any case).
    bool Download(const QString& rstrURL, const QVariant& vTag, bool bAllowRedirect = false,
                  const QByteArray& rstrPostBody = QByteArray(), const QString& rstrAuthUser = QString(),
                  const QString& rstrAuthPass = QString(), bool bHeadOnly = false);

    // Downloads in flight.
    qsizetype runningCount() const { return m_running.count(); }

signals:
    // The finished request; read it during the signal only: it is released right after.
    void Complete(HttpRequest* xRequest);
    // lCode is NorvoError::AppBase for the request's own failures, else the socket's number.
    void Error(qint32 lCode, const QString& strDescription, const QVariant& vTag);

private:
    friend class HttpRequest;

    void requestCompleted(const QString& requestId);
    void requestFailed(const QString& requestId, qint32 number, const QString& description);
    void dropRequest(const QString& requestId);

    Platform& m_platform;
    KeyedList<HttpRequest*> m_running;
    quint32 m_counter = 0;
    // Depth of Complete/Error signals being delivered.
    int m_reporting = 0;
    QString m_debugLogFolder;
    QList<QByteArray> m_secrets; // every form, longest first
};
