// Numbers, colours, durations, the lag text and file names.
#include "support/files.h"
#include "support/formatting.h"

#include <ctime>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// Checks the text helpers for numbers, colours, durations, times, lag and file names against fixed
// expected strings. Qt Test runs the private slots one after the other; a slot with a matching
// _data slot runs once per row, and QFETCH reads the row's columns by name and type. The zone and
// lag tests also change process-wide state (TZ, the default locale, the stored lag) and must put
// it back, since later slots run in the same process. The file tests work inside a temporary
// directory that is deleted when the slot ends.
class TestFormatting : public QObject {
    Q_OBJECT
private slots:
    void hexPad_data();
    void hexPad();
    void swapRedBlue();
    void formatDuration_data();
    void formatDuration();
    void timeSuffix();
    void timeSuffixFollowsTheZone_data();
    void timeSuffixFollowsTheZone();
    void generalDateTime_data();
    void generalDateTime();
    void lagText_data();
    void lagText();
    void legalFileNames_data();
    void legalFileNames();
    void uniqueFileName();
    void uniqueFileNameCleansTheName();
    void fileExists();
};

void TestFormatting::hexPad_data() {
    QTest::addColumn<qint32>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded") << 255 << 6 << "0000FF";
    // The digit count is a minimum: -1 needs eight digits, so the 6 asked for has no effect.
    QTest::newRow("negative is two's complement") << -1 << 6 << "FFFFFFFF";
    QTest::newRow("never cut") << 0x123456 << 2 << "123456";
    QTest::newRow("zero") << 0 << 1 << "0";
    QTest::newRow("most negative") << qint32(0x80000000u) << 8 << "80000000";
}

void TestFormatting::hexPad() {
    QFETCH(qint32, value);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(HexPad(value, digits), expected);
}

void TestFormatting::swapRedBlue() {
    // Red and blue trade places around green: 11 22 33 becomes 33 22 11.
    QCOMPARE(SwapRedBlue(0x00112233u), 0x00332211u);
    // The top byte is dropped, not carried over, so swapping twice gives back only values whose
    // top byte is zero.
    QCOMPARE(SwapRedBlue(0xFF112233u), 0x00332211u);
    QCOMPARE(SwapRedBlue(SwapRedBlue(0x00ABCDEFu)), 0x00ABCDEFu);
    QCOMPARE(HexPad(qint32(SwapRedBlue(0x000000FFu)), 6), QStringLiteral("FF0000"));
}

void TestFormatting::formatDuration_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<bool>("withSeconds");
    QTest::addColumn<bool>("padHours");
    QTest::addColumn<QString>("expected");
    // 3725 = 1 * 3600 + 2 * 60 + 5.
    QTest::newRow("padded with seconds") << qint64(3725) << true << true << "01:02:05";
    QTest::newRow("short") << qint64(3725) << false << false << "1:02";
    QTest::newRow("zero") << qint64(0) << true << false << "0:00:00";
    // Hours are not wrapped into days: 360059 seconds are 100 hours, 0 minutes and 59 seconds.
    QTest::newRow("many hours") << qint64(100 * 3600 + 59) << true << true << "100:00:59";
    // Without seconds the rest is cut: 59 seconds do not round up to a minute.
    QTest::newRow("seconds only") << qint64(59) << false << true << "00:00";
}

void TestFormatting::formatDuration() {
    QFETCH(qint64, seconds);
    QFETCH(bool, withSeconds);
    QFETCH(bool, padHours);
    QFETCH(QString, expected);
    QCOMPARE(FormatDuration(seconds, withSeconds, padHours), expected);
}

