#include "app/drawingiconengine.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmapCache>

#include <atomic>
#include <utility>

namespace {

std::atomic<int> g_decoded{0};

int area(const QSize& s) {
    return s.width() * s.height();
}

} // namespace

DrawingIconEngine::DrawingIconEngine(QList<Drawing> drawings) : m_drawings(std::move(drawings)) {
    for (const Drawing& d : std::as_const(m_drawings))
        if (!d.pixmap.isNull())
            ++g_decoded;
}

DrawingIconEngine::~DrawingIconEngine() {
    for (const Drawing& d : std::as_const(m_drawings))
        if (!d.pixmap.isNull())
            --g_decoded;
}

int DrawingIconEngine::decodedDrawings() {
    return g_decoded.load();
}

DrawingIconEngine::Drawing& DrawingIconEngine::bestFor(const QSize& size) {
    const int wanted = area(size);
    for (Drawing& d : m_drawings)
        if (d.size * d.size >= wanted)
            return d;
    return m_drawings.last();
}

const QPixmap& DrawingIconEngine::decoded(Drawing& drawing) {
    if (drawing.pixmap.isNull()) {
        // The format named and not guessed: guessing asks every image plugin, loading them all.
        QImageReader reader(drawing.path, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull()) {
            drawing.pixmap = QPixmap::fromImage(image);
            ++g_decoded;
        }
    }
    return drawing.pixmap;
}

QSize DrawingIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    if (m_drawings.isEmpty())
        return QSize();
    QSize actual(bestFor(size).size, bestFor(size).size);
    if (actual.width() > size.width() || actual.height() > size.height())
        actual.scale(size, Qt::KeepAspectRatio);
    return actual;
}

QPixmap DrawingIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    if (m_drawings.isEmpty())
        return QPixmap();
    QPixmap pm = decoded(bestFor(size));
    if (pm.isNull())
        return pm;
    const QSize actual = actualSize(size, mode, state);
    if (pm.size() != actual) {
        // Kept where Qt keeps its own scaled icons, so a size painted again is not scaled again.
        const QString cacheKey = QStringLiteral("norvo_drawing_%1_%2x%3")
                                     .arg(pm.cacheKey())
                                     .arg(actual.width())
                                     .arg(actual.height());
        QPixmap scaled;
        if (!QPixmapCache::find(cacheKey, &scaled)) {
            scaled = pm.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QPixmapCache::insert(cacheKey, scaled);
        }
        pm = scaled;
    }
    if (mode == QIcon::Normal)
        return pm;
    // A plain icon of that one image gives the style's disabled or selected look (and caches it).
    return QIcon(pm).pixmap(pm.size(), 1.0, mode, state);
}

void DrawingIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    const QPaintDevice* device = painter->device();
    const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
}

QList<QSize> DrawingIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
    QList<QSize> sizes;
    if (mode != QIcon::Normal || state != QIcon::Off)
        return sizes;
    for (const Drawing& d : std::as_const(m_drawings))
        sizes << QSize(d.size, d.size);
    return sizes;
}

QString DrawingIconEngine::key() const {
    return QStringLiteral("DrawingIconEngine");
}

QIconEngine* DrawingIconEngine::clone() const {
    return new DrawingIconEngine(m_drawings);
}

bool DrawingIconEngine::isNull() {
    return m_drawings.isEmpty();
}
