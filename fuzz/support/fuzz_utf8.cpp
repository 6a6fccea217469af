// Utf8ToText is strict: what it decodes must encode back to exactly the input, what it refuses
// comes back byte for byte, and everything Qt's decoder takes without loss it must take too.
#include "support/encoding.h"

#include <cstdint>
#include <cstdlib>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = Utf8ToText(input);
    const QString widened = BytesToText(input);

    bool hasHigh = false;
    for (uint8_t b : input)
        hasHigh |= b >= 0x80;

    if (!hasHigh) {
        // Plain ASCII reads the same either way.
        if (text != widened)
            std::abort();
        return 0;
    }

    const bool decoded = text != widened;
    if (decoded) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c.isHighSurrogate()) {
                if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                    std::abort();
                ++i;
            } else if (c.isLowSurrogate()) {
                std::abort();
            }
        }
        if (TextToUtf8(text) != input)
            std::abort();
    } else if (TextToBytes(text) != input) {
        std::abort();
    }

    // Qt replaces every bad sequence with U+FFFD, so an exact round trip through it means the
    // input was valid UTF-8 and must have been decoded.
    if (QString::fromUtf8(input).toUtf8() == input && !decoded)
        std::abort();
    return 0;
}
