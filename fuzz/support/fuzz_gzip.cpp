// GzipDecode on hostile input: no crash, no read outside the data, output within the cap,
// `out` untouched on failure. Short inputs are also packed as a gzip member of their own and
// must come back unchanged.
#include "support/encoding.h"

#include <cstdint>
#include <cstdlib>
#include <QByteArray>
#include <zlib.h>

namespace {

QByteArray pack(QByteArrayView content) {
    z_stream s{};
    if (deflateInit2(&s, Z_BEST_SPEED, Z_DEFLATED, -9, 1, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    QByteArray out("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10);
    const qsizetype header = out.size();
    out.resize(header + qsizetype(deflateBound(&s, uLong(content.size()))));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    s.avail_in = uInt(content.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data() + header);
    s.avail_out = uInt(out.size() - header);
    if (deflate(&s, Z_FINISH) != Z_STREAM_END)
        std::abort();
    out.truncate(header + qsizetype(s.total_out));
    deflateEnd(&s);
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
    const quint32 size = quint32(content.size());
    for (quint32 v : {crc, size})
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));

    const QByteArray sentinel("untouched");
    QByteArray out = sentinel;
    if (GzipDecode(input, out)) {
        if (out.size() > GzipMaxOutput)
            std::abort();
    } else if (out != sentinel) {
        std::abort();
    }

    if (size <= 4096) {
        QByteArray back;
        if (!GzipDecode(pack(input), back) || back != input)
            std::abort();
    }
    return 0;
}
