#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

// norvo-localserver as a child process on free ports, for end-to-end tests. start() waits for
// the line in which the server names its ports:
// "norvo-localserver: web 127.0.0.1:P maker 127.0.0.1:P chat a,b,c admin 127.0.0.1:P"
struct ServerProcess {
    QProcess process;
    QString web, maker;
    quint16 chat = 0; // the second chat port (server choice 0)
    quint16 admin = 0;

    ~ServerProcess() { stop(); }

    // Asks the server to end, and ends it when it does not.
    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    bool start(const QString& program, int waitMs) {
        process.start(program, {QStringLiteral("--port-base"), QStringLiteral("0")});
        if (!process.waitForStarted(waitMs))
            return false;
        const bool ready = QTest::qWaitFor(
            [&] {
                if (!process.canReadLine())
                    process.waitForReadyRead(50);
                return process.canReadLine();
            },
            waitMs);
        if (!ready)
            return false;
        const QStringList words = QString::fromLatin1(process.readLine()).simplified().split(u' ');
        if (words.size() != 9)
            return false;
        web = words.at(2);
        maker = words.at(4);
        chat = words.at(6).split(u',').value(1).toUShort();
        admin = words.at(8).section(u':', 1).toUShort();
        return chat != 0 && admin != 0;
    }
};
