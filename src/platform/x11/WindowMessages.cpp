// X11 client messages through a short-lived xcb connection; a post is rare
// (once before a product's patches run), so no connection is kept open.
#include "platform/x11/WindowMessages.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {
bool g_recording = false;
QList<WindowMessages::PostedMessage> g_recorded;
}  // namespace

namespace WindowMessages {

bool PostMessage(quint32 handle, quint32 msg, quint32 wParam, quint32 lParam) {
  if (g_recording) {
    g_recorded.append({handle, msg, wParam, lParam});
    return true;
  }
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || handle == 0) return false;

  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (!connection || xcb_connection_has_error(connection)) {
    if (connection) xcb_disconnect(connection);
    return false;
  }
  bool delivered = false;
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(MessageAtomName)), MessageAtomName),
      nullptr);
  if (atom) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = handle;
    event.type = atom->atom;
    event.data.data32[0] = msg;
    event.data.data32[1] = wParam;
    event.data.data32[2] = lParam;
    // An empty event mask delivers the event to the client that created
    // the window, which is the product that gave us its handle.
    xcb_void_cookie_t cookie =
        xcb_send_event_checked(connection, 0, handle, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    delivered = error == nullptr;
    std::free(error);
    std::free(atom);
  }
  xcb_disconnect(connection);
  return delivered;
}

void StartRecordingForTesting() {
  g_recording = true;
  g_recorded.clear();
}

void StopRecordingForTesting() {
  g_recording = false;
  g_recorded.clear();
}

QList<PostedMessage> RecordedForTesting() { return g_recorded; }

}  // namespace WindowMessages
