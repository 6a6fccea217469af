#include "engine/linecutter.h"

#include <cstring>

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
    if (!m_discarding && m_pos == m_buf.size() && !m_joinedDue) {
        m_buf = std::move(bytes);
        m_pos = m_scan = 0;
        return;
    }
    // What is buffered must be one unfinished line (looked through to its end, no line feed).
    if (m_discarding || m_joinedDue || m_scan != m_buf.size()) {
        append(QByteArrayView(bytes));
        return;
    }
    // The unfinished line ends in the new bytes (else they all belong to it and are appended).
    const auto* lf = static_cast<const char*>(std::memchr(bytes.constData(), '\n', size_t(bytes.size())));
    if (!lf) {
        append(QByteArrayView(bytes));
        return;
    }
    const qsizetype head = lf - bytes.constData();
    QByteArray joined;
    joined.reserve(m_buf.size() - m_pos + head);
    joined.append(m_buf.constData() + m_pos, m_buf.size() - m_pos);
    joined.append(bytes.constData(), head);
    m_joined = std::move(joined);
    m_joinedDue = true;
    m_buf = std::move(bytes);
    m_pos = m_scan = head + 1;
}

LineCutter::Result LineCutter::next(QByteArrayView& line) {
    if (m_joinedDue) {
        m_joinedDue = false;
        if (m_joined.size() > MaxLineLength)
            return Result::OverLong;
        line = QByteArrayView(m_joined);
        return Result::Line;
    }
    const char* const data = m_buf.constData();
    const auto* hit =
        m_scan < m_buf.size()
            ? static_cast<const char*>(std::memchr(data + m_scan, '\n', size_t(m_buf.size() - m_scan)))
            : nullptr;
    const qsizetype lf = hit ? hit - data : -1;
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
    line = QByteArrayView(data + start, lf - start);
    return Result::Line;
}

void LineCutter::clear() {
    m_joined.clear();
    m_joinedDue = false;
    m_buf.clear();
    m_pos = m_scan = 0;
    m_discarding = false;
}
