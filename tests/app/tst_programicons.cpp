// The program's icons: every number has its own drawing at every rendered size, the desktop's
// theme is asked first where a name fits, the own drawing stands in where the theme has nothing
// or no theme is installed, images are sharp at the screen's density (the suite also runs at a
// scale factor of 2), and a drawing is decoded only when its size is first painted.
#include "app/drawingiconengine.h"
#include "app/programicons.h"
#include "common/fixtureicontheme.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSet>
#include <QtTest>

using norvotest::FixtureIconTheme;

namespace {

QImage image(const QIcon& icon, int size) {
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage ownDrawing(int eIcon, int pixels) {
    return QImage(ProgramIcons::bundledPath(eIcon, pixels)).convertToFormat(QImage::Format_ARGB32);
}

bool hasInk(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

class TstProgramIcons : public QObject {
    Q_OBJECT
private slots:
    void everyNumberHasItsOwnDrawing();
    void themeFirstOwnDrawingElse_data();
    void themeFirstOwnDrawingElse();
    void withoutThemeAllOwnDrawings();
    void sharpAtTheScreensDensity();
    void decodedOnlyWhenPaintedAndOnlyThatSize();
    void sizesBetweenDrawingsAndDisabledLook();
    void operatorBullets();
};

void TstProgramIcons::everyNumberHasItsOwnDrawing() {
    for (int outside : {-1, 0, ProgramIcons::Count + 1}) {
        QVERIFY(ProgramIcons().icon(outside).isNull());
        QVERIFY(ProgramIcons::bundled(outside).isNull());
        QVERIFY(ProgramIcons::bundledPath(outside).isEmpty());
    }
    QSet<QByteArray> distinct;
    for (int n = 1; n <= ProgramIcons::Count; ++n) {
        for (int size : ProgramIcons::Sizes) {
            const QImage img = ownDrawing(n, size);
            QVERIFY2(img.size() == QSize(size, size), qPrintable(ProgramIcons::bundledPath(n, size)));
            QVERIFY2(hasInk(img), qPrintable(ProgramIcons::bundledPath(n, size)));
        }
        const QImage large = ownDrawing(n, 32);
        distinct.insert(QByteArray(reinterpret_cast<const char*>(large.constBits()), large.sizeInBytes()));
    }
    QCOMPARE(distinct.size(), ProgramIcons::Count);
}

void TstProgramIcons::themeFirstOwnDrawingElse_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("fromTheme");
    QTest::newRow("application icon in the theme") << 1 << true;
    QTest::newRow("copy in the theme") << 13 << true;
    QTest::newRow("options in the theme") << 35 << true;
    QTest::newRow("connect: theme lacks it") << 33 << false;
    QTest::newRow("channel: no theme name") << 4 << false;
    QTest::newRow("check mark: no theme name") << 66 << false;
}

void TstProgramIcons::themeFirstOwnDrawingElse() {
    QFETCH(int, number);
    QFETCH(bool, fromTheme);
    // The theme also has a picture under a name the program never asks for.
    const FixtureIconTheme theme({"norvo-client", "edit-copy", "preferences-system", "internet-group-chat"});
    const ProgramIcons icons;
    const QIcon icon = icons.icon(number);
    QCOMPARE(icon.cacheKey(), icons.icon(number).cacheKey()); // made once
    for (int size : {16, 32}) {
        const QImage shown = image(icon, size);
        if (fromTheme)
            QCOMPARE(QColor(shown.pixel(size / 2, size / 2)), FixtureIconTheme::colour());
        else
            QVERIFY2(shown == image(ProgramIcons::bundled(number), size), qPrintable(QString::number(size)));
    }
}

void TstProgramIcons::withoutThemeAllOwnDrawings() {
    const ProgramIcons icons;
    QVERIFY(QIcon::themeName().isEmpty() || !QIcon::hasThemeIcon(QStringLiteral("edit-copy")));
    for (int n = 1; n <= ProgramIcons::Count; ++n)
        QVERIFY2(image(icons.icon(n), 16) == image(ProgramIcons::bundled(n), 16),
                 qPrintable(QString::number(n)));
}

void TstProgramIcons::sharpAtTheScreensDensity() {
    const qreal ratio = qApp->devicePixelRatio();
    const ProgramIcons icons;
    for (int n : {4, 33, 66}) {
        const QPixmap shown = icons.icon(n).pixmap(QSize(16, 16));
        QCOMPARE(shown.devicePixelRatio(), ratio);
        // The drawing rendered for that many pixels, not a smaller one scaled up.
        const int pixels = qRound(16 * ratio);
        QCOMPARE(shown.size(), QSize(pixels, pixels));
        QVERIFY(shown.toImage().convertToFormat(QImage::Format_ARGB32) == ownDrawing(n, pixels));
    }
}

void TstProgramIcons::decodedOnlyWhenPaintedAndOnlyThatSize() {
    const qreal ratio = qApp->devicePixelRatio();
    const int before = DrawingIconEngine::decodedDrawings();
    {
        const ProgramIcons icons;
        const QIcon icon = icons.icon(4);
        // What layouts ask of an icon is known without reading a file.
        QCOMPARE(icon.availableSizes().size(), int(std::size(ProgramIcons::Sizes)));
        QCOMPARE(icon.actualSize(QSize(20, 20)), QSize(20, 20));
        QCOMPARE(icon.actualSize(QSize(100, 100)), QSize(64, 64));
        QVERIFY(!icon.isNull());
        QCOMPARE(DrawingIconEngine::decodedDrawings(), before);

        // Painted at 16: the one drawing for that many pixels, however often and in any mode.
        QImage canvas(QSize(16, 16) * ratio, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Normal, QIcon::Disabled, QIcon::Selected}) {
            QPainter painter(&canvas);
            icon.paint(&painter, QRect(0, 0, 16, 16), Qt::AlignCenter, mode);
        }
        QCOMPARE(DrawingIconEngine::decodedDrawings(), before + 1);
        icon.pixmap(QSize(16, 16));
        QCOMPARE(DrawingIconEngine::decodedDrawings(), before + 1);
        // Another icon not painted still holds nothing.
        icons.icon(66);
        QCOMPARE(DrawingIconEngine::decodedDrawings(), before + 1);
        icon.pixmap(QSize(64, 64), 1.0);
        QCOMPARE(DrawingIconEngine::decodedDrawings(), before + 2);
    }
    QCOMPARE(DrawingIconEngine::decodedDrawings(), before); // freed with the icons
}

void TstProgramIcons::sizesBetweenDrawingsAndDisabledLook() {
    const QIcon icon = ProgramIcons::bundled(33);
    // Between two drawings: the larger one scaled down; beyond the largest: the largest.
    const QPixmap between = icon.pixmap(QSize(20, 20), 1.0);
    QCOMPARE(between.size(), QSize(20, 20));
    QVERIFY(between.toImage().convertToFormat(QImage::Format_ARGB32) ==
            QPixmap::fromImage(ownDrawing(33, 24))
                .scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .toImage()
                .convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(icon.pixmap(QSize(100, 100), 1.0).size(), QSize(64, 64));
    QCOMPARE(icon.pixmap(QSize(20, 20), 1.0).cacheKey(), between.cacheKey()); // scaled once

    // Disabled: the look a plain icon of the same image gets (greyed where a style is, as the
    // frame's test shows).
    const QImage normal = ownDrawing(33, 16);
    const QImage plainDisabled = QIcon(QPixmap::fromImage(normal))
                                     .pixmap(QSize(16, 16), 1.0, QIcon::Disabled)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
    const QImage disabled =
        icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    QVERIFY(disabled == plainDisabled);
}

void TstProgramIcons::operatorBullets() {
    const qreal ratio = qApp->devicePixelRatio();
    QList<QImage> images;
    for (int level : {0, 1, 2}) {
        const QPixmap bullet = ProgramIcons::operatorBullet(level);
        QCOMPARE(bullet.deviceIndependentSize(), QSizeF(9, 17));
        QCOMPARE(bullet.devicePixelRatio(), level == 0 ? 1.0 : ratio);
        images << bullet.toImage();
    }
    // As Qt's own icon of the drawing file shows them, "@2x" included.
    for (int level : {1, 2}) {
        const QString file =
            QStringLiteral(":/icons/bullets/operator-%1.png").arg(level == 1 ? "temporary" : "permanent");
        QCOMPARE(images.at(level), QIcon(file).pixmap(QSize(9, 17)).toImage());
    }
    QVERIFY(!hasInk(images.at(0)));
    QVERIFY(hasInk(images.at(1)) && hasInk(images.at(2)));
    QVERIFY(images.at(1) != images.at(2));
    QVERIFY(!hasInk(ProgramIcons::operatorBullet(3).toImage()));
}

QTEST_MAIN(TstProgramIcons)
#include "tst_programicons.moc"
