#include "platform/batch/BatchInterpreter.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "platform/batch/BatchText.h"
#include "platform/batch/ProcessStart.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/Windows1252.h"

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString TrimBlanks(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.mid(first, last - first);
}

bool HasControlCharacter(const QString& text) {
  for (QChar c : text)
    if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7f) return true;
  return false;
}

QString DriveRoot(QChar letter) { return QString(letter) + QStringLiteral(":\\"); }

// Windows path of the folder we were started in; its drive becomes current.
QString StartFolder() {
  QString folder = VirtualDrive::ToWindowsPath(QDir::currentPath());
  if (folder.size() < 3 || folder[1] != u':') folder = QStringLiteral("C:\\");
  while (folder.size() > 3 && folder.endsWith(u'\\')) folder.chop(1);
  return folder;
}

bool StartsAsLinuxProgram(const QString& linuxPath) {
  SafeFile::RegularFile file(linuxPath, SafeFile::Links::Follow);
  char head[4] = {};
  const qint64 n = file.Read(head, sizeof head);
  const QByteArray start(head, n > 0 ? static_cast<qsizetype>(n) : 0);
  return start == QByteArray(
                      "\x7f"
                      "ELF",
                      4) ||
         start.startsWith("#!");
}

// The generated batch files are a few hundred bytes.
constexpr qint64 LargestBatchFile = 1024 * 1024;

}  // namespace

BatchInterpreter::BatchInterpreter(Settings settings) : settings_(std::move(settings)) {
  const QString start = StartFolder();
  drive_ = start[0].toUpper();
  folders_.insert(drive_, start);
}

bool BatchInterpreter::IsProgramOrScriptName(const QString& FileName) {
  static const QStringList types{
      // Windows programs, scripts and what runs on a double click there
      QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("vbs"),
      QStringLiteral("vbe"), QStringLiteral("js"), QStringLiteral("jse"), QStringLiteral("wsf"), QStringLiteral("wsh"),
      QStringLiteral("msc"), QStringLiteral("pif"), QStringLiteral("scr"), QStringLiteral("cpl"), QStringLiteral("msi"),
      QStringLiteral("msp"), QStringLiteral("hta"), QStringLiteral("lnk"), QStringLiteral("reg"), QStringLiteral("ps1"),
      QStringLiteral("jar"),
      // their Linux counterparts
      QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("csh"), QStringLiteral("ksh"),
      QStringLiteral("desktop"), QStringLiteral("run"), QStringLiteral("bin"), QStringLiteral("appimage"),
      QStringLiteral("py"), QStringLiteral("pl"), QStringLiteral("rb"), QStringLiteral("php")};
  const qsizetype dot = FileName.lastIndexOf(u'.');
  if (dot < 0) return false;
  const QString type = FileName.mid(dot + 1).toLower();
  if (types.contains(type)) return true;
  const QStringList extra = qEnvironmentVariable("PATHEXT").split(u';', Qt::SkipEmptyParts);
  for (const QString& e : extra)
    if (e.startsWith(u'.') && e.mid(1).compare(type, Qt::CaseInsensitive) == 0) return true;
  return false;
}

int BatchInterpreter::RunFile(const QString& LinuxPath) {
  // The utility writes its batch files itself: a link at the name, or
  // anything but a plain file, was put there by someone else.
  QString why;
  const std::optional<QByteArray> bytes =
      SafeFile::ReadRegularFile(LinuxPath, LargestBatchFile, SafeFile::Links::Refuse, &why);
  if (!bytes) {
    Log(QStringLiteral("cannot read the batch file %1: %2").arg(LinuxPath, why));
    return 2;
  }
  return RunText(*bytes);
}

int BatchInterpreter::RunText(const QByteArray& Bytes) {
  QStringList lines = Windows1252::ToUnicode(Bytes).split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  int result = 0;
  for (qsizetype n = 0; n < lines.size(); ++n) {
    QString line = lines[n];
    if (line.endsWith(u'\r')) line.chop(1);
    bool programLine = false;
    const Outcome outcome = RunLine(line, programLine);
    if (outcome == Outcome::Done) continue;
    result = 1;
    Log(QStringLiteral("line %1 %2: %3")
            .arg(n + 1)
            .arg(outcome == Outcome::Refused ? QStringLiteral("refused") : QStringLiteral("failed"), line));
    if (!programLine && !programsStopped_) {
      programsStopped_ = true;
      Log(QStringLiteral("no further program runs from this file"));
    }
  }
  return result;
}

