/*
 * Compresses a buffer in one deflate call; an empty result means failure, since even empty input
 * yields a header and trailer.
 */
#include "server/gzipbody.h"

#include <zlib.h>

QByteArray gzipEncode(const QByteArray& data) {
    z_stream zs{};
    // Window bits 15 + 16 make zlib write the gzip header and trailer itself.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out;
    // One Z_FINISH call must complete the stream, so the buffer is sized for the worst case
    // beforehand.
    out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const qsizetype written = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return QByteArray();
    out.resize(written);
    return out;
}
