// The process-wide values that every module reads under their own names.
// Each is set in one place only: the debug flags and CurrentID by start-up,
// LastStatusCode by start-up, the command-line parser and the status file,
// ProductGroup and RandomID by the installed-product state, MainWindowHandle
// by the main window when it loads.
#pragma once
#include <QString>
#include <QtGlobal>

// True when the debug marker file is in the program folder.
extern bool DebugMode;
// Set together with DebugMode; window subclassing then does nothing.
extern bool DisableWindowHooking;
// The serial of the calling product's installation (key under Installed Products).
extern QString CurrentID;
// The status digit last reported; -1 while nothing was reported.
extern qint32 LastStatusCode;
// The product group of the current installation (MProductGroup).
extern QString ProductGroup;
// The anonymous installation number; 0 until one is made.
extern qint32 RandomID;
// The main window's handle; 0 before the window exists.
extern quint32 MainWindowHandle;

namespace ProcessValues {
// Puts every value back to its state at process start.
void ResetForTesting();
}  // namespace ProcessValues
