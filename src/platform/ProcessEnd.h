// "End the process at once": the one way the utility stops outside the
// normal close of its window. No window is unloaded and no further event
// runs; what must happen first in the layers above (putting back replaced
// window procedures) registers itself here, so this layer needs to know
// nothing about it. Files half written through SafeFile, in this layer,
// are removed directly.
#pragma once
#include <functional>

namespace ProcessEnd {
// Runs in registration order before every end of the process.
void RegisterBeforeEnd(std::function<void()> callback);
// Runs the registered callbacks, makes sure the hives are on disk and
// ends the process with exitCode without running destructors or events.
// The temporaries of unfinished file replacements (a download under way)
// are removed first.
[[noreturn]] void EndNow(int exitCode = 0);

// SIGTERM (a log-out), SIGHUP (the session gone) and SIGINT (Ctrl-C) end the
// process as EndNow does, with the exit code 128 + the signal's number. The
// handler only writes the signal's number into a pipe; the end itself runs
// on the main thread, from the event loop or from any wait that pumps it (a
// download, a patch run, an open box), so it never runs inside other code.
// A signal that was ignored when the process started stays ignored. Needs
// the application object; call it once.
void EndOnTerminationSignals();

// Tests replace the final exit; the replacement must not return (it may
// throw), otherwise the process ends anyway. An empty function restores
// the real exit.
void SetExitForTesting(std::function<void(int)> exitFunction);
// Forgets every registered callback.
void ClearCallbacksForTesting();
}  // namespace ProcessEnd
