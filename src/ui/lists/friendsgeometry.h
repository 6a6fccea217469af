#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// The friends window's place relative to the frame's top-right corner, in twips as the profile
// keeps it (15 twips per pixel): left offset = own left - frame right + own width, top offset =
// own top - (frame top + height of menu, toolbar and tab strip).
namespace friendsgeometry {

constexpr int TwipsPerPixel = 15;

// The height of the frame's bars above its child windows.
int TopBarHeight(QWidget* frame);
QPoint Position(const QRect& frame, int topBar, int ownWidth, float relLeftTw, float relTopTw);
// {FRRelLeft, FRRelTop} for a window at `own` (its frame geometry).
QPoint Offsets(const QRect& own, const QRect& frame, int topBar);

} // namespace friendsgeometry
