// The batch file run.bat that runs one patch, and the marker files around
// it. The patch runner writes run.bat anew for every patch into the
// DownloadedPatches folder and starts it hidden; the command interpreter (on
// this system our own batch runner) starts the patch program, then the
// product's database merge tool, then deletes the marker donenotify.txt,
// which tells the runner that the patch is over.
//
// Every text that comes from the server (file names, arguments) or from the
// installation (folders) is escaped so that a patch line starts exactly the
// one program it names with exactly the given arguments; what escaping cannot
// make safe (a double quote in a name, a line break anywhere) is refused
// before the first patch runs.
#pragma once
#include <QByteArray>
#include <QString>

namespace PatchBatchFile {

// What one run.bat holds. Paths are Windows paths.
struct PatchCommands {
  QString DownloadFolder;  // the DownloadedPatches folder, ending in "\"
  QString ProgramFile;     // the received program file, empty when the patch has none
  QString Arguments;       // the patch's CommandLineArgs
  QString DBFile;          // the received database file, empty when the patch has none
  QString MergeTool;       // the merge tool found for the database file, else empty
  bool Debug = false;      // debug mode: a "pause" first and last
};

// The bytes of run.bat: each command followed by CR LF and one empty line.
QByteArray Compose(const PatchCommands& Commands);

// Why the commands cannot be written safely, or empty when they can: a file
// name, tool or database path, or folder that holds a double quote or a
// control character, or arguments with a control character.
QString Refusal(const PatchCommands& Commands);

// The product's database merge tool: DB_MERGE.EXE in the folder of the
// product's program, as its command line (TargetProductPath) names it. Empty
// when the command names no program in a folder of its own: the tool is
// never looked for at a drive root or in the current folder.
QString MergeToolPath(const QString& TargetProductPath);

// The marker files of a run and their one line each.
inline constexpr const char* PatchMarkerName = "donenotify.txt";
inline constexpr const char* PatchMarkerLine = "delete when finished\r\n";
inline constexpr const char* RunMarkerName = "overalldonenotify.txt";
inline constexpr const char* RunMarkerLine = "delete when finished all patches\r\n";
inline constexpr const char* BatchFileName = "run.bat";

}  // namespace PatchBatchFile
