// The switch grammar: heads separated by "\", each tested against a fixed
// table in a fixed order, the first prefix that matches wins.
#include "core/CommandLineSwitches.h"

#include "core/ProcessValues.h"
#include "core/VbRuntime.h"
#include "platform/CommandLine.h"
#include "platform/ProcessEnd.h"

QString CmdSerial;
bool WontClose = false;
QString CmdHWSignature;
qint32 CallerWindowHandle = 0;
QString TargetProductPath;
QString MessageFilePath;
bool WasAutoRun = false;
bool CancelClone = false;
QString UpToVersion;
bool AutoRun = false;
bool NoAnimation = false;
bool Quiet = false;
bool CloneMode = false;
QString ClonePatchSequenceFile;
QString CloneReturnExePath;
bool ReturnCloneMode = false;

namespace {

// A "\" would end the switch, so paths inside values write "%" for it.
QString PercentToBackslash(QString s) { return s.replace(u'%', u'\\'); }
QString BackslashToPercent(QString s) { return s.replace(u'\\', u'%'); }

// The value after the first skip characters of the head, without one
// closing brace.
QString ValueAfter(const QString& head, qsizetype skip) {
  QString value = head.mid(skip);
  if (value.endsWith(u'}')) value.chop(1);
  return value;
}

// "c{" and "l{": the number at the start of the value, rounded; a number
// that does not fit in 32 bits leaves the value as it was.
void SetWholeNumber(const QString& value, qint32& target) {
  if (const auto n = Vb::RoundToLong(Vb::Val(value))) target = *n;
}

bool StartsWith(const QString& head, const char* prefix, Qt::CaseSensitivity cs) {
  return head.startsWith(QLatin1String(prefix), cs);
}

// One head; false when it is no switch.
bool ApplyHead(const QString& head) {
  constexpr auto Exact = Qt::CaseSensitive;
  constexpr auto Any = Qt::CaseInsensitive;
  if (StartsWith(head, "s{", Exact)) {
    CmdSerial = ValueAfter(head, 2);
  } else if (StartsWith(head, "r{", Exact)) {
    // Accepted for older callers; its value has no use.
  } else if (StartsWith(head, "wontclose", Exact)) {
    WontClose = true;
  } else if (StartsWith(head, "HW{", Exact)) {
    CmdHWSignature = Vb::Trim(ValueAfter(head, 3));
  } else if (StartsWith(head, "c{", Exact)) {
    SetWholeNumber(ValueAfter(head, 2), CallerWindowHandle);
  } else if (StartsWith(head, "t{", Exact)) {
    TargetProductPath = PercentToBackslash(ValueAfter(head, 2));
  } else if (StartsWith(head, "m{", Exact)) {
    MessageFilePath = PercentToBackslash(ValueAfter(head, 2));
  } else if (StartsWith(head, "l{", Exact)) {
    SetWholeNumber(ValueAfter(head, 2), LastStatusCode);
  } else if (StartsWith(head, "wasautorun", Any)) {
    WasAutoRun = true;
  } else if (StartsWith(head, "cancelclone", Any)) {
    CancelClone = true;
  } else if (StartsWith(head, "uptoversion", Any)) {
    // "uptoversion{" is 12 characters; a shorter head holds no value.
    if (head.size() >= 12) UpToVersion = ValueAfter(head, 12);
  } else if (StartsWith(head, "autorun", Any)) {
    AutoRun = true;
    NoAnimation = true;
  } else if (StartsWith(head, "noanim", Any)) {
    NoAnimation = true;
  } else if (StartsWith(head, "quiet", Any)) {
    Quiet = true;
    NoAnimation = true;
  } else if (StartsWith(head, "clone", Any)) {
    // "clone{" is 6 characters; a shorter head holds no value.
    if (head.size() >= 6) {
      const QString value = PercentToBackslash(ValueAfter(head, 6));
      const qsizetype bar = value.indexOf(u'|');
      ClonePatchSequenceFile = bar < 0 ? value : value.left(bar);
      CloneReturnExePath = bar < 0 ? QString() : value.mid(bar + 1);
      CloneMode = true;
    }
  } else if (StartsWith(head, "returnclone", Exact)) {
    ReturnCloneMode = true;
    NoAnimation = true;
  } else {
    return false;
  }
  return true;
}

// The pieces both composed lines share: serial, window, product command.
QString IdentityPieces() {
  return QStringLiteral(" \\s{") + CurrentID + QStringLiteral("} \\c{") + QString::number(CallerWindowHandle) +
         QStringLiteral("} \\t{") + BackslashToPercent(TargetProductPath);
}

QString StatusPiece() { return QStringLiteral(" \\l{") + QString::number(LastStatusCode) + u'}'; }

}  // namespace

