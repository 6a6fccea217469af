#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Cuts the chat socket's byte stream into lines at line feeds. It knows nothing about commands.
//
// Lines are handed out as views into the buffer; consumed bytes are skipped by an offset and
// only compacted away when new bytes are appended, so a pass costs time in proportion to the
// bytes received. An arrival that is taken over becomes the buffer itself: only the line that
// began in the arrival before is put together, not the new bytes copied behind it. Appending,
// taking or clearing invalidates earlier views.
//
// One line may hold at most MaxLineLength bytes. A server that never sends a line feed must not
// grow the buffer without bound: a longer line is reported once as OverLong and its bytes are
// dropped up to and including its line feed. The longest legitimate line, a channel user list
// of 10 000 users, is about 250 KB.
class LineCutter {
public:
    static constexpr qsizetype MaxLineLength = 1024 * 1024;

    enum class Result {
        None,     // no complete line buffered
        Line,     // `line` holds the next line, without its line feed
        OverLong, // a line over MaxLineLength was dropped (or is being dropped)
    };

    void append(QByteArrayView bytes);
    // Takes the array over without copying it; an unfinished line buffered before is completed
    // from its first bytes.
    void take(QByteArray&& bytes);
    Result next(QByteArrayView& line);
    void clear();
    // Drops the bytes that arrive next up to and including a line feed (the rest of an over-long
    // line that was cut off before it reached this cutter).
    void discardToLineFeed() { m_discarding = true; }

    // Bytes held that are not yet handed out.
    qsizetype buffered() const { return m_buf.size() - m_pos + (m_joinedDue ? m_joined.size() + 1 : 0); }

private:
    QByteArray m_joined;      // a line begun in an earlier arrival and ended in m_buf
    bool m_joinedDue = false; // m_joined comes before anything in m_buf
    QByteArray m_buf;
    qsizetype m_pos = 0;       // start of the first line not yet handed out
    qsizetype m_scan = 0;      // m_buf holds no line feed in [m_pos, m_scan)
    bool m_discarding = false; // dropping the rest of an over-long line up to its line feed
};
