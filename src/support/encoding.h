#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Character encodings used across the system. "ANSI" is Windows-1252 in both directions:
// the five bytes 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the code points of
// the same value, and a character 1252 cannot hold becomes "?".

QByteArray ToAnsi(QStringView text);
QString FromAnsi(QByteArrayView bytes);
// The 1252 byte of one character ('?' when it has none).
uchar AnsiCode(QChar c);

// UTF-8 of the text.
QByteArray TextToUtf8(QStringView text);
// Decodes UTF-8; invalid UTF-8 is returned unchanged, each byte widened to one character.
QString Utf8ToText(QByteArrayView bytes);

// Each byte widened to the character of the same code, and back (low byte of each character).
QString BytesToText(QByteArrayView bytes);
QByteArray TextToBytes(QStringView text);

// Percent-encoding through the ANSI code page: only 0-9, A-Z and a-z stay as they are.
QString UrlEncode(const QString& text, bool spaceAsPlus);
QString UrlDecode(const QString& text, bool plusAsSpace);

// "&", "<", ">" and every character from code 256 up; quotes stay.
QString HtmlEscape(const QString& text);

// Repeating-key XOR through the ANSI code page; its own inverse. An empty key means the
// deployment's password key. Throws NorvoError (AppBase, "Invalid key") only if that is empty too.
QString XorScramble(const QString& text, const QString& key);

// Output of GzipDecode is capped here: beyond it the decode fails (a decompression bomb
// cannot exhaust memory).
constexpr qsizetype GzipMaxOutput = 64 * 1024 * 1024;

// Decodes one gzip member. On success `out` holds the bytes and the result is true; on any
// failure `out` is unchanged and the result is false. A member with ISIZE 0 and an empty
// content decodes to the empty result.
bool GzipDecode(QByteArrayView data, QByteArray& out);

// Writes the low byte of every character at the device's current position.
void PutBytes(QIODevice& file, QStringView text);
