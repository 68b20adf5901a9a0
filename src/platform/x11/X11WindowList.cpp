// Reads the stacking and the titles with one batch of requests per walk, as
// the running-program search walks the list in every turn of its waits.
#include "platform/x11/X11WindowList.h"

#include <xcb/xcb.h>

#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/x11/OwnWindowList.h"
#include "platform/x11/X11Atom.h"

namespace {
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Enough for the longest title the search compares, in any encoding.
constexpr uint32_t TitleLongs = 256;

// EWMH _NET_WM_STATE actions.
constexpr uint32_t StateRemove = 0;
constexpr uint32_t StateAdd = 1;
// EWMH source indication of a pager, which managers obey without their
// focus-stealing rules.
constexpr uint32_t SourcePager = 2;

QVector<xcb_window_t> WindowsOf(xcb_get_property_reply_t* reply) {
  QVector<xcb_window_t> windows;
  if (!reply || reply->format != 32) return windows;
  const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
  const int count = xcb_get_property_value_length(reply) / 4;
  for (int i = 0; i < count; ++i) windows.append(data[i]);
  return windows;
}
}  // namespace

X11WindowList::X11WindowList(const QByteArray& displayName) {
  connection_ = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
  if (!connection_ || xcb_connection_has_error(connection_)) {
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
    return;
  }
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  root_ = xcb_setup_roots_iterator(setup).data->root;
}

X11WindowList::~X11WindowList() {
  if (connection_) xcb_disconnect(connection_);
}

bool X11WindowList::IsConnected() const { return connection_ != nullptr; }

void X11WindowList::DropQueuedErrors() {
  // Nothing here selects events; what queues up are the errors of requests
  // on windows that closed meanwhile, which would otherwise pile up.
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
}

quint32 X11WindowList::Atom(const char* name) { return X11Atom::Intern(connection_, name); }

bool X11WindowList::WindowManagerRunning() {
  const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
  auto childOf = [&](xcb_window_t window) -> xcb_window_t {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    const QVector<xcb_window_t> windows = WindowsOf(reply.get());
    return windows.isEmpty() ? static_cast<xcb_window_t>(XCB_WINDOW_NONE) : windows.first();
  };
  // A manager that died leaves its property on the root; its check window
  // then no longer names itself.
  const xcb_window_t child = childOf(root_);
  return child != XCB_WINDOW_NONE && childOf(child) == child;
}

bool X11WindowList::Exists(quint32 handle) {
  if (handle == 0) return false;
  Reply<xcb_get_window_attributes_reply_t> reply(
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, handle), nullptr));
  return reply != nullptr;
}

QVector<TopLevelWindow> X11WindowList::TopLevelWindows() {
  QVector<TopLevelWindow> result;
  if (!connection_) return result;

  // Both lists run from the bottom to the top.
  QVector<xcb_window_t> stacking;
  if (WindowManagerRunning()) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root_, Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 65536),
        nullptr));
    stacking = WindowsOf(reply.get());
  }
  if (stacking.isEmpty()) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) stacking.append(children[i]);
    }
  }

  const xcb_atom_t netName = Atom("_NET_WM_NAME");
  const xcb_atom_t utf8 = Atom("UTF8_STRING");
  QVector<xcb_get_property_cookie_t> netCookies, legacyCookies;
  for (const xcb_window_t window : stacking) {
    netCookies.append(xcb_get_property(connection_, 0, window, netName, utf8, 0, TitleLongs));
    legacyCookies.append(
        xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, TitleLongs));
  }
  for (int i = stacking.size() - 1; i >= 0; --i) {
    Reply<xcb_get_property_reply_t> net(xcb_get_property_reply(connection_, netCookies[i], nullptr));
    Reply<xcb_get_property_reply_t> legacy(xcb_get_property_reply(connection_, legacyCookies[i], nullptr));
    QString title;
    if (net && net->type == utf8 && net->format == 8) {
      title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(net.get())),
                                xcb_get_property_value_length(net.get()));
    } else if (legacy && legacy->format == 8 && legacy->type != XCB_ATOM_NONE) {
      const auto* bytes = static_cast<const char*>(xcb_get_property_value(legacy.get()));
      const int length = xcb_get_property_value_length(legacy.get());
      // The legacy name is Latin-1 (STRING); a few clients put UTF-8 there.
      title = legacy->type == utf8 ? QString::fromUtf8(bytes, length) : QString::fromLatin1(bytes, length);
    }
    result.append({stacking[i], title});
  }
  DropQueuedErrors();
  return result;
}

void X11WindowList::SendToRoot(quint32 window, quint32 type, quint32 d0, quint32 d1, quint32 d2) {
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  event.data.data32[0] = d0;
  event.data.data32[1] = d1;
  event.data.data32[2] = d2;
  event.data.data32[3] = SourcePager;
  xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

void X11WindowList::Restack(quint32 handle, bool above) {
  const uint32_t mode = above ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
  xcb_configure_window(connection_, handle, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
}

bool X11WindowList::Raise(quint32 handle) {
  if (QWindow* own = OwnWindowList::FindOwnWindow(handle)) {
    OwnWindowList::RaiseOwn(own);
    return true;
  }
  if (!connection_ || !Exists(handle)) return false;
  if (WindowManagerRunning()) SendToRoot(handle, Atom("_NET_ACTIVE_WINDOW"), SourcePager, XCB_CURRENT_TIME, 0);
  Restack(handle, true);
  Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, handle), nullptr));
  // Only a viewable window can take the focus.
  if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, handle, XCB_CURRENT_TIME);
  xcb_flush(connection_);
  DropQueuedErrors();
  return true;
}

bool X11WindowList::SetZOrder(quint32 handle, ZOrder order) {
  if (QWindow* own = OwnWindowList::FindOwnWindow(handle)) {
    OwnWindowList::SetOwnZOrder(own, order);
    return true;
  }
  if (!connection_ || !Exists(handle)) return false;
  // Another program's window: its layer belongs to the window manager, so it
  // is asked; without one only the stacking can change.
  if (order != ZOrder::Top && WindowManagerRunning())
    SendToRoot(handle, Atom("_NET_WM_STATE"), order == ZOrder::Topmost ? StateAdd : StateRemove,
               Atom("_NET_WM_STATE_ABOVE"), 0);
  if (order != ZOrder::NotTopmost) Restack(handle, order != ZOrder::Bottom);
  xcb_flush(connection_);
  DropQueuedErrors();
  return true;
}
