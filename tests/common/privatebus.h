#pragma once

// A D-Bus daemon of the test's own, made this process's session bus, and the opposite: a process
// with no session bus at all. Used by the tests of everything that talks to desktop services.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() { stop(); }

    static QString daemonPath() { return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")); }

    // Starts the daemon and exports its address as DBUS_SESSION_BUS_ADDRESS. Returns the cause
    // when that fails, else the empty text. The bus has no activatable services, so nothing is
    // started behind the test's back.
    QString start() {
        const QString daemon = daemonPath();
        if (daemon.isEmpty())
            return QStringLiteral("dbus-daemon is not installed");
        if (!m_dir.isValid())
            return u"no temporary folder: " + m_dir.errorString();
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return u"cannot write " + config + u": " + f.errorString();
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=" +
                QFile::encodeName(m_dir.path()) +
                "</listen><auth>EXTERNAL</auth>"
                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        f.close();
        m_bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(5000))
            return daemon + u" does not start: " + m_bus.errorString();
        while (!m_bus.canReadLine()) {
            if (!m_bus.waitForReadyRead(5000)) {
                m_bus.waitForFinished(1000);
                return daemon + u" printed no address (" + m_bus.errorString() + u", exit code " +
                       QString::number(m_bus.exitCode()) + u"): " +
                       QString::fromLocal8Bit(m_bus.readAllStandardError());
            }
        }
        m_address = m_bus.readLine().trimmed();
        if (m_address.isEmpty())
            return daemon + u" printed an empty address";
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
        return QString();
    }

    QString address() const { return QString::fromLatin1(m_address); }

    void stop() {
        if (m_bus.state() == QProcess::NotRunning)
            return;
        m_bus.terminate();
        if (!m_bus.waitForFinished(5000))
            m_bus.kill();
        m_bus.waitForFinished(1000);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QByteArray m_address;
};

// While it lives, the process has no session bus: no address in the environment and an empty
// runtime folder. Must be in place before anything touches the session bus of the process.
class NoSessionBus {
public:
    NoSessionBus()
        : m_address(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
          m_hadAddress(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")),
          m_runtime(qgetenv("XDG_RUNTIME_DIR")), m_hadRuntime(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_empty.path()));
    }
    NoSessionBus(const NoSessionBus&) = delete;
    NoSessionBus& operator=(const NoSessionBus&) = delete;
    ~NoSessionBus() {
        restore("DBUS_SESSION_BUS_ADDRESS", m_hadAddress, m_address);
        restore("XDG_RUNTIME_DIR", m_hadRuntime, m_runtime);
    }

private:
    static void restore(const char* name, bool had, const QByteArray& value) {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    QTemporaryDir m_empty;
    QByteArray m_address;
    bool m_hadAddress;
    QByteArray m_runtime;
    bool m_hadRuntime;
};
