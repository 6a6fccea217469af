#pragma once

#include <QByteArray>

// One complete gzip member (RFC 1952 header, deflate data, CRC-32 and size trailer).
QByteArray gzipEncode(const QByteArray& data);
