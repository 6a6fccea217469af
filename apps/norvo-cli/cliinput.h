#pragma once

#include <QByteArray>
#include <QByteArrayView>

class CliBridge;

// Cuts norvo-cli's standard input into the bridge's lines: a line feed ends a line, a carriage
// return before it is dropped, blank lines are ignored, and a line longer than the cap is refused
// whole (one input error, the line skipped up to its line feed), however its bytes arrive.
class CliInput {
public:
    static constexpr qsizetype DefaultMaxLine = 1024 * 1024;

    explicit CliInput(CliBridge& bridge, qsizetype maxLine = DefaultMaxLine);

    // Bytes as they were read; complete lines go to the bridge at once.
    void feed(QByteArrayView bytes);

private:
    CliBridge& m_bridge;
    qsizetype m_maxLine;
    QByteArray m_line;       // the unfinished line
    bool m_skipping = false; // inside an over-long line
};
