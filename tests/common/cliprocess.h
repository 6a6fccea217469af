#pragma once

#include "common/waits.h"

#include <functional>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <source_location>

// norvo-cli as a child process: a second user of the service driven by JSON lines, for
// end-to-end tests of the desktop windows. Every event line it prints is kept in `events`.
// A wait that runs out fails the test at the caller's line with what the client printed.
struct CliProcess {
    QProcess process;
    QList<QJsonObject> events;
    QByteArray printed; // every line it printed on its standard output, as read so far

    ~CliProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.closeWriteChannel();
            if (!process.waitForFinished(3000))
                process.kill();
            process.waitForFinished(1000);
        }
    }

    bool start(const QString& program, const QStringList& arguments) {
        process.start(program, arguments);
        return process.waitForStarted(5000);
    }

    // Sends one call and waits for its result or error line; events that come first are kept.
    QJsonObject call(const QString& name, const QJsonArray& args, int waitMs = kUiWaitMs,
                     const std::source_location& where = std::source_location::current()) {
        const QJsonObject request{{QStringLiteral("call"), name}, {QStringLiteral("args"), args}};
        process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        QJsonObject answer;
        const bool answered = QTest::qWaitFor(
            [&] {
                readLines([&](const QJsonObject& o) {
                    if (answer.isEmpty() &&
                        (o.contains(QStringLiteral("result")) || o.contains(QStringLiteral("error"))))
                        answer = o;
                });
                return !answer.isEmpty();
            },
            waitMs);
        if (!answered)
            failAt(where, u"no answer to the call " + name + u" within " + QString::number(waitMs) + u" ms");
        return answer;
    }

    // Waits until an event `name` whose arguments satisfy `match` has arrived (also earlier ones).
    bool waitForEvent(const QString& name, const std::function<bool(const QJsonArray&)>& match,
                      int waitMs = kUiWaitMs,
                      const std::source_location& where = std::source_location::current()) {
        const bool found = QTest::qWaitFor(
            [&] {
                readLines([](const QJsonObject&) {});
                for (const QJsonObject& e : events)
                    if (e.value(QStringLiteral("event")).toString() == name &&
                        match(e.value(QStringLiteral("args")).toArray()))
                        return true;
                return false;
            },
            waitMs);
        if (!found)
            failAt(where, u"no matching event " + name + u" within " + QString::number(waitMs) + u" ms");
        return found;
    }

    // The last lines the client printed, oldest first.
    QString seen() const { return m_recent.join(u'\n'); }

private:
    static constexpr int RecentLines = 30;
    QStringList m_recent;

    void failAt(const std::source_location& where, const QString& what) {
        QString state;
        if (process.state() == QProcess::NotRunning) {
            const bool signalled = process.exitStatus() == QProcess::CrashExit;
            state = (signalled ? QStringLiteral(" (norvo-cli was ended by signal ")
                               : QStringLiteral(" (norvo-cli has ended with exit code ")) +
                    QString::number(process.exitCode()) + u')';
            const QString err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
            if (!err.isEmpty())
                state += u"; its standard error:\n" + err.right(2000) + u'\n';
        }
        QTest::qFail(qPrintable(what + state + u"; norvo-cli printed:\n" + seen()), where.file_name(),
                     int(where.line()));
    }

    void readLines(const std::function<void(const QJsonObject&)>& onOther) {
        while (process.canReadLine() || process.waitForReadyRead(10)) {
            if (!process.canReadLine())
                continue;
            const QByteArray raw = process.readLine();
            printed += raw;
            m_recent << QString::fromUtf8(raw).trimmed();
            if (m_recent.size() > RecentLines)
                m_recent.removeFirst();
            const QJsonObject o = QJsonDocument::fromJson(raw).object();
            if (o.contains(QStringLiteral("event")))
                events << o;
            else
                onOther(o);
        }
    }
};
