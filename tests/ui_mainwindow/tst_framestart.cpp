// What a started frame leaves until it is needed, in a process of its own (what a process has
// loaded stays loaded): no image plugin at start or for a channel window's bullets, one painting
// helper thread, and the style icons it put off paint as the style's own the first time they show.
#include "fakewindows.h"

#include "app/programicons.h"
#include "platform/testing/fakeplatform.h"
#include "ui/mainwindow/deferredstyleicons.h"
#include "ui/mainwindow/frmmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// Members are built from top to bottom and destroyed in reverse. The frame comes last because it
// takes pointers to the factory and the platform, and so it is gone before they and the directory
// are.
struct StartedFrame {
    QTemporaryDir dir;
    Journal j;
    FakeFactory factory{j};
    FakePlatform platform;
    frmMain frame{dir.path(), &factory, &platform, false};

    StartedFrame() {
        QVERIFY(frame.Load());
        frame.resize(1000, 700);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Handles what showing the window has queued, so that loading caused by the first layout
        // and paint has happened before a test looks.
        QCoreApplication::processEvents();
    }
};

// Lists the image format libraries mapped into this process. A maps line ends with the file's
// path, so the text from the first slash on is the library.
QStringList mappedImagePlugins() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    // An unreadable file gives a list with one entry instead of an empty one, so the callers'
    // isEmpty checks fail rather than pass without having looked.
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(/proc/self/maps unreadable)")};
    QStringList plugins;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/"))
            plugins << QString::fromLocal8Bit(line.mid(line.indexOf('/')));
    // A library is mapped in several segments, each with a line of its own.
    plugins.removeDuplicates();
    return plugins;
}

// The style beneath the proxy, used as the reference for what an icon should look like. It is null
// when the application style is not the proxy, so a test has to check it before use.
const QStyle* baseStyle() {
    auto* proxy = qobject_cast<DeferredIconStyle*>(QApplication::style());
    return proxy ? proxy->baseStyle() : nullptr;
}

// Rendering to a fixed size gives pixels that can be compared, since two QIcon objects cannot be.
// It also forces a put-off icon to be read.
QImage image(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16)).toImage();
}

// The extension button a bar shows when it is too narrow for its items.
QToolButton* extensionButton(QWidget* bar) {
    // Qt gives the arrows of menu bars and toolbars different object names with this common
    // ending. Looking at direct children only keeps out the arrow of a bar nested inside.
    for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (b->objectName().endsWith(QLatin1String("_ext_button")))
            return b;
    return nullptr;
}

} // namespace

// All slots share one process, and a loaded plugin stays loaded. The first two slots therefore
// have to stay ahead of those that paint icons.
class TestFrameStart : public QObject {
    Q_OBJECT
private slots:
    // First: the process has read no image file yet.
    void startLoadsNoImagePlugin();
    void userListBulletsLoadNoImagePlugin();
    void paintsWithOneHelperThread();
    void putOffIconsPaintAsTheStylesOwn_data();
    void putOffIconsPaintAsTheStylesOwn();
    void barsTooNarrowShowTheirArrows();
    void systemMenuShowsTheTitleBarIcons();
};

void TestFrameStart::startLoadsNoImagePlugin() {
    StartedFrame f;
    QVERIFY2(mappedImagePlugins().isEmpty(), qPrintable(mappedImagePlugins().join(u'\n')));
    QVERIFY(qobject_cast<DeferredIconStyle*>(QApplication::style()));
    // The arrows are there, unread.
    for (QWidget* bar :
         {static_cast<QWidget*>(f.frame.menuBar()), static_cast<QWidget*>(f.frame.findChild<QToolBar*>())}) {
        QToolButton* arrow = extensionButton(bar);
        QVERIFY(arrow);
        // Asks only whether there is an icon. Painting it would read the image, and the next slot
        // still needs a process without image plugins.
        QVERIFY(!arrow->icon().isNull());
    }
}

// Every channel window makes them.
void TestFrameStart::userListBulletsLoadNoImagePlugin() {
    for (int level : {1, 2})
        QVERIFY(!ProgramIcons::operatorBullet(level).isNull());
    QVERIFY2(mappedImagePlugins().isEmpty(), qPrintable(mappedImagePlugins().join(u'\n')));
}

void TestFrameStart::paintsWithOneHelperThread() {
    StartedFrame f;
    f.frame.resize(1280, 1024);
    f.frame.grab(); // large fills: Qt splits them among its helper threads
    // Linux keeps one directory per thread here, with the thread's name in its comm file.
    QDir tasks(QStringLiteral("/proc/self/task"));
    int helpers = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // Qt's pool threads bear this name, which at 15 characters just fits the kernel's limit;
        // comm adds a newline, hence startsWith. A thread that ended since the listing cannot be
        // opened and is not counted.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Thread (pooled)"))
            ++helpers;
    }
    QVERIFY2(helpers <= 1, qPrintable(QString::number(helpers)));
}