BatchInterpreter::Outcome BatchInterpreter::RunLine(const QString& Line, bool& programLine) {
  if (HasControlCharacter(Line)) {
    Log(QStringLiteral("a control character in a line"));
    return Outcome::Refused;
  }
  const QString line = TrimBlanks(Line);
  if (line.isEmpty()) return Outcome::Done;
  programLine = line.startsWith(u'"');
  const std::optional<QString> read = BatchText::UndoEscapes(line);
  if (!read) {
    Log(QStringLiteral("a second command, a redirection or a continuation"));
    return Outcome::Refused;
  }
  const QString text = TrimBlanks(*read);
  const QString lower = text.toLower();
  static const QRegularExpression drive(QStringLiteral("^[a-z]:$"));
  if (drive.match(lower).hasMatch()) return SelectDrive(text[0].toUpper());
  if (lower == QLatin1String("pause")) return Pause();
  if (lower.startsWith(QLatin1String("cd")) && text.size() > 2 && (IsBlank(text[2]) || text[2] == u'\\'))
    return ChangeFolder(text.mid(2));
  if (lower.startsWith(QLatin1String("del")) && text.size() > 3 && IsBlank(text[3])) return Delete(text.mid(4));
  if (text.startsWith(u'"')) return RunProgramLine(text);
  Log(QStringLiteral("not a command this runner carries out"));
  return Outcome::Refused;
}

QString BatchInterpreter::CurrentFolder() const { return folders_.value(drive_, DriveRoot(drive_)); }

// A Windows path made absolute the way the command interpreter does: a drive
// with a folder, "\name" against the current drive's root, anything else
// against the current folder. A drive without its root ("C:x.exe") would be
// taken against whatever folder that drive last had, which is never what a
// generated file means: such a path is refused (none).
std::optional<QString> BatchInterpreter::Resolve(const QString& WindowsPath) const {
  QChar letter = drive_;
  QString rest = WindowsPath;
  QString base;
  if (rest.size() >= 2 && rest[1] == u':' && rest[0].isLetter()) {
    letter = rest[0].toUpper();
    rest = rest.mid(2);
    if (!rest.startsWith(u'\\') && !rest.startsWith(u'/')) return std::nullopt;
  } else if (!rest.startsWith(u'\\') && !rest.startsWith(u'/')) {
    base = CurrentFolder().mid(3);
  }
  static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
  QStringList parts = base.split(separators, Qt::SkipEmptyParts);
  for (const QString& part : rest.split(separators, Qt::SkipEmptyParts)) {
    if (part == u'.') continue;
    if (part == QLatin1String("..")) {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts << part;
  }
  return DriveRoot(letter) + parts.join(u'\\');
}

BatchInterpreter::Outcome BatchInterpreter::RefuseDriveRelative(const QString& Path) {
  Log(QStringLiteral("%1 names a drive without its root folder").arg(Path));
  return Outcome::Refused;
}

BatchInterpreter::Outcome BatchInterpreter::SelectDrive(QChar Letter) {
  drive_ = Letter;
  if (!folders_.contains(Letter)) folders_.insert(Letter, DriveRoot(Letter));
  return Outcome::Done;
}

BatchInterpreter::Outcome BatchInterpreter::ChangeFolder(const QString& Argument) {
  // As on Windows, quotes around (or in) the folder are not part of it.
  QString folder = TrimBlanks(Argument);
  folder.remove(u'"');
  folder = TrimBlanks(folder);
  if (folder.isEmpty() || folder.startsWith(u'/')) {
    Log(QStringLiteral("cd takes one folder and no switches"));
    return Outcome::Refused;
  }
  const std::optional<QString> resolved = Resolve(folder);
  if (!resolved) return RefuseDriveRelative(folder);
  const QString target = *resolved;
  if (!QFileInfo(VirtualDrive::ToLinuxPath(target)).isDir()) {
    Log(QStringLiteral("The system cannot find the path specified: %1").arg(target));
    return Outcome::Failed;
  }
  folders_.insert(target[0], target);
  return Outcome::Done;
}

BatchInterpreter::Outcome BatchInterpreter::Delete(const QString& Argument) {
  QString name = TrimBlanks(Argument);
  if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
    name = name.mid(1, name.size() - 2);
  else if (name.contains(u' ') || name.contains(u'\t'))
    name.clear();
  if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'"') || name.contains(u'*') || name.contains(u'?')) {
    Log(QStringLiteral("del takes one file name, without switches or wildcards"));
    return Outcome::Refused;
  }
  const std::optional<QString> resolved = Resolve(name);
  if (!resolved) return RefuseDriveRelative(name);
  const QString target = *resolved;
  const QString linux = VirtualDrive::ToLinuxPath(target);
  const QFileInfo info(linux);
  if (info.isDir() && !info.isSymLink()) {
    Log(QStringLiteral("del does not delete a folder: %1").arg(target));
    return Outcome::Refused;
  }
  if (!info.exists() && !info.isSymLink()) {
    Log(QStringLiteral("Could Not Find %1").arg(target));
    return Outcome::Done;
  }
  if (!QFile::remove(linux)) {
    Log(QStringLiteral("could not delete %1").arg(target));
    return Outcome::Failed;
  }
  return Outcome::Done;
}

