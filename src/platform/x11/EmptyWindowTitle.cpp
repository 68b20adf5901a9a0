// Both names a window manager or a window list may read are set empty:
// _NET_WM_NAME (UTF-8) and the legacy WM_NAME.
#include "platform/x11/EmptyWindowTitle.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>

#include "platform/x11/X11Atom.h"

namespace EmptyWindowTitle {

void Apply(QWidget* window) {
  if (!window || !window->isWindow()) return;
  window->setWindowTitle(QString());
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t utf8 = X11Atom::Intern(c, "UTF8_STRING");
  const xcb_atom_t netName = X11Atom::Intern(c, "_NET_WM_NAME");
  if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netName, utf8, 8, 0, nullptr);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(c);
}

}  // namespace EmptyWindowTitle
