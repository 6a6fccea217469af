/*
 * Converts between QString and three byte forms, Windows-1252, UTF-8 and one low byte per
 * character, and adds URL coding, HTML escaping and XOR scrambling. URL coding and scrambling rest
 * on AnsiCode() and ansiChar(), which undo each other for all 256 byte values. Characters that do
 * not fit a byte form are replaced or cut down without an error. XorScramble() alone throws, and
 * it falls back on the deployment's key when given none.
 */
#include "support/encoding.h"

#include "support/deployment.h"
#include "support/norvoerror.h"

#include <QIODevice>

namespace {

// Windows-1252 bytes 0x80-0x9F; the five bytes 1252 leaves undefined keep their own code.
constexpr char16_t kAnsiHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QChar ansiChar(uchar b) {
    return (b >= 0x80 && b < 0xA0) ? QChar(kAnsiHigh[b - 0x80]) : QChar(b);
}

const char kHexDigits[] = "0123456789ABCDEF";

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

uchar AnsiCode(QChar c) {
    const char16_t u = c.unicode();
    // These codes are the same in Unicode and Windows-1252. The rest is looked up in the table, so
    // U+20AC, found at index 0, gives 0x80; what is not there becomes "?".
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return uchar(u);
    for (int i = 0; i < 32; ++i)
        if (kAnsiHigh[i] == u)
            return uchar(0x80 + i);
    return '?';
}

QByteArray ToAnsi(QStringView text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = char(AnsiCode(text[i]));
    return out;
}

QString FromAnsi(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = ansiChar(uchar(bytes[i]));
    return out;
}

QByteArray TextToUtf8(QStringView text) {
    return text.toUtf8();
}

QString Utf8ToText(QByteArrayView bytes) {
    // A strict decoder (RFC 3629): overlong forms, surrogates, code points above U+10FFFF and
    // cut-off sequences make the whole input invalid, and then it comes back byte for byte.
    QString out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar b0 = uchar(bytes[i]);
        if (b0 < 0x80) {
            out.append(QChar(b0));
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t min;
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
        // The whole sequence must still be there; checking first keeps the reads below inside the
        // input.
        if (n - i <= extra)
            return BytesToText(bytes);
        for (int k = 1; k <= extra; ++k) {
            const uchar b = uchar(bytes[i + k]);
            if ((b & 0xC0) != 0x80)
                return BytesToText(bytes);
            // Each following byte adds six bits: E2 82 AC runs through 0x2 and 0x82 to 0x20AC, the
            // euro sign.
            cp = (cp << 6) | (b & 0x3F);
        }
        // The lead byte does not rule out every bad form: E0 80 80 comes to 0, below its minimum
        // of 0x800, and F4 90 80 80 to 0x110000, above the limit.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return BytesToText(bytes);
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += extra + 1;
    }
    return out;
}

QString BytesToText(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.data(), bytes.size());
}

QByteArray TextToBytes(QStringView text) {
    // Keeps the low byte only: U+20AC becomes AC, not the 80 that ToAnsi() gives. Text made by
    // BytesToText() comes back unchanged.
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = char(text[i].unicode() & 0xFF);
    return out;
}

QString UrlEncode(const QString& text, bool spaceAsPlus) {
    QString out;
    out.reserve(text.size() * 3);
    for (QChar c : text) {
        // Escapes carry Windows-1252 bytes, not UTF-8: the euro sign becomes %80, and a character
        // without a code becomes %3F.
        const uchar b = AnsiCode(c);
        if (b < 16) {
            out += QLatin1String("%0");
            out += QLatin1Char(kHexDigits[b]);
        } else if (c == QLatin1Char(' ')) {
            out += spaceAsPlus ? QStringLiteral("+") : QStringLiteral("%20");
        } else if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHexDigits[b >> 4]);
            out += QLatin1Char(kHexDigits[b & 15]);
        }
    }
    return out;
}

QString UrlDecode(const QString& text, bool plusAsSpace) {
    QString in = text;
    // Plus signs are replaced before the escapes are decoded, so that "%2B" still comes out as a
    // real plus.
    if (plusAsSpace)
        in.replace(QLatin1Char('+'), QLatin1Char(' '));
    QString out;
    out.reserve(in.size());
    qsizetype i = 0;
    while (i < in.size()) {
        const QChar c = in[i];
        // Two characters must follow the percent sign; a cut-off "%4" at the end is copied as it
        // stands.
        if (c == QLatin1Char('%') && i + 2 < in.size()) {
            // As far as the two characters are hex digits: "%4G" is 4, "%G4" is 0.
            int value = 0;
            for (int k = 1; k <= 2; ++k) {
                const int d = hexValue(in[i + k]);
                if (d < 0)
                    break;
                value = value * 16 + d;
            }
            out += ansiChar(uchar(value));
            i += 3;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString HtmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // Below 256 only the three markup signs change. Higher characters become decimal
        // references: the euro sign gives 8364, and the pair for U+1F600 gives 128512.
        const char16_t u = c.unicode();
        if (u == '&') {
            out += QLatin1String("&amp;");
        } else if (u == '<') {
            out += QLatin1String("&lt;");
        } else if (u == '>') {
            out += QLatin1String("&gt;");
        } else if (u < 256) {
            out += c;
        } else if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            // One reference for the whole pair: references to surrogate halves are not
            // characters and would show as two replacement marks.
            out += QLatin1String("&#") + QString::number(QChar::surrogateToUcs4(c, text[i + 1])) +
                   QLatin1Char(';');
            ++i;
        } else if (c.isSurrogate()) {
            out += QLatin1String("&#65533;");
        } else {
            out += QLatin1String("&#") + QString::number(int(u)) + QLatin1Char(';');
        }
    }
    return out;
}

// A second run with the same key restores the text if all its characters have a Windows-1252 code;
// others come back as "?". With the key "a", "A" gives 0x41 xor 0x61 = 0x20, a blank, and the
// blank gives "A" again. A key shorter than the text repeats.
QString XorScramble(const QString& text, const QString& key) {
    const QString k = key.isEmpty() ? Deployment::current().passwordKey : key;
    // An empty key would make the remainder below divide by zero.
    if (k.isEmpty())
        throw NorvoError(NorvoError::AppBase, QStringLiteral("XorScramble"), QStringLiteral("Invalid key"));
    const QByteArray keyBytes = ToAnsi(k);
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = ansiChar(AnsiCode(text[i]) ^ uchar(keyBytes[i % keyBytes.size()]));
    return out;
}

void PutBytes(QIODevice& file, QStringView text) {
    if (text.isEmpty())
        return;
    // One low byte is written per character, so text above U+00FF loses its high part and has to
    // be encoded by the caller first.
    file.write(TextToBytes(text));
}
