#include "platform/batch/ProcessStart.h"

#include <sys/types.h>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <csignal>

#include "platform/Wait.h"
#include "platform/batch/BatchRunner.h"
#include "platform/files/VirtualDrive.h"

namespace ProcessStart {
namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString WithoutLeadingBlanks(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.mid(i);
}

bool NamesFile(const QString& windowsPath) { return QFileInfo(VirtualDrive::ToLinuxPath(windowsPath)).isFile(); }

void SetError(QString* errorText, const QString& text) {
  if (errorText) *errorText = text;
}

}  // namespace

CommandLineParts SplitCommandLine(const QString& CommandLine) {
  CommandLineParts parts;
  const QString line = WithoutLeadingBlanks(CommandLine);
  if (line.startsWith(u'"')) {
    const qsizetype close = line.indexOf(u'"', 1);
    parts.Program = close < 0 ? line.mid(1) : line.mid(1, close - 1);
    parts.Rest = close < 0 ? QString() : WithoutLeadingBlanks(line.mid(close + 1));
  } else {
    // Candidates end where a blank begins, and at the end of the line; the
    // longest one that exists wins, so "C:\Program Files\P\p.exe -x" finds
    // the program even though "C:\Program" is a prefix too.
    QString body = line;
    while (body.endsWith(u' ')) body.chop(1);
    qsizetype end = -1;
    for (qsizetype k = body.size(); k > 0; --k) {
      if (k < body.size() && body[k] != u' ') continue;
      if (body[k - 1] == u' ') continue;
      if (NamesFile(body.left(k))) {
        end = k;
        break;
      }
    }
    if (end < 0) {
      end = 0;
      while (end < body.size() && !IsBlank(body[end])) ++end;
    }
    parts.Program = line.left(end);
    parts.Rest = WithoutLeadingBlanks(line.mid(end));
  }
  parts.LinuxProgram = parts.Program.isEmpty() ? QString() : VirtualDrive::ToLinuxPath(parts.Program);
  parts.Exists = !parts.Program.isEmpty() && QFileInfo(parts.LinuxProgram).isFile();
  return parts;
}

QStringList SplitArguments(const QString& Text) {
  QStringList arguments;
  qsizetype i = 0;
  const qsizetype n = Text.size();
  for (;;) {
    while (i < n && IsBlank(Text[i])) ++i;
    if (i >= n) break;
    QString argument;
    bool quoted = false;
    for (;;) {
      qsizetype slashes = 0;
      while (i < n && Text[i] == u'\\') {
        ++i;
        ++slashes;
      }
      bool copy = true;
      if (i < n && Text[i] == u'"') {
        if (slashes % 2 == 0) {
          if (quoted && i + 1 < n && Text[i + 1] == u'"') {
            ++i;  // "" inside quotes: one literal quote, still quoted
          } else {
            copy = false;
            quoted = !quoted;
          }
        }
        slashes /= 2;
      }
      argument += QString(slashes, u'\\');
      if (i >= n || (!quoted && IsBlank(Text[i]))) break;
      if (copy) argument += Text[i];
      ++i;
    }
    arguments << argument;
  }
  return arguments;
}

qint64 StartDetached(const QString& LinuxProgram, const QStringList& Arguments, WindowStyle Style,
                     const QString& LinuxWorkingFolder, QString* ErrorText) {
  Q_UNUSED(Style);
  if (!QFileInfo(LinuxProgram).isFile()) {
    SetError(ErrorText, QStringLiteral("The program %1 does not exist.").arg(LinuxProgram));
    return 0;
  }
  QProcess process;
  process.setProgram(QFileInfo(LinuxProgram).absoluteFilePath());
  process.setArguments(Arguments);
  if (!LinuxWorkingFolder.isEmpty()) process.setWorkingDirectory(LinuxWorkingFolder);
  process.setStandardInputFile(QProcess::nullDevice());
  qint64 pid = 0;
  if (!process.startDetached(&pid) || pid <= 0) {
    SetError(ErrorText, QStringLiteral("Could not start %1: %2").arg(LinuxProgram, process.errorString()));
    return 0;
  }
  return pid;
}

qint64 StartCommandLine(const QString& CommandLine, WindowStyle Style, ArgumentSplit Split, QString* ErrorText) {
  const CommandLineParts parts = SplitCommandLine(CommandLine);
  if (parts.Program.isEmpty()) {
    SetError(ErrorText, QStringLiteral("The command line names no program."));
    return 0;
  }
  if (BatchRunner::IsBatchFileName(parts.Program)) {
    if (!parts.Rest.trimmed().isEmpty()) {
      SetError(ErrorText, QStringLiteral("A batch file is started without arguments."));
      return 0;
    }
    return BatchRunner::Start(parts.Program, Style, ErrorText);
  }
  QStringList arguments;
  if (Split == ArgumentSplit::WindowsRules)
    arguments = SplitArguments(parts.Rest);
  else if (!parts.Rest.isEmpty())
    arguments << parts.Rest;
  return StartDetached(parts.LinuxProgram, arguments, Style, QString(), ErrorText);
}

bool IsAlive(qint64 Pid) {
  if (Pid <= 0) return false;
  if (::kill(static_cast<pid_t>(Pid), 0) != 0 && errno != EPERM) return false;
  // A zombie still answers the signal test; its state letter tells.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0 || close + 2 >= text.size()) return true;
  const char state = text[close + 2];
  return state != 'Z' && state != 'X';
}

bool WaitForEnd(qint64 Pid, int TimeoutMs) {
  return Wait::PumpUntil([Pid] { return !IsAlive(Pid); }, TimeoutMs, 20);
}

}  // namespace ProcessStart
