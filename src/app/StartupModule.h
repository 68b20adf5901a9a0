// The program start: prepares the configuration, reads the command line and
// decides how the run goes on. Every path that ends the run early ends the
// process from here (or from a routine called here); a run that leaves a
// window open returns, and the window drives the process from then on.
#pragma once

namespace StartupModule {
// The process entry, called by main() once the application object exists.
void Main();
// Writes a fresh test text as PERMISTEST under the machine-wide base key and
// reads it back: True when both agree, False on any failure.
bool HasRegistryWriteAccess();
}  // namespace StartupModule
