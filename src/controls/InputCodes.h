// Mouse and key input in the terms the system's event handlers use: mouse
// buttons 1 (left), 2 (right), 4 (middle); the shift state 1 (Shift),
// 2 (Ctrl), 4 (Alt); keys as Windows virtual-key codes (38 arrow up, 40 arrow
// down, 33/34 page up/down, 36 Home, 35 End, letters as their capitals).
#pragma once
#include <QKeyEvent>
#include <QMouseEvent>

namespace InputCodes {
short MouseButtonCode(Qt::MouseButton button);
short MouseButtonsCode(Qt::MouseButtons buttons);
short ShiftState(Qt::KeyboardModifiers modifiers);
// 0 when the key has no virtual-key code.
short VirtualKeyCode(const QKeyEvent& event);
}  // namespace InputCodes
