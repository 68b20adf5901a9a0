// Mouse and key input in the terms the system's event handlers use: mouse
// buttons 1 (left), 2 (right), 4 (middle); the shift state 1 (Shift),
// 2 (Ctrl), 4 (Alt); keys as Windows virtual-key codes (letters as their
// capitals, the keys the handlers test by name below).
#pragma once
#include <QKeyEvent>
#include <QMouseEvent>

namespace InputCodes {
short MouseButtonCode(Qt::MouseButton button);
short MouseButtonsCode(Qt::MouseButtons buttons);
short ShiftState(Qt::KeyboardModifiers modifiers);
// 0 when the key has no virtual-key code.
short VirtualKeyCode(const QKeyEvent& event);

constexpr short KeyPageUp = 0x21;
constexpr short KeyPageDown = 0x22;
constexpr short KeyEnd = 0x23;
constexpr short KeyHome = 0x24;
constexpr short KeyArrowUp = 0x26;
constexpr short KeyArrowDown = 0x28;

// Hands a key press or release to a handler taking (short& KeyCode,
// short& Shift), and takes the event. The releases X11 puts between the
// repeats of a held key are no key strokes and reach no handler: a held key
// repeats its key-down only, as on Windows.
template <typename Handler>
void DeliverKey(QKeyEvent& event, Handler&& handler) {
  event.accept();
  if (event.type() == QEvent::KeyRelease && event.isAutoRepeat()) return;
  short KeyCode = VirtualKeyCode(event);
  short Shift = ShiftState(event.modifiers());
  handler(KeyCode, Shift);
}
}  // namespace InputCodes
