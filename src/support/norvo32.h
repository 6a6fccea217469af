#pragma once

#include <array>
#include <QByteArray>
#include <QDateTime>
#include <QString>

// Our own implementation of the maker's character helper library. Its free choices:
//
// SafeChars: every control character (codes 0-31 and 127) other than the line feed becomes a
//   space; in 16-bit text, characters above 255 become "?" as they cannot travel in one byte.
//   The length never changes and line feeds survive, so framing is unaffected. Bytes 128-255 are
//   kept, so UTF-8 inside a line stays intact.
//
// ForceLowerCaseW: when more than `ratio` of the letters of the text are upper case
//   (shouting), every letter is lowered; otherwise the text is left alone. Texts with fewer than
//   four letters are never changed. The length never changes.
//
// Challenge: the answer to the server's login challenge. The key is 20 characters. The answer
//   is 8 bytes drawn from a 64-character alphabet [A-Za-z0-9.-], so it never holds a line feed,
//   a carriage return or "#". Computation: a 64-bit FNV-1a hash over the key's UTF-8 bytes and the five
//   values (little-endian, 4 bytes each), then for byte i (0..7): h = h * 6364136223846793005 +
//   1442695040888963407 (mod 2^64), answer[i] = alphabet[(h >> 58) & 63]. The local server
//   verifies answers with this same function.
namespace norvo32 {

void SafeChars(QByteArray& bytes);
void SafeChars(QString& text);

// Number of occurrences of the character.
int OccCnt(QChar c, QStringView text);

void ReverseString(QString& text);

void ForceLowerCaseW(QString& text, float ratio);

// Universal date and time as local time.
QDateTime UT2LocalTime(const QDateTime& utc);

// The 20-character challenge key, built at run time from fixed character codes.
QString ChallengeKey();
QByteArray Challenge(const std::array<qint32, 5>& values, const QString& key);

} // namespace norvo32
