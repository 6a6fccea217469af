#include "support/encoding.h"

#include <algorithm>
#include <climits>
#include <zlib.h>

namespace {

constexpr uchar kFlagHeaderCrc = 2;
constexpr uchar kFlagExtra = 4;
constexpr uchar kFlagName = 8;
constexpr uchar kFlagComment = 16;

// Moves `pos` past a zero-terminated field; false when the terminator is missing.
bool skipZeroTerminated(QByteArrayView data, qsizetype& pos) {
    const qsizetype end = data.indexOf('\0', pos);
    if (end < 0)
        return false;
    pos = end + 1;
    return true;
}

} // namespace

bool GzipDecode(QByteArrayView data, QByteArray& out) {
    const qsizetype n = data.size();
    if (n < 18)
        return false;
    const auto byte = [&](qsizetype i) { return uchar(data[i]); };
    if (byte(0) != 0x1F || byte(1) != 0x8B || byte(2) != 8 || byte(3) >= 32)
        return false;
    const uchar flags = byte(3);

    qsizetype pos = 10;
    if (flags & kFlagExtra) {
        if (n - pos < 2)
            return false;
        const qsizetype xlen = byte(pos) | (qsizetype(byte(pos + 1)) << 8);
        pos += 2;
        if (n - pos < xlen)
            return false;
        pos += xlen;
    }
    if ((flags & kFlagName) && !skipZeroTerminated(data, pos))
        return false;
    if ((flags & kFlagComment) && !skipZeroTerminated(data, pos))
        return false;
    if (flags & kFlagHeaderCrc) {
        if (n - pos < 2)
            return false;
        pos += 2;
    }
    if (n - pos < 2)
        return false;

    // ISIZE is the sender's word: it bounds the output (a member that inflates to more than it
    // announced is damaged) but is never trusted for an allocation.
    const quint32 isize = quint32(byte(n - 4)) | (quint32(byte(n - 3)) << 8) | (quint32(byte(n - 2)) << 16) |
                          (quint32(byte(n - 1)) << 24);
    const qsizetype limit = std::min<qsizetype>(qsizetype(isize), GzipMaxOutput);

    const qsizetype inputSize = n - pos;
    if (inputSize > qsizetype(UINT_MAX))
        return false;

    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + pos));
    stream.avail_in = uInt(inputSize);

    // One byte beyond the limit lets us see an overrun without inflating any further.
    QByteArray buffer;
    buffer.resize(std::min<qsizetype>(limit + 1, std::max<qsizetype>(4096, inputSize * 4)));
    bool ok = false;
    for (;;) {
        const qsizetype produced = qsizetype(stream.total_out);
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data() + produced);
        stream.avail_out = uInt(buffer.size() - produced);
        const int rc = inflate(&stream, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            ok = qsizetype(stream.total_out) <= limit;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
        if (stream.avail_out == 0) {
            if (buffer.size() > limit)
                break; // more output than announced or allowed
            buffer.resize(std::min<qsizetype>(limit + 1, buffer.size() * 2));
            continue;
        }
        if (stream.avail_in == 0 || qsizetype(stream.total_out) == produced)
            break; // input ended before the stream did, or no progress
    }
    const qsizetype total = qsizetype(stream.total_out);
    inflateEnd(&stream);
    if (!ok)
        return false;
    buffer.truncate(total);
    out = std::move(buffer);
    return true;
}
