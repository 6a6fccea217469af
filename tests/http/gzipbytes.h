#pragma once

#include <QByteArray>
#include <QtEndian>
#include <zlib.h>

// A gzip member as a server sends it: raw deflate between a header (optionally with a file name)
// and the CRC-32/ISIZE trailer.
inline QByteArray gzipBytes(const QByteArray& content, const QByteArray& fileName = QByteArray()) {
    QByteArray out("\x1f\x8b\x08", 3);
    out += char(fileName.isEmpty() ? 0 : 8); // FLG: FNAME
    out += QByteArray(4, '\0');              // MTIME
    out += '\0';                             // XFL
    out += char(3);                          // OS: Unix
    if (!fileName.isEmpty())
        out += fileName + '\0';

    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray deflated(int(deflateBound(&zs, uLong(content.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    zs.avail_in = uInt(content.size());
    zs.next_out = reinterpret_cast<Bytef*>(deflated.data());
    zs.avail_out = uInt(deflated.size());
    deflate(&zs, Z_FINISH);
    deflated.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    out += deflated;

    char trailer[8];
    qToLittleEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size()))),
        trailer);
    qToLittleEndian<quint32>(quint32(content.size()), trailer + 4);
    out += QByteArray(trailer, 8);
    return out;
}
