// The XTEST request is sent in its wire form through libxcb's generic
// request call: the extension's own client library is not installed, and
// the request is a fixed 36-byte record.
#include "support/XDisplayPerson.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Wait.h"
#include "platform/x11/X11Atom.h"
#include "platform/x11/X11WindowList.h"

namespace {

// The second member is filled in by libxcb when the extension is first used, and its cached
// extension data is found through it. So this object can't be const, and Click and FakeInput must
// share the same one.
xcb_extension_t XTestExtension = {"XTEST", 0};
constexpr quint8 XTestFakeInputOpcode = 2;
constexpr quint8 KeyPress = 2;
constexpr quint8 KeyRelease = 3;
constexpr quint8 ButtonPress = 4;
constexpr quint8 ButtonRelease = 5;
constexpr quint8 MotionNotify = 6;
constexpr quint8 LeftButton = 1;
constexpr quint32 ShiftLeftSymbol = 0xffe1;

// The members are ordered so that the compiler adds no padding: 4 + 4 + 4 + 4 + 8 + 4 + 8 bytes
// make 36. The opcodes and the length stay zero here because libxcb writes them while sending.
struct FakeInputRequest {
  quint8 majorOpcode;
  quint8 minorOpcode;
  quint16 length;
  quint8 type;
  quint8 detail;
  quint8 pad0[2];
  quint32 time;
  quint32 root;
  quint8 pad1[8];
  qint16 rootX;
  qint16 rootY;
  quint8 pad2[7];
  quint8 deviceid;
};
static_assert(sizeof(FakeInputRequest) == 36);

// The X server handles one connection's requests in order, so once this reply is in, it has
// processed everything sent earlier on c.
void RoundTrip(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

}  // namespace

// xcb_connect returns an object even when it fails, and that object must still be released. The
// early return then leaves connection_ unassigned, which the public methods test for. root_ is the
// root of the first screen.
XDisplayPerson::XDisplayPerson(const QByteArray& displayName) : display_(displayName) {
  xcb_connection_t* c = xcb_connect(displayName.constData(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return;
  }
  connection_ = c;
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

XDisplayPerson::~XDisplayPerson() {
  if (connection_) xcb_disconnect(connection_);
}

// Does not test connection_, so callers do that first.
quint32 XDisplayPerson::Atom(const char* name) { return X11Atom::Intern(connection_, name); }

// The title must match exactly. With several windows of that title, the first viewable one in list
// order wins; 0 means none.
quint32 XDisplayPerson::ShownWindowTitled(const QString& title) {
  if (!connection_) return 0;
  X11WindowList list(display_);
  for (const TopLevelWindow& w : list.TopLevelWindows())
    if (w.Title == title && IsShown(w.Handle)) return w.Handle;
  return 0;
}

// Viewable means that the window and all its ancestors are mapped; a window covered by others
// still counts. A window that is already gone gives no reply and so false.
bool XDisplayPerson::IsShown(quint32 window) {
  if (!connection_) return false;
  xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
  const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(a);
  return viewable;
}

// The geometry reply gives a position relative to the parent, which may be a window manager's
// frame. Only the size is taken from it, and the window's origin is translated to root coordinates
// instead. If the window vanishes between the two requests, the result is an empty rectangle.
QRect XDisplayPerson::ScreenRect(quint32 window) {
  if (!connection_) return {};
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
  if (!g) return {};
  const QSize size(g->width, g->height);
  std::free(g);
  xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
  if (!t) return {};
  const QRect rect(QPoint(t->dst_x, t->dst_y), size);
  std::free(t);
  return rect;
}

// Whatever covers the window is in the picture too. The rectangle must lie wholly on the screen,
// since the X server refuses an image request that reaches beyond the root.
QImage XDisplayPerson::Look(quint32 window) {
  const QRect rect = ScreenRect(window);
  if (rect.isEmpty()) return {};
  // Taken from the root, so the picture is what the screen shows there.
  xcb_get_image_reply_t* image =
      xcb_get_image_reply(connection_,
                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(rect.x()),
                                        static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                                        static_cast<uint16_t>(rect.height()), ~0u),
                          nullptr);
  if (!image) return {};
  // Stays null when depth or data size differ from what is expected; 100 x 50 pixels need 20000
  // bytes. The inner QImage only borrows the reply's memory, so the copy must be made before the
  // reply is freed.
  QImage result;
  // Xvfb's 24-bit screen keeps 32 bits a pixel, blue first: Qt's RGB32.
  if (image->depth == 24 && xcb_get_image_data_length(image) == rect.width() * rect.height() * 4)
    result =
        QImage(xcb_get_image_data(image), rect.width(), rect.height(), rect.width() * 4, QImage::Format_RGB32).copy();
  std::free(image);
  return result;
}

// Needs a connection. The request is checked, which waits for the server's verdict, so a sequence
// of calls takes effect in order. The position matters for motion only; buttons act where the
// pointer already is.
bool XDisplayPerson::FakeInput(quint8 type, quint8 detail, const QPoint& at) {
  FakeInputRequest request{};
  request.type = type;
  request.detail = detail;
  request.root = root_;
  request.rootX = static_cast<qint16>(at.x());
  request.rootY = static_cast<qint16>(at.y());
  iovec parts[2];
  parts[0].iov_base = &request;
  parts[0].iov_len = sizeof request;
  parts[1].iov_base = nullptr;
  parts[1].iov_len = 0;
  static const xcb_protocol_request_t protocol = {1, &XTestExtension, XTestFakeInputOpcode, 1};
  const xcb_void_cookie_t cookie{xcb_send_request(connection_, XCB_REQUEST_CHECKED, parts, &protocol)};
  xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
  std::free(error);
  return error == nullptr;
}

bool XDisplayPerson::Click(const QPoint& at) {
  if (!connection_) return false;
  // libxcb owns this cached answer, so it is not freed.
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &XTestExtension);
  if (!ext || !ext->present) return false;
  const bool done = FakeInput(MotionNotify, 0, at) && FakeInput(ButtonPress, LeftButton, at) &&
                    FakeInput(ButtonRelease, LeftButton, at);
  xcb_flush(connection_);
  return done;
}

bool XDisplayPerson::MoveTo(const QPoint& at) {
  if (!connection_) return false;
  const bool done = FakeInput(MotionNotify, 0, at);
  xcb_flush(connection_);
  return done;
}

// Keycode 0 means that no key carries the symbol; real X keycodes start at 8. The plain column is
// searched over all keys before the shifted one, so Shift is used only when needed. With a lowest
// keycode of 8 and 7 symbols a key, a match at index 211 is i = 30, column 1: keycode 38 with
// Shift.
XDisplayPerson::Key XDisplayPerson::KeyFor(quint32 keysym) {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
      connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
  Key key;
  if (!map) return key;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
  const int perKey = map->keysyms_per_keycode;
  // The first two columns are the plain and the shifted symbol of a key.
  for (int column = 0; column < std::min(perKey, 2) && key.keycode == 0; ++column)
    for (int i = 0; i < count; ++i)
      if (symbols[i * perKey + column] == keysym) {
        key.keycode = static_cast<quint8>(setup->min_keycode + i);
        key.shift = column == 1;
        break;
      }
  std::free(map);
  return key;
}

bool XDisplayPerson::Stroke(const Key& key) {
  if (key.keycode == 0) return false;
  // Looked up before anything is pressed, so a missing Shift key leaves the keyboard untouched.
  const Key shift = key.shift ? KeyFor(ShiftLeftSymbol) : Key{};
  if (key.shift && shift.keycode == 0) return false;
  bool done = true;
  if (key.shift) done = FakeInput(KeyPress, shift.keycode, QPoint());
  done = done && FakeInput(KeyPress, key.keycode, QPoint()) && FakeInput(KeyRelease, key.keycode, QPoint());
  // The release stands before "&& done" so that it is sent even after a failed stroke; otherwise
  // Shift would stay down for later keys.
  if (key.shift) done = FakeInput(KeyRelease, shift.keycode, QPoint()) && done;
  xcb_flush(connection_);
  return done;
}

bool XDisplayPerson::PressKey(quint32 keysym) { return connection_ && Stroke(KeyFor(keysym)); }

// The held key must be reachable without Shift. The second key may need Shift, which Stroke then
// presses and releases while the first is down.
bool XDisplayPerson::PressKeyHolding(quint32 heldKeysym, quint32 keysym) {
  if (!connection_) return false;
  const Key held = KeyFor(heldKeysym);
  if (held.keycode == 0 || held.shift) return false;
  if (!FakeInput(KeyPress, held.keycode, QPoint())) return false;
  const bool done = Stroke(KeyFor(keysym));
  // Kept apart from the stroke's result so that the held key is let go even if the stroke failed.
  const bool released = FakeInput(KeyRelease, held.keycode, QPoint());
  xcb_flush(connection_);
  return done && released;
}

// Reads at most 1024 atoms. A property that is absent or not of type ATOM gives an empty list.
QStringList XDisplayPerson::AtomNames(quint32 window, const char* property) {
  QStringList names;
  if (!connection_) return names;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, Atom(property), XCB_ATOM_ATOM, 0, 1024), nullptr);
  if (!reply) return names;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
  // The value length is in bytes: 12 bytes are 3 atoms.
  const int count = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_atom_t));
  for (int i = 0; i < count; ++i) {
    xcb_get_atom_name_reply_t* name =
        xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atoms[i]), nullptr);
    if (!name) continue;
    names << QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
    std::free(name);
  }
  std::free(reply);
  return names;
}

