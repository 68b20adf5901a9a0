// The batch runner's interpreter: it carries out exactly the commands that
// the system's generated batch files hold, the way the Windows command
// interpreter would, and refuses everything else:
//   "C:"                 select a drive
//   "cd\", "cd <folder>" change the current folder of a drive (a folder on
//                        another drive changes that drive's, as on Windows)
//   "\"<file>\" <args>"  run a program with its arguments and wait for it
//                        (a path names a drive only with its root: "C:x.exe",
//                        which would depend on the drive's current folder,
//                        is refused, in every command)
//   "\"<file>\""         a file alone: a program runs, a document opens with
//                        the desktop's opener (VASKOR_OPENER, else xdg-open)
//   "del <file>"         delete one file
//   "pause"              wait for a key; without a terminal it returns at once
//   empty lines
// Each line is first read by BatchText::UndoEscapes. Paths go through the
// virtual drive; arguments are split by the Windows C runtime's rules
// (ProcessStart::SplitArguments). No line is ever given to a shell.
//
// A program is a file named .exe or .com whose content is a Linux program
// (ELF or "#!"); it gets its execute bit when it is about to run. Any other
// program or script type is never run and never handed to the opener, and
// neither is a file that is a Linux program under another name (ELF or "#!"
// content, or an execute bit). A program is looked for only where the line
// names it (the current folder for a bare name), never on PATH.
//
// A refused line is logged and skipped, and so is every line that fails; the
// lines after it still run, so the last "del" of a marker is always reached.
// After a line other than a program line failed or was refused, no further
// program runs: a program must not be looked for in a folder the file did not
// mean to be in. A failing program does not stop the lines after it.
//
// It blocks while a program runs, so it belongs in the runner's own process
// (vkt-batch), never on the utility's user-interface thread.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

class BatchInterpreter {
 public:
  struct Settings {
    // The desktop's opener (a program path, or a name looked for on PATH);
    // empty: VASKOR_OPENER, else xdg-open.
    QString Opener;
    // Where log lines go; empty: standard error.
    std::function<void(const QString&)> Log;
  };

  explicit BatchInterpreter(Settings settings = {});

  // Runs a batch file (a Linux path). Returns 0 when every line was carried
  // out, 1 when a line was refused or failed, 2 when the file could not be
  // read.
  int RunFile(const QString& LinuxPath);
  // Runs batch text (Windows-1252 bytes, lines ending in CR LF or LF).
  int RunText(const QByteArray& Bytes);

  // Whether a file name is of a type that runs rather than opens as a
  // document: Windows program and script types (those of PATHEXT included)
  // and the Linux ones (.sh, .desktop and the like).
  static bool IsProgramOrScriptName(const QString& FileName);
  // Whether a file (a Linux path) would run rather than open: a program or
  // script type by its name, a Linux program by its start (ELF or "#!"),
  // or a file with an execute bit.
  static bool IsProgramOrScriptFile(const QString& LinuxPath);
  // Whether a file (a Linux path) may go to the desktop's opener: a regular
  // file whose name, without trailing dots and blanks, ends in one of the
  // document types (DocumentTypes), whose content starts as no program or
  // script (ELF, MZ, "#!") and holds no desktop entry in its first 4 KiB,
  // and which has no execute bit. Otherwise false, with the reason in *Why.
  static bool IsOpenableDocument(const QString& LinuxPath, QString* Why = nullptr);
  // The document types that open, in lower case: text (txt, text, log),
  // HTML (htm, html), PDF, RTF, office documents (doc, docx, xls, xlsx, ppt,
  // pptx, odt, ods, odp) and pictures (png, jpg, jpeg, gif, bmp, tif, tiff).
  static const QStringList& DocumentTypes();

 private:
  enum class Outcome { Done, Failed, Refused };

  Outcome RunLine(const QString& Line, bool& programLine);
  Outcome SelectDrive(QChar Letter);
  Outcome ChangeFolder(const QString& Argument);
  Outcome Delete(const QString& Argument);
  Outcome Pause();
  Outcome RunProgramLine(const QString& Line);
  Outcome RunProgram(const QString& LinuxPath, const QStringList& Arguments);
  Outcome OpenDocument(const QString& LinuxPath);

  QString CurrentFolder() const;
  std::optional<QString> Resolve(const QString& WindowsPath) const;
  Outcome RefuseDriveRelative(const QString& Path);
  void Log(const QString& Text) const;

  Settings settings_;
  QChar drive_;
  QHash<QChar, QString> folders_;  // current folder per drive, "X:\..." without a trailing "\"
  bool programsStopped_ = false;
};
