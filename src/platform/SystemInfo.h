// What the system asks of the machine it runs on.
#pragma once

namespace SystemInfo {
// The primary screen's size in device pixels; 0 when the program has no screen.
int ScreenWidth();
int ScreenHeight();
}  // namespace SystemInfo