// Stops at the first character it cannot type, with the earlier ones already sent. Line ends and
// tabs are refused; an empty text succeeds.
bool XDisplayPerson::Type(const QString& text) {
  if (!connection_) return false;
  for (QChar c : text) {
    // Printable ASCII characters are their own key symbols.
    if (c.unicode() < 0x20 || c.unicode() > 0x7e || !Stroke(KeyFor(c.unicode()))) return false;
  }
  return true;
}

// X may also report 0 (no focus) or 1 (focus follows the pointer), which are not windows.
quint32 XDisplayPerson::FocusedWindow() {
  if (!connection_) return 0;
  xcb_get_input_focus_reply_t* focus =
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
  const quint32 window = focus ? focus->focus : 0;
  std::free(focus);
  return window;
}

// "to" receives the event, while "window" is the one it speaks about. With an empty mask the event
// goes to the client that created "to". On return the server has handled the event, but the
// receiver may not have acted yet.
void XDisplayPerson::SendMessage(quint32 to, quint32 eventMask, quint32 window, const char* type,
                                 const std::array<quint32, 5>& data) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom(type);
  std::copy(data.begin(), data.end(), event.data.data32);
  xcb_send_event(connection_, 0, to, eventMask, reinterpret_cast<const char*>(&event));
  RoundTrip(connection_);
}

