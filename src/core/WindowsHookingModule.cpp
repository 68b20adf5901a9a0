// The hook list holds the window objects by their handle in decimal. The walk
// of the shared procedure goes over a copy of the list, because a handled
// message may unhook everything (the end of the program) while it runs.
#include "core/WindowsHookingModule.h"

#include <QString>
#include <QVector>

#include "core/KeyedList.h"
#include "core/ProcessValues.h"
#include "platform/ProcessEnd.h"

struct HookedEntry {
  HookableWindow* Window = nullptr;
  std::weak_ptr<int> Alive;
  // Kept for a window object that disappears before it is unhooked.
  quint32 Handle = 0;
  qint32 PreviousProcedure = 0;

  static std::weak_ptr<int> LifetimeOf(HookableWindow& window) { return window.lifetime_; }
};

namespace WindowsHookingModule {
namespace {

std::unique_ptr<KeyedList<HookedEntry>>& Hooked() {
  static std::unique_ptr<KeyedList<HookedEntry>> list;
  return list;
}

qint32 SharedProcedureAddress() {
  static const qint32 address = WindowProcedure::RegisterProcedure(&HookedWindowProc);
  return address;
}

}  // namespace

void HookWindow(HookableWindow& Window) {
  if (DisableWindowHooking) return;
  if (!Hooked()) Hooked() = std::make_unique<KeyedList<HookedEntry>>();
  const bool wasEmpty = Hooked()->Count() == 0;
  const quint32 handle = Window.hwnd();
  Hooked()->Add(HookedEntry{&Window, HookedEntry::LifetimeOf(Window), handle, 0}, QString::number(handle));
  Window.lpPrevWndProc = WindowProcedure::SetWindowProc(handle, SharedProcedureAddress());
  Hooked()->Item(Hooked()->Count()).PreviousProcedure = Window.lpPrevWndProc;
  // The process may end at once from anywhere; the old procedures go back first.
  if (wasEmpty) ProcessEnd::RegisterBeforeEnd(&UnhookAllWindows);
}

void UnhookAllWindows() {
  if (!Hooked() || DisableWindowHooking) return;
  for (const HookedEntry& entry : *Hooked()) {
    try {
      if (!entry.Alive.expired())
        WindowProcedure::SetWindowProc(entry.Window->hwnd(), entry.Window->lpPrevWndProc);
      else
        WindowProcedure::SetWindowProc(entry.Handle, entry.PreviousProcedure);
    } catch (...) {
    }
  }
  Hooked() = std::make_unique<KeyedList<HookedEntry>>();
}

qint32 HookedWindowProc(quint32 hw, quint32 uMsg, qint32 wParam, qint32 lParam) {
  if (DisableWindowHooking || !Hooked()) return 0;
  QVector<HookedEntry> entries;
  for (const HookedEntry& entry : *Hooked()) entries.append(entry);
  qint32 result = 0;
  for (const HookedEntry& entry : entries) {
    try {
      const std::shared_ptr<int> alive = entry.Alive.lock();
      if (!alive || entry.Window->hwnd() != hw) continue;
      result = entry.Window->WindowProc(entry.Window->hwnd(), uMsg, wParam, lParam);
    } catch (...) {
    }
  }
  return result;
}

}  // namespace WindowsHookingModule