BatchInterpreter::Outcome BatchInterpreter::Pause() {
  // Started hidden and detached there is no terminal and nobody to press a
  // key, so the line does nothing.
  if (!::isatty(STDIN_FILENO)) return Outcome::Done;
  std::fputs("Press any key to continue . . . ", stdout);
  std::fflush(stdout);
  std::fgetc(stdin);
  return Outcome::Done;
}

BatchInterpreter::Outcome BatchInterpreter::RunProgramLine(const QString& Line) {
  const qsizetype close = Line.indexOf(u'"', 1);
  if (close < 0) {
    Log(QStringLiteral("the program name has no closing quote"));
    return Outcome::Refused;
  }
  const QString name = Line.mid(1, close - 1);
  const QString rest = Line.mid(close + 1);
  if (TrimBlanks(name).isEmpty() || (!rest.isEmpty() && !IsBlank(rest[0]))) {
    Log(QStringLiteral("a program line is a quoted file name, a blank and its arguments"));
    return Outcome::Refused;
  }
  if (programsStopped_) {
    Log(QStringLiteral("not run, since an earlier line failed: %1").arg(name));
    return Outcome::Failed;
  }
  const std::optional<QString> resolved = Resolve(name);
  if (!resolved) return RefuseDriveRelative(name);
  const QString target = *resolved;
  const QString linux = VirtualDrive::ToLinuxPath(target);
  const QFileInfo info(linux);
  if (!info.isFile()) {
    Log(QStringLiteral("'%1' is not recognized as a program or a file").arg(target));
    return Outcome::Failed;
  }
  const QString type = info.suffix().toLower();
  const bool linuxProgram = StartsAsLinuxProgram(linux);
  if (type == QLatin1String("exe") || type == QLatin1String("com")) {
    if (!linuxProgram) {
      Log(QStringLiteral("%1 is not a program this system can run").arg(target));
      return Outcome::Failed;
    }
    return RunProgram(linux, ProcessStart::SplitArguments(rest));
  }
  if (IsProgramOrScriptName(info.fileName())) {
    Log(QStringLiteral("%1 is a program or script type this runner does not run").arg(target));
    return Outcome::Refused;
  }
  if (linuxProgram || info.isExecutable()) {
    Log(QStringLiteral("%1 is a program under a document's name").arg(target));
    return Outcome::Refused;
  }
  if (!TrimBlanks(rest).isEmpty()) {
    Log(QStringLiteral("a document opens without arguments"));
    return Outcome::Refused;
  }
  QString why;
  if (!IsOpenableDocument(linux, &why)) {
    Log(QStringLiteral("%1 is not opened: %2").arg(target, why));
    return Outcome::Refused;
  }
  return OpenDocument(linux);
}

bool BatchInterpreter::IsProgramOrScriptFile(const QString& LinuxPath) {
  const QFileInfo info(LinuxPath);
  return IsProgramOrScriptName(info.fileName()) || StartsAsLinuxProgram(LinuxPath) || info.isExecutable();
}

const QStringList& BatchInterpreter::DocumentTypes() {
  static const QStringList types{
      QStringLiteral("txt"),  QStringLiteral("text"), QStringLiteral("log"),  QStringLiteral("htm"),
      QStringLiteral("html"), QStringLiteral("pdf"),  QStringLiteral("rtf"),  QStringLiteral("doc"),
      QStringLiteral("docx"), QStringLiteral("xls"),  QStringLiteral("xlsx"), QStringLiteral("ppt"),
      QStringLiteral("pptx"), QStringLiteral("odt"),  QStringLiteral("ods"),  QStringLiteral("odp"),
      QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),
      QStringLiteral("bmp"),  QStringLiteral("tif"),  QStringLiteral("tiff")};
  return types;
}

