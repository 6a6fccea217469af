/*
 * Withdraws a window's attention mark by sending the X11 window manager a client message. The XCB
 * part is compiled only where its header exists; without it, or without an X11 connection at run
 * time, ClearAttention does nothing.
 */
#include "ui/mainwindow/flashwindow.h"

#include <QGuiApplication>
#include <QWidget>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define NORVO_HAVE_XCB 1
#endif

namespace {

#ifdef NORVO_HAVE_XCB
// Asks for a reply, so it waits for the X server. The reply is malloc'd and belongs to the caller,
// hence the free.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    free(reply);
    return a;
}
#endif

} // namespace

void ClearAttention(QWidget* window) {
    // winId() would create a native window where none exists yet, so such widgets end here.
    if (!window || !window->isWindow() || !window->windowHandle())
        return;
#ifdef NORVO_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t attention = atom(c, "_NET_WM_STATE_DEMANDS_ATTENTION");
    if (state == XCB_ATOM_NONE || attention == XCB_ATOM_NONE)
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = xcb_window_t(window->winId());
    ev.type = state;
    ev.data.data32[0] = 0; // _NET_WM_STATE_REMOVE
    ev.data.data32[1] = attention;
    ev.data.data32[2] = 0;
    ev.data.data32[3] = 1; // a normal application
    // Sent to the root window with these masks because the window manager listens there; ev.window
    // names the window meant.
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
#endif
}
