// Xvfb writes its display number to the descriptor named by -displayfd once
// it accepts connections, so the wait ends on that line and nothing guesses
// a free number or sleeps.
#include "support/XvfbServer.h"

#include "platform/x11/X11Atom.h"

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QStandardPaths>
#include <cstdlib>
#include <cstring>

namespace {
// Runs an Xvfb process for as long as the object lives and keeps one xcb connection to it for
// making and inspecting windows. The constructor goes through finding the program, starting it,
// reading its display number and connecting; a stage that fails fills error_ and returns with
// connection_ null. The window methods use connection_ directly, so IsRunning must be true before
// they are called. Methods that change a window end with a round trip, so that other clients see
// the change once they return.
constexpr int StartTimeoutMs = 15000;

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) { return X11Atom::Intern(c, name); }
}  // namespace

bool XvfbServer::Available() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

XvfbServer::XvfbServer() {
  if (!Available()) {
    error_ = QStringLiteral("Xvfb is not installed");
    return;
  }
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
  if (!process_.waitForStarted(StartTimeoutMs)) {
    error_ = QStringLiteral("Xvfb did not start: ") + process_.errorString();
    return;
  }
  QByteArray output;
  QElapsedTimer timer;
  timer.start();
  while (!output.contains('\n') && timer.elapsed() < StartTimeoutMs && process_.state() == QProcess::Running) {
    process_.waitForReadyRead(200);
    output += process_.readAllStandardOutput();
  }
  const QByteArray number = output.trimmed();
  if (number.isEmpty()) {
    error_ = QStringLiteral("Xvfb reported no display: ") + QString::fromLocal8Bit(process_.readAllStandardError());
    return;
  }
  display_ = ':' + number;
  connection_ = xcb_connect(display_.constData(), nullptr);
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    error_ = QStringLiteral("cannot connect to ") + QString::fromLatin1(display_);
    return;
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

XvfbServer::~XvfbServer() {
  // The client leaves before its server is stopped. The process is ended even when connecting to
  // it had failed.
  if (connection_) xcb_disconnect(connection_);
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
}

quint32 XvfbServer::CreateWindow(const QString& title, TitleKind kind, bool mapped) {
  const xcb_window_t window = xcb_generate_id(connection_);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 10, 10, 200, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  if (kind != TitleKind::LegacyOnly) {
    const QByteArray utf8 = title.toUtf8();
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, InternAtom(connection_, "_NET_WM_NAME"),
                        InternAtom(connection_, "UTF8_STRING"), 8, static_cast<uint32_t>(utf8.size()),
                        utf8.constData());
  }
  if (kind != TitleKind::Utf8) {
    const QByteArray latin1 = (kind == TitleKind::Both ? QStringLiteral("legacy ") + title : title).toLatin1();
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(latin1.size()), latin1.constData());
  }
  if (mapped) xcb_map_window(connection_, window);
  // A round trip, so that the window exists for every other client.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  return window;
}

void XvfbServer::DestroyWindow(quint32 window) {
  // Handled by the server before the return, so another client no longer finds the window.
  xcb_destroy_window(connection_, window);
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

QVector<quint32> XvfbServer::StackingBottomToTop() {
  QVector<quint32> result;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
  if (!tree) return result;
  // The array lies inside the reply, so the ids are copied out before it is freed. The protocol
  // lists children bottom first.
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) result.append(children[i]);
  std::free(tree);
  return result;
}

bool XvfbServer::IsMapped(quint32 window) {
  xcb_get_window_attributes_reply_t* reply =
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
  // A mapped window under an unmapped parent counts as mapped here; a window that doesn't exist
  // doesn't.
  const bool mapped = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
  std::free(reply);
  return mapped;
}

QRect XvfbServer::Geometry(quint32 window) {
  xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
  QRect rect;
  // The position is relative to the parent, so it is a screen position only for a child of the
  // root.
  if (reply) rect = QRect(reply->x, reply->y, reply->width, reply->height);
  std::free(reply);
  return rect;
}

void XvfbServer::SetWindowsProperty(quint32 window, const char* name, const QVector<quint32>& windows) {
  // With format 32 the length counts windows, not bytes. An empty list leaves the property present
  // but empty.
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, InternAtom(connection_, name), XCB_ATOM_WINDOW, 32,
                      static_cast<uint32_t>(windows.size()), windows.constData());
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}
