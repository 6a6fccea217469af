/*
 * Keeps a byte buffer and converts it to and from text; Text() and SetText() choose the conversion
 * by the same mode numbers, and an unknown mode gives empty text or an empty buffer. The ANSI and
 * byte conversions come from encoding.h, while hex and Base64 input goes through lenient helpers
 * that replace or skip foreign characters rather than fail.
 */
#include "support/blob.h"

#include "support/encoding.h"

#include <QUuid>

namespace {

// Knows upper-case digits only, so SetText() raises the text to upper case first.
int hexDigitOrZero(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return 0;
}

int base64Value(char16_t u) {
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return -1;
}

QByteArray fromBase64Lenient(const QString& text) {
    // Everything outside the alphabet ("=", line breaks, blanks) is skipped; the output never
    // exceeds three bytes per four characters of the text as given.
    const qsizetype maxBytes = 3 * (text.size() / 4);
    QByteArray out;
    out.reserve(maxBytes);
    quint32 bits = 0;
    int count = 0;
    for (QChar c : text) {
        const int v = base64Value(c.unicode());
        if (v < 0)
            continue;
        // Four characters of six bits fill 24 bits: "QUJD" has the values 16, 20, 9 and 3 and
        // gives the hex bytes 41 42 43.
        bits = (bits << 6) | quint32(v);
        if (++count == 4) {
            out.append(char((bits >> 16) & 0xFF));
            out.append(char((bits >> 8) & 0xFF));
            out.append(char(bits & 0xFF));
            bits = 0;
            count = 0;
        }
    }
    // Two leftover characters hold 12 bits, of which the low 4 are dropped; three hold 18, with 2
    // to drop. A single one has too few bits for a byte and yields nothing.
    if (count == 2) {
        out.append(char((bits >> 4) & 0xFF));
    } else if (count == 3) {
        out.append(char((bits >> 10) & 0xFF));
        out.append(char((bits >> 2) & 0xFF));
    }
    // The cap goes by the raw text length: "QUI=" may give 3 bytes and gives 2, but "QUI" without
    // its padding has a cap of 0 and gives none.
    if (out.size() > maxBytes)
        out.truncate(maxBytes);
    return out;
}

} // namespace

QString BLOB::Text(int eMode) const {
    switch (eMode) {
    case Unicode: {
        const qsizetype chars = m_data.size() / 2;
        QString out(chars, Qt::Uninitialized);
        for (qsizetype i = 0; i < chars; ++i)
            out[i] = QChar(char16_t(uchar(m_data[2 * i]) | (uchar(m_data[2 * i + 1]) << 8)));
        return out;
    }
    case Bytes:
        return BytesToText(m_data);
    case Ansi:
        return FromAnsi(m_data);
    case Hex:
        return QString::fromLatin1(m_data.toHex().toUpper());
    case Base64:
        return QString::fromLatin1(m_data.toBase64());
    default:
        return QString();
    }
}

void BLOB::SetText(int eMode, const QString& rstrData) {
    if (rstrData.isEmpty()) {
        m_data.clear();
        return;
    }
    switch (eMode) {
    case Unicode: {
        QByteArray out(rstrData.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < rstrData.size(); ++i) {
            const char16_t u = rstrData[i].unicode();
            out[2 * i] = char(u & 0xFF);
            out[2 * i + 1] = char(u >> 8);
        }
        m_data = out;
        break;
    }
    case Bytes:
        m_data = TextToBytes(rstrData);
        break;
    case Ansi:
        m_data = ToAnsi(rstrData);
        break;
    case Hex: {
        const QString upper = rstrData.toUpper();
        // An odd last digit is dropped: "ABC" gives the single byte AB.
        const qsizetype bytes = upper.size() / 2;
        QByteArray out(bytes, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes; ++i)
            out[i] = char(hexDigitOrZero(upper[2 * i]) * 16 + hexDigitOrZero(upper[2 * i + 1]));
        m_data = out;
        break;
    }
    case Base64:
        m_data = fromBase64Lenient(rstrData);
        break;
    default:
        m_data.clear();
        break;
    }
}

void BLOB::ReSize(qsizetype lNewLength) {
    if (lNewLength <= 0) {
        m_data.clear();
        return;
    }
    const qsizetype old = m_data.size();
    // resize() leaves added bytes uninitialised, so the new tail is zeroed below; shrinking keeps
    // the leading bytes.
    m_data.resize(lNewLength);
    if (lNewLength > old)
        std::fill(m_data.begin() + old, m_data.end(), '\0');
}

std::unique_ptr<BLOB> BLOB::Clone() const {
    auto copy = std::make_unique<BLOB>();
    // QByteArray shares its bytes until either side writes, so the two buffers stay independent.
    copy->m_data = m_data;
    return copy;
}

std::unique_ptr<BLOB> NewBLOB(const QString& rstrData, int eMode) {
    auto blob = std::make_unique<BLOB>();
    blob->SetText(eMode, rstrData);
    return blob;
}

QString NewGUID() {
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return QString();
    return id.toString(QUuid::WithBraces).toUpper();
}
