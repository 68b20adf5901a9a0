// The program's own pointer pictures: resource 101, a pointing hand with the
// letters "WEB" below it (over links to web pages), and resource 102, the
// same hand alone (over other clickable items). Both are 32 x 32 pixels with
// the hot spot at the fingertip (12, 1). They are drawn here in code.
#pragma once
#include <QCursor>
#include <QImage>

namespace LinkCursors {
constexpr int WebLinkCursorId = 101;
constexpr int LinkCursorId = 102;
constexpr int HotSpotX = 12;
constexpr int HotSpotY = 1;
// The 32 x 32 picture of a cursor resource (101 or 102; anything else gives 102).
QImage Picture(int resourceId);
QCursor Cursor(int resourceId);
}  // namespace LinkCursors