void TestFormatting::timeSuffix() {
    // The anchors pin the whole text, leading blank included, as the current time leaves only the
    // form to compare.
    static const QRegularExpression form(QStringLiteral("^ @ \\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY2(form.match(TimeSuffix()).hasMatch(), qPrintable(TimeSuffix()));
}

// Moments given in UTC, one after the other, shown in the zone: the cached offset must follow a
// change of summer time from the minute it takes effect, half-hour zones included.
void TestFormatting::timeSuffixFollowsTheZone_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QStringList>("utc");
    QTest::addColumn<QStringList>("shown");
    // One second apart in UTC, but the offset goes from +1 to +2 hours, so the shown clock jumps
    // from 01:59:59 to 03:00:00.
    QTest::newRow("summer time begins")
        << QByteArray("Europe/Berlin") << QStringList{"2026-03-29T00:59:59Z", "2026-03-29T01:00:00Z"}
        << QStringList{" @ 01:59:59", " @ 03:00:00"};
    QTest::newRow("summer time ends")
        << QByteArray("Europe/Berlin") << QStringList{"2026-10-25T00:59:59Z", "2026-10-25T01:00:00Z"}
        << QStringList{" @ 02:59:59", " @ 02:00:00"};
    // The offset falls from +10:30 to +9:30 at half past the hour in UTC, so an offset kept for a
    // whole UTC hour would show 03:00:00 here.
    QTest::newRow("half-hour zone") << QByteArray("Australia/Adelaide")
                                    << QStringList{"2026-04-04T16:29:59Z", "2026-04-04T16:30:00Z"}
                                    << QStringList{" @ 02:59:59", " @ 02:00:00"};
    // The second moment lies before the first: an offset found for July (+2) must not be used for
    // December (+1). The fractions are cut, so .999 does not reach the next second.
    QTest::newRow("clock set back") << QByteArray("Europe/Berlin")
                                    << QStringList{"2026-07-01T10:00:00.500Z", "2025-12-31T23:59:59.999Z"}
                                    << QStringList{" @ 12:00:00", " @ 00:59:59"};
    // This moment is -999 ms. Dividing by 1000 towards zero would give second 0 and show 00:00:00;
    // it has to round down to second -1.
    QTest::newRow("before 1970") << QByteArray("UTC") << QStringList{"1969-12-31T23:59:59.001Z"}
                                 << QStringList{" @ 23:59:59"};
}

void TestFormatting::timeSuffixFollowsTheZone() {
    QFETCH(QByteArray, zone);
    QFETCH(QStringList, utc);
    QFETCH(QStringList, shown);
    const QByteArray saved = qgetenv("TZ");
    // qgetenv gives an empty array both for an unset and for an empty variable, so whether TZ
    // existed is kept separately.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", zone);
    // The C library takes over a changed TZ through tzset, so this has to follow qputenv.
    tzset();
    // A failing QCOMPARE or QVERIFY2 returns from the slot at once; the guard restores the zone on
    // that way out too.
    const auto restore = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        tzset();
    });
    // The moments of a row go through in order within one run, so the second meets whatever offset
    // the first left cached.
    for (qsizetype i = 0; i < utc.size(); ++i) {
        const QDateTime t = QDateTime::fromString(utc.at(i), Qt::ISODateWithMs);
        QVERIFY2(t.isValid(), qPrintable(utc.at(i)));
        QCOMPARE(TimeSuffixAt(t.toMSecsSinceEpoch()), shown.at(i));
    }
}

// The locale decides the order and separators of the date only; the time stays on a 24-hour clock
// with two digits each, for en_US as well.
void TestFormatting::generalDateTime_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("German") << "de_DE"
                            << "17.11.2007 09:05:03";
    QTest::newRow("US") << "en_US"
                        << "11/17/2007 09:05:03";
    QTest::newRow("British") << "en_GB"
                             << "17/11/2007 09:05:03";
    QTest::newRow("Japanese, year first") << "ja_JP"
                                          << "2007/11/17 09:05:03";
}

void TestFormatting::generalDateTime() {
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // Day 17 cannot be taken for a month, and the one-digit hour, minute and second show the zero
    // padding.
    const QDateTime t(QDate(2007, 11, 17), QTime(9, 5, 3));
    QCOMPARE(GeneralDateTime(t, QLocale(locale)), expected);
}

