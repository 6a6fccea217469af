#include "server/chatlinecutter.h"

void ChatLineCutter::capTail(qsizetype start) {
    m_buffer.remove(0, start);
    // Lines not taken yet are complete: only a tail without a line feed can be over-long.
    const qsizetype lastLf = m_buffer.lastIndexOf('\n');
    if (m_buffer.size() - (lastLf + 1) > m_maxLine) {
        m_buffer.truncate(lastLf + 1);
        m_discarding = true;
    }
}
