// Whether a person can see and answer our windows. Without a display (Qt's
// offscreen or minimal platform: a start from a service, a container, a
// test) nobody can finish a dialog, so a step that would wait for a person
// ends the run instead of waiting for ever.
#pragma once

namespace ScreenPresence {
// True when the program runs on a real window system.
bool Available();
}  // namespace ScreenPresence
