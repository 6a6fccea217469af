#include "support/norvo32.h"

#include <algorithm>
#include <QTimeZone>

namespace norvo32 {

void SafeChars(QByteArray& bytes) {
    for (char& b : bytes) {
        const uchar u = uchar(b);
        if ((u < 32 && u != '\n') || u == 127)
            b = ' ';
    }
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
