#pragma once

#include <cstring>
#include <memory>
#include <QByteArrayView>
#include <QString>
#include <QVarLengthArray>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The chat protocol's line format, on the bytes of one line:
//
//   line    = command fields            (no line feed; one byte per character)
//   command = one byte
//   fields  = field *("#" field)        (field 0 follows the command letter directly)
//
// There is no escape: only the last field of a line may hold "#" (free text is always last).
// Free text is UTF-8; names, channels, topics and URLs are one byte per character.
//
// These helpers follow the rules of the text helpers in support/textfields.h (SplitFields,
// GetField) but work on byte views, so the receive pass cuts fields without building a text for
// every field. The tests hold the two against each other.
namespace wire {

using Fields = QVarLengthArray<QByteArrayView, 16>;

// SplitFields on bytes: fields from index `start`, separated by `sep`, at most `maxFields` of them
// (the last one then holds the rest, separators included; <= 0 means no limit). A trailing
// separator produces no empty last field. Returns the number of fields; `out` holds them.
qsizetype splitFields(qsizetype start, QByteArrayView text, Fields& out, char sep = '#',
                      qsizetype maxFields = 0);

// SplitFields of the text with one separator appended: every field up to the end, an empty
// last one included. The protocol uses this where a list's trailing empty field counts.
qsizetype splitAll(qsizetype start, QByteArrayView text, Fields& out, char sep = '#');

// The fields of a line read one after the other, without a list: for the handlers that run on
// every line of a flood, whose leading fields are short (names, numbers).
class FieldReader {
public:
    explicit FieldReader(QByteArrayView text, qsizetype start = 0, char sep = '#')
        : m_at(text.data() + qMin(start, text.size())), m_end(text.data() + text.size()), m_sep(sep) {}

    // The next field, ended by a separator; false (nothing read) when no separator follows.
    bool take(QByteArrayView& field) {
        const char* p = m_at;
#ifdef __SSE2__
        // Sixteen bytes at a time while they are there (never read past the line).
        const __m128i sep = _mm_set1_epi8(m_sep);
        for (; m_end - p >= 16; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (const int hit = _mm_movemask_epi8(_mm_cmpeq_epi8(v, sep)))
                return cut(p + __builtin_ctz(unsigned(hit)), field);
        }
#endif
        for (; p != m_end; ++p)
            if (*p == m_sep)
                return cut(p, field);
        return false;
    }
    // What is not read yet, separators included.
    QByteArrayView rest() const {
        return QByteArrayView(m_at, m_end - m_at);
    }

private:
    bool cut(const char* sepAt, QByteArrayView& field) {
        field = QByteArrayView(m_at, sepAt - m_at);
        m_at = sepAt + 1;
        return true;
    }

