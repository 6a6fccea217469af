#pragma once

#include <QString>

// The program's optional parts live in modules of their own, loaded at their first use, so that
// a client that never needs them does not map their libraries: norvo-net (Qt Network: sockets
// and name lookups), norvo-sound (Qt Multimedia) and norvo-keychain (QtKeychain). A module is looked for
// beside the program (the build tree, a portable copy), then where an installation puts it relative to the
// program's folder (so an installed tree may move); tests run from a folder next to the
// programs' one. A loaded module stays loaded.

// The entry point `entry` of module `name`; null when the module is missing or lacks it, with
// the reasons added to *why.
void* LoadModuleEntry(const QString& name, const char* entry, QString* why);

// The same, for a module the program works on without: a missing one is said once on the debug
// output, after `without` ("no sound module, sounds stay silent:"), with the reasons.
void* LoadOptionalModuleEntry(const QString& name, const char* entry, const char* without);

// The file of module `name` that LoadModuleEntry would try first; empty when there is none.
QString ModuleFile(const QString& name);
