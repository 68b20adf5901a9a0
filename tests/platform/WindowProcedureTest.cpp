// Replaced window procedures on a real top-level widget: the wheel reaches
// the procedure as WM_MOUSEWHEEL; what it passes on to the toolkit's own
// procedure reaches the widget as before; other events never stop by.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "platform/x11/WindowProcedure.h"

namespace {

using namespace WindowProcedure;

// Counts what gets through to the widget, so a test can tell a message the procedure kept from one
// it passed on.
class WheelCounter : public QWidget {
 public:
  int wheels = 0;
  int keys = 0;

 protected:
  void wheelEvent(QWheelEvent* e) override {
    ++wheels;
    e->accept();
  }
  void keyPressEvent(QKeyEvent*) override { ++keys; }
};

struct Message {
  quint32 hw, uMsg;
  qint32 wParam, lParam;
};

// The event goes to the QWindow, not the widget, so it takes the path on which a replaced
// procedure can catch it. Local and global positions differ, so mixing them up would show in
// lParam.
void Turn(QWidget& widget, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWheelEvent wheel(QPointF(20, 20), QPointF(120, 130), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(widget.windowHandle(), &wheel);
}

class WindowProcedureTest : public ::testing::Test {
 protected:
  // The widget needs its native window before a test starts: Turn sends to windowHandle(), and the
  // handle identifies the window to the procedure calls.
  void SetUp() override {
    widget.resize(100, 100);
    widget.show();
    hw = static_cast<quint32>(widget.winId());
  }
  WheelCounter widget;
  quint32 hw = 0;
};

TEST_F(WindowProcedureTest, TheWheelReachesTheProcedureAsTheWindowsMessage) {
  std::vector<Message> seen;
  bool passOn = false;
  qint32 previous = 0;
  // The lambda captures passOn and previous by reference, so the test can steer it after
  // registration. It must not pass anything on before previous is set.
  const qint32 mine = RegisterProcedure([&](quint32 w, quint32 m, qint32 wp, qint32 lp) -> qint32 {
    seen.push_back({w, m, wp, lp});
    return passOn ? CallWindowProc(previous, w, m, wp, lp) : 0;
  });
  EXPECT_EQ(GetWindowProc(hw), DefaultProcedure);
  previous = SetWindowProc(hw, mine);
  EXPECT_EQ(previous, DefaultProcedure);
  EXPECT_EQ(GetWindowProc(hw), mine);

  Turn(widget, 120);
  Turn(widget, -240, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].hw, hw);
  EXPECT_EQ(seen[0].uMsg, WM_MOUSEWHEEL);
  EXPECT_EQ(seen[0].wParam, 120 << 16);
  // Global y is in the high word and global x in the low word.
  EXPECT_EQ(seen[0].lParam, (130 << 16) | 120);
  EXPECT_LT(seen[1].wParam, 0);  // read as signed: towards the user
  // The delta sits in the high word, and shifting right keeps its sign: -240 comes back as -240
  // with the key flags dropped.
  EXPECT_EQ(seen[1].wParam >> 16, -240);
  EXPECT_EQ(seen[1].wParam & 0xFFFF, MK_CONTROL | MK_SHIFT);
  EXPECT_EQ(widget.wheels, 0);  // handled: the toolkit never saw them

  passOn = true;
  Turn(widget, 120);
  EXPECT_EQ(widget.wheels, 1);

  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QCoreApplication::sendEvent(widget.windowHandle(), &key);
  EXPECT_EQ(widget.keys, 1);
  // The count is still 3 from the three wheel turns, so the key press went past the procedure.
  EXPECT_EQ(seen.size(), 3u);

  EXPECT_EQ(SetWindowProc(hw, previous), mine);
  EXPECT_EQ(GetWindowProc(hw), DefaultProcedure);
  passOn = false;
  Turn(widget, 120);
  EXPECT_EQ(seen.size(), 3u);
  // With passOn false, a procedure still in place would have swallowed this turn and left the
  // count at 1.
  EXPECT_EQ(widget.wheels, 2);
}

TEST_F(WindowProcedureTest, UnknownWindowsAndAddressesChangeNothing) {
  // Returns 7 so that a real call can be told from the 0 of a refused one.
  const qint32 mine = RegisterProcedure([](quint32, quint32, qint32, qint32) { return 7; });
  EXPECT_EQ(SetWindowProc(0x7FFFFFF0u, mine), 0);
  EXPECT_EQ(GetWindowProc(0x7FFFFFF0u), 0);
  EXPECT_EQ(SetWindowProc(hw, 999999), 0);
  EXPECT_EQ(GetWindowProc(hw), DefaultProcedure);
  EXPECT_EQ(CallWindowProc(mine, hw, 1, 2, 3), 7);
  EXPECT_EQ(CallWindowProc(999999, hw, 1, 2, 3), 0);
  // Outside a message being handled, the toolkit's procedure does nothing.
  EXPECT_EQ(CallWindowProc(DefaultProcedure, hw, WM_MOUSEWHEEL, 0, 0), 0);
}

}  // namespace