void TestFrameStart::putOffIconsPaintAsTheStylesOwn_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("direction"); // -1: asked without an option
    // Ten icons, each asked in three ways, make 30 rows. The last one is neither a bar arrow nor a
    // title bar button, so an icon of another kind is compared as well.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_ToolBarHorizontalExtensionButton,
                                            QStyle::SP_ToolBarVerticalExtensionButton,
                                            QStyle::SP_TitleBarMinButton,
                                            QStyle::SP_TitleBarMaxButton,
                                            QStyle::SP_TitleBarCloseButton,
                                            QStyle::SP_TitleBarNormalButton,
                                            QStyle::SP_TitleBarShadeButton,
                                            QStyle::SP_TitleBarUnshadeButton,
                                            QStyle::SP_TitleBarContextHelpButton,
                                            QStyle::SP_MessageBoxWarning};
    for (QStyle::StandardPixmap icon : icons) {
        QTest::addRow("%d without option", int(icon)) << int(icon) << -1;
        QTest::addRow("%d left to right", int(icon)) << int(icon) << int(Qt::LeftToRight);
        QTest::addRow("%d right to left", int(icon)) << int(icon) << int(Qt::RightToLeft);
    }
}

void TestFrameStart::putOffIconsPaintAsTheStylesOwn() {
    QFETCH(int, icon);
    QFETCH(int, direction);
    StartedFrame f;
    QVERIFY(baseStyle());
    QStyleOption option;
    if (direction >= 0)
        option.direction = Qt::LayoutDirection(direction);
    // A null option is a case of its own, not the same as an option with the default direction.
    // The option lives in this slot, so the pointer stays good for all requests below.
    const QStyleOption* asked = direction >= 0 ? &option : nullptr;
    const auto sp = QStyle::StandardPixmap(icon);
    // The same request goes once through the proxy and once straight to the style beneath, so any
    // difference comes from the proxy.
    const QIcon ours = QApplication::style()->standardIcon(sp, asked);
    const QIcon theirs = baseStyle()->standardIcon(sp, asked);
    QVERIFY(!ours.isNull());
    QCOMPARE(image(ours), image(theirs));
    // Equal pixels at 16 by 16 are not enough: widgets also choose by the sizes an icon reports,
    // and the disabled look is made separately from the normal one.
    QCOMPARE(ours.availableSizes(), theirs.availableSizes());
    QCOMPARE(ours.actualSize(QSize(64, 64)), theirs.actualSize(QSize(64, 64)));
    QCOMPARE(ours.pixmap(QSize(16, 16), QIcon::Disabled).toImage(),
             theirs.pixmap(QSize(16, 16), QIcon::Disabled).toImage());
    // A copy made before the first paint paints the same.
    const QIcon fresh = QApplication::style()->standardIcon(sp, asked);
    const QIcon copy = fresh;
    QCOMPARE(image(copy), image(theirs));
}

void TestFrameStart::barsTooNarrowShowTheirArrows() {
    StartedFrame f;
    // The frame's bars fit into its narrowest size; bars of the same kinds with more items
    // than room show their arrows under the same style.
    QMenuBar menuBar;
    QToolBar toolBar;
    // Twelve items are far more than the 120 pixels set below can hold, which forces the arrow to
    // appear.
    for (int i = 0; i < 12; ++i) {
        menuBar.addMenu(QStringLiteral("Menü %1").arg(i));
        toolBar.addAction(QStringLiteral("Knopf %1").arg(i));
    }
    const QImage arrow = image(baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    QVERIFY(!arrow.isNull());
    for (QWidget* bar : {static_cast<QWidget*>(&menuBar), static_cast<QWidget*>(&toolBar)}) {
        bar->resize(120, bar->sizeHint().height());
        bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        QCoreApplication::processEvents();
        QToolButton* button = extensionButton(bar);
        QVERIFY(button);
        // Finding the button proves little, since a bar has it even when all items fit, as the
        // first slot shows; being visible is what counts.
        QVERIFY(button->isVisible());
        QCOMPARE(image(button->icon()), arrow);
    }
}

void TestFrameStart::systemMenuShowsTheTitleBarIcons() {
    StartedFrame f;
    QMdiSubWindow* status = f.frame.subWindow(QStringLiteral("I status"));
    QVERIFY(status);
    QMenu* menu = status->systemMenu();
    QVERIFY(menu);
    QList<QImage> titleBar;
    // The subwindow is passed along because a style may choose an icon by the widget it is for.
    for (auto sp : {QStyle::SP_TitleBarNormalButton, QStyle::SP_TitleBarMinButton,
                    QStyle::SP_TitleBarMaxButton, QStyle::SP_TitleBarCloseButton})
        titleBar << image(baseStyle()->standardIcon(sp, nullptr, status));
    int withIcon = 0;
    for (QAction* a : menu->actions()) {
        if (a->icon().isNull())
            continue;
        ++withIcon;
        QVERIFY2(titleBar.contains(image(a->icon())), qPrintable(a->text()));
    }
    // Without the count, a menu that had lost its icons would pass, because the loop skips entries
    // without one.
    QCOMPARE(withIcon, 4);
}

// Creates a QApplication, which the widgets and the application style need.
QTEST_MAIN(TestFrameStart)
#include "tst_framestart.moc"
