// The atom of a name on an X connection, made when it does not exist yet.
#pragma once
#include <QtGlobal>

struct xcb_connection_t;

namespace X11Atom {

// XCB_ATOM_NONE (0) when the server does not answer.
quint32 Intern(xcb_connection_t* connection, const char* name);

}  // namespace X11Atom
