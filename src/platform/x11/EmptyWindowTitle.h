// A top-level window whose title is truly empty. Qt never leaves a title
// empty on X11: it shows the program's name instead, so the window's X
// properties are cleared after Qt has written them.
#pragma once

class QWidget;

namespace EmptyWindowTitle {

// Clears the title the display shows for the window (its native window is
// created when it has none yet). Off X11 the toolkit's own empty title stands.
void Apply(QWidget* window);

}  // namespace EmptyWindowTitle
