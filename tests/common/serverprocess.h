#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

// norvo-localserver as a child process on free ports, for end-to-end tests. start() waits for
// the line in which the server names its ports:
// "norvo-localserver: web 127.0.0.1:P maker 127.0.0.1:P chat a,b,c admin 127.0.0.1:P"
// and when it does not come, `error` says why (exit status and what the server printed).
struct ServerProcess {
    QProcess process;
    QString web, maker;
    quint16 chat = 0;         // the second chat port (server choice 0)
    QList<quint16> chatPorts; // servers 1, 3 and 4: the choices " International", " Deutsch", " Erotic"
    quint16 admin = 0;
    QString error;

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

    // `extraArgs` follow the free ports (a configuration file, for one).
    bool start(const QString& program, int waitMs, const QStringList& extraArgs = {}) {
        error.clear();
        process.start(program, QStringList{QStringLiteral("--port-base"), QStringLiteral("0")} + extraArgs);
        if (!process.waitForStarted(waitMs))
            return fail(program + u" does not start: " + process.errorString());
        (void)QTest::qWaitFor(
            [&] {
                if (!process.canReadLine() && process.state() == QProcess::Running)
                    process.waitForReadyRead(50);
                return process.canReadLine() || process.state() == QProcess::NotRunning;
            },
            waitMs);
        if (!process.canReadLine()) {
            QString status = u"printed no start line within " + QString::number(waitMs) + u" ms";
            if (process.state() == QProcess::NotRunning)
                status = process.exitStatus() == QProcess::CrashExit
                             ? QStringLiteral("crashed")
                             : u"ended with exit code " + QString::number(process.exitCode());
            return fail(u"norvo-localserver " + status + outputSoFar());
        }
        const QByteArray line = process.readLine();
        const QStringList words = QString::fromLatin1(line).simplified().split(u' ');
        if (words.size() != 9)
            return fail(u"norvo-localserver printed an unexpected start line: " + QString::fromLatin1(line));
        web = words.at(2);
        maker = words.at(4);
        chatPorts.clear();
        for (const QString& port : words.at(6).split(u','))
            chatPorts << port.toUShort();
        chat = chatPorts.value(1);
        admin = words.at(8).section(u':', 1).toUShort();
        if (chatPorts.size() != 3 || chatPorts.contains(0) || admin == 0)
            return fail(u"norvo-localserver printed an unexpected start line: " + QString::fromLatin1(line));
        return true;
    }

private:
    bool fail(const QString& why) {
        error = why;
        stop();
        return false;
    }
    QString outputSoFar() {
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        const QString err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return (out.isEmpty() ? QString() : u"; stdout: " + out) +
               (err.isEmpty() ? QString() : u"; stderr: " + err);
    }
};
