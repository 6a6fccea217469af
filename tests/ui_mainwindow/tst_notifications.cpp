// Desktop notices from the real frame with real channel and dialog windows, on a private D-Bus
// with a fake notification service: which events reach it, how often, with which body, what a
// click on one does, and a desktop without a service (or without a bus).
#include "app/norvoprofile.h"
#include "common/prerequisite.h"
#include "common/privatebus.h"
#include "enginetester.h"
#include "platform/testing/fakeplatform.h"
#include "ui/channel/frmchn.h"
#include "ui/dialog/frmdia.h"
#include "ui/mainwindow/desktopnotifier.h"
#include "ui/mainwindow/frmmain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kName = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kServiceConnection = QStringLiteral("fake-notification-service");

// The notification service of a desktop, recording what it is asked to show.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint id = 0;
        uint replaces = 0;
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Shown> shown;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"),
                             QStringLiteral("body-markup")};

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString&, uint replacesId, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int) {
        const uint id = replacesId ? replacesId : ++m_lastId;
        shown.append({id, replacesId, summary, body, actions, hints});
        return id;
    }
    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    uint m_lastId = 40;
};

// A service that takes every call and never answers.
class SilentService : public QDBusVirtualObject {
    Q_OBJECT
public:
    int calls = 0;
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override {
        ++calls;
        return true;
    }
};

class ChatWindows : public WindowFactory {
public:
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
    DialogWindow* createDialogWindow() override { return new frmDia(); }
};

// The frame logged in as "Me" on a fake socket and clock, with a profile that flashes and
// reports friends, shown but in the background (another window is active).
struct Fixture {
    QTemporaryDir dir;
    ChatWindows factory;
    FakePlatform platform;
    frmMain frame{dir.path(), &factory, &platform, false};
    FakeSocket* socket = nullptr;
    std::shared_ptr<NorvoProfile> profile;
    QWidget elsewhere;

    QString setUp() {
        if (!frame.Load())
            return QStringLiteral("frame not loaded");
        profile = frame.App().NewProfile();
        if (!profile->Initialize(QStringLiteral("Me"), QString()))
            return QStringLiteral("no profile");
        frame.App().AddProfile(profile);
        frame.App().SetCurrentProfile(profile);
        profile->NotifyFlash = true;
        profile->NotifyOnFriend = true;
        socket = platform.lastSocket();
        NorvoEngineTester::setUsername(frame.Norvo(), QStringLiteral("Me"));
        NorvoEngineTester::setServerRights(frame.Norvo(), 0x100);
        socket->acceptConnection();
        frame.resize(900, 600);
        frame.show();
        if (!QTest::qWaitForWindowExposed(&frame))
            return QStringLiteral("frame not shown");
        return toBackground() ? QString() : QStringLiteral("frame stays active");
    }
    bool toBackground() {
        elsewhere.resize(200, 100);
        elsewhere.show();
        // Through the window system, as a click on another program would.
        elsewhere.activateWindow();
        return QTest::qWaitFor([&] { return elsewhere.isActiveWindow() && !frame.IsActive(); });
    }
    bool toFront() {
        frame.activateWindow();
        return QTest::qWaitFor([&] { return frame.IsActive(); });
    }
    QString activeChild() const {
        // The current one: while the frame is in the background none is "active".
        QMdiSubWindow* active = frame.mdiArea()->currentSubWindow();
        for (const QString& key : frame.childKeys())
            if (frame.subWindow(key) == active)
                return key;
        return QString();
    }
    QString selectedTab() const {
        const int i = frame.taskbar()->currentIndex();
        return i < 0 ? QString() : frame.taskbar()->tabData(i).toString();
    }
    QString dialogText(const QString& nick) {
        auto* d = dynamic_cast<frmDia*>(frame.child(u"D " + nick));
        if (!d)
            return QString();
        d->display().flush();
        return d->display().plainText();
    }
};

} // namespace

class TestNotifications : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void whichEventsNotify();
    void oncePerPartnerInTenSeconds();
    void plainTextBody_data();
    void plainTextBody();
    void clickBringsItsWindowForward();
    void noService();
    void serviceThatNeverAnswers();
    void noBusAtAll();

private:
    // Puts a service on the bus under the notification name, on a connection of its own.
    bool publish(QObject* service, bool virtualObject = false);
    // Waits until the service has shown `count` notices; the failure text when it does not.
    QString waitShown(qsizetype count);

    PrivateBus m_bus;
    FakeNotificationService* m_service = nullptr;
    std::unique_ptr<QObject> m_published;
};

