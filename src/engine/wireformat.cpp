#include "engine/wireformat.h"

#include "support/encoding.h"

#include <cstring>
#include <limits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace wire {

qsizetype splitFields(qsizetype start, QByteArrayView text, Fields& out, char sep, qsizetype maxFields) {
    out.clear();
    if (text.size() - start <= 0)
        return 0;
    if (maxFields <= 0)
        maxFields = text.size() + 2;
    const char* const data = text.data();
    const qsizetype size = text.size();
    qsizetype pos = start;
    for (;;) {
        const void* hit = memchr(data + pos, sep, size_t(size - pos));
        if (!hit)
            break;
        const qsizetype at = static_cast<const char*>(hit) - data;
        if (out.size() + 1 == maxFields) {
            out.append(text.sliced(pos));
            return maxFields;
        }
        out.append(QByteArrayView(data + pos, at - pos));
        pos = at + 1;
        if (pos >= size)
            return out.size();
    }
    out.append(QByteArrayView(data + pos, size - pos));
    return out.size();
}

qsizetype splitAll(qsizetype start, QByteArrayView text, Fields& out, char sep) {
    out.clear();
    if (text.size() + 1 - start <= 0)
        return 0;
    const char* const data = text.data();
    const qsizetype size = text.size();
    qsizetype pos = start;
    for (;;) {
        const void* hit = pos < size ? memchr(data + pos, sep, size_t(size - pos)) : nullptr;
        if (!hit)
            break;
        const qsizetype at = static_cast<const char*>(hit) - data;
        out.append(QByteArrayView(data + pos, at - pos));
        pos = at + 1;
    }
    out.append(QByteArrayView(data + pos, size - pos));
    return out.size();
}

QByteArrayView getField(QByteArrayView text, qsizetype start, bool toEnd) {
    if (start >= text.size())
        return {};
    const qsizetype at = text.indexOf('#', start);
    if (at < 0)
        return toEnd ? text.sliced(start) : QByteArrayView();
    return text.sliced(start, at - start);
}

qint32 toIntSaturated(QByteArrayView text) {
    // Leading digits only: a sign is not a digit, so "-1" reads as 0 (rights of -1 would set
    // every bit).
    qsizetype i = 0;
    qint64 value = 0;
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit)
            value = limit;
    }
    return value > std::numeric_limits<qint32>::max() ? std::numeric_limits<qint32>::max() : qint32(value);
}

// A name not in its set's first place: the second place, or a new entry; a name too long or
// empty is not kept.
QString NameCache::miss(QByteArrayView bytes, Set* set, quint64 head) {
    if (bytes.size() > MaxCachedLength || bytes.isEmpty())
        return QString::fromLatin1(bytes);
    if (!set) {
        m_sets = std::make_unique<Set[]>(Sets);
        head = nameHead(bytes);
        set = &m_sets[nameHash(bytes, head) % Sets];
    }
    Slot* slot = set->slot;
    if (holds(slot[1], bytes, head)) {
        std::swap(slot[0], slot[1]);
        return slot[0].text;
    }
    // The name pushed out leaves its allocation to the new one when nobody else holds it.
    QString text = std::move(slot[1].text);
    slot[1] = std::move(slot[0]);
    text = QLatin1StringView(bytes.data(), bytes.size());
    slot[0].text = std::move(text);
    slot[0].head = head;
    return slot[0].text;
}

