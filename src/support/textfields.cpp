/*
 * Cuts, searches, replaces and reshapes text for the protocol fields and the windows. The
 * functions keep no state between calls; most return a new text, while SplitFields and SortStrings
 * change the list passed in. The field functions take start as the number of characters to skip,
 * which equals a 0-based index, and treat a negative one as 0. SquashSpaces and WordCount share
 * one idea of a gap (space, line feed, carriage return) and have to change together.
 */
#include "support/textfields.h"

#include "support/norvo32.h"

#include <algorithm>
#include <cmath>
#include <QRandomGenerator>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// With "a#b#c" and start 2 the search begins at "b" and returns "b". The next field starts at
// start plus the field's length plus the separator's length.
QString GetField(const QString& text, const QString& separator, int start, bool toEnd) {
    const qsizetype from = std::max(start, 0);
    const qsizetype pos = text.indexOf(separator, from);
    if (pos < 0)
        return toEnd ? text.mid(from) : QString();
    return text.mid(from, pos - from);
}

// With wholeIfMissing the text comes back from its very beginning, not from start as in GetField.
QString AfterFirst(const QString& text, const QString& separator, int start, bool wholeIfMissing) {
    const qsizetype from = std::max(start, 0);
    const qsizetype pos = text.indexOf(separator, from);
    if (pos < 0)
        return wholeIfMissing ? text : QString();
    return text.mid(pos + separator.size());
}

int SplitFields(int start, const QString& text, QStringList& out, const QString& separator, int maxFields) {
    const qsizetype len = text.size();
    const qsizetype from = std::max(start, 0);
    if (len - from <= 0 || separator.isEmpty())
        return 0;
    // A separator has at least one character, so there are at most len + 1 fields and len + 2 is
    // never reached.
    const qsizetype limit = maxFields <= 0 ? len + 2 : maxFields;
    QStringList fields;
    qsizetype scan = from;
    qsizetype pos;
    while ((pos = text.indexOf(separator, scan)) >= 0) {
        // Only the last allowed field is left and a separator still follows, so the rest goes in
        // uncut: "a#b#c" with maxFields 2 gives "a" and "b#c".
        if (fields.size() + 1 == limit) {
            fields << text.mid(scan);
            out = fields;
            return int(fields.size());
        }
        fields << text.mid(scan, pos - scan);
        scan = pos + separator.size();
    }
    // scan equals len when the text ended in a separator. Empty fields in the middle are kept:
    // "a##b" gives three.
    if (scan < len)
        fields << text.mid(scan);
    if (!fields.isEmpty())
        out = fields;
    return int(fields.size());
}

qsizetype IndexOfText(QStringView text, QStringView what, Qt::CaseSensitivity cs, qsizetype from) {
    // Calls that need no folding, and the edge cases of an empty term or a start out of range, are
    // left to Qt so that they behave as QString::indexOf does.
    if (cs == Qt::CaseSensitive || what.isEmpty() || from < 0 || from > text.size())
        return text.indexOf(what, from, cs);
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c; };
    const char16_t* w = what.utf16();
    const qsizetype m = what.size();
    for (qsizetype k = 0; k < m; ++k)
        if (w[k] >= 0x80)
            return text.indexOf(what, from, cs);
    const char16_t* t = text.utf16();
    const qsizetype n = text.size();
    const char16_t first = lower(w[0]);
    // A character outside ASCII may fold onto an ASCII one (the Kelvin sign onto "k"): such text
    // goes to Qt's search as a whole.
    for (qsizetype i = from; i < n; ++i) {
#ifdef __SSE2__
        // Eight characters at a time up to one outside ASCII or one that may begin the term
        // (the 0x20 bit set on both sides: a superset of the case-insensitive matches).
        const __m128i high = _mm_set1_epi16(short(0xFF80)), bit = _mm_set1_epi16(0x20);
        const __m128i lead = _mm_set1_epi16(short(first | 0x20));
        while (i + 8 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128());
            // Stops on a superset: for a term starting with "[" a "{" stops the scan as well,
            // since both become 0x7B. The exact comparison below sorts it out.
            const __m128i stop = _mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(v, bit), lead),
                                              _mm_andnot_si128(ascii, _mm_set1_epi16(-1)));
            const int mask = _mm_movemask_epi8(stop);
            if (mask) {
                // The mask holds two bits per character, so a first hit at character 3 sets bit 6,
                // and 6 / 2 = 3.
                i += __builtin_ctz(unsigned(mask)) / 2;
                break;
            }
            i += 8;
        }
        if (i >= n)
            break;