void TestNotifications::initTestCase() {
    NORVO_REQUIRE_PROVIDED(!PrivateBus::daemonPath().isEmpty(), "dbus-daemon is not installed");
    const QString failed = m_bus.start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

bool TestNotifications::publish(QObject* service, bool virtualObject) {
    m_published.reset(service);
    QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), kServiceConnection);
    if (!bus.isConnected())
        return false;
    const bool registered =
        virtualObject
            ? bus.registerVirtualObject(kPath, static_cast<QDBusVirtualObject*>(service))
            : bus.registerObject(kPath, service,
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    return registered && bus.registerService(kName);
}

void TestNotifications::cleanup() {
    QDBusConnection::disconnectFromBus(kServiceConnection);
    m_published.reset();
    m_service = nullptr;
}

QString TestNotifications::waitShown(qsizetype count) {
    if (QTest::qWaitFor([&] { return m_service->shown.size() >= count; }))
        return QString();
    QStringList seen;
    for (const auto& s : std::as_const(m_service->shown))
        seen << s.summary;
    return u"expected " + QString::number(count) + u" notices, the service showed: " + seen.join(u", ");
}

// Only events that notify reach the service; each check ends on one that does, so whatever was
// sent before it has arrived too (the calls keep their order).
void TestNotifications::whichEventsNotify() {
    m_service = new FakeNotificationService;
    QVERIFY(publish(m_service));
    Fixture f;
    const QString failed = f.setUp();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    f.socket->receive("+Lobby#a#Me#x#2##1.2.3.4\n");
    QVERIFY(f.toBackground());

    f.socket->receive("hBob#0#2#a#Hallo Me\n");
    QString w = waitShown(1);
    QVERIFY2(w.isEmpty(), qPrintable(w));
    QCOMPARE(m_service->shown[0].summary, QStringLiteral("Nachricht von Bob"));
    QCOMPARE(m_service->shown[0].body, QStringLiteral("Hallo Me"));
    QCOMPARE(m_service->shown[0].hints.value(QStringLiteral("category")).toString(),
             QStringLiteral("im.received"));
    QCOMPARE(m_service->shown[0].actions.value(0), QStringLiteral("default"));

    // Plain channel talk, the own line naming oneself, the own echoed dialog line and a dialog
    // refused (new dialogs are declined): nothing. The friend coming online is shown.
    f.profile->SetDiaReject(1);
    f.socket->receive("gLobby#Anna#1#a#hallo alle\ngLobby#Me#1#a#hier ist Me\nhBob#1#2#a#meins\n"
                      "hZora#0#2#a#Hallo?\n=g#Carl\n");
    QVERIFY(!f.frame.child(QStringLiteral("D Zora")));
    f.profile->SetDiaReject(0);
    w = waitShown(2);
    QVERIFY2(w.isEmpty(), qPrintable(w));
    QCOMPARE(m_service->shown[1].summary, QStringLiteral("Carl ist online"));
    QCOMPARE(m_service->shown[1].hints.value(QStringLiteral("category")).toString(),
             QStringLiteral("presence.online"));

    // Somebody naming the own nick in a channel.
    f.socket->receive("gLobby#Anna#1#a#me, kommst du?\n");
    w = waitShown(3);
    QVERIFY2(w.isEmpty(), qPrintable(w));
    QCOMPARE(m_service->shown[2].summary, QStringLiteral("Anna in Lobby"));
    QCOMPARE(m_service->shown[2].body, QStringLiteral("me, kommst du?"));

    // With the frame in front, messages are seen there: only the friend is reported.
    QVERIFY(f.toFront());
    f.socket->receive("hDora#0#2#a#Hallo\ngLobby#Anna#1#a#Me?\n=g#Emil\n");
    w = waitShown(4);
    QVERIFY2(w.isEmpty(), qPrintable(w));
    QCOMPARE(m_service->shown[3].summary, QStringLiteral("Emil ist online"));

    // Without NotifyOnFriend no friend; without NotifyFlash nothing at all. (Later: the desktop
    // gets five notices in 10 s at most.)
    f.platform.advance(frame::NotificationPolicy::RepeatMs);
    QVERIFY(f.toBackground());
    f.profile->NotifyOnFriend = false;
    f.socket->receive("=g#Fritz\nhGreta#0#2#a#eins\n");
    w = waitShown(5);
    QVERIFY2(w.isEmpty(), qPrintable(w));
    QCOMPARE(m_service->shown[4].summary, QStringLiteral("Nachricht von Greta"));
    f.profile->NotifyFlash = false;
    f.profile->NotifyOnFriend = true;
    f.socket->receive("hHanna#0#2#a#zwei\n=g#Ida\ngLobby#Anna#1#a#Me!\n");
    f.profile->NotifyFlash = true;
    f.socket->receive("hJan#0#2#a#drei\n");
    w = waitShown(6);
    QVERIFY2(w.isEmpty(), qPrintable(w));
    QCOMPARE(m_service->shown[5].summary, QStringLiteral("Nachricht von Jan"));
}