    const char* m_at;
    const char* m_end;
    char m_sep;
};

// GetField on bytes: from index `start` up to the first "#" at or after it; without one, the
// rest when `toEnd`, else nothing.
QByteArrayView getField(QByteArrayView text, qsizetype start, bool toEnd = true);

// The numeric value of the leading digits, saturated to 32 bits; 0 when there are none.
qint32 toIntSaturated(QByteArrayView text);
inline qint32 toInt(QByteArrayView text) {
    // Nine digits cannot pass the limit: the fields of a flood (rights, counts) take this road.
    if (text.size() > 9)
        return toIntSaturated(text);
    qint32 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A byte string as text: one character per byte.
inline QString text(QByteArrayView bytes) {
    return QString::fromLatin1(bytes);
}
// The same into the allocation of `spare` (left empty) when nobody else holds it and it has the
// room; see handBack().
inline QString text(QByteArrayView bytes, QString& spare) {
    QString out = std::move(spare);
    out = QLatin1StringView(bytes.data(), bytes.size()); // reuses an unshared allocation with room
    return out;
}

// The first eight bytes of a name as a number (zeros past its end). A shorter name is read in
// two overlapping loads (never past its end) instead of byte by byte.
inline quint64 nameHead(QByteArrayView bytes) {
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    if (n >= 8) {
        quint64 w;
        memcpy(&w, p, 8);
        return w;
    }
    if (n >= 4) {
        quint32 lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + n - 4, 4);
        return quint64(lo) | (quint64(hi) << (8 * (n - 4)));
    }
    if (n == 0)
        return 0;
    return quint64(uchar(p[0])) | (quint64(uchar(p[n / 2])) << (8 * (n / 2))) |
           (quint64(uchar(p[n - 1])) << (8 * (n - 1)));
}

inline quint32 nameHash(QByteArrayView bytes, quint64 head) {
    // Eight bytes at a time, multiplied; the top half of the last product depends on every byte.
    constexpr quint64 k = 0x9E3779B97F4A7C15ULL;
    quint64 h = (quint64(bytes.size()) ^ head) * k;
    // Past the head, eight bytes at a time; the last eight of the name end the run (they overlap
    // the ones before when the length is no multiple of eight: one load, not a piecewise copy).
    const char* p = bytes.data() + 8;
    const char* const last = bytes.data() + bytes.size() - 8;
    for (qsizetype n = bytes.size() - 8; n > 0; n -= 8, p += 8) {
        quint64 w;
        memcpy(&w, n >= 8 ? p : last, 8);
        h ^= h >> 29;
        h = (h ^ w) * k;
    }
    h = (h ^ (h >> 32)) * k;
    return quint32(h >> 32);
}

// Names (channels, nicks) as text, remembered: a name seen again comes back as the text made
// the first time (shared, no new allocation). A flood repeats a few channels and nicks on every
// line. Two places per hash value, the one used last first, so two busy names that share a
// value do not push each other out; its size stays fixed whatever the server sends.
// 4096 names in 128 KiB: a lookup that misses the processor's cache costs about what it saves
// over a new text, so a bigger table (more names kept, each met more rarely) does not pay.
class NameCache {
public:
    // Inline: the hit, the common case, is a few loads and compares at the caller; the rest is
    // left to miss().
    QString text(QByteArrayView bytes) {
        if (bytes.size() > MaxCachedLength || bytes.isEmpty() || !m_sets)
            return miss(bytes, nullptr, 0);
        const quint64 head = nameHead(bytes);
        Set& set = m_sets[nameHash(bytes, head) % Sets];
        if (holds(set.slot[0], bytes, head))
            return set.slot[0].text;
        return miss(bytes, &set, head);
    }

private:
    static constexpr qsizetype Sets = 2048;
    static constexpr qsizetype MaxCachedLength = 64;
    struct Slot {
        QString text;     // the name's bytes, one character each
        quint64 head = 0; // its first eight bytes
    };
    // A set fills one cache line: a lookup touches that line and the name's own.
    struct alignas(64) Set {
        Slot slot[2];
    };
    QString miss(QByteArrayView bytes, Set* set, quint64 head);
    // Most names are at most eight bytes: then the head and the length alone tell.
    static bool holds(const Slot& s, QByteArrayView bytes, quint64 head) {
        if (s.head != head || s.text.size() != bytes.size())
            return false;
        const char16_t* t = reinterpret_cast<const char16_t*>(s.text.constData());
        for (qsizetype i = 8; i < bytes.size(); ++i)
            if (t[i] != uchar(bytes[i]))
                return false;
        return true;
    }

    std::unique_ptr<Set[]> m_sets;
};

// Received free text: UTF-8 decoded as the support library's Utf8ToText does (input that is not
// valid UTF-8 comes back byte for byte), by a faster road for the common cases.
QString freeText(QByteArrayView bytes);

// The same into a buffer handed on from line to line: `spare` (left empty) lends its allocation
// when nobody else holds it and it has the room, and handBack() keeps a text's allocation in
// `spare` once the text's receivers are done with it and none kept it.
QString freeText(QByteArrayView bytes, QString& spare);
void handBack(QString& spare, QString&& text);
constexpr qsizetype MaxSpareLength = 4096; // characters; a longer text's allocation is let go

// Argument checks of the outbound commands.
bool isLegalNick(QStringView text);    // non-empty; no space, "#", CR or LF
bool isLegalChn(QStringView text);     // non-empty; no "#", CR or LF
bool isLegalArg(QStringView text);     // may be empty; no "#", CR or LF
bool isLegalMessage(QStringView text); // not empty, not only spaces; no CR or LF ("#" allowed)

// Chat and dialog messages travel with at most this many characters.
constexpr qsizetype MaxMessageLength = 900;

// The first MaxMessageLength characters; a surrogate pair is never split (the cut then falls
// before it).
QString cutMessage(const QString& text);

// Idle seconds as «45s» or «2m5s».
QString idleText(qint32 seconds);

} // namespace wire
