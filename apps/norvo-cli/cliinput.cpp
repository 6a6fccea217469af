/*
 * Collects raw bytes into lines for the bridge, carrying an unfinished line and the skipping state
 * from one feed() call to the next.
 */
#include "cliinput.h"

#include "clibridge.h"

#include <utility>

CliInput::CliInput(CliBridge& bridge, qsizetype maxLine) : m_bridge(bridge), m_maxLine(maxLine) {}

void CliInput::feed(QByteArrayView bytes) {
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        const qsizetype end = lf < 0 ? bytes.size() : lf;
        const QByteArrayView piece = bytes.sliced(pos, end - pos);
        pos = end + 1;
        if (!m_skipping) {
            // The line is measured as it grows, so its length alone decides, not how it arrived.
            if (m_line.size() + piece.size() > m_maxLine) {
                m_line.clear();
                m_skipping = true;
                // A cap of 1048576 reads "1 MiB", one of 1000 reads "1000 bytes".
                const QString cap = m_maxLine % (1024 * 1024) == 0
                                        ? QString::number(m_maxLine / (1024 * 1024)) + QStringLiteral(" MiB")
                                        : QString::number(m_maxLine) + QStringLiteral(" bytes");
                m_bridge.reportInputError(u"input line longer than " + cap + u", skipped");
            } else {
                m_line += piece;
            }
        }
        if (lf < 0)
            break;
        // This line feed ends the over-long line, so normal reading resumes with the next byte.
        if (std::exchange(m_skipping, false))
            continue;
        // The buffer is emptied before the bridge is called, so a line never leaves remains for
        // the next one.
        QByteArray line = std::exchange(m_line, QByteArray());
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            m_bridge.handleLine(line);
    }
}
