/*
 * Finds the current track by asking media players over the session bus, and cleans track titles
 * out of player window captions. NowPlaying lists the bus names, keeps the MPRIS ones and hands
 * them one at a time to trackOf; an empty result there means that the next player is asked. The
 * two title cleaners touch no bus: they cut the caption with the small text helpers,
 * CleanStudioTitle partly on the reversed text so that cuts count from the end.
 */
#include "support/nowplaying.h"

#include "support/sessionbus.h"

#include <algorithm>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kNothing = QStringLiteral("...");

// Every call on the bus waits at most this long, so a stuck player never freezes the window.
constexpr int kCallTimeoutMs = 300;
// Players asked at most; a bus full of players is not worth a long wait.
constexpr int kMaxPlayers = 8;

// Takes off the space character alone, where QString::trimmed would take tabs and line ends too.
// Text of nothing but spaces gives the empty text, as the second loop stops at first.
QString trimSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

// Everything after the first space; the empty text when there is none.
QString afterFirstSpace(const QString& text) {
    const qsizetype pos = text.indexOf(QLatin1Char(' '));
    return pos < 0 ? QString() : text.mid(pos + 1);
}

// At most 512 characters of the caption, ending before the first NUL.
QString windowTitle(const QString& title) {
    QString t = title.left(512);
    const qsizetype nul = t.indexOf(QChar(0));
    if (nul >= 0)
        t.truncate(nul);
    return t;
}

// Turns around single code units, surrogate pairs included. CleanStudioTitle reverses twice and
// cuts only at ASCII characters, so the pairs come out in order again.
QString reversed(const QString& text) {
    QString out = text;
    std::reverse(out.begin(), out.end());
    return out;
}

QVariant unwrap(const QVariant& v) {
    if (v.userType() == qMetaTypeId<QDBusVariant>())
        return v.value<QDBusVariant>().variant();
    return v;
}

// A list may arrive still marshalled or already converted; a plain string becomes a list of one.
// Anything else, such as a missing artist entry, gives an empty list.
QStringList toStringList(const QVariant& v) {
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        QStringList list;
        v.value<QDBusArgument>() >> list;
        return list;
    }
    if (v.canConvert<QStringList>())
        return v.toStringList();
    return {};
}

// Empty on an error reply, a timeout or a missing title. Artists are optional: "A" and "B" with
// the title "Song" give "A, B - Song", no artist gives "Song".
QString trackOf(QDBusConnection& bus, const QString& service) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("Metadata");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QString();
    const QVariant value = unwrap(reply.arguments().constFirst());
    QVariantMap metadata;
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        value.value<QDBusArgument>() >> metadata;
    else
        metadata = value.toMap();
    const QString title = unwrap(metadata.value(QStringLiteral("xesam:title"))).toString().trimmed();
    if (title.isEmpty())
        return QString();
    const QStringList artists = toStringList(unwrap(metadata.value(QStringLiteral("xesam:artist"))));
    QStringList named;
    for (const QString& a : artists)
        if (!a.trimmed().isEmpty())
            named << a.trimmed();
    return named.isEmpty() ? title : named.join(QStringLiteral(", ")) + QStringLiteral(" - ") + title;
}

} // namespace

QString NowPlaying() {
    if (!QCoreApplication::instance() || !SessionBusReachable())
        return kNothing;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return kNothing;
    const QDBusMessage list = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    const QDBusMessage reply = bus.call(list, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return kNothing;
    QStringList players;
    for (const QString& name : reply.arguments().constFirst().toStringList())
        if (name.startsWith(QLatin1String("org.mpris.MediaPlayer2.")))
            players << name;
    // The bus promises no order of names; sorting makes the same set of players be asked in the
    // same order each time.
    players.sort();
    int asked = 0;
    for (const QString& player : std::as_const(players)) {
        // The ninth player ends the loop unasked, so the waits add up to at most 9 x 300 ms = 2.7
        // s, the name list included.
        if (++asked > kMaxPlayers)
            break;
        const QString track = trackOf(bus, player);
        if (!track.isEmpty())
            return track;
    }
    return kNothing;
}

QString CleanWinampTitle(const QString& title) {
    QString t = windowTitle(title);
    if (t.isEmpty())
        return kNothing;
    if (t.endsWith(QLatin1String("- Winamp"))) {
        t.chop(8);
        // Must come before the search for a space: "Song - Winamp" leaves "Song " here, and its
        // trailing space would make the next step cut away the whole title.
        t = trimSpaces(t);
    }
    if (t.contains(QLatin1Char(' ')))
        t = afterFirstSpace(t); // the track number
    return t.isEmpty() ? kNothing : t;
}

// "01 Song.mp3 Player" is reversed to "reyalP 3pm.gnoS 10", loses its last word and the extension,
// and turned back as "01 Song" loses the number: "Song".
QString CleanStudioTitle(const QString& title) {
    QString t = windowTitle(title);
    if (t.isEmpty())
        return kNothing;
    t = afterFirstSpace(reversed(t)); // the title's last word
    if (t.startsWith(QLatin1String("3pm."))) {
        t = t.mid(4); // a reversed ".mp3"
    } else if (t.startsWith(QLatin1Char(')')) && t.size() >= 4 && t[3] == QLatin1Char(':')) {
        t = afterFirstSpace(t); // a reversed duration such as "(3:54)"
    }
    t = trimSpaces(afterFirstSpace(reversed(t))); // the track number
    return t.isEmpty() ? kNothing : t;
}
