#include "platform/x11/X11Atom.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace X11Atom {

quint32 Intern(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const quint32 atom = reply ? reply->atom : static_cast<quint32>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

}  // namespace X11Atom
