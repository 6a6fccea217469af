// The media player probe: title cleaning, no bus, and MPRIS players on a private bus.
#include "common/prerequisite.h"
#include "common/privatebus.h"
#include "support/nowplaying.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>
#include <QThread>

namespace {

// A player that answers the Metadata property.
class FakePlayer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QVariantMap Metadata READ metadata)
public:
    // Takes the map by value and moves it into the member; nothing changes it afterwards, so the
    // worker thread can read it without a lock.
    explicit FakePlayer(QVariantMap metadata) : m_metadata(std::move(metadata)) {}
    QVariantMap metadata() const { return m_metadata; }

private:
    QVariantMap m_metadata;
};

// A player that takes every call and never answers.
class SilentPlayer : public QDBusVirtualObject {
    Q_OBJECT
public:
    QString introspect(const QString&) const override { return QString(); }
    // Returning true tells Qt D-Bus that the message is dealt with, so it sends no error reply
    // either, and the caller is left waiting until it gives up.
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

} // namespace

// Checks how window titles are cleaned and what NowPlaying reports without a bus, with an empty
// bus and with several players on it. The slots run in the order of their declaration, and
// noSessionBus has to stay ahead of playersOnTheBus, which brings up the private bus. addPlayer
// puts each fake player on that bus and on the worker thread. Bus, thread and players are members
// because they outlive the slot that sets them up; Qt Test calls cleanupTestCase by its name after
// the last test to take them down.
class TestNowPlaying : public QObject {
    Q_OBJECT
private slots:
    void winampTitle_data();
    void winampTitle();
    void studioTitle_data();
    void studioTitle();
    void noSessionBus();
    void playersOnTheBus();
    void cleanupTestCase();

private:
    bool addPlayer(const QString& name, QObject* object, bool virtualObject = false);

    PrivateBus m_bus;
    // Its event loop serves the fake players while the test thread is blocked.
    QThread m_playerThread;
    // Owned by the test. The objects have no parent, which moveToThread requires, so
    // cleanupTestCase deletes them.
    QList<QObject*> m_players;
};

void TestNowPlaying::winampTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    // The number with its dot and the player's suffix both go; the dash between artist and title
    // stays.
    QTest::newRow("track") << "12. Artist - Title - Winamp"
                           << "Artist - Title";
    QTest::newRow("suffix with spaces") << "3. Song   - Winamp"
                                        << "Song";
    QTest::newRow("no suffix, no number") << "Title"
                                          << "Title";
    // Three dots stand for "nothing to show", the same text NowPlaying returns when it finds no
    // title.
    QTest::newRow("empty") << ""
                           << "...";
    QTest::newRow("only the suffix") << "- Winamp"
                                     << "...";
    // The length of 21 carries the NUL and the text behind it into the string. The cut leaves "1.
    // Song", and the number then goes as usual.
    QTest::newRow("cut at NUL") << QStringView(u"1. Song\0junk - Winamp", 21).toString() << "Song";
    QTest::newRow("number only") << "1. "
                                 << "...";
}

void TestNowPlaying::winampTitle() {
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(CleanWinampTitle(title), expected);
}

void TestNowPlaying::studioTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    // The first word goes, and so does everything from ".mp3" on; in the next row the same happens
    // from the duration in brackets.
    QTest::newRow("mp3 name") << "01 Artist - Song.mp3 Player"
                              << "Artist - Song";
    QTest::newRow("duration") << "01 Artist - Song (3:54) Player"
                              << "Artist - Song";
    QTest::newRow("plain") << "01 Song Player"
                           << "Song";
    QTest::newRow("one word") << "STUDIO"
                              << "...";
    // First and last word are dropped, which leaves nothing of a title of two words.
    QTest::newRow("two words") << "01 Player"
                               << "...";
    QTest::newRow("empty") << ""
                           << "...";
}

void TestNowPlaying::studioTitle() {
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(CleanStudioTitle(title), expected);
}

void TestNowPlaying::noSessionBus() {
    // Runs before anything touches the session bus of this process.
    const NoSessionBus none;
    QCOMPARE(NowPlaying(), QStringLiteral("..."));
}

bool TestNowPlaying::addPlayer(const QString& name, QObject* object, bool virtualObject) {
    // Each player has its own connection and lives on a worker thread, because NowPlaying blocks
    // the calling thread while it waits for the answer.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The service name doubles as the connection name, by which cleanupTestCase finds and closes
    // the connection.
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromLatin1(address), name);
    if (!connection.isConnected())
        return false;
    object->moveToThread(&m_playerThread);
    // Listed before it is registered, so an object whose registration fails is still deleted at
    // the end.
    m_players << object;
    const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
    // The cast is unchecked: virtualObject may be true only for an object that really is a
    // QDBusVirtualObject.
    const bool registered =
        virtualObject ? connection.registerVirtualObject(path, static_cast<QDBusVirtualObject*>(object))
                      : connection.registerObject(path, object, QDBusConnection::ExportAllProperties);
    // The name is claimed last, and not at all if the registration failed, so a player that can be
    // found on the bus already has its object in place.
    return registered && connection.registerService(name);
}

void TestNowPlaying::playersOnTheBus() {
    NORVO_REQUIRE_PROVIDED(!PrivateBus::daemonPath().isEmpty(), "dbus-daemon is not installed");
    // With the daemon there, a bus that does not come up is a failure with its cause.
    const QString busError = m_bus.start();
    QVERIFY2(busError.isEmpty(), qPrintable(busError));
    m_playerThread.start();
    QCOMPARE(NowPlaying(), QStringLiteral("..."));

    // Sorted by name: a silent player, one with nothing loaded, then one that plays.
    QVERIFY(addPlayer(QStringLiteral("org.mpris.MediaPlayer2.aaa"), new SilentPlayer, true));
    QVERIFY(addPlayer(QStringLiteral("org.mpris.MediaPlayer2.bbb"), new FakePlayer({})));
    // Neither player offers a title: the first never answers, the second answers with an empty
    // map.
    QCOMPARE(NowPlaying(), QStringLiteral("..."));

    QVariantMap track;
    track.insert(QStringLiteral("xesam:title"), QStringLiteral(u"Grüße aus Köln"));
    // The artist is a list even for a single name, as MPRIS defines it.
    track.insert(QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Die Band")});
    QVERIFY(addPlayer(QStringLiteral("org.mpris.MediaPlayer2.ccc"), new FakePlayer(track)));
    // The first two players are still on the bus, so this result needs NowPlaying to go on past a
    // player that does not answer and one without a title.
    QCOMPARE(NowPlaying(), QStringLiteral(u"Die Band - Grüße aus Köln"));
}

void TestNowPlaying::cleanupTestCase() {
    for (const QString& name :
         {QStringLiteral("org.mpris.MediaPlayer2.aaa"), QStringLiteral("org.mpris.MediaPlayer2.bbb"),
          QStringLiteral("org.mpris.MediaPlayer2.ccc")})
        QDBusConnection::disconnectFromBus(name);
    // The loop is told to end and the thread waited for before the players are deleted, because an
    // object must not be deleted while its thread may still be delivering events to it. The bus
    // goes last, when nobody uses it any more.
    m_playerThread.quit();
    m_playerThread.wait();
    qDeleteAll(m_players);
    m_bus.stop();
}

QTEST_GUILESS_MAIN(TestNowPlaying)
#include "tst_nowplaying.moc"
