// Whether a person can see and answer our windows. Without a display (Qt's
// offscreen or minimal platform: a start from a service, a container, a
// test) nobody can finish a dialog, so a step that would wait for a person
// ends the run instead of waiting for ever.
#pragma once
#include <optional>

namespace ScreenPresence {
// True when the program runs on a real window system.
bool Available();
// Tests of the steps that wait for a person answer for the platform while
// set (they play the person); std::nullopt asks the platform again.
void SetAvailableForTesting(std::optional<bool> available);
}  // namespace ScreenPresence
