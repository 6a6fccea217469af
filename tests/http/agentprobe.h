#pragma once

#include "http/httprequest.h"
#include "http/httpuseragent.h"

#include <QList>
#include <QObject>
#include <QTest>

// Keeps what an HttpUserAgent reported. The request of a Complete event is released right
// after the event, so its fields are copied while it is delivered.
class AgentProbe : public QObject {
public:
    struct Finished {
        QVariant tag;
        int status = 0;
        HttpHeaders headers;
        QByteArray body;
        QString url;
        int redirects = 0;
        QString method;
        bool allowRedirect = false;
    };
    struct Failed {
        qint32 code = 0;
        QString text;
        QVariant tag;
    };

    explicit AgentProbe(HttpUserAgent& agent) {
        connect(&agent, &HttpUserAgent::Complete, this, [this](HttpRequest* r) {
            finished << Finished{r->Tag,   r->StatusCode,      r->ResponseHeaders, r->Body,
                                 r->URL(), r->RedirectCounter, r->Method,          r->AllowRedirect()};
        });
        connect(&agent, &HttpUserAgent::Error, this,
                [this](qint32 code, const QString& text, const QVariant& tag) {
                    failed << Failed{code, text, tag};
                });
    }

    int events() const { return int(finished.size() + failed.size()); }
    // Runs the event loop until `n` events arrived in all (false after `ms`).
    bool waitForEvents(int n = 1, int ms = 10000) {
        return QTest::qWaitFor([&] { return events() >= n; }, ms);
    }
    // A one-line account for failure messages.
    QString describe() const {
        QStringList parts;
        for (const Finished& f : finished)
            parts << QStringLiteral("Complete(%1 %2)").arg(f.status).arg(f.url);
        for (const Failed& f : failed)
            parts << QStringLiteral("Error(0x%1 %2)").arg(quint32(f.code), 0, 16).arg(f.text);
        return parts.join(QLatin1String(", "));
    }

    QList<Finished> finished;
    QList<Failed> failed;
};