// Decodes UTF-8 from `p` up to `limit` into `d`; false at the first sequence the strict rule
// refuses. Sixteen bytes can be read at any `p` before the limit, and the text has room for
// sixteen characters more at `d` than bytes are left: an ASCII block is widened whole, and a
// block that holds more than the rest of the input moves `p` (and `d`) past the limit by as much.
static bool decodeUtf8(const uchar*& p, const uchar* limit, char16_t*& d) {
    while (p < limit) {
#ifdef __SSE2__
        // Runs of ASCII, most chat text, sixteen bytes at a time; a block is widened whole and
        // only its ASCII part kept.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
        const int high = _mm_movemask_epi8(v);
        if (!high) {
            p += 16;
            d += 16;
            continue;
        }
        const int ascii = __builtin_ctz(unsigned(high));
        p += ascii;
        d += ascii;
        if (p >= limit)
            return true;
        const uchar b0 = *p;
#else
        const uchar b0 = *p;
        if (b0 < 0x80) {
            *d++ = b0;
            ++p;
            continue;
        }
#endif
        // Two bytes first: the letters beyond ASCII of most chat text (umlauts, accents).
        if (b0 < 0xC2) // a continuation byte, or the lead of an overlong form
            return false;
        if (b0 < 0xE0) {
            if ((p[1] & 0xC0) != 0x80)
                return false;
            *d++ = char16_t(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (b0 < 0xF0) {
            if ((p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
                return false;
            const char16_t c = char16_t(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
                return false;
            *d++ = c;
            p += 3;
        } else if (b0 <= 0xF4) {
            if ((p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
                return false;
            const char32_t cp =
                (char32_t(b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF)
                return false;
            *d++ = QChar::highSurrogate(cp);
            *d++ = QChar::lowSurrogate(cp);
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Decodes into `out`, which nobody else holds and which has room for sixteen characters more
// than the byte count.
static QString decodeInto(QByteArrayView bytes, QString out) {
    // One pass (UTF-16 is never longer than the bytes); any sequence the strict rule refuses
    // sends the whole input back byte for byte, as the support library's Utf8ToText does. The
    // input is read in place while sixteen bytes are left; the last ones are read from a copy
    // padded with zeros, so that no read passes the input's end (and a sequence cut off there
    // meets a zero, which no sequence continues with).
    const uchar* p = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* const end = p + bytes.size();
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* d = begin;
    if (end - p >= 16 && !decodeUtf8(p, end - 15, d))
        return BytesToText(bytes);
    if (p < end) {
        alignas(16) uchar tail[32] = {};
        const qsizetype left = end - p;
        memcpy(tail, p, size_t(left));
        const uchar* t = tail;
        if (!decodeUtf8(t, tail + left, d))
            return BytesToText(bytes);
        d -= t - (tail + left); // the padding widened past the end
    }
    // The text is this function's alone and has the room: its length is set as resize() would
    // set it, without the call.
    out.data_ptr().size = d - begin;
    *d = u'\0';
    return out;
}

QString freeText(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return BytesToText(bytes);
    return decodeInto(bytes, QString(bytes.size() + 16, Qt::Uninitialized));
}

QString freeText(QByteArrayView bytes, QString& spare) {
    if (bytes.isEmpty())
        return BytesToText(bytes);
    QString out = std::move(spare);
    if (!out.isDetached() || out.capacity() < bytes.size() + 16)
        out = QString(bytes.size() + 16, Qt::Uninitialized);
    return decodeInto(bytes, std::move(out));
}

void handBack(QString& spare, QString&& text) {
    // A text some receiver kept is theirs now; a big one is not held on to between lines.
    if (text.isDetached() && text.capacity() <= MaxSpareLength)
        spare = std::move(text);
}

static bool holdsAny(QStringView text, QStringView forbidden) {
    for (QChar c : text)
        if (forbidden.contains(c))
            return true;
    return false;
}

bool isLegalNick(QStringView text) {
    return !text.isEmpty() && !holdsAny(text, u" #\r\n");
}

bool isLegalChn(QStringView text) {
    return !text.isEmpty() && !holdsAny(text, u"#\r\n");
}

bool isLegalArg(QStringView text) {
    return !holdsAny(text, u"#\r\n");
}

bool isLegalMessage(QStringView text) {
    if (text.isEmpty() || holdsAny(text, u"\r\n"))
        return false;
    for (QChar c : text)
        if (c != u' ')
            return true;
    return false;
}

QString cutMessage(const QString& text) {
    if (text.size() <= MaxMessageLength)
        return text;
    qsizetype n = MaxMessageLength;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// The decimal digits of a value that is not negative, written backwards from `end`.
static char16_t* digitsBefore(char16_t* end, quint32 value) {
    do {
        *--end = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value);
    return end;
}

QString idleText(qint32 seconds) {
    if (seconds >= 0) {
        // Built in place: one allocation for the text, none for its pieces.
        char16_t buffer[24];
        char16_t* const end = buffer + std::size(buffer);
        char16_t* p = end;
        *--p = u's';
        p = digitsBefore(p, quint32(seconds < 60 ? seconds : seconds % 60));
        if (seconds >= 60) {
            *--p = u'm';
            p = digitsBefore(p, quint32(seconds / 60));
        }
        return QString(reinterpret_cast<const QChar*>(p), end - p);
    }
    if (seconds < 60)
        return QString::number(seconds) + u's';
    return QString::number(seconds / 60) + u'm' + QString::number(seconds % 60) + u's';
}

} // namespace wire