// A burst from one partner is one notice, then at most one per 10 s on the platform's clock;
// the next one replaces the one still on screen.
void TestNotifications::oncePerPartnerInTenSeconds() {
    m_service = new FakeNotificationService;
    QVERIFY(publish(m_service));
    Fixture f;
    const QString failed = f.setUp();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    f.socket->receive("hBob#0#2#a#eins\nhBob#0#2#a#zwei\n");
    QString w = waitShown(1);
    QVERIFY2(w.isEmpty(), qPrintable(w));
    f.platform.advance(9999);
    f.socket->receive("hBob#0#2#a#drei\nhAnna#0#2#a#Hallo\n");
    w = waitShown(2);
    QVERIFY2(w.isEmpty(), qPrintable(w));
    QCOMPARE(m_service->shown[1].summary, QStringLiteral("Nachricht von Anna"));
    f.platform.advance(1);
    f.socket->receive("hBob#0#2#a#vier\n");
    w = waitShown(3);
    QVERIFY2(w.isEmpty(), qPrintable(w));
    QCOMPARE(m_service->shown[2].body, QStringLiteral("vier"));
    QCOMPARE(m_service->shown[2].replaces, m_service->shown[0].id);
    // Every message still reached its window.
    QVERIFY(f.dialogText(QStringLiteral("Bob")).contains(QStringLiteral("Bob: drei")));
    QCOMPARE(m_service->shown.size(), 3);
}

void TestNotifications::plainTextBody_data() {
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("expected");
    const QString text =
        QStringLiteral("<b>fett</b> & <a href=\"http://x.example\">Link</a> ") + QString(250, u'x');
    const QString cut = text.left(199) + QChar(0x2026);
    QTest::newRow("service reads markup") << true << cut.toHtmlEscaped();
    QTest::newRow("service shows text as it is") << false << cut;
}

void TestNotifications::plainTextBody() {
    QFETCH(bool, markup);
    QFETCH(QString, expected);
    m_service = new FakeNotificationService;
    if (!markup)
        m_service->capabilities = {QStringLiteral("body")};
    QVERIFY(publish(m_service));
    Fixture f;
    const QString failed = f.setUp();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    f.socket->receive("hBob#0#2#a#<b>fett</b> & <a href=\"http://x.example\">Link</a> " +
                      QByteArray(250, 'x') + "\n");
    const QString w = waitShown(1);
    QVERIFY2(w.isEmpty(), qPrintable(w));
    QCOMPARE(m_service->shown[0].body, expected);
    // Without clicks on offer the notice asks for none.
    QCOMPARE(m_service->shown[0].actions.isEmpty(), !markup);
}

