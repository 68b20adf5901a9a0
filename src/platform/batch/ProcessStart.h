// Starting other programs: detached, from a program path and an argument
// list, never through a shell. The system composes Windows command lines
// (the product's own command, the lines that start the self-update copy and
// the installed utility again); they are split here into the program and its
// arguments the way Windows would, and a batch file (.bat, .cmd) is handed to
// our own batch runner, which stands in for the command interpreter.
#pragma once
#include <QString>
#include <QStringList>

namespace ProcessStart {

// The window styles of the Windows start call, with their numbers. X11 has no
// way to tell another program how to show its first window, so on this system
// the style changes nothing: a "hidden" program keeps the display (a patch
// started from a hidden batch file must still be able to show its windows,
// as on Windows), and focus is left to the window manager.
enum class WindowStyle {
  Hide = 0,
  NormalFocus = 1,
  MinimizedFocus = 2,
  MaximizedFocus = 3,
  NormalNoFocus = 4,
  MinimizedNoFocus = 6,
};

// How the text after the program path becomes arguments.
enum class ArgumentSplit {
  // By the Windows C runtime's rules (SplitArguments): for other programs,
  // such as the product's own command.
  WindowsRules,
  // The whole text as one argument: for the utility's own program and its
  // copy. Their command-line reader joins the arguments with single blanks,
  // so one argument gives it back the composed switch text exactly, with
  // quotes and runs of blanks kept.
  OneArgument,
};

struct CommandLineParts {
  QString Program;       // the program as a Windows path, without quotes
  QString LinuxProgram;  // the same through the virtual drive
  QString Rest;          // the text after it, leading blanks removed
  bool Exists = false;   // Program names an existing file
};

// Splits a composed command line. A program path in double quotes ends at the
// closing quote. An unquoted one may hold blanks (C:\Program Files\...): it is
// the longest leading part, ending at a blank or the end of the line, that
// names an existing file; when none does, the text up to the first blank.
CommandLineParts SplitCommandLine(const QString& CommandLine);

// The Windows C runtime's split of a program's command line into arguments:
// blanks and tabs separate arguments except inside double quotes; 2n
// backslashes before a quote give n backslashes and the quote opens or closes
// a quoted stretch, 2n+1 give n backslashes and a literal quote; other
// backslashes are literal; "" inside a quoted stretch is a literal quote.
QStringList SplitArguments(const QString& Text);

// Starts a program (a Linux path) detached, with its standard input at the
// null device and its output where ours goes. An empty working folder keeps
// ours. Returns the new process's id, or 0 (with ErrorText) when it could not
// start.
qint64 StartDetached(const QString& LinuxProgram, const QStringList& Arguments, WindowStyle Style,
                     const QString& LinuxWorkingFolder = QString(), QString* ErrorText = nullptr);

// Starts a composed Windows command line: SplitCommandLine, then the rest by
// Split. A batch file is run by the batch runner (BatchRunner::Start) and
// takes no arguments. Returns the process id or 0.
qint64 StartCommandLine(const QString& CommandLine, WindowStyle Style, ArgumentSplit Split,
                        QString* ErrorText = nullptr);

// Whether a process of that id is running (an ended process that its parent
// has not yet collected counts as ended).
bool IsAlive(qint64 Pid);
// Waits, pumping events through the wait helper, until the process has ended
// or TimeoutMs passed (negative: no limit); true when it has ended.
bool WaitForEnd(qint64 Pid, int TimeoutMs);

}  // namespace ProcessStart
