#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTest>

// norvo-localserver as a child process on free ports, for end-to-end tests. start() waits for
// the line in which the server names its ports:
// "norvo-localserver: web 127.0.0.1:P maker 127.0.0.1:P chat a,b,c admin 127.0.0.1:P"
// and when it does not come, `error` says why (exit status and what the server printed).
// restart() brings a killed server back on the same ports (a server restart as clients see it).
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
        m_program = program;
        m_extraArgs = extraArgs;
        return startWith({QStringLiteral("--port-base"), QStringLiteral("0")}, waitMs);
    }

    // Ends the server at once, without letting it close its connections (SIGKILL).
    void kill() {
        process.kill();
        process.waitForFinished(5000);
    }

    // One command on the admin port and its answer line (or what went wrong). The event loop runs
    // while it waits, so clients in this process keep reading.
    QString adminCommand(const QByteArray& command, int waitMs = 10000) const {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), admin);
        if (!s.waitForConnected(5000))
            return u"no admin connection: " + s.errorString();
        s.write(command + '\n');
        if (!QTest::qWaitFor([&] { return s.canReadLine(); }, waitMs))
            return u"no admin answer within " + QString::number(waitMs) + u" ms";
        return QString::fromLatin1(s.readLine()).trimmed();
    }

    // Starts the server again on the ports it had (a new world: no sessions, no users online).
    bool restart(int waitMs) {
        const QString before = web + u' ' + maker + u' ' + QString::number(admin);
        const QList<quint16> chatBefore = chatPorts;
        QStringList chats;
        for (quint16 p : chatPorts)
            chats << QString::number(p);
        const QStringList ports{QStringLiteral("--web-port"),   web.section(u':', 1),
                                QStringLiteral("--maker-port"), maker.section(u':', 1),
                                QStringLiteral("--chat-ports"), chats.join(u','),
                                QStringLiteral("--admin-port"), QString::number(admin)};
        if (!startWith(ports, waitMs))
            return false;
        if (web + u' ' + maker + u' ' + QString::number(admin) != before || chatPorts != chatBefore)
            return fail(u"norvo-localserver came back on other ports than " + before);
        return true;
    }

private:
    QString m_program;
    QStringList m_extraArgs;

    bool startWith(const QStringList& ports, int waitMs) {
        const QString program = m_program;
        error.clear();
        process.start(program, ports + m_extraArgs);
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
