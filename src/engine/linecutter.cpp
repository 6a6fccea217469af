#include "engine/linecutter.h"

void LineCutter::append(QByteArrayView bytes) {
    if (m_discarding) {
        const qsizetype lf = bytes.indexOf('\n');
        if (lf < 0)
            return;
        bytes = bytes.sliced(lf + 1);
        m_discarding = false;
    }
    if (bytes.isEmpty())
        return;
    if (m_pos > 0) {
        // Only the unfinished tail is moved, once per arrival.
        m_buf.remove(0, m_pos);
        m_scan -= m_pos;
        m_pos = 0;
    }
    m_buf.append(bytes.data(), bytes.size());
}

void LineCutter::take(QByteArray&& bytes) {
    if (!m_discarding && m_pos == m_buf.size()) {
        m_buf = std::move(bytes);
        m_pos = m_scan = 0;
        return;
    }
    append(QByteArrayView(bytes));
}

LineCutter::Result LineCutter::next(QByteArrayView& line) {
    const qsizetype lf = m_buf.indexOf('\n', m_scan);
    if (lf < 0) {
        m_scan = m_buf.size();
        if (m_buf.size() - m_pos > MaxLineLength) {
            clear();
            m_discarding = true;
            return Result::OverLong;
        }
        if (m_pos == m_buf.size()) {
            // All consumed: start over at the front, keeping the allocation.
            m_buf.resize(0);
            m_pos = m_scan = 0;
        }
        return Result::None;
    }
    const qsizetype start = m_pos;
    m_pos = m_scan = lf + 1;
    if (lf - start > MaxLineLength)
        return Result::OverLong;
    line = QByteArrayView(m_buf.constData() + start, lf - start);
    return Result::Line;
}

void LineCutter::clear() {
    m_buf.clear();
    m_pos = m_scan = 0;
    m_discarding = false;
}
