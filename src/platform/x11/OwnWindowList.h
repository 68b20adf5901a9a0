// The process's own top-level windows, the whole desktop as far as a program
// without an X display can see. Also the one place that changes the stacking
// of our own windows, so that the toolkit's idea of the stay-on-top flag and
// the window system's agree and the toolkit never re-creates (and so hides or
// moves) the window to change it.
#pragma once
#include "platform/x11/WindowList.h"

class QWindow;

class OwnWindowList : public WindowList {
 public:
  // The focused window first; the toolkit keeps no z-order of its own
  // without a window system, so the others follow in its order.
  QVector<TopLevelWindow> TopLevelWindows() override;
  bool Raise(quint32 handle) override;
  bool SetZOrder(quint32 handle, ZOrder order) override;

  // Our own top-level window with this handle; nullptr when it is not ours.
  // Only windows that already have their native window are considered.
  static QWindow* FindOwnWindow(quint32 handle);
  static void RaiseOwn(QWindow* window);
  static void SetOwnZOrder(QWindow* window, ZOrder order);
};
