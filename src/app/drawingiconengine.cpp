/*
 * Paints an icon from square PNG drawings that are read one by one as sizes are needed. paint()
 * turns the rectangle into device pixels and calls pixmap(), which picks a drawing with bestFor(),
 * has decoded() load it, scales it down if needed and applies the mode. Each engine keeps its
 * decoded drawings for its lifetime, while scaled copies go into Qt's shared pixmap cache.
 */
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

// Counts the non-null entries in the m_pixmaps of all engines. Decoding and cloning add to it and
// the destructor subtracts, so code that fills or drops an entry must adjust it.
std::atomic<int> g_decoded{0};

int area(const QSize& s) {
    return s.width() * s.height();
}

} // namespace

DrawingIconEngine::DrawingIconEngine(QString pathPattern, QList<int> sizes)
    : m_pattern(std::move(pathPattern)), m_sizes(std::move(sizes)) {}

DrawingIconEngine::~DrawingIconEngine() {
    for (const QPixmap& pixmap : std::as_const(m_pixmaps))
        if (!pixmap.isNull())
            --g_decoded;
}

int DrawingIconEngine::decodedDrawings() {
    return g_decoded.load();
}

// Compares areas, not sides. With drawings of 16 and 32, a request for 10x40 has area 400, more
// than 256, so 32 is chosen. The sizes must ascend for the first match to be the smallest. An
// empty list would give -1, so callers test for that first.
qsizetype DrawingIconEngine::bestFor(const QSize& size) const {
    const int wanted = area(size);
    for (qsizetype i = 0; i < m_sizes.size(); ++i)
        if (m_sizes.at(i) * m_sizes.at(i) >= wanted)
            return i;
    return m_sizes.size() - 1;
}

const QPixmap& DrawingIconEngine::decoded(qsizetype index) {
    if (m_pixmaps.isEmpty())
        m_pixmaps.resize(m_sizes.size());
    QPixmap& pixmap = m_pixmaps[index];
    // A drawing that could not be read stays null, so it is tried again at the next request.
    if (pixmap.isNull()) {
        pixmap = readDrawing(m_pattern.arg(m_sizes.at(index)));
        if (!pixmap.isNull())
            ++g_decoded;
    }
    return pixmap;
}

QPixmap DrawingIconEngine::readDrawing(const QString& path) {
    QImageReader reader(path, "png");
    // With detection off only the PNG reader is tried; a file it cannot read gives a null pixmap.
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QSize DrawingIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    if (m_sizes.isEmpty())
        return QSize();
    const int drawn = m_sizes.at(bestFor(size));
    QSize actual(drawn, drawn);
    // Only ever shrinks. For 10x40 the 32 drawing becomes 10x10, and a request for 64x64 with 32
    // as the largest stays at 32x32.
    if (actual.width() > size.width() || actual.height() > size.height())
        actual.scale(size, Qt::KeepAspectRatio);
    return actual;
}

QPixmap DrawingIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    if (m_sizes.isEmpty())
        return QPixmap();
    QPixmap pm = decoded(bestFor(size));
    if (pm.isNull())
        return pm;
    const QSize actual = actualSize(size, mode, state);
    // The cache key holds the drawing's own cacheKey(), so different icons do not mix, while
    // clones, which share the pixmap, also share its scaled copies.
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
    // A 16x16 rectangle on a device of ratio 2 asks for 32x32 pixels, which drawPixmap then fits
    // back into the 16x16 rectangle, so the icon stays sharp.
    const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
}

QList<QSize> DrawingIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
    QList<QSize> sizes;
    // Only the normal, off look has drawings; the others are derived from it in pixmap().
    if (mode != QIcon::Normal || state != QIcon::Off)
        return sizes;
    for (int drawn : m_sizes)
        sizes << QSize(drawn, drawn);
    return sizes;
}

QString DrawingIconEngine::key() const {
    return QStringLiteral("DrawingIconEngine");
}

QIconEngine* DrawingIconEngine::clone() const {
    auto* copy = new DrawingIconEngine(m_pattern, m_sizes);
    // The copies share pixel data, but each engine's entries are counted, since both destructors
    // will subtract them.
    copy->m_pixmaps = m_pixmaps;
    for (const QPixmap& pixmap : std::as_const(m_pixmaps))
        if (!pixmap.isNull())
            ++g_decoded;
    return copy;
}

bool DrawingIconEngine::isNull() {
    return m_sizes.isEmpty();
}
