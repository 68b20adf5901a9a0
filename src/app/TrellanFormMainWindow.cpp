// Showing the main window at start-up: the topmost layer goes through the
// window layer, as everywhere else, so the window is never re-created.
#include "app/TrellanFormMainWindow.h"

#include "platform/x11/WindowList.h"

void TrellanFormMainWindow::ShowOnTop() {
  Form.show();
  Form.raise();
  Form.activateWindow();
  WindowList::Current().SetZOrder(Form.hwnd(), ZOrder::Topmost);
}
