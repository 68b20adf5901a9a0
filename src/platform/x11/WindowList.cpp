// Chooses the window list once: the X display's when the toolkit runs on X,
// otherwise (offscreen, no display) the process's own windows.
#include "platform/x11/WindowList.h"

#include <QGuiApplication>
#include <memory>

#include "platform/x11/OwnWindowList.h"
#include "platform/x11/X11WindowList.h"

namespace {
WindowList* g_replacement = nullptr;

WindowList& RealList() {
  // The choice waits for the application object, which knows the platform.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    static OwnWindowList none;
    return none;
  }
  static std::unique_ptr<WindowList> list = []() -> std::unique_ptr<WindowList> {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      auto x11 = std::make_unique<X11WindowList>();
      if (x11->IsConnected()) return x11;
    }
    return std::make_unique<OwnWindowList>();
  }();
  return *list;
}
}  // namespace

WindowList& WindowList::Current() { return g_replacement ? *g_replacement : RealList(); }

void WindowList::SetForTesting(WindowList* replacement) { g_replacement = replacement; }
