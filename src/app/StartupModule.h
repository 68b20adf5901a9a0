// The program start: prepares the configuration, reads the command line and
// decides how the run goes on. Every path that ends the run early ends the
// process from here (or from a routine called here); a run that leaves a
// window open returns, and the window drives the process from then on.
//
// Ending the run "quits": the window subclassing is removed and the process
// ends at once, after the status digit of the decision was reported.
// Without a person to see it (no display), a step that would wait for one
// (a message box, the shown window, pop-ups) ends the run instead, with the
// status of the decision already reported and a line on standard error.
#pragma once
#include <QString>
#include <functional>

#include "app/MainWindow.h"

namespace StartupModule {
// The process entry, called by main() once the application object exists.
void Main();
// Writes a fresh test text as PERMISTEST under the machine-wide base key and
// reads it back: True when both agree, False on any failure, with its cause
// in *Cause when given (no space, a read-only prefix, no permission ...).
bool HasRegistryWriteAccess(QString* Cause = nullptr);
// With write access, returns; otherwise reports status 0, writes the cause
// on stderr (and the debug log), shows StrAdministratorRightsNeeded when ShowBox, and
// quits.
void RequireAdminRightsOrQuit(bool ShowBox);
// RequireAdminRightsOrQuit, with the box unless the run is quiet or automatic.
void CheckAdminRightsForMode();
// When another copy of the utility runs (its main window found by its
// title, or without a display its lock), reports status 0, brings that
// window into the topmost layer and ends the process.
void ActivateRunningInstanceAndQuit();

// How Main loads the main window; an empty factory means the window without
// screens (HeadlessMainWindow). Register before Main.
void SetMainWindowFactory(MainWindowFactory Factory);
// Whether a person can see and answer what the run shows; by default
// whether the program runs on a real display. Tests that play the person
// set their own.
void SetPersonPresentCheck(std::function<bool()> Check);
// The window Main loaded (it lives for the rest of the process); nullptr
// before.
MainWindow* LoadedMainWindow();
// Forgets the loaded window, the factory and the check.
void ResetForTesting();
}  // namespace StartupModule