#endif
        if (t[i] >= 0x80)
            return text.indexOf(what, from, cs);
        // Too short a rest skips to the next character instead of ending the search, because the
        // tail must still be checked for characters outside ASCII. In "a" plus the Kelvin sign,
        // searched for "ak", the comparison fails at 0, and only the visit to index 1 hands the
        // text to Qt.
        if (lower(t[i]) != first || n - i < m)
            continue;
        qsizetype k = 1;
        while (k < m && t[i + k] < 0x80 && lower(t[i + k]) == lower(w[k]))
            ++k;
        if (k == m)
            return i;
    }
    return -1;
}

QString ReplaceAll(const QString& text, const QString& find, const QString& replacement,
                   Qt::CaseSensitivity cs) {
    // An empty term would match at every position without moving from forward.
    if (find.isEmpty())
        return text;
    QString out;
    qsizetype from = 0;
    qsizetype pos;
    while ((pos = text.indexOf(find, from, cs)) >= 0) {
        out += QStringView(text).mid(from, pos - from);
        out += replacement;
        from = pos + find.size();
    }
    // A match moves from by at least one character, so 0 means that nothing was found.
    if (from == 0)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

QString FormatArgs(const QString& format, const QStringList& values) {
    const qsizetype count = values.size();
    QString out;
    out.reserve(format.size());
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format[i];
        if (c != QLatin1Char('%') || i + 1 >= n || !format[i + 1].isDigit() ||
            format[i + 1] == QLatin1Char('0')) {
            out += c;
            ++i;
            continue;
        }
        // The longest run of digits that names an existing value.
        qsizetype best = 0;
        qint64 bestNumber = 0;
        qint64 number = 0;
        // With 3 values "%12" stops at 12 > 3 and keeps the 1, giving the first value followed by
        // "2". A number naming no value, like "%5" here, stays as written. Eighteen digits always
        // fit in qint64.
        for (qsizetype k = i + 1; k < n && format[k].isDigit() && k - i <= 18; ++k) {
            number = number * 10 + format[k].digitValue();
            if (number > count)
                break;
            if (number >= 1) {
                best = k - i;
                bestNumber = number;
            }
        }
        if (best == 0) {
            out += c;
            ++i;
            continue;
        }
        out += values[bestNumber - 1];
        i += best + 1;
    }
    return out;
}

void SortStrings(QStringList& items, int first, int last) {
    // The range is clamped to the list; an empty list gives hi = -1 and returns.
    const qsizetype lo = std::max(first, 0);
    const qsizetype hi = std::min<qsizetype>(last, items.size() - 1);
    if (lo >= hi)
        return;
    std::stable_sort(items.begin() + lo, items.begin() + hi + 1, [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

QString SquashSpaces(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // A gap is only noted here and written before the next other character, so leading and
            // trailing gaps vanish: " a \n b " becomes "a b".
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out += QLatin1Char(' ');
        pendingSpace = false;
        out += c;
    }
    return out;
}

int WordCount(const QString& text) {
    // The spaces of the squashed text plus one are its runs of other characters; counted in one
    // pass, as every dialog message is counted.
    int words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool gap = c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
        // Adds one at the first character of each word.
        words += !gap && !inWord;
        inWord = !gap;
    }
    return words;
}

QString RandomLetters(int n) {
    QString out;
    if (n <= 0)
        return out;
    out.reserve(n);
    QRandomGenerator* rng = QRandomGenerator::global();
    for (int i = 0; i < n; ++i) {
        // Round half to even, as the classic runtime did.
        const int offset = int(std::nearbyint(rng->generateDouble() * 25.0));
        QChar letter(char16_t('A' + offset));
        if (std::nearbyint(rng->generateDouble()) == 1.0)
            letter = letter.toLower();
        out += letter;
    }
    return out;
}

// Reverses a copy; ReverseString keeps surrogate pairs in order.
QString ReverseText(const QString& text) {
    QString out = text;
    norvo32::ReverseString(out);
    return out;
}
