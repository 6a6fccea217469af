#include "support/norvo32.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <QTimeZone>

namespace norvo32 {

void SafeChars(QByteArray& bytes) {
    // Runs over every received byte. Nearly all are printable, so a block is tested at once, and
    // only a block that may hold a control character (mostly a line feed) is looked at byte by
    // byte. The block test can report a byte that is fine, never miss one that is not.
    const qsizetype n = bytes.size();
    const char* in = bytes.constData();
    char* out = nullptr; // the bytes are detached only when one changes
    auto fix = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const uchar u = uchar(in[i]);
            if ((u < 32 && u != '\n') || u == 127) {
                if (!out)
                    in = out = bytes.data();
                out[i] = ' ';
            }
        }
    };
    qsizetype i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time, exactly: a line feed is not reported, so nearly every block passes.
    // Two blocks share one test.
    const __m128i top = _mm_set1_epi8(31), lf = _mm_set1_epi8('\n'), del = _mm_set1_epi8(127);
    const auto bad = [&](qsizetype at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, top), v);
        return _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(v, lf), control), _mm_cmpeq_epi8(v, del));
    };
    for (; i + 32 <= n; i += 32)
        if (_mm_movemask_epi8(_mm_or_si128(bad(i), bad(i + 16))))
            fix(i, i + 32);
    for (; i + 16 <= n; i += 16)
        if (_mm_movemask_epi8(bad(i)))
            fix(i, i + 16);
#endif
    constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        memcpy(&w, in + i, 8);
        const quint64 d = w ^ (ones * 127);
        if (((w - ones * 32) & ~w & highs) | ((d - ones) & ~d & highs))
            fix(i, i + 8);
    }
    fix(i, n);
}

void SafeChars(QString& text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if ((u < 32 && u != '\n') || u == 127)
            c = QLatin1Char(' ');
        else if (u > 255)
            c = QLatin1Char('?');
    }
}

int OccCnt(QChar c, QStringView text) {
    return int(text.count(c));
}

void ReverseString(QString& text) {
    std::reverse(text.begin(), text.end());
    // Surrogate pairs were turned around with everything else; put each back in order.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isLowSurrogate() && text[i + 1].isHighSurrogate()) {
            std::swap(text[i], text[i + 1]);
            ++i;
        }
    }
}

void ForceLowerCaseW(QString& text, float ratio) {
    qsizetype letters = 0;
    qsizetype upper = 0;
    for (QChar c : text) {
        if (c.isLetter()) {
            ++letters;
            if (c.isUpper())
                ++upper;
        }
    }
    if (letters < 4 || float(upper) <= ratio * float(letters))
        return;
    for (QChar& c : text) {
        if (!c.isUpper())
            continue;
        const QChar lower = c.toLower();
        // Only one-to-one mappings, so the length never changes.
        if (!lower.isSurrogate())
            c = lower;
    }
}

QDateTime UT2LocalTime(const QDateTime& utc) {
    if (!utc.isValid())
        return utc;
    return QDateTime(utc.date(), utc.time(), QTimeZone::utc()).toLocalTime();
}

QString ChallengeKey() {
    static const char16_t codes[20] = {110, 48, 114, 118, 48, 45, 99,  104, 52,  108,
                                       108, 51, 110, 103, 51, 45, 107, 51,  121, 33};
    return QString(reinterpret_cast<const QChar*>(codes), 20);
}

QByteArray Challenge(const std::array<qint32, 5>& values, const QString& key) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-";
    quint64 h = 14695981039346656037ull;
    const auto mix = [&h](uchar b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    const QByteArray keyBytes = key.toUtf8();
    for (char b : keyBytes)
        mix(uchar(b));
    for (qint32 v : values) {
        const quint32 u = quint32(v);
        for (int k = 0; k < 4; ++k)
            mix(uchar((u >> (8 * k)) & 0xFF));
    }
    QByteArray answer(8, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i) {
        h = h * 6364136223846793005ull + 1442695040888963407ull;
        answer[i] = alphabet[(h >> 58) & 63];
    }
    return answer;
}

} // namespace norvo32
