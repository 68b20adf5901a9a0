// The process's raw command line as one text, the way Windows hands it to a
// program: everything after the program path. On Linux the process gets an
// argument vector, so the text is rebuilt from it (arguments joined with
// single blanks) before Qt takes its own options out of argv.
#pragma once
#include <QString>

namespace CommandLine {
// Keeps the arguments after the program; call it first thing in main().
void Capture(int argc, const char* const* argv);
// The captured text; empty when nothing was captured.
QString Raw();
void SetRawForTesting(const QString& text);
}  // namespace CommandLine
