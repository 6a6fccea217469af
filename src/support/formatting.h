#pragma once

#include <QLocale>
#include <QString>

class QDateTime;

// Numbers, colours and times as the windows and files show them.

// Upper-case hexadecimal (two's complement), left-padded with "0" to `digits`; never cut.
QString HexPad(qint32 value, int digits);

// Exchanges the lowest and the third byte and clears the top byte (0x00BBGGRR <-> 0xRRGGBB).
quint32 SwapRedBlue(quint32 colour);

// «h:mm» or «h:mm:ss»; hours at least two digits when padHours.
QString FormatDuration(qint64 seconds, bool withSeconds, bool padHours);

// " @ hh:nn:ss" in local time.
QString TimeSuffix();
// The same for a moment in milliseconds since the epoch (UTC). Called for every line, so the
// local zone's offset is looked up once a minute at most, not per call; a change of the offset
// (summer time) is followed from the minute it takes effect.
QString TimeSuffixAt(qint64 msecsSinceEpoch);

// The last measured round trip to the chat server in seconds; set by the main window.
float Lag();
void SetLag(float seconds);
// Lag() cut (not rounded) to two decimals, with the user's decimal separator, then "s".
QString LagText();
// The same for a lag in seconds.
QString LagText(float seconds);

// The general date format: the locale's short date with the full year, then the time with
// seconds (German: "17.11.2007 09:05:03"). Short date forms carry a two-digit year in most
// locales; the general format never does.
QString GeneralDateTime(const QDateTime& t, const QLocale& locale = QLocale::system());