void TestFormatting::lagText_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<float>("lag");
    QTest::addColumn<QString>("expected");
    QTest::newRow("initial") << "C" << 0.0f << "0s";
    QTest::newRow("cut, not rounded") << "C" << 1.239f << "1.23s";
    // 0.29f is slightly below 0.29: times 100 in double it is 28.9999992, which would be cut to
    // 28, while in float the product rounds to 29.
    QTest::newRow("single precision kept") << "C" << 0.29f << "0.29s";
    // Round trips halved as the dialog's ping gives them: the float lies just below the value.
    QTest::newRow("1060 ms / 2000") << "C" << float(1060 / 2000.0) << "0.53s";
    // The nearest float to 1.06 is about 1.05999994; scaled to hundredths and simply cut, it would
    // show 1.05s.
    QTest::newRow("2120 ms / 2000") << "C" << float(2120 / 2000.0) << "1.06s";
    QTest::newRow("whole") << "C" << 2.0f << "2s";
    QTest::newRow("german separator") << "de_DE" << 0.5f << "0,5s";
    // German groups thousands with a point, which must not appear here; the third decimal is cut.
    QTest::newRow("no group separator") << "de_DE" << 1234.567f << "1234,56s";
}

void TestFormatting::lagText() {
    QFETCH(QString, locale);
    QFETCH(float, lag);
    QFETCH(QString, expected);
    // A default-constructed QLocale is the current default, so this remembers it.
    const QLocale saved;
    QLocale::setDefault(QLocale(locale));
    SetLag(lag);
    const QString text = LagText();
    // Locale and lag are put back before the comparison, because a failing QCOMPARE leaves the
    // slot.
    QLocale::setDefault(saved);
    SetLag(0.0f);
    QCOMPARE(text, expected);
}

void TestFormatting::legalFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("legal");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "Chat" << true << "Chat";
    // The nine forbidden characters are removed, not replaced, so the letters close up.
    QTest::newRow("all nine") << "a\\b/c:d*e?f\"g<h>i|j" << false << "abcdefghij";
    // A name made only of forbidden characters becomes an underscore, so the result is not empty.
    QTest::newRow("nothing left") << "//::" << false << "_";
    QTest::newRow("dots stay") << "..chan" << true << "..chan";
}

void TestFormatting::legalFileNames() {
    QFETCH(QString, name);
    QFETCH(bool, legal);
    QFETCH(QString, safe);
    QCOMPARE(IsLegalFileName(name), legal);
    QCOMPARE(SafeFileName(name), safe);
}

void TestFormatting::uniqueFileName() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    // Creates an empty file in the folder; the QFile closes it when the lambda returns.
    const auto touch = [&](const QString& name) {
        QFile f(folder + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    // The result is the bare file name without the folder, and the plain name comes first while it
    // is free.
    QCOMPARE(UniqueFileName(folder, QStringLiteral("Chat"), QStringLiteral(".txt")),
             QStringLiteral("Chat.txt"));
    touch(QStringLiteral("Chat.txt"));
    QCOMPARE(UniqueFileName(folder, QStringLiteral("Chat"), QStringLiteral(".txt")),
             QStringLiteral("Chat-0.txt"));
    touch(QStringLiteral("Chat-0.txt"));
    QCOMPARE(UniqueFileName(folder, QStringLiteral("Chat"), QStringLiteral(".txt")),
             QStringLiteral("Chat-1.txt"));
    // Past 1000 tries the last candidate is returned even though it exists.
    for (int i = 1; i < 1000; ++i)
        touch(QStringLiteral("Chat-%1.txt").arg(i));
    // Chat.txt and Chat-0.txt to Chat-999.txt now all exist, so a caller cannot take the returned
    // name as proof that the file is new.
    QCOMPARE(UniqueFileName(folder, QStringLiteral("Chat"), QStringLiteral(".txt")),
             QStringLiteral("Chat-999.txt"));
}

void TestFormatting::uniqueFileNameCleansTheName() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name =
        UniqueFileName(dir.path() + QLatin1Char('/'), QStringLiteral("../etc/pa:ss"), QStringLiteral(".log"));
    // Both slashes and the colon are gone, so the two leading dots no longer form a path step and
    // the name stays inside the folder.
    QCOMPARE(name, QStringLiteral("..etcpass.log"));
}

void TestFormatting::fileExists() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("x.txt"));
    QVERIFY(!FileExists(file));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(FileExists(file));
    // A directory does not count as a file, and neither does an empty path.
    QVERIFY(!FileExists(dir.path()));
    QVERIFY(!FileExists(QString()));
}

// Generates main with a QCoreApplication, so no display is needed. The .moc include below it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFormatting)
#include "tst_formatting.moc"
