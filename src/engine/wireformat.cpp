#include "engine/wireformat.h"

#include "support/encoding.h"

#include <QStringDecoder>

#include <cstring>
#include <limits>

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

QString NameCache::text(QByteArrayView bytes) {
    if (bytes.size() > MaxCachedLength || bytes.isEmpty())
        return QString::fromLatin1(bytes);
    if (!m_slots)
        m_slots = std::make_unique<Slot[]>(Slots);
    // FNV-1a: short names, and the slot's bytes are compared anyway.
    quint32 h = 2166136261u;
    for (char c : bytes)
        h = (h ^ uchar(c)) * 16777619u;
    Slot& slot = m_slots[h % Slots];
    if (QByteArrayView(slot.bytes) == bytes)
        return slot.text;
    slot.bytes.resize(bytes.size()); // keeps the slot's allocation
    memcpy(slot.bytes.data(), bytes.data(), size_t(bytes.size()));
    slot.text = QString::fromLatin1(bytes);
    return slot.text;
}

QString freeText(QByteArrayView bytes) {
    // Most chat text is ASCII: eight bytes at a time look for a byte with the high bit.
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    for (quint64 w; end - p >= 8; p += 8) {
        memcpy(&w, p, 8);
        if (w & 0x8080808080808080ULL)
            break;
    }
    while (p != end && uchar(*p) < 0x80)
        ++p;
    if (p == end)
        return QString::fromLatin1(bytes);
    // Qt's decoder refuses the same sequences as the strict one (overlong forms, surrogates,
    // code points above U+10FFFF, cut-off sequences); on any refusal the library's rule decides.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return Utf8ToText(bytes);
    return text;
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
