// Subclassing a real top-level widget: the wheel reaches the hooked object,
// unhooking puts the old procedure back, and the process end unhooks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "core/NumberedError.h"
#include "core/ProcessValues.h"
#include "core/WindowsHookingModule.h"
#include "platform/ProcessEnd.h"

namespace {

using WindowsHookingModule::HookedWindowProc;
using WindowsHookingModule::HookWindow;
using WindowsHookingModule::UnhookAllWindows;

// A window object as the main window is one: the wheel scrolls, everything
// else goes to the previous procedure.
class WheelWindow : public QWidget, public HookableWindow {
 public:
  WheelWindow() {
    resize(120, 80);
    // Showing the widget creates its native window. Without one, windowHandle() in Turn would be
    // null.
    show();
  }
  quint32 hwnd() const override { return static_cast<quint32>(const_cast<WheelWindow*>(this)->winId()); }
  // Returning 0 for the wheel ends the message here, so the toolkit does not see it. Other
  // messages, and the wheel while handleWheel is off, go on to lpPrevWndProc, which HookWindow
  // fills in.
  qint32 WindowProc(quint32 hw, quint32 uMsg, qint32 wParam, qint32 lParam) override {
    if (uMsg == WindowProcedure::WM_MOUSEWHEEL && handleWheel) {
      // The turn sits in the upper half of wParam, as in 120 << 16, so the sign of the whole value
      // gives the direction. Its size is not used.
      scrolls.push_back(wParam > 0 ? -1 : +1);
      return 0;
    }
    return WindowProcedure::CallWindowProc(lpPrevWndProc, hw, uMsg, wParam, lParam);
  }
  void Turn(int delta) {
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent to the native window and not to the widget, because a hook takes the event between the
    // two. Sent straight to the widget it would bypass the hook.
    QCoreApplication::sendEvent(windowHandle(), &wheel);
  }
  bool handleWheel = true;
  std::vector<int> scrolls;  // -1 a line up, +1 a line down
  // Counts the wheel events that got past the hook to the widget.
  int toolkitWheels = 0;

 protected:
  void wheelEvent(QWheelEvent* e) override {
    ++toolkitWheels;
    e->accept();
  }
};

class HookingTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Has to come first: UnhookAllWindows does nothing while the switch is set, and the hooks
    // would stay for the next test.
    DisableWindowHooking = false;
    UnhookAllWindows();
  }
};

TEST_F(HookingTest, TheWheelReachesTheHookedWindowAndNothingElse) {
  WheelWindow window;
  const qint32 original = WindowProcedure::GetWindowProc(window.hwnd());
  HookWindow(window);
  EXPECT_EQ(window.lpPrevWndProc, original);
  EXPECT_NE(WindowProcedure::GetWindowProc(window.hwnd()), original);

  window.Turn(120);
  window.Turn(-120);
  // Three notches in one event still make one entry.
  window.Turn(-360);
  EXPECT_EQ(window.scrolls, (std::vector<int>{-1, +1, +1}));
  EXPECT_EQ(window.toolkitWheels, 0);

  // The window now passes the wheel on, and the previous procedure must bring it to the widget as
  // if there were no hook.
  window.handleWheel = false;
  window.Turn(120);
  EXPECT_EQ(window.toolkitWheels, 1);

  // A handle that nobody hooked.
  EXPECT_EQ(HookedWindowProc(window.hwnd() + 1000, WindowProcedure::WM_MOUSEWHEEL, 120 << 16, 0), 0);
}

TEST_F(HookingTest, UnhookingPutsTheOldProcedureBackAndAllowsANewHook) {
  WheelWindow window;
  const qint32 original = WindowProcedure::GetWindowProc(window.hwnd());
  HookWindow(window);
  try {
    HookWindow(window);
    ADD_FAILURE() << "hooked twice";
  } catch (const NumberedError& e) {
    // A second hook of the same window is refused with error 457, a key that is already in the
    // collection.
    EXPECT_EQ(e.Number, 457);
  }
  UnhookAllWindows();
  // This also shows that the refused hook left lpPrevWndProc alone. Had it stored the current
  // procedure, unhooking would put back the hook itself.
  EXPECT_EQ(WindowProcedure::GetWindowProc(window.hwnd()), original);
  window.Turn(120);
  EXPECT_TRUE(window.scrolls.empty());
  EXPECT_EQ(window.toolkitWheels, 1);
  EXPECT_EQ(HookedWindowProc(window.hwnd(), WindowProcedure::WM_MOUSEWHEEL, 120 << 16, 0), 0);

  // No error this time, so unhooking has also removed the window from the list.
  HookWindow(window);
  window.Turn(120);
  EXPECT_EQ(window.scrolls, std::vector<int>{-1});
}

TEST_F(HookingTest, WhileDisabledNothingIsHookedOrUnhooked) {
  WheelWindow window;
  DisableWindowHooking = true;
  HookWindow(window);
  HookWindow(window);  // no list, so no duplicate either
  EXPECT_EQ(WindowProcedure::GetWindowProc(window.hwnd()), WindowProcedure::DefaultProcedure);
  window.Turn(120);
  EXPECT_TRUE(window.scrolls.empty());
  EXPECT_EQ(window.toolkitWheels, 1);

  // Hooked before the switch: unhooking and the shared procedure do nothing.
  DisableWindowHooking = false;
  HookWindow(window);
  DisableWindowHooking = true;
  // The window is hooked, yet with the switch set the shared procedure returns 0 without calling
  // it.
  EXPECT_EQ(HookedWindowProc(window.hwnd(), WindowProcedure::WM_MOUSEWHEEL, 120 << 16, 0), 0);
  UnhookAllWindows();
  EXPECT_NE(WindowProcedure::GetWindowProc(window.hwnd()), WindowProcedure::DefaultProcedure);
  DisableWindowHooking = false;
}

TEST_F(HookingTest, AWindowObjectGoneWhileHookedIsSkipped) {
  auto window = std::make_unique<WheelWindow>();
  auto other = std::make_unique<WheelWindow>();
  HookWindow(*window);
  HookWindow(*other);
  // Read while the object lives, since the handle cannot be asked for afterwards.
  const quint32 gone = window->hwnd();
  window.reset();
  EXPECT_EQ(HookedWindowProc(gone, WindowProcedure::WM_MOUSEWHEEL, 120 << 16, 0), 0);
  other->Turn(120);
  EXPECT_EQ(other->scrolls, std::vector<int>{-1});
  // The entry of the dead window comes first in hooking order. It must be passed over without
  // keeping the second window from being unhooked.
  UnhookAllWindows();
  EXPECT_EQ(WindowProcedure::GetWindowProc(other->hwnd()), WindowProcedure::DefaultProcedure);
}

TEST_F(HookingTest, TheEndOfTheProcessUnhooksFirst) {
  struct Ended {};
  WheelWindow window;
  HookWindow(window);
  qint32 procedureAtEnd = 0;
  // Replaces the real exit. It notes which procedure is installed at that moment, then throws, so
  // that the test survives the call and EndNow does not return normally.
  ProcessEnd::SetExitForTesting([&](int) {
    procedureAtEnd = WindowProcedure::GetWindowProc(window.hwnd());
    throw Ended{};
  });
  EXPECT_THROW(ProcessEnd::EndNow(0), Ended);
  // Removes the function before the locals it refers to go out of scope.
  ProcessEnd::SetExitForTesting({});
  EXPECT_EQ(procedureAtEnd, WindowProcedure::DefaultProcedure);
}

}  // namespace
