// The command line the utility is started with: a product's call (serial,
// its own command, its window, the status file), the copy clone.exe's call
// and the return to the installed utility all share one switch format.
// ParseCommandLine fills the process-wide values below once at start-up;
// everything else only reads them. The two lines the utility composes for
// its own copies are built here too, so that writer and parser agree.
#pragma once
#include <QString>
#include <QtGlobal>

// "s{": installation ID of the calling product.
extern QString CmdSerial;
// "wontclose": never close and restart the product automatically.
extern bool WontClose;
// "HW{": hardware signature handed over by the product.
extern QString CmdHWSignature;
// "c{": the calling product's window (0: none to notify).
extern qint32 CallerWindowHandle;
// "t{": the product's command line, restarted after patching.
extern QString TargetProductPath;
// "m{": the status file.
extern QString MessageFilePath;
// "wasautorun": the chain began as an automatic run.
extern bool WasAutoRun;
// "cancelclone": the copy's patch run was cancelled or failed.
extern bool CancelClone;
// "uptoversion": target version of a specific-version upgrade.
extern QString UpToVersion;
// "autorun": automatic run started by the product.
extern bool AutoRun;
// "noanim" (also set by autorun, quiet and returnclone).
extern bool NoAnimation;
// "quiet": answer through the status digit only.
extern bool Quiet;
// "clone": this process is the copy clone.exe, with its hand-over file and
// the installed program to start again.
extern bool CloneMode;
extern QString ClonePatchSequenceFile;
extern QString CloneReturnExePath;
// "returnclone": the installed utility started again by its copy; the
// REFRESH button clears it.
extern bool ReturnCloneMode;
// "l{" sets LastStatusCode, which lives with the other process values
// (core/ProcessValues.h).

namespace CommandLineSwitches {

// Parses the process's raw command line; an empty line (outside debug
// mode) or an unknown switch ends the process at once, writing nothing.
void ParseCommandLine();
// The parsing itself; false when the process must end.
bool ParseCommandLineText(const QString& CommandLine);
bool IsCloneMode();

// The line used in debug mode when the command line is empty.
QString DebugTestCommandLine();

// The line that starts the copy clone.exe for the utility's own patches:
// ProgramFolder is the folder without a trailing "\" (as the virtual drive
// reports it), TempFolder the temporary folder ending in "\" that holds the
// hand-over file, SpecificVersion the requested version (empty: latest).
// Reads CurrentID, CallerWindowHandle, TargetProductPath, AutoRun,
// WasAutoRun and LastStatusCode.
QString BuildCloneCommandLine(const QString& ProgramFolder, const QString& TempFolder, const QString& SpecificVersion);
// The line by which the copy starts the installed utility again
// (CloneReturnExePath). Canceled: the copy's own patch run was cancelled or
// failed. Reads CurrentID, CallerWindowHandle, TargetProductPath, AutoRun,
// WasAutoRun, CancelClone, UpToVersion and LastStatusCode.
QString BuildRestartCommandLine(bool Canceled);

// Puts every command-line value back to its start (empty, 0, False).
void ResetForTesting();

}  // namespace CommandLineSwitches
