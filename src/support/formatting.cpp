#include "support/formatting.h"

#include <cmath>
#include <limits>
#include <QDateTime>
#include <QLocale>
#include <QTime>

namespace {
float g_lag = 0.0f;
}

QString HexPad(qint32 value, int digits) {
    return QString::number(quint32(value), 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

quint32 SwapRedBlue(quint32 colour) {
    return ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16);
}

QString FormatDuration(qint64 seconds, bool withSeconds, bool padHours) {
    const bool negative = seconds < 0;
    const quint64 s = negative ? quint64(0) - quint64(seconds) : quint64(seconds);
    const quint64 hours = s / 3600;
    const quint64 minutes = (s % 3600) / 60;
    const quint64 rest = s % 60;
    QString out = QString::number(hours).rightJustified(padHours ? 2 : 1, QLatin1Char('0'));
    out += QLatin1Char(':') + QString::number(minutes).rightJustified(2, QLatin1Char('0'));
    if (withSeconds)
        out += QLatin1Char(':') + QString::number(rest).rightJustified(2, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + out : out;
}

namespace {

// The local zone's offset from UTC for one UTC minute. Offsets change only at whole minutes, so
// within that minute the cached value is exact; a clock set back lands outside it and refreshes.
struct OffsetCache {
    qint64 minute = std::numeric_limits<qint64>::min();
    qint64 offsetS = 0;
};

qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

QString TimeSuffixAt(qint64 msecsSinceEpoch) {
    thread_local OffsetCache cache;
    const qint64 minute = floorDiv(msecsSinceEpoch, 60000);
    if (minute != cache.minute) {
        // The lookup reads the zone rules (and may touch the zone file): once a minute.
        cache.offsetS = QDateTime::fromMSecsSinceEpoch(minute * 60000, Qt::LocalTime).offsetFromUtc();
        cache.minute = minute;
    }
    const qint64 local = floorDiv(msecsSinceEpoch, 1000) + cache.offsetS;
    const qint64 day = local - floorDiv(local, 86400) * 86400;
    const int parts[3] = {int(day / 3600), int(day / 60 % 60), int(day % 60)};
    QString out(11, Qt::Uninitialized);
    QChar* p = out.data();
    *p++ = u' ';
    *p++ = u'@';
    *p++ = u' ';
    for (int i = 0; i < 3; ++i) {
        if (i)
            *p++ = u':';
        *p++ = QChar(char16_t(u'0' + parts[i] / 10));
        *p++ = QChar(char16_t(u'0' + parts[i] % 10));
    }
    return out;
}

QString TimeSuffix() {
    return TimeSuffixAt(QDateTime::currentMSecsSinceEpoch());
}

float Lag() {
    return g_lag;
}

void SetLag(float seconds) {
    g_lag = seconds;
}

QString LagText() {
    return LagText(g_lag);
}

QString LagText(float seconds) {
    // The value is a float of whole milliseconds: 1060 ms / 2000 is kept as 0.52999997. Rounded to
    // a ten-thousandth first, it is cut where it really stands (0.53, not 0.52).
    const double hundredths = std::trunc(std::round(double(seconds) * 10000.0) / 100.0);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(hundredths / 100.0, 'f', QLocale::FloatingPointShortest) + QLatin1Char('s');
}

QString GeneralDateTime(const QDateTime& t, const QLocale& locale) {
    const QString shortForm = locale.dateFormat(QLocale::ShortFormat);
    // Widen every run of exactly two "y" to four; quoted literal text is left as it stands.
    QString form;
    form.reserve(shortForm.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < shortForm.size();) {
        const QChar c = shortForm.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            form += c;
            ++i;
            continue;
        }
        if (quoted || c != u'y') {
            form += c;
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < shortForm.size() && shortForm.at(i + run) == u'y')
            ++run;
        form += QString(run == 2 ? 4 : run, u'y');
        i += run;
    }
    return locale.toString(t.date(), form) + QLatin1Char(' ') + t.time().toString(QStringLiteral("HH:mm:ss"));
}
