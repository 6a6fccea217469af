#pragma once

#include <QString>
#include <QStringList>
#include <QTest>

// How long an end-to-end test waits for something the client must show or do. Generous: a wait
// ends as soon as its condition holds, and CI runs suites side by side on two cores.
constexpr int kUiWaitMs = 20000;

namespace norvotest {
inline QString seenText(const QString& text) {
    return text;
}
inline QString seenText(const QStringList& lines) {
    return lines.join(u'\n');
}
} // namespace norvotest

// Waits up to `ms` for `condition`. When it does not come, the test fails with the condition and
// what `seen` shows then (a QString or QStringList: the lines shown, the events heard).
#define NORVO_WAIT_FOR(condition, ms, seen)                                                                  \
    do {                                                                                                     \
        if (!QTest::qWaitFor([&]() { return bool(condition); }, ms))                                         \
            QFAIL(qPrintable(QString::fromUtf8("'" #condition "' did not hold within ") +                    \
                             QString::number(ms) + QLatin1String(" ms; seen:\n") +                           \
                             norvotest::seenText(seen)));                                                    \
    } while (false)