void TestNotifications::clickBringsItsWindowForward() {
    m_service = new FakeNotificationService;
    QVERIFY(publish(m_service));
    Fixture f;
    const QString failed = f.setUp();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    f.socket->receive("+Lobby#a#Me#x#2##1.2.3.4\nhBob#0#2#a#Hallo\n");
    QString w = waitShown(1);
    QVERIFY2(w.isEmpty(), qPrintable(w));
    const uint bob = m_service->shown[0].id;
    f.socket->receive("gLobby#Anna#1#a#Me, hallo\n");
    w = waitShown(2);
    QVERIFY2(w.isEmpty(), qPrintable(w));
    const uint lobby = m_service->shown[1].id;

    // In front: the status log, the frame behind another window.
    f.frame.raiseChild(f.frame.child(QStringLiteral("I status")));
    QTRY_COMPARE(f.activeChild(), QStringLiteral("I status"));
    QVERIFY(f.toBackground());

    emit m_service->ActionInvoked(bob, QStringLiteral("default"));
    QTRY_COMPARE(f.activeChild(), QStringLiteral("D Bob"));
    QCOMPARE(f.selectedTab(), QStringLiteral("D Bob"));
    QTRY_VERIFY(f.frame.IsActive());

    QVERIFY(f.toBackground());
    emit m_service->ActionInvoked(lobby, QStringLiteral("default"));
    QTRY_COMPARE(f.activeChild(), QStringLiteral("C Lobby"));
    QCOMPARE(f.selectedTab(), QStringLiteral("C Lobby"));
    QTRY_VERIFY(f.frame.IsActive());

    // Another button, an id that is not ours and a notice already closed are no clicks. They
    // travel like the clicks: once the later click on the channel arrives, all have.
    QSignalSpy clicks(f.frame.notifier(), &DesktopNotifier::activated);
    emit m_service->ActionInvoked(bob, QStringLiteral("reply"));
    emit m_service->ActionInvoked(7, QStringLiteral("default"));
    emit m_service->NotificationClosed(bob, 2);
    emit m_service->ActionInvoked(bob, QStringLiteral("default"));
    emit m_service->ActionInvoked(lobby, QStringLiteral("default"));
    QTRY_COMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toString(), QStringLiteral("C Lobby"));

    // The dialog closed since its notice: the click raises the frame alone.
    f.socket->receive("hBob#0#2#a#noch da?\n");
    f.frame.subWindow(QStringLiteral("D Bob"))->close();
    QTRY_VERIFY(!f.frame.child(QStringLiteral("D Bob")));
    QVERIFY(f.toBackground());
    f.platform.advance(10000);
    f.socket->receive("hBob#0#2#a#wieder da\n");
    w = waitShown(3);
    QVERIFY2(w.isEmpty(), qPrintable(w));
    f.frame.subWindow(QStringLiteral("D Bob"))->close();
    QTRY_VERIFY(!f.frame.child(QStringLiteral("D Bob")));
    QVERIFY(f.toBackground());
    emit m_service->ActionInvoked(m_service->shown[2].id, QStringLiteral("default"));
    QTRY_VERIFY(f.frame.IsActive());
    QVERIFY(!f.frame.child(QStringLiteral("D Bob")));
}

// A bus without a notification service: the messages reach their windows, the question to the
// absent service is answered by the bus, and the next notice asks again.
void TestNotifications::noService() {
    Fixture f;
    const QString failed = f.setUp();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    f.socket->receive("hBob#0#2#a#Hallo\n");
    QVERIFY(f.dialogText(QStringLiteral("Bob")).contains(QStringLiteral("Bob: Hallo")));
    QTRY_COMPARE(f.frame.notifier()->pendingCalls(), 0);
    QCOMPARE(f.frame.notifier()->queued(), 0);
    f.socket->receive("hAnna#0#2#a#Hallo\n");
    QVERIFY(f.dialogText(QStringLiteral("Anna")).contains(QStringLiteral("Anna: Hallo")));
    QCOMPARE(f.frame.notifier()->pendingCalls(), 1);
    QTRY_COMPARE(f.frame.notifier()->pendingCalls(), 0);
}

// A service that never answers: the frame goes on at once; the notice waits, not the window.
void TestNotifications::serviceThatNeverAnswers() {
    auto* silent = new SilentService;
    QVERIFY(publish(silent, true));
    Fixture f;
    const QString failed = f.setUp();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    f.socket->receive("hBob#0#2#a#Hallo\n");
    // A blocking call would have come back only after its time-out, answered or failed.
    QCOMPARE(f.frame.notifier()->pendingCalls(), 1);
    QCOMPARE(f.frame.notifier()->queued(), 1);
    QTRY_COMPARE(silent->calls, 1);
    f.socket->receive("hAnna#0#2#a#Hallo\nhBob#0#2#a#weiter\n");
    QVERIFY(f.dialogText(QStringLiteral("Anna")).contains(QStringLiteral("Anna: Hallo")));
    QVERIFY(f.dialogText(QStringLiteral("Bob")).contains(QStringLiteral("Bob: weiter")));
    QCOMPARE(f.frame.notifier()->pendingCalls(), 1);
    QCOMPARE(f.frame.notifier()->queued(), 2);
}

// No session bus at all: nothing is attempted and nothing fails.
void TestNotifications::noBusAtAll() {
    const NoSessionBus none;
    Fixture f;
    const QString failed = f.setUp();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    f.socket->receive("hBob#0#2#a#Hallo\n=g#Anna\n");
    QVERIFY(f.dialogText(QStringLiteral("Bob")).contains(QStringLiteral("Bob: Hallo")));
    QCOMPARE(f.frame.notifier()->pendingCalls(), 0);
    QCOMPARE(f.frame.notifier()->queued(), 0);
}

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
