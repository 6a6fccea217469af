#pragma once

#include <functional>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTest>

// norvo-cli as a child process: a second user of the service driven by JSON lines, for
// end-to-end tests of the desktop windows. Every event line it prints is kept in `events`.
struct CliProcess {
    QProcess process;
    QList<QJsonObject> events;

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
    QJsonObject call(const QString& name, const QJsonArray& args, int waitMs = 10000) {
        const QJsonObject request{{QStringLiteral("call"), name}, {QStringLiteral("args"), args}};
        process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        QJsonObject answer;
        (void)QTest::qWaitFor(
            [&] {
                readLines([&](const QJsonObject& o) {
                    if (answer.isEmpty() &&
                        (o.contains(QStringLiteral("result")) || o.contains(QStringLiteral("error"))))
                        answer = o;
                });
                return !answer.isEmpty();
            },
            waitMs);
        return answer;
    }

    // Waits until an event `name` whose arguments satisfy `match` has arrived (also earlier ones).
    bool waitForEvent(const QString& name, const std::function<bool(const QJsonArray&)>& match,
                      int waitMs = 10000) {
        return QTest::qWaitFor(
            [&] {
                readLines([](const QJsonObject&) {});
                for (const QJsonObject& e : events)
                    if (e.value(QStringLiteral("event")).toString() == name &&
                        match(e.value(QStringLiteral("args")).toArray()))
                        return true;
                return false;
            },
            waitMs);
    }

private:
    void readLines(const std::function<void(const QJsonObject&)>& onOther) {
        while (process.canReadLine() || process.waitForReadyRead(10)) {
            if (!process.canReadLine())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(process.readLine()).object();
            if (o.contains(QStringLiteral("event")))
                events << o;
            else
                onOther(o);
        }
    }
};