bool BatchInterpreter::IsOpenableDocument(const QString& LinuxPath, QString* Why) {
  const auto refuse = [Why](const QString& reason) {
    if (Why) *Why = reason;
    return false;
  };
  // Windows drops trailing dots and blanks from a name, and so do the
  // desktop's openers when they guess a type: "note.exe." is a program.
  QString name = QFileInfo(LinuxPath).fileName();
  while (!name.isEmpty() && (name.endsWith(u'.') || name.endsWith(u' '))) name.chop(1);
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString type = dot < 0 ? QString() : name.mid(dot + 1).toLower();
  if (!DocumentTypes().contains(type))
    return refuse(type.isEmpty() ? QStringLiteral("its name has no document type")
                                 : QStringLiteral("\".%1\" is not a document type that opens").arg(type));

  // Read without following a link and without waiting on a pipe or device.
  SafeFile::RegularFile file(LinuxPath, SafeFile::Links::Refuse);
  if (!file.IsOpen()) return refuse(file.ErrorText());
  QByteArray head(4096, '\0');
  qsizetype got = 0;
  while (got < head.size()) {
    const qint64 n = file.Read(head.data() + got, head.size() - got);
    if (n <= 0) break;
    got += n;
  }
  head.truncate(got);
  if (file.Mode() & (S_IXUSR | S_IXGRP | S_IXOTH)) return refuse(QStringLiteral("it is marked executable"));
  if (head.startsWith("\x7f"
                      "ELF"))
    return refuse(QStringLiteral("it is a Linux program (ELF)"));
  if (head.startsWith("MZ")) return refuse(QStringLiteral("it is a Windows program (MZ)"));
  QByteArray text = head.startsWith("\xef\xbb\xbf") ? head.mid(3) : head;
  while (!text.isEmpty() && std::isspace(static_cast<unsigned char>(text[0]))) text.remove(0, 1);
  if (text.startsWith("#!")) return refuse(QStringLiteral("it is a script (#!)"));
  const QByteArray lower = head.toLower();
  if (lower.contains("[desktop entry]") || lower.contains("[kde desktop entry]") || lower.contains("[desktop action"))
    return refuse(QStringLiteral("it is a desktop entry"));
  return true;
}

BatchInterpreter::Outcome BatchInterpreter::RunProgram(const QString& LinuxPath, const QStringList& Arguments) {
  // A downloaded program arrives without its execute bit; it gets one for
  // everyone who may read it, as a program installed by hand would.
  QFile file(LinuxPath);
  const QFile::Permissions permissions = file.permissions();
  // Permissions are never changed through a link: what it points to was not
  // downloaded into the folder.
  if (!(permissions & QFile::ExeOwner) && QFileInfo(LinuxPath).isSymLink()) {
    Log(QStringLiteral("%1 is a link to a file that is not executable; it is left as it is").arg(LinuxPath));
    return Outcome::Failed;
  }
  if (!(permissions & QFile::ExeOwner)) {
    QFile::Permissions wanted = permissions | QFile::ExeOwner;
    if (permissions & QFile::ReadGroup) wanted |= QFile::ExeGroup;
    if (permissions & QFile::ReadOther) wanted |= QFile::ExeOther;
    if (!file.setPermissions(wanted)) Log(QStringLiteral("could not make %1 executable").arg(LinuxPath));
  }
  QProcess process;
  process.setProgram(LinuxPath);
  process.setArguments(Arguments);
  process.setWorkingDirectory(VirtualDrive::ToLinuxPath(CurrentFolder()));
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.start();
  if (!process.waitForStarted(-1)) {
    Log(QStringLiteral("could not start %1: %2").arg(LinuxPath, process.errorString()));
    return Outcome::Failed;
  }
  // The batch goes on once its program has ended, as the command
  // interpreter's does, however long an installer takes; the utility's
  // waits on the runner have their own ends (CANCEL, the window's close).
  process.waitForFinished(-1);
  if (process.exitStatus() != QProcess::NormalExit)
    Log(QStringLiteral("%1 ended abnormally").arg(LinuxPath));
  else if (process.exitCode() != 0)
    Log(QStringLiteral("%1 ended with exit code %2").arg(LinuxPath).arg(process.exitCode()));
  // What the program did is for the caller to judge (the patch runner reads
  // the recorded versions); the batch file goes on as the interpreter would.
  return Outcome::Done;
}

BatchInterpreter::Outcome BatchInterpreter::OpenDocument(const QString& LinuxPath) {
  QString opener = settings_.Opener;
  if (opener.isEmpty()) opener = qEnvironmentVariable("VASKOR_OPENER");
  if (opener.isEmpty()) opener = QStringLiteral("xdg-open");
  if (!opener.contains(u'/')) opener = QStandardPaths::findExecutable(opener);
  if (opener.isEmpty()) {
    Log(QStringLiteral("no desktop opener for %1").arg(LinuxPath));
    return Outcome::Failed;
  }
  QString error;
  if (ProcessStart::StartDetached(opener, QStringList{LinuxPath}, ProcessStart::WindowStyle::NormalFocus,
                                  VirtualDrive::ToLinuxPath(CurrentFolder()), &error) == 0) {
    Log(error);
    return Outcome::Failed;
  }
  return Outcome::Done;
}

void BatchInterpreter::Log(const QString& Text) const {
  if (settings_.Log) {
    settings_.Log(Text);
    return;
  }
  std::fprintf(stderr, "vkt-batch: %s\n", Text.toLocal8Bit().constData());
  std::fflush(stderr);
}