namespace CommandLineSwitches {

void ParseCommandLine() {
  if (!ParseCommandLineText(CommandLine::Raw())) ProcessEnd::EndNow(0);
}

bool ParseCommandLineText(const QString& CommandLine) {
  QString remaining = Vb::Trim(CommandLine);
  if (remaining.isEmpty()) {
    if (!DebugMode) return false;
    remaining = DebugTestCommandLine();
  }
  while (!remaining.isEmpty()) {
    if (remaining.startsWith(u'\\')) remaining.remove(0, 1);
    const qsizetype next = remaining.indexOf(u'\\');
    QString head;
    if (next < 0) {
      head = remaining;
      remaining.clear();
    } else {
      head = remaining.left(next);
      remaining = remaining.mid(next);
    }
    head = Vb::Trim(head);
    if (head.isEmpty()) continue;
    if (!ApplyHead(head)) return false;
  }
  return true;
}

bool IsCloneMode() { return CloneMode; }

QString DebugTestCommandLine() {
  // No status file, no product window and no product command: a debug run
  // started by hand touches nothing of a product.
  return QStringLiteral("\\s{DEBUG} \\c{0} \\noanim");
}

QString BuildCloneCommandLine(const QString& ProgramFolder, const QString& TempFolder, const QString& SpecificVersion) {
  QString line = ProgramFolder + QStringLiteral("\\clone.exe") + IdentityPieces();
  line +=
      QStringLiteral("} \\noanim \\clone{") +
      BackslashToPercent(TempFolder + QStringLiteral("VBPStemp.dat|") + ProgramFolder + QStringLiteral("\\VKT.exe")) +
      u'}';
  if (AutoRun || WasAutoRun) line += QStringLiteral(" \\wasautorun ");
  if (!SpecificVersion.isEmpty()) line += QStringLiteral(" \\uptoversion{") + Vb::Trim(SpecificVersion) + u'}';
  return line + StatusPiece();
}

QString BuildRestartCommandLine(bool Canceled) {
  QString line = CloneReturnExePath + IdentityPieces() + QStringLiteral("} \\returnclone \\noanim ");
  if (AutoRun || WasAutoRun) line += QStringLiteral(" \\wasautorun ");
  if (Canceled || CancelClone) line += QStringLiteral(" \\cancelclone ");
  if (!UpToVersion.isEmpty()) line += QStringLiteral(" \\uptoversion{") + Vb::Trim(UpToVersion) + u'}';
  return line + StatusPiece();
}

void ResetForTesting() {
  CmdSerial.clear();
  WontClose = false;
  CmdHWSignature.clear();
  CallerWindowHandle = 0;
  TargetProductPath.clear();
  MessageFilePath.clear();
  WasAutoRun = false;
  CancelClone = false;
  UpToVersion.clear();
  AutoRun = false;
  NoAnimation = false;
  Quiet = false;
  CloneMode = false;
  ClonePatchSequenceFile.clear();
  CloneReturnExePath.clear();
  ReturnCloneMode = false;
}

}  // namespace CommandLineSwitches