// Only a request: the program owning the window decides whether it closes, so callers have to wait
// for the effect.
void XDisplayPerson::AskToClose(quint32 window) {
  if (!connection_) return;
  SendMessage(window, XCB_EVENT_MASK_NO_EVENT, window, "WM_PROTOCOLS",
              {Atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME, 0, 0, 0});
}

// Goes to the root, where a window manager listens; without one nothing changes. The first value
// is 1 to add and 0 to remove, and otherState lets two states change in one message.
void XDisplayPerson::AskForState(quint32 window, bool add, const char* state, const char* otherState) {
  if (!connection_) return;
  // Source 2, a pager: the manager does not second-guess the request.
  SendMessage(root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, window, "_NET_WM_STATE",
              {add ? 1u : 0u, Atom(state), otherState ? Atom(otherState) : 0u, 2, 0});
}

// Gives the bounding box of all exactly matching pixels, not a connected area: matches at (2,3)
// and (10,5) give a 9 x 3 rectangle at (2,3). An empty picture gives an empty rectangle.
QRect XDisplayPerson::Where(const QImage& picture, const QColor& colour) {
  QRect found;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixelColor(x, y) == colour) found |= QRect(x, y, 1, 1);
  return found;
}

// Window and rectangle are looked up anew in each round, so the window may appear or move
// meanwhile. "least" should be at least 1 x 1, since a zero size is met even without a window. On
// timeout the last partial sight is dropped for an empty one.
XDisplayPerson::Sight XDisplayPerson::WaitToSee(const QString& title, const QColor& colour, const QSize& least,
                                                int timeoutMs) {
  Sight sight;
  const bool seen = Wait::PumpUntil(
      [&] {
        sight.window = ShownWindowTitled(title);
        sight.where = sight.window == 0 ? QRect() : Where(Look(sight.window), colour);
        return sight.where.width() >= least.width() && sight.where.height() >= least.height();
      },
      timeoutMs, 50);
  return seen ? sight : Sight{};
}
