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

qint32 toInt(QByteArrayView text) {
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

// The first eight bytes of a name as a number (zeros past its end). A shorter name is read in
// two overlapping loads (never past its end) instead of byte by byte.
static quint64 nameHead(QByteArrayView bytes) {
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

static quint32 nameHash(QByteArrayView bytes, quint64 head) {
    // Eight bytes at a time, multiplied; the top half of the last product depends on every byte.
    constexpr quint64 k = 0x9E3779B97F4A7C15ULL;
    quint64 h = (quint64(bytes.size()) ^ head) * k;
    const char* p = bytes.data() + 8;
    for (qsizetype n = bytes.size() - 8; n > 0; n -= 8, p += 8) {
        quint64 w = 0;
        memcpy(&w, p, size_t(qMin<qsizetype>(n, 8)));
        h ^= h >> 29;
        h = (h ^ w) * k;
    }
    h = (h ^ (h >> 32)) * k;
    return quint32(h >> 32);
}

QString NameCache::text(QByteArrayView bytes) {
    if (bytes.size() > MaxCachedLength || bytes.isEmpty())
        return QString::fromLatin1(bytes);
    if (!m_slots)
        m_slots = std::make_unique<Slot[]>(2 * Sets);
    const quint64 head = nameHead(bytes);
    const quint32 h = nameHash(bytes, head);
    // Most names are at most eight bytes: then the head alone tells.
    const auto same = [&](const Slot& s) {
        if (s.hash != h || s.head != head || s.text.size() != bytes.size())
            return false;
        const char16_t* t = reinterpret_cast<const char16_t*>(s.text.constData());
        for (qsizetype i = 8; i < bytes.size(); ++i)
            if (t[i] != uchar(bytes[i]))
                return false;
        return true;
    };
    Slot* set = &m_slots[2 * (h % Sets)];
    if (same(set[0]))
        return set[0].text;
    if (same(set[1])) {
        std::swap(set[0], set[1]);
        return set[0].text;
    }
    set[1] = std::move(set[0]);
    set[0].text = QString::fromLatin1(bytes);
    set[0].hash = h;
    set[0].head = head;
    return set[0].text;
}

QString freeText(QByteArrayView bytes) {
    // One pass into a text of the byte count (UTF-16 is never longer): runs of ASCII, most chat
    // text, sixteen bytes at a time; any sequence the strict rule refuses sends the whole input
    // back byte for byte, as the support library's Utf8ToText does.
    if (bytes.isEmpty())
        return BytesToText(bytes);
    const uchar* p = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* const end = p + bytes.size();
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* d = begin;
    while (p != end) {
#ifdef __SSE2__
        // The text has room for sixteen characters at d whenever sixteen bytes are left at p (it
        // is never ahead of the bytes), so a block is widened whole and only its ASCII part kept.
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
            const int high = _mm_movemask_epi8(v);
            if (high) {
                const int ascii = __builtin_ctz(unsigned(high));
                p += ascii;
                d += ascii;
                break;
            }
            p += 16;
            d += 16;
        }
        if (end - p >= 8 && end - p < 16) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            if (!(_mm_movemask_epi8(v) & 0xFF)) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
                p += 8;
                d += 8;
            }
        }
        if (p == end)
            break;
#endif
        const uchar b0 = *p;
        if (b0 < 0x80) {
            *d++ = b0;
            ++p;
            continue;
        }
        int extra;
        char32_t cp, min;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1;
            cp = b0 & 0x1F;
            min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2;
            cp = b0 & 0x0F;
            min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3;
            cp = b0 & 0x07;
            min = 0x10000;
        } else {
            return BytesToText(bytes);
        }
        if (end - p <= extra)
            return BytesToText(bytes);
        for (int k = 1; k <= extra; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return BytesToText(bytes);
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return BytesToText(bytes);
        if (cp >= 0x10000) {
            *d++ = QChar::highSurrogate(cp);
            *d++ = QChar::lowSurrogate(cp);
        } else {
            *d++ = char16_t(cp);
        }
        p += extra + 1;
    }
    if (d - begin != out.size())
        out.resize(d - begin); // shorter: keeps the allocation
    return out;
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

QString idleText(qint32 seconds) {
    if (seconds < 60)
        return QString::number(seconds) + u's';
    return QString::number(seconds / 60) + u'm' + QString::number(seconds % 60) + u's';
}

} // namespace wire
