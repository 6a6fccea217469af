// Real channel windows in the real frame, on a fake socket: switching between them with the
// tab strip and with the keys the frame and the channel window both know.
#include "enginetester.h"
#include "platform/testing/fakeplatform.h"
#include "ui/channel/frmchn.h"
#include "ui/chat/chatfindbar.h"
#include "ui/mainwindow/frmmain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

class ChannelWindows : public WindowFactory {
public:
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
};

// Notes that a key was released anywhere in the application.
class KeyReleaseWatch : public QObject {
public:
    explicit KeyReleaseWatch(Qt::Key key) : m_key(key) {}
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == m_key &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            seen = true;
        return QObject::eventFilter(watched, event);
    }

private:
    Qt::Key m_key;
};

constexpr int kDefaultIcon = 4; // the channel window's own icon
constexpr int kMessageIcon = 6;

struct Fixture {
    QTemporaryDir dir;
    ChannelWindows factory;
    FakePlatform platform;
    frmMain frame{dir.path(), &factory, &platform, false};
    FakeSocket* socket = nullptr;

    // Logged in, in channels A and B (B in front), the frame the active window. Empty when
    // ready, else what went wrong.
    QString setUp() {
        if (!frame.Load())
            return QStringLiteral("frame not loaded");
        socket = platform.lastSocket();
        NorvoEngineTester::setUsername(frame.Norvo(), QStringLiteral("Me"));
        NorvoEngineTester::setServerRights(frame.Norvo(), 0x100);
        socket->acceptConnection();
        socket->receive("+A#a#Me#x#2##1.2.3.4\n+B#a#Me#x#2##1.2.3.4\n");
        if (!input(QStringLiteral("C A")) || !input(QStringLiteral("C B")))
            return QStringLiteral("channel windows missing: ") + frame.childKeys().join(u',');
        frame.resize(900, 600);
        frame.show();
        QApplication::setActiveWindow(&frame);
        if (!QTest::qWaitForWindowActive(&frame))
            return QStringLiteral("frame not active");
        frame.raiseChild(frame.child(QStringLiteral("C B")));
        input(QStringLiteral("C B"))->setFocus();
        QWidget* b = frame.subWindow(QStringLiteral("C B"))->widget();
        if (!QTest::qWaitFor([&] { return b->isAncestorOf(QApplication::focusWidget()); }))
            return QStringLiteral("focus on ") + (QApplication::focusWidget()
                                                      ? QApplication::focusWidget()->metaObject()->className()
                                                      : "nothing");
        return QString();
    }
    QLineEdit* input(const QString& key) {
        QMdiSubWindow* sub = frame.subWindow(key);
        auto* box = sub ? sub->widget()->findChild<QComboBox*>() : nullptr;
        return box ? box->lineEdit() : nullptr;
    }
    QString current() const {
        const int i = frame.taskbar()->currentIndex();
        return i < 0 ? QString() : frame.taskbar()->tabData(i).toString();
    }
    QString active() const {
        for (const QString& key : {QStringLiteral("C A"), QStringLiteral("C B")})
            if (frame.mdiArea()->activeSubWindow() == frame.subWindow(key))
                return key;
        return QString();
    }
    bool showsIcon(const QString& key, int icon) {
        const QTabBar* bar = frame.taskbar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabData(i).toString() == key)
                return bar->tabIcon(i).cacheKey() == frame.App().Icon(icon).cacheKey();
        return false;
    }
    // One press of `key` with `mods` as the window system delivers it; empty when it was delivered,
    // else why not. On X (the suite's run on Xvfb with a window manager) the X server makes the key
    // through XTest, as a user's keyboard would, and it reaches whichever window has the X focus;
    // elsewhere it is handed to the frame's window. Either way the focus widget takes it.
    QString press(Qt::Key key, Qt::KeyboardModifiers mods) {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QTest::keyClick(frame.windowHandle(), key, mods);
            return QString();
        }
        // Everything the press sets off has run once its release has come in.
        KeyReleaseWatch release(key);
        qApp->installEventFilter(&release);
        // X key names: a capital letter would add Shift.
        QString combo = key == Qt::Key_Escape ? QStringLiteral("Escape")
                                              : QKeySequence(key).toString(QKeySequence::PortableText);
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            combo = combo.toLower();
        if (mods & Qt::AltModifier)
            combo.prepend(QStringLiteral("alt+"));
        if (mods & Qt::ControlModifier)
            combo.prepend(QStringLiteral("ctrl+"));
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), combo});
        if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
            return u"xdotool key " + combo + u" failed: " + xdotool.errorString() + u' ' +
                   QString::fromLocal8Bit(xdotool.readAllStandardError());
        if (!QTest::qWaitFor([&] { return release.seen; }, 10000))
            return u"the release of " + combo + u" never reached the client";
        QCoreApplication::processEvents();
        return QString();
    }
};

} // namespace

