#pragma once

#include <QCommandLineParser>
#include <QStringList>

#include <optional>

// The command line every program reads the usual way: --help lists the usage and the options on
// stdout and --version prints "<program> <version>", both ending the program with 0; an unknown
// option, a missing value or an argument the program takes none of is said on stderr with a hint
// to --help and ends it with 2.
namespace commandline {

// Adds -h/--help and -v/--version.
void AddStandardOptions(QCommandLineParser& parser);

// Declares, hidden from --help, the options a QApplication takes off the command line itself
// ("-platform offscreen", "-style=Fusion", ...), and reads single-dash words as long options as
// Qt does, so that a window program can check its raw command line before it connects to the
// window system.
void AcceptWindowSystemOptions(QCommandLineParser& parser);

// Parses `arguments` (the program's name first); needs the application object. Returns the exit
// code when the program has answered or refused its command line and ends; nothing when it goes
// on.
std::optional<int> Process(QCommandLineParser& parser, const QStringList& arguments);

// True when Process() would end the program for `arguments`; needs no application object and
// leaves the parse in `parser`.
bool Ends(QCommandLineParser& parser, const QStringList& arguments);

} // namespace commandline
