// Every loop of the system that "pumps the message queue" until something
// happens waits here: pending events are processed, then the thread sleeps
// until the next event or a few milliseconds pass, so no wait spins a core.
#pragma once
#include <functional>

namespace Wait {
// Processes what is pending, then sleeps until an event arrives or at most
// maxMs milliseconds have passed.
void PumpOnce(int maxMs = 10);
// Pumps until done() is true or timeoutMs passed (negative: no limit);
// returns done() at the end.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = -1, int sliceMs = 10);
}  // namespace Wait
