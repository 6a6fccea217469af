/*
 * Prepares a QCommandLineParser, runs it and turns the result into an exit code or leave to go on.
 * A program adds its options first and then calls Process(), or Ends() when it only needs to know
 * whether Process() would end it. Help and version texts go to stdout, refusals to stderr.
 */
#include "support/commandline.h"

#include <cstdio>

#include <QCoreApplication>

namespace commandline {

namespace {

const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");

// Converts to the local 8-bit encoding and flushes at once, so the text does not wait in the
// stream's buffer.
void write(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int refuse(const QString& problem) {
    const QString program = QCoreApplication::applicationName();
    write(stderr, program + QStringLiteral(": ") + problem + QStringLiteral("\nTry '") + program +
                      QStringLiteral(" --help' for more information.\n"));
    return 2;
}

} // namespace

void AddStandardOptions(QCommandLineParser& parser) {
    parser.addOption(
        QCommandLineOption({QStringLiteral("h"), kHelp}, QStringLiteral("Display this help and exit.")));
    parser.addOption(QCommandLineOption({QStringLiteral("v"), kVersion},
                                        QStringLiteral("Output version information and exit.")));
}

void AcceptWindowSystemOptions(QCommandLineParser& parser) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    static const char* const withValue[] = {
        "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
        "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
        "style",       "stylesheet",         "qmljsdebugger"};
    static const char* const flags[] = {"reverse", "widgetcount", "nograb", "dograb"};
    for (const char* name : withValue) {
        // The value name makes the parser expect a value; without it, "offscreen" in "-platform
        // offscreen" would count as a positional argument and be refused.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

std::optional<int> Process(QCommandLineParser& parser, const QStringList& arguments) {
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    // Help wins over version, and both come before the check for stray arguments, so "--help
    // extra" prints the help and returns 0.
    if (parser.isSet(kHelp)) {
        write(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(kVersion)) {
        write(stdout,
              QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n');
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
    return std::nullopt;
}

// Tests the same four conditions as Process() but prints nothing; a new reason to end there has to
// be added here too.
bool Ends(QCommandLineParser& parser, const QStringList& arguments) {
    return !parser.parse(arguments) || parser.isSet(kHelp) || parser.isSet(kVersion) ||
           !parser.positionalArguments().isEmpty();
}

} // namespace commandline
