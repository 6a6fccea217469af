#pragma once

class QWidget;

// Takes back a window's request for attention (the urgency the desktop shows after
// QApplication::alert) while the window stays inactive. Qt has no call for this: on X11 the
// window manager is asked to drop _NET_WM_STATE_DEMANDS_ATTENTION; elsewhere (Wayland, offscreen)
// nothing happens and the mark stays until the window is activated.
void ClearAttention(QWidget* window);
