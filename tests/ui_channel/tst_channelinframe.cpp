// Real channel windows in the real frame, on a fake socket: switching between them with the
// tab strip and with the keys the frame and the channel window both know.
#include "enginetester.h"
#include "platform/testing/fakeplatform.h"
#include "ui/channel/frmchn.h"
#include "ui/mainwindow/frmmain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

class ChannelWindows : public WindowFactory {
public:
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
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
    // A key as the window system delivers it: to the frame's window, the focus widget takes it.
    void press(Qt::Key key, Qt::KeyboardModifiers mods) { QTest::keyClick(frame.windowHandle(), key, mods); }
};

} // namespace

class TstChannelInFrame : public QObject {
    Q_OBJECT

private slots:
    void broughtUpWindowLosesItsActivityIcon_data();
    void broughtUpWindowLosesItsActivityIcon();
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
        f.press(Qt::Key_Tab, Qt::ControlModifier);
    } else {
        f.press(Qt::Key_1, Qt::AltModifier); // Alt+0 is the first tab (the status log)
    }
    QCOMPARE(f.current(), QString("C A"));
    QTRY_COMPARE_WITH_TIMEOUT(f.active(), QString("C A"), 5000);
    QVERIFY2(f.showsIcon("C A", kDefaultIcon), "the activity icon stayed on the tab brought up");

    if (how != "tab") {
        // From A the same key goes on by one again.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget() != nullptr, true, 5000);
        f.press(how == "ctrltab" ? Qt::Key_Tab : Qt::Key_2,
                how == "ctrltab" ? Qt::ControlModifier : Qt::AltModifier);
        QCOMPARE(f.current(), QString("C B"));
        QTRY_COMPARE_WITH_TIMEOUT(f.active(), QString("C B"), 5000);
    }
}

QTEST_MAIN(TstChannelInFrame)
#include "tst_channelinframe.moc"
