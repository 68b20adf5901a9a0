// The top-level windows of an X display: the window manager's stacking list
// when a manager runs, else the root window's children; titles from the UTF-8
// name, else the legacy name. Windows of this process are changed through the
// toolkit so that it keeps knowing their state.
#pragma once
#include <QByteArray>

#include "platform/x11/WindowList.h"

struct xcb_connection_t;

class X11WindowList : public WindowList {
 public:
  // An empty name connects to $DISPLAY.
  explicit X11WindowList(const QByteArray& displayName = QByteArray());
  ~X11WindowList() override;
  X11WindowList(const X11WindowList&) = delete;
  X11WindowList& operator=(const X11WindowList&) = delete;

  bool IsConnected() const;
  QVector<TopLevelWindow> TopLevelWindows() override;
  bool Raise(quint32 handle) override;
  bool SetZOrder(quint32 handle, ZOrder order) override;
  // A window manager answers the EWMH check on this display.
  bool WindowManagerRunning();

 private:
  quint32 Atom(const char* name);
  bool Exists(quint32 handle);
  void SendToRoot(quint32 window, quint32 type, quint32 d0, quint32 d1, quint32 d2);
  void Restack(quint32 handle, bool above);
  void DropQueuedErrors();

  xcb_connection_t* connection_ = nullptr;
  quint32 root_ = 0;
};
