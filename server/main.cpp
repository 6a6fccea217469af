// norvo-localserver: a self-contained community server for development, demos and tests.
#include "server/config.h"
#include "server/localserver.h"
#include "support/commandline.h"

#include <optional>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Settles the configuration, then runs the server until the event loop ends. Settings are applied
// in layers, each over the one before: the demo configuration, the JSON file, the port base, then
// the single port options. With a port base of 8000 and a web port of 9000, web gets 9000 and
// maker still gets 8001. Bad options or a bad file exit with 2, a port that cannot be opened with
// 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvo-localserver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NORVO_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Local Norvo community server: web API, maker host, chat "
                                               "ports and an admin port, all on 127.0.0.1."));
    commandline::AddStandardOptions(p);
    const QCommandLineOption configOpt(QStringLiteral("config"), QStringLiteral("JSON configuration file."),
                                       QStringLiteral("file"));
    const QCommandLineOption baseOpt(
        QStringLiteral("port-base"),
        QStringLiteral("Ports from <n>: web n, maker n+1, chat n+2..n+4, admin n+5 (0: free ports)."),
        QStringLiteral("n"));
    const QCommandLineOption webOpt(QStringLiteral("web-port"), QStringLiteral("Web API port."),
                                    QStringLiteral("port"));
    const QCommandLineOption makerOpt(QStringLiteral("maker-port"), QStringLiteral("Maker host port."),
                                      QStringLiteral("port"));
    const QCommandLineOption chatOpt(QStringLiteral("chat-ports"),
                                     QStringLiteral("Three chat ports (servers 1, 3, 4), comma-separated."),
                                     QStringLiteral("a,b,c"));
    const QCommandLineOption adminOpt(QStringLiteral("admin-port"), QStringLiteral("Admin port."),
                                      QStringLiteral("port"));
    const QCommandLineOption dumpOpt(QStringLiteral("dump-config"),
                                     QStringLiteral("Print the configuration in force as JSON and exit."));
    const QCommandLineOption verboseOpt(QStringLiteral("verbose"),
                                        QStringLiteral("Log logins, logouts and web requests to stdout."));
    p.addOptions({configOpt, baseOpt, webOpt, makerOpt, chatOpt, adminOpt, dumpOpt, verboseOpt});
    // A value means the program should end now with that exit code; an empty optional lets it go
    // on.
    if (const std::optional<int> rc = commandline::Process(p, QCoreApplication::arguments()))
        return *rc;

    ServerConfig config = demoConfig();
    if (p.isSet(configOpt)) {
        QString error;
        if (!loadConfig(p.value(configOpt), config, error)) {
            err << "norvo-localserver: " << error << "\n";
            return 2;
        }
    }
    auto portValue = [&](const QString& text, quint16& target) {
        bool ok = false;
        const uint v = text.toUInt(&ok);
        // The range is checked before the cast, which would otherwise turn 65536 into 0, a request
        // for a free port. On failure target keeps its value.
        if (!ok || v > 65535) {
            err << "norvo-localserver: bad port " << text << "\n";
            return false;
        }
        target = quint16(v);
        return true;
    };
    if (p.isSet(baseOpt)) {
        quint16 base = 0;
        // The highest port is base + 5, so 65530 is the last base that fits: it puts the admin
        // port at 65535.
        if (!portValue(p.value(baseOpt), base) || base > 65530)
            return 2;
        // Base 0 must give 0 for each port; adding the offset would ask for the fixed ports 1 to 5
        // instead.
        auto at = [base](int i) { return base == 0 ? quint16(0) : quint16(base + i); };
        config.webPort = at(0);
        config.makerPort = at(1);
        config.chatPorts = {at(2), at(3), at(4)};
        config.adminPort = at(5);
    }
    if ((p.isSet(webOpt) && !portValue(p.value(webOpt), config.webPort)) ||
        (p.isSet(makerOpt) && !portValue(p.value(makerOpt), config.makerPort)) ||
        (p.isSet(adminOpt) && !portValue(p.value(adminOpt), config.adminPort)))
        return 2;
    if (p.isSet(chatOpt)) {
        const QStringList parts = p.value(chatOpt).split(QLatin1Char(','));
        if (parts.size() != 3) {
            err << "norvo-localserver: --chat-ports needs three ports\n";
            return 2;
        }
        // The list already holds ports from the earlier layers, and appending without clearing
        // would leave more than three.
        config.chatPorts.clear();
        for (const QString& part : parts) {
            quint16 port = 0;
            if (!portValue(part.trimmed(), port))
                return 2;
            config.chatPorts << port;
        }
    }
    // Placed after all overrides, so the output shows their effect, and before the server is
    // built, so no port is opened.
    if (p.isSet(dumpOpt)) {
        out << QString::fromUtf8(configToJson(config));
        return 0;
    }

    LocalServer server(config);
    if (p.isSet(verboseOpt)) {
        // Captures out by reference, which holds because out is declared before server and so
        // outlives it.
        QObject::connect(&server, &LocalServer::logLine, &server, [&out](const QString& line) {
            out << line << "\n";
            // Flushed per line, since QTextStream buffers and the text would otherwise show up
            // late.
            out.flush();
        });
    }
    QString error;
    if (!server.start(error)) {
        err << "norvo-localserver: " << error << "\n";
        return 1;
    }
    // The ports are read back from the server and not from config, where a 0 only asks for a free
    // port.
    const QList<quint16> chat = server.chatPorts();
    out << "norvo-localserver: web 127.0.0.1:" << server.webPort()
        << " maker 127.0.0.1:" << server.makerPort() << " chat " << chat.value(0) << "," << chat.value(1)
        << "," << chat.value(2) << " admin 127.0.0.1:" << server.adminPort() << "\n";
    // Must come before exec(), which blocks; a program waiting for this line to learn the ports
    // would otherwise not see it.
    out.flush();
    return app.exec();
}
