// Window procedures for our own top-level windows. A window's procedure sees
// the raw messages of the window; the one the toolkit gives every window
// passes them on to its normal handling. A replacement procedure is
// installed by its 32-bit address (from RegisterProcedure), gets each message
// first and hands what it does not handle to the procedure it replaced with
// CallWindowProc. Of the messages, the mouse wheel reaches a replacement as
// WM_MOUSEWHEEL; every other event goes on to the toolkit unchanged.
#pragma once
#include <QtGlobal>
#include <functional>

namespace WindowProcedure {

using Procedure = std::function<qint32(quint32 hw, quint32 uMsg, qint32 wParam, qint32 lParam)>;

// The wheel: wParam holds the signed distance in its high half (120 a notch,
// positive away from the user) and the key and button state (MK_ flags) in
// its low half; lParam the pointer's screen position, y high and x low.
inline constexpr quint32 WM_MOUSEWHEEL = 522;
inline constexpr qint32 MK_LBUTTON = 0x1;
inline constexpr qint32 MK_RBUTTON = 0x2;
inline constexpr qint32 MK_SHIFT = 0x4;
inline constexpr qint32 MK_CONTROL = 0x8;
inline constexpr qint32 MK_MBUTTON = 0x10;

// The toolkit's own procedure, which every window starts with.
inline constexpr qint32 DefaultProcedure = 1;

// Makes a procedure callable by address; addresses are never reused.
qint32 RegisterProcedure(Procedure procedure);
// The window's current procedure; 0 when the handle is not one of our
// top-level windows.
qint32 GetWindowProc(quint32 hw);
// Installs a procedure and returns the one it replaced; 0 (and nothing
// changes) when the handle is not one of ours or the address is unknown.
qint32 SetWindowProc(quint32 hw, qint32 procedure);
// Calls the procedure at an address. The toolkit's own procedure lets the
// message being handled go on to the window's normal handling and gives 0;
// an unknown address gives 0.
qint32 CallWindowProc(qint32 procedure, quint32 hw, quint32 uMsg, qint32 wParam, qint32 lParam);

}  // namespace WindowProcedure
