// Gzip member decoding: header variants, damaged members and the output cap.
#include "support/encoding.h"

#include <QTest>
#include <zlib.h>

namespace {

// Compresses data into a bare deflate stream: the negative window bits leave out zlib's own header
// and checksum, so member() can put the gzip ones around it. Z_RLE matches only runs of one
// repeated byte, which is quick and still shrinks the long zero blocks of outputCap(). Returns an
// empty array on failure.
QByteArray rawDeflate(const QByteArray& data) {
    // Zeroed, since deflateInit2 reads the allocator fields and takes null as its default
    // allocator.
    z_stream s{};
    if (deflateInit2(&s, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK)
        return {};
    // deflateBound needs the initialised stream; a buffer of that size lets a single deflate call
    // with Z_FINISH complete.
    QByteArray out(int(deflateBound(&s, uLong(data.size()))), Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    const int rc = deflate(&s, Z_FINISH);
    // Cuts off the part of the uninitialised buffer that deflate did not write.
    out.truncate(qsizetype(s.total_out));
    deflateEnd(&s);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// Appends the value low byte first, as the gzip trailer wants it: 0x01020304 becomes 04 03 02 01.
void appendLe32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// One gzip member; `header` is everything after the ten fixed bytes, `isize` overrides the trailer.
QByteArray member(const QByteArray& content, uchar flags = 0, const QByteArray& header = {},
                  qint64 isize = -1) {
    // The two magic bytes and method 8, deflate. Flags and header are not checked against each
    // other, so the caller must pass fields that fit the flags, or deliberately not.
    QByteArray out("\x1F\x8B\x08", 3);
    out.append(char(flags));
    out.append(QByteArray(4, '\0')); // mtime
    out.append('\0');                // extra flags
    out.append('\x03');              // OS
    out.append(header);
    out.append(rawDeflate(content));
    // The checksum covers the uncompressed content, not the deflate stream.
    appendLe32(out,
               quint32(crc32(0, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size()))));
    // A negative isize means the true size. Zero is therefore a usable override, and qint64 leaves
    // room for the full 32-bit range.
    appendLe32(out, isize >= 0 ? quint32(isize) : quint32(content.size()));
    return out;
}

// Gives the same bytes on each call, so that rejects_data() can build a member from one call and
// take its size from another.
QByteArray sample() {
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "Zeile " + QByteArray::number(i) + " mit \xE4 und \x00 drin\n";
    return text;
}

} // namespace

// Builds members by hand with member() and passes them to GzipDecode. The tests fill the output
// beforehand where it matters: success must replace it, even by nothing, and failure must leave it
// as it was.
class TestGzip : public QObject {
    Q_OBJECT
private slots:
    void decodesHeaderVariants_data();
    void decodesHeaderVariants();
    void emptyMember();
    void rejects_data();
    void rejects();
    void isizeIsReadFromTheEnd();
    void isizeDoesNotDriveAllocation();
    void outputCap();
};

void TestGzip::decodesHeaderVariants_data() {
    QTest::addColumn<uchar>("flags");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("plain") << uchar(0) << QByteArray();
    // The name ends at its zero byte, so the length is given explicitly: nine characters and the
    // terminator make 10.
    QTest::newRow("file name") << uchar(8) << QByteArray("body.html\0", 10);
    QTest::newRow("comment") << uchar(16) << QByteArray("made here\0", 10);
    // Length 4 in two bytes, low byte first, then four bytes of data. The literal is split because
    // "\x00abcd" would read the letters as further hex digits.
    QTest::newRow("extra field") << uchar(4)
                                 << QByteArray("\x04\x00"
                                               "abcd",
                                               6);
    // Two fixed bytes, not computed from the header: the field is skipped without being compared.
    QTest::newRow("header crc") << uchar(2) << QByteArray("\x12\x34", 2);
    // The fields must stand in this order: extra (2 + 1 bytes), name (5), comment (8), header CRC
    // (2), 18 bytes in all.
    QTest::newRow("all of them") << uchar(2 | 4 | 8 | 16)
                                 << QByteArray("\x01\x00Xname\0comment\0\xAB\xCD", 18);
    // Flag 1 brings no header field, so the deflate data follows the ten fixed bytes directly.
    QTest::newRow("text flag") << uchar(1) << QByteArray();
}

void TestGzip::decodesHeaderVariants() {
    QFETCH(uchar, flags);
    QFETCH(QByteArray, header);
    const QByteArray content = sample();
    QByteArray out;
    QVERIFY(GzipDecode(member(content, flags, header), out));
    QCOMPARE(out, content);
}

void TestGzip::emptyMember() {
    QByteArray out("previous");
    QVERIFY(GzipDecode(member(QByteArray()), out));
    QVERIFY(out.isEmpty());
    // ISIZE 0 with content is a lie about the size: refused.
    out = "previous";
    QVERIFY(!GzipDecode(member(QByteArray("data"), 0, {}, 0), out));
    QCOMPARE(out, QByteArray("previous"));
}

void TestGzip::rejects_data() {
    QTest::addColumn<QByteArray>("data");
    const QByteArray good = member(sample());
    QByteArray badMagic = good;
    badMagic[1] = '\x8C';
    QByteArray badMethod = good;
    badMethod[2] = '\x07';
    QByteArray reservedFlag = good;
    // Bit 32 lies above the five defined flags, 1 to 16.
    reservedFlag[3] = char(32);
    QByteArray corrupt = good;
    corrupt[10] = '\x07'; // final block of the reserved type 3
    QTest::newRow("empty") << QByteArray();
    // Ten header bytes and eight trailer bytes make 18, the least a member needs before any
    // deflate data.
    QTest::newRow("shorter than 18") << good.left(17);
    QTest::newRow("bad magic") << badMagic;
    QTest::newRow("not deflate") << badMethod;
    QTest::newRow("reserved flag") << reservedFlag;
    QTest::newRow("cut deflate data") << good.left(good.size() / 2);
    // Twelve bytes are the trailer and the last four of the deflate stream.
    QTest::newRow("no trailer, stream cut") << good.left(good.size() - 12);
    QTest::newRow("corrupt deflate data") << corrupt;
    QTest::newRow("name without end") << member(sample(), 8, QByteArray(30, 'n')).left(10 + 30);
    // With 22 bytes this is long enough to hold a header and trailer, so the missing terminator
    // has to be noticed while skipping the name.
    QTest::newRow("name runs to the end") << QByteArray("\x1F\x8B\x08\x08\0\0\0\0\0\x03"
                                                        "abcdefghijkl",
                                                        22);
    QTest::newRow("comment runs to the end") << QByteArray("\x1F\x8B\x08\x10\0\0\0\0\0\x03"
                                                           "abcdefghijkl",
                                                           22);
    // The extra field claims 0xFFFF = 65535 bytes where eight follow; the skip must be checked
    // against the end of the data.
    QTest::newRow("extra longer than data") << QByteArray("\x1F\x8B\x08\x04\0\0\0\0\0\x03\xFF\xFF"
                                                          "abcdefgh",
                                                          20);
    // Flags 0x0A are name and header CRC. After the terminated name one byte is left, but the CRC
    // takes two.
    QTest::newRow("header crc, nothing left") << QByteArray("\x1F\x8B\x08\x0A\0\0\0\0\0\x03"
                                                            "abcdefg\0\x01",
                                                            19);
    // The trailer announces one byte less than the stream yields.
    QTest::newRow("larger than announced") << member(sample(), 0, {}, sample().size() - 1);
}

void TestGzip::rejects() {
    QFETCH(QByteArray, data);
    QByteArray out("unchanged");
    QVERIFY(!GzipDecode(data, out));
    QCOMPARE(out, QByteArray("unchanged"));
}

void TestGzip::isizeIsReadFromTheEnd() {
    // The last four bytes of the data are the size bound, so bytes behind the member (here a
    // second, smaller member, then padding) make the first one look larger than announced.
    const QByteArray content("first member");
    // The last four bytes now belong to the second member and say 6, while the first decodes to 12
    // bytes.
    QByteArray data = member(content) + member(QByteArray("second"));
    QByteArray out;
    QVERIFY(!GzipDecode(data, out));
    data = member(content) + QByteArray(8, '\0');
    QVERIFY(!GzipDecode(data, out));
    data = member(content);
    QVERIFY(GzipDecode(data, out));
    QCOMPARE(out, content);
}

void TestGzip::isizeDoesNotDriveAllocation() {
    // A trailer claiming 4 GiB for a few bytes: decoded to what is really there.
    const QByteArray content("tiny");
    QByteArray out;
    // Passed as 4294967295, not as -1, so member() writes it. A size above the real one is
    // accepted: it is an upper bound, not an exact figure.
    QVERIFY(GzipDecode(member(content, 0, {}, 0xFFFFFFFFu), out));
    QCOMPARE(out, content);
}

void TestGzip::outputCap() {
    // 64 MiB of output, written out so that a changed limit shows here.
    constexpr qsizetype cap = 64 * 1024 * 1024;
    const QByteArray atCap(cap, '\0');
    QByteArray out;
    // The limit itself is still allowed.
    QVERIFY(GzipDecode(member(atCap), out));
    QCOMPARE(out.size(), cap);
    out.clear();

    // One byte more is a bomb: refused, with an honest or a lying trailer alike.
    QByteArray overCap(cap + 1, '\0');
    const QByteArray bomb = member(overCap);
    // The 64 MiB source is no longer needed once it is compressed.
    overCap.clear();
    QVERIFY(bomb.size() < 1024 * 1024); // a ratio beyond 64:1
    QByteArray kept("kept");
    QVERIFY(!GzipDecode(bomb, kept));
    QCOMPARE(kept, QByteArray("kept"));
    QByteArray lying = bomb;
    // The last byte is the highest of the size: 0x04000001 becomes 0x7F000001, far above the cap,
    // so the cap alone has to stop the output.
    lying[lying.size() - 1] = '\x7F';
    QVERIFY(!GzipDecode(lying, kept));
    QCOMPARE(kept, QByteArray("kept"));
}

QTEST_GUILESS_MAIN(TestGzip)
#include "tst_gzip.moc"
