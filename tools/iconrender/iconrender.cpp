// norvo-iconrender: draws the program's SVG icons into PNG images at build time, so that the
// program shows its own icons without an SVG plug-in and every size is rendered once, not at
// each start.
//
//   norvo-iconrender SIZES OUTDIR FILE.svg...
//
// SIZES is a comma-separated list of N (N x N pixels) or WxH. For every size and file it writes
// OUTDIR/<size>/<file name without .svg>.png. Any warning of the SVG reader (an element or
// attribute it cannot draw) fails the run, so a drawing that would come out wrong stops the build.
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QSvgRenderer>

namespace {

bool g_warned = false;

void noteMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    std::fprintf(stderr, "norvo-iconrender: %s\n", qPrintable(text));
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warned = true;
}

QSize parseSize(const QString& text) {
    const QStringList parts = text.split(u'x');
    bool okW = false, okH = false;
    const int w = parts.value(0).toInt(&okW);
    const int h = parts.size() == 2 ? parts.at(1).toInt(&okH) : (okH = okW, w);
    return okW && okH && parts.size() <= 2 && w > 0 && h > 0 && w <= 1024 && h <= 1024 ? QSize(w, h)
                                                                                       : QSize();
}

bool render(QSvgRenderer& svg, const QSize& size, const QString& target) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image.save(target, "PNG");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(noteMessage);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: norvo-iconrender SIZES OUTDIR FILE.svg...\n");
        return 2;
    }
    QList<QPair<QString, QSize>> sizes;
    for (const QString& text : args.at(1).split(u',')) {
        const QSize size = parseSize(text);
        if (!size.isValid()) {
            std::fprintf(stderr, "norvo-iconrender: bad size '%s'\n", qPrintable(text));
            return 2;
        }
        sizes.append({text, size});
    }
    const QDir out(args.at(2));
    for (const auto& [name, size] : sizes)
        if (!out.mkpath(name)) {
            std::fprintf(stderr, "norvo-iconrender: cannot create %s\n", qPrintable(out.filePath(name)));
            return 1;
        }
    for (const QString& file : args.mid(3)) {
        QSvgRenderer svg(file);
        if (!svg.isValid() || g_warned) {
            std::fprintf(stderr, "norvo-iconrender: %s is not a drawing it can render\n", qPrintable(file));
            return 1;
        }
        svg.setAspectRatioMode(Qt::KeepAspectRatio);
        const QString stem = QFileInfo(file).completeBaseName();
        for (const auto& [name, size] : sizes) {
            const QString target = out.filePath(name + u'/' + stem + QStringLiteral(".png"));
            if (!render(svg, size, target) || g_warned) {
                std::fprintf(stderr, "norvo-iconrender: %s at %s failed\n", qPrintable(file),
                             qPrintable(name));
                return 1;
            }
        }
    }
    return 0;
}
