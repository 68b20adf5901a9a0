// Qt's mouse buttons, modifiers and keys mapped to the codes the Windows
// form event handlers take (button and shift masks, virtual-key codes).
#include "controls/InputCodes.h"

namespace InputCodes {

short MouseButtonCode(Qt::MouseButton button) { return MouseButtonsCode(Qt::MouseButtons(button)); }

// The bits add up, so left and right held together give 3. Buttons other than these three add
// nothing, and no button gives 0.
short MouseButtonsCode(Qt::MouseButtons buttons) {
  short code = 0;
  if (buttons & Qt::LeftButton) code |= 1;
  if (buttons & Qt::RightButton) code |= 2;
  if (buttons & Qt::MiddleButton) code |= 4;
  return code;
}

// Ctrl and Alt together give 6. The keypad modifier is left out here; VirtualKeyCode reads it from
// the event itself.
short ShiftState(Qt::KeyboardModifiers modifiers) {
  short code = 0;
  if (modifiers & Qt::ShiftModifier) code |= 1;
  if (modifiers & Qt::ControlModifier) code |= 2;
  if (modifiers & Qt::AltModifier) code |= 4;
  return code;
}

// Letters, digits and function keys are mapped by their distance from the first of their run,
// which works because both Qt's key values and the Windows codes are consecutive there. F5, for
// example, is 0x70 + 4 = 0x74.
short VirtualKeyCode(const QKeyEvent& event) {
  const int k = event.key();
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<short>('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) {
    // The keypad digits have codes of their own: 5 on the keypad gives 0x65, 5 on the main keys
    // 0x35.
    if (event.modifiers() & Qt::KeypadModifier) return static_cast<short>(0x60 + (k - Qt::Key_0));
    return static_cast<short>('0' + (k - Qt::Key_0));
  }
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<short>(0x70 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own, while Windows sends the Tab code and leaves the
    // difference to the shift state.
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return KeyPageUp;
    case Qt::Key_PageDown: return KeyPageDown;
    case Qt::Key_End: return KeyEnd;
    case Qt::Key_Home: return KeyHome;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return KeyArrowUp;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return KeyArrowDown;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Asterisk: return 0x6A;
    // Windows has separate codes for the keypad's operators. Off the keypad, plus shares 0xBB with
    // the equals sign below, as both name the same key.
    case Qt::Key_Plus: return (event.modifiers() & Qt::KeypadModifier) ? 0x6B : 0xBB;
    case Qt::Key_Minus: return (event.modifiers() & Qt::KeypadModifier) ? 0x6D : 0xBD;
    case Qt::Key_Slash: return (event.modifiers() & Qt::KeypadModifier) ? 0x6F : 0xBF;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Period: return 0xBE;
    case Qt::Key_Semicolon: return 0xBA;
    case Qt::Key_Equal: return 0xBB;
    default: return 0;
  }
}

}  // namespace InputCodes
