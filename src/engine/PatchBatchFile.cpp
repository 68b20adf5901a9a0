#include "engine/PatchBatchFile.h"

#include <QStringList>

#include "core/GeneralFunctionsFiles.h"
#include "core/VbRuntime.h"
#include "platform/batch/BatchText.h"
#include "platform/batch/ProcessStart.h"
#include "platform/registry/Windows1252.h"

namespace PatchBatchFile {
namespace {

bool HasControlCharacter(const QString& Text) {
  // Tab, CR and LF lie below 0x20 too; a line break would end the batch command and begin another.
  for (const QChar c : Text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
  return false;
}

// The batch file is ANSI text: a character the code page does not hold
// would reach the interpreter as another one and name another file.
bool FitsCodePage(const QString& Text) { return Windows1252::ToUnicode(Windows1252::FromUnicode(Text)) == Text; }

QString PathProblem(const char* What, const QString& Path) {
  if (Path.contains(u'"')) return QStringLiteral("the %1 %2 holds a double quote").arg(QLatin1String(What), Path);
  if (HasControlCharacter(Path)) return QStringLiteral("the %1 holds a control character").arg(QLatin1String(What));
  if (!FitsCodePage(Path))
    return QStringLiteral("the %1 %2 holds a character of no code page").arg(QLatin1String(What), Path);
  return QString();
}

QString Quoted(const QString& Path) { return u'"' + BatchText::EscapeQuotedProgram(Path) + u'"'; }

bool IsFolderBelowDriveRoot(const QString& Folder) {
  // "C:\" has just three characters and fails, as does the empty folder of a bare program name.
  return Folder.size() > 3 && Folder[0].isLetter() && Folder[1] == u':' && Folder[2] == u'\\';
}

}  // namespace

QByteArray Compose(const PatchCommands& Commands) {
  QByteArray out;
  const auto write = [&out](const QString& command) { out += Windows1252::FromUnicode(command) + "\r\n\r\n"; };

  // A plain "cd" does not change the drive, so the drive is selected first; DownloadFolder must
  // therefore begin with its letter.
  write(Commands.DownloadFolder.left(1) + u':');
  if (Commands.Debug) write(QStringLiteral("pause"));
  if (!Commands.ProgramFile.isEmpty()) {
    QString folder;
    QString file;
    GeneralFunctions::SplitPathIntoFolderAndFile(Commands.ProgramFile, folder, file);
    write(QStringLiteral("cd\\"));
    write(QStringLiteral("cd ") + BatchText::EscapeUnquoted(folder));
    write(Quoted(file) + u' ' + BatchText::EscapeUnquoted(Commands.Arguments));
  }
  if (!Commands.DBFile.isEmpty() && !Commands.MergeTool.isEmpty())
    write(Quoted(Commands.MergeTool) + u' ' + Quoted(Commands.DBFile) + QStringLiteral(" 1"));
  write(QStringLiteral("cd\\"));
  write(QStringLiteral("cd ") + BatchText::EscapeUnquoted(Commands.DownloadFolder));
  // "del" gets a bare name and so needs the "cd" before it. It follows the patch commands because
  // WaitForPatch takes the marker's disappearance as their end.
  write(QStringLiteral("del ") + QLatin1String(PatchMarkerName));
  if (Commands.Debug) write(QStringLiteral("pause"));
  return out;
}

QString Refusal(const PatchCommands& Commands) {
  const struct {
    const char* What;
    const QString& Path;
  } paths[] = {
      {"download folder", Commands.DownloadFolder},
      {"patch file", Commands.ProgramFile},
      {"database file", Commands.DBFile},
      {"merge tool", Commands.MergeTool},
  };
  for (const auto& p : paths) {
    const QString problem = PathProblem(p.What, p.Path);
    if (!problem.isEmpty()) return problem;
  }
  if (HasControlCharacter(Commands.Arguments)) return QStringLiteral("the patch's arguments hold a control character");
  if (!FitsCodePage(Commands.Arguments))
    return QStringLiteral("the patch's arguments hold a character of no code page");
  return QString();
}

QString MergeToolPath(const QString& TargetProductPath) {
  if (Vb::Trim(TargetProductPath).isEmpty()) return QString();
  const ProcessStart::CommandLineParts parts = ProcessStart::SplitCommandLine(TargetProductPath);
  QString program = parts.Program;
  if (!parts.Exists) {
    // The product's program is not there to find (a patch may be replacing
    // it): its command names it up to the ".exe", in whatever case.
    const qsizetype exe = TargetProductPath.indexOf(QLatin1String(".exe"), 0, Qt::CaseInsensitive);
    if (exe < 0) return QString();
    // With "C:\App\Prog.exe" /x in quotes, this keeps everything through ".exe"; dropping the
    // opening quote leaves C:\App\Prog.exe, and the result is C:\App\DB_MERGE.EXE.
    program = Vb::Trim(TargetProductPath.left(exe + 4));
    if (program.startsWith(u'"')) program.remove(0, 1);
  }
  const QString folder = program.left(program.lastIndexOf(u'\\') + 1);
  if (!IsFolderBelowDriveRoot(folder)) return QString();
  return folder + QStringLiteral("DB_MERGE.EXE");
}

}  // namespace PatchBatchFile