class TstChannelInFrame : public QObject {
    Q_OBJECT

private slots:
    void broughtUpWindowLosesItsActivityIcon_data();
    void broughtUpWindowLosesItsActivityIcon();
    void findBarOpensInTheWindowInFront();
};

void TstChannelInFrame::broughtUpWindowLosesItsActivityIcon_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("tab") << "tab";
    QTest::newRow("Ctrl+Tab") << "ctrltab";
    QTest::newRow("Alt+digit") << "altdigit";
}

void TstChannelInFrame::broughtUpWindowLosesItsActivityIcon() {
    QFETCH(QString, how);
    Fixture f;
    const QString failed = f.setUp();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(f.current(), QString("C B"));
    QCOMPARE(f.active(), QString("C B"));

    // A message in A, behind B: its tab shows the activity.
    f.socket->receive("gA#Anna#1#a#hallo\n");
    QTRY_VERIFY_WITH_TIMEOUT(f.showsIcon("C A", kMessageIcon), 5000);

    if (how == "tab") {
        const QTabBar* bar = f.frame.taskbar();
        QTest::mouseClick(const_cast<QTabBar*>(bar), Qt::LeftButton, {}, bar->tabRect(1).center());
    } else if (how == "ctrltab") {
        // One press moves one tab back (past the status log from the first channel), not two.
        const QString pressed = f.press(Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY2(pressed.isEmpty(), qPrintable(pressed));
    } else {
        // Alt+0 is the first tab (the status log).
        const QString pressed = f.press(Qt::Key_1, Qt::AltModifier);
        QVERIFY2(pressed.isEmpty(), qPrintable(pressed));
    }
    QCOMPARE(f.current(), QString("C A"));
    QTRY_COMPARE_WITH_TIMEOUT(f.active(), QString("C A"), 5000);
    QVERIFY2(f.showsIcon("C A", kDefaultIcon), "the activity icon stayed on the tab brought up");

    if (how != "tab") {
        // From A the same key goes on by one again.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget() != nullptr, true, 5000);
        const QString pressed = f.press(how == "ctrltab" ? Qt::Key_Tab : Qt::Key_2,
                                        how == "ctrltab" ? Qt::ControlModifier : Qt::AltModifier);
        QVERIFY2(pressed.isEmpty(), qPrintable(pressed));
        QCOMPARE(f.current(), QString("C B"));
        QTRY_COMPARE_WITH_TIMEOUT(f.active(), QString("C B"), 5000);
    }
}

// Ctrl+F reaches the channel in front through the frame (which takes some keys itself) and
// opens that channel's find bar only; Esc closes it again.
void TstChannelInFrame::findBarOpensInTheWindowInFront() {
    Fixture f;
    const QString failed = f.setUp();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QString pressed = f.press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY2(pressed.isEmpty(), qPrintable(pressed));
    auto* inB = f.frame.subWindow(QStringLiteral("C B"))->widget()->findChild<ChatFindBar*>();
    auto* inA = f.frame.subWindow(QStringLiteral("C A"))->widget()->findChild<ChatFindBar*>();
    QVERIFY(inB);
    QVERIFY2(!inA, "a bar was made for a display nobody searched in");
    QTRY_VERIFY(inB->isVisible());
    QTRY_VERIFY(inB->textField()->hasFocus());
    pressed = f.press(Qt::Key_Escape, Qt::NoModifier);
    QVERIFY2(pressed.isEmpty(), qPrintable(pressed));
    QVERIFY(!inB->isVisible());
    QCOMPARE(f.current(), QString("C B"));
}

QTEST_MAIN(TstChannelInFrame)
#include "tst_channelinframe.moc"
