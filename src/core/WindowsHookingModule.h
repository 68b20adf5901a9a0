// Window subclassing: a window of the utility sees the raw messages that its
// toolkit does not pass on (the main window uses it for the mouse wheel). A
// hooked window's procedure is replaced by one shared procedure, which hands
// each message to the window object that owns the handle; that object handles
// what it wants and passes the rest on to the procedure it replaced
// (WindowProcedure::CallWindowProc with lpPrevWndProc). Before the process
// ends every hooked window gets its old procedure back.
#pragma once
#include <QtGlobal>
#include <memory>

#include "platform/x11/WindowProcedure.h"

// A window object that can be hooked.
class HookableWindow {
 public:
  virtual ~HookableWindow() = default;
  // The window's handle.
  virtual quint32 hwnd() const = 0;
  // Handles one message; what it does not handle it passes on to
  // lpPrevWndProc with the same arguments, returning that result.
  virtual qint32 WindowProc(quint32 hw, quint32 uMsg, qint32 wParam, qint32 lParam) = 0;

  // The procedure the hook replaced; written by HookWindow.
  qint32 lpPrevWndProc = 0;

 private:
  friend struct HookedEntry;
  // Lets the hook list notice an object that was destroyed while hooked.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

namespace WindowsHookingModule {

// Does nothing while DisableWindowHooking is set. Hooking a window twice
// raises NumberedError 457.
void HookWindow(HookableWindow& Window);
// Puts every hooked window's previous procedure back and starts a new, empty
// list. Also runs before every end of the process.
void UnhookAllWindows();
// The shared procedure: every hooked object with the handle gets the message;
// 0 when none has it (or while hooking is disabled).
qint32 HookedWindowProc(quint32 hw, quint32 uMsg, qint32 wParam, qint32 lParam);

}  // namespace WindowsHookingModule
