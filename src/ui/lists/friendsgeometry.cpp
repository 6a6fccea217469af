/*
 * Converts the friends window's place between screen pixels and the stored twips, measured from
 * the frame's right edge and the bottom of its bars.
 */
#include "ui/lists/friendsgeometry.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QTabBar>
#include <QToolBar>

namespace friendsgeometry {

int TopBarHeight(QWidget* frame) {
    int h = 0;
    if (auto* main = qobject_cast<QMainWindow*>(frame)) {
        if (QMenuBar* bar = main->menuBar())
            h += bar->height();
    }
    if (!frame)
        return h;
    if (auto* tools = frame->findChild<QToolBar*>(QStringLiteral("tbrMain")))
        h += tools->height();
    if (auto* tabs = frame->findChild<QTabBar*>(QStringLiteral("tabTaskbar")))
        h += tabs->height();
    return h;
}

// Reverses Offsets(): with a frame from 100, 800 wide, and an own width of 200, -150 twips give
// 900 - 200 - 10 = 690. Remainders below 15 twips are dropped towards zero.
QPoint Position(const QRect& frame, int topBar, int ownWidth, float relLeftTw, float relTopTw) {
    return QPoint(frame.left() + frame.width() - ownWidth + int(relLeftTw) / TwipsPerPixel,
                  frame.top() + topBar + int(relTopTw) / TwipsPerPixel);
}

QPoint Offsets(const QRect& own, const QRect& frame, int topBar) {
    return QPoint((own.left() - (frame.left() + frame.width()) + own.width()) * TwipsPerPixel,
                  (own.top() - (frame.top() + topBar)) * TwipsPerPixel);
}

} // namespace friendsgeometry
