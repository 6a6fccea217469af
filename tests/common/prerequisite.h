#pragma once

#include <QByteArray>
#include <QTest>
#include <QtGlobal>

// Tools that scripts/setup.sh installs (nginx, dbus-daemon). On a developer's machine a test
// that lacks one skips (and ctest shows it as skipped); under CI (environment CI set, as CI
// services do) the set-up script has run, so a missing tool is a fault of the run and fails.
namespace norvotest {

inline bool underCi() {
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != "0" && ci != "false";
}

} // namespace norvotest

// `reason` is a string literal naming what is missing.
#define NORVO_REQUIRE_PROVIDED(condition, reason)                                                            \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            if (norvotest::underCi())                                                                        \
                QFAIL(reason " (scripts/setup.sh provides it; CI must not skip)");                           \
            QSKIP(reason);                                                                                   \
        }                                                                                                    \
    } while (false)
