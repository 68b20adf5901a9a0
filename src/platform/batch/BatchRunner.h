// Our stand-in for the Windows command interpreter, seen from the program
// that starts a batch file: finds the runner program vkt-batch, starts it
// detached on a batch file, and tells whether the runner of a batch file is
// still alive, so that a new patch run never writes its marker while an
// earlier runner (stuck in a patch the user gave up on) could still delete it.
//
// The runner is looked for, in this order: beside the program in the program
// folder (VirtualDrive::ProgramFolder, where VKT.exe and its copy clone.exe
// live), beside the running executable, and in the build's bin folder. While
// it runs a batch file it holds an advisory lock (flock) on a lock file in the
// prefix's "locks" folder named after the batch file's folder and name; a
// killed runner drops the lock with its death.
#pragma once
#include <QString>

#include "platform/batch/ProcessStart.h"
#include "platform/files/FileLock.h"

namespace BatchRunner {

// Whether a program path names a batch file (".bat" or ".cmd", any case).
bool IsBatchFileName(const QString& Path);

// The runner program's Linux path; empty when it is nowhere to be found.
QString RunnerProgram();

// Starts the runner detached on a batch file (a Windows path). Refused (0,
// with ErrorText) when the file is missing, the runner cannot be found, or an
// earlier runner of the same batch file is still alive. Returns its id.
qint64 Start(const QString& BatchWindowsPath, ProcessStart::WindowStyle Style, QString* ErrorText = nullptr);

// True while a runner started on this batch file (by this process, or any
// runner holding its lock) has not ended.
bool IsRunnerAlive(const QString& BatchWindowsPath);
// Pumps through the wait helper until IsRunnerAlive is false or TimeoutMs
// passed (negative: no limit); true when no runner is left.
bool WaitForRunnerToEnd(const QString& BatchWindowsPath, int TimeoutMs);

// The runner's side: takes the lock of a batch file (a Linux path), waiting
// for an earlier holder to end. The lock is held as long as the result
// lives; not held when no lock could be had.
FileLock::Held HoldRunnerLock(const QString& BatchLinuxPath);

}  // namespace BatchRunner
