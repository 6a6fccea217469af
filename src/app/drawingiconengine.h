#pragma once

#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

// An icon over PNG drawings of fixed square sizes that decodes a drawing only when that size is
// first painted or asked for, and keeps only the sizes used. QIcon::addFile would decode every
// size at once (and probe each file through every image plugin to learn its format), which for a
// menu bar full of icons costs a megabyte before any menu is opened. Sizes between the drawings
// are scaled down from the next larger one; other modes (disabled, selected) get the look the
// style gives a plain icon.
class DrawingIconEngine : public QIconEngine {
public:
    // The drawing of each size (ascending) is the file pathPattern with "%1" replaced by the size.
    DrawingIconEngine(QString pathPattern, QList<int> sizes);
    ~DrawingIconEngine() override;
    DrawingIconEngine(const DrawingIconEngine&) = delete;
    DrawingIconEngine& operator=(const DrawingIconEngine&) = delete;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;
    bool isNull() override;

    // Decoded drawings held by all icons of this kind (for tests and diagnostics).
    static int decodedDrawings();
    // One drawing read as PNG by its name: a file of unnamed format is offered to every image
    // plugin first, which loads them all.
    static QPixmap readDrawing(const QString& path);

private:
    // The index of the smallest drawing that covers size, else of the largest.
    qsizetype bestFor(const QSize& size) const;
    const QPixmap& decoded(qsizetype index);

    QString m_pattern;
    QList<int> m_sizes;
    QList<QPixmap> m_pixmaps; // by size; empty until the first drawing is decoded
};
