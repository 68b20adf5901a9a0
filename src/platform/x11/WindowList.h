// The top-level windows of the desktop as the running-program search and the
// window layering see them: every window with its 32-bit handle and title,
// in z-order from the topmost; raising one; and moving our own windows into
// and out of the topmost layer or to the bottom without moving, sizing or
// showing them. The real list is the X display's; without a display only the
// process's own windows exist. Tests put a fake in its place.
#pragma once
#include <QString>
#include <QVector>
#include <QtGlobal>

struct TopLevelWindow {
  quint32 Handle = 0;
  QString Title;
  bool operator==(const TopLevelWindow&) const = default;
};

// The z-order places a window can be put in.
enum class ZOrder {
  Topmost,     // into the topmost layer, at its top
  NotTopmost,  // out of the topmost layer, staying where it is otherwise
  Top,         // to the top of its layer
  Bottom,      // below every other window, out of the topmost layer
};

class WindowList {
 public:
  virtual ~WindowList() = default;
  // Topmost first.
  virtual QVector<TopLevelWindow> TopLevelWindows() = 0;
  // Brings the window to the front and gives it the focus; false when no
  // such window exists.
  virtual bool Raise(quint32 handle) = 0;
  // Changes only the stacking (a hidden window stays hidden); false when no
  // such window exists.
  virtual bool SetZOrder(quint32 handle, ZOrder order) = 0;

  // The list the system uses: the X display's when the program runs on one,
  // else the process's own windows; a test's replacement while one is set.
  static WindowList& Current();
  // nullptr puts the real list back. The caller keeps ownership.
  static void SetForTesting(WindowList* replacement);
};
