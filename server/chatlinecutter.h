#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Cuts a chat client's bytes into lines. A line feed ends a line and a carriage return before it
// is dropped. A line longer than the cap (its carriage return counted) is dropped up to its line
// feed, whether it arrived whole or in pieces, and at most the cap is ever held for it.
class ChatLineCutter {
public:
    explicit ChatLineCutter(qsizetype maxLine) : m_maxLine(maxLine) {}

    // Appends the bytes and hands every complete line to `take` until it returns false; the
    // lines not taken stay for the next call.
    template <typename Take> void feed(QByteArrayView bytes, Take&& take);

    qsizetype buffered() const { return m_buffer.size(); }

private:
    // Keeps the unfinished line within the cap: beyond it the line is dropped.
    void capTail(qsizetype start);

    qsizetype m_maxLine;
    QByteArray m_buffer;
    bool m_discarding = false; // inside an over-long line: bytes up to the next line feed go
};

template <typename Take> void ChatLineCutter::feed(QByteArrayView bytes, Take&& take) {
    if (m_discarding) {
        const qsizetype lf = bytes.indexOf('\n');
        if (lf < 0)
            return;
        bytes = bytes.sliced(lf + 1);
        m_discarding = false;
    }
    m_buffer += bytes;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = m_buffer.indexOf('\n', start);
        if (lf < 0)
            break;
        QByteArray line = m_buffer.mid(start, lf - start);
        start = lf + 1;
        if (line.size() > m_maxLine)
            continue;
        if (line.endsWith('\r'))
            line.chop(1);
        if (!take(line))
            break;
    }
    capTail(start);
}
