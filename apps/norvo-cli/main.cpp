// norvo-cli: the chat engine driven by JSON lines on stdin and stdout (see docs/norvo-cli.md).
#include "clibridge.h"
#include "cliinput.h"

#include "app/applicationservices.h"
#include "app/norvoapplication.h"
#include "engine/norvoengine.h"
#include "http/httpuseragent.h"
#include "support/commandline.h"

#include <cstdio>
#include <optional>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

// Objects are destroyed in reverse order of declaration, so the bridge goes before the engine it
// refers to, and the engine before its services and the application.
int main(int argc, char* argv[]) {
    QCoreApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvo-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NORVO_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The Norvo chat engine driven by JSON lines on stdin and stdout (docs/norvo-cli.md)."));
    commandline::AddStandardOptions(parser);
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("The application folder."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption makerHost(QStringLiteral("maker-host"), QStringLiteral("The maker's web host."),
                                       QStringLiteral("HOST[:PORT]"));
    parser.addOption(dataDir);
    parser.addOption(makerHost);
    // A returned code means the command line has already settled the run, so nothing of the engine
    // is built.
    if (const std::optional<int> rc = commandline::Process(parser, QCoreApplication::arguments()))
        return *rc;

    NorvoApplication app(parser.value(dataDir));
    app.SetSecretStore(nullptr); // a scripted client never asks a keyring
    app.Initialize();
    ApplicationServices services(app);

    NorvoEngine engine;
    engine.setAppServices(&services);
    engine.httpAgent().setDebugLogFolder(app.Path());
    if (parser.isSet(makerHost))
        engine.setMakerHost(parser.value(makerHost));

    // Flushed after each line because stdout is block-buffered when it is a pipe, and a driving
    // program would otherwise wait for its answer.
    CliBridge bridge(engine, [](const QByteArray& line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
    // Queued, so the exit happens once the current input handler has returned. Lines that follow
    // quit in the same chunk are still handled.
    QObject::connect(
        &bridge, &CliBridge::quitRequested, &qapp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);

    CliInput lines(bridge);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &qapp, [&] {
        char chunk[65536];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // Zero is the end of input and a negative value a failed read. A closed input keeps
        // reporting as readable, so the notifier is switched off.
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        // A chunk may hold several lines or end inside one; CliInput keeps the rest for the next
        // read.
        lines.feed(QByteArrayView(chunk, got));
    });
    const int rc = qapp.exec();
    std::fflush(stdout);
    return rc;
}
