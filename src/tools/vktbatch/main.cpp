// vkt-batch <batch file>: runs one of the system's generated batch files
// (run.bat, rnote.bat) the way the Windows command interpreter would, holding
// the batch file's runner lock for as long as it runs, so the utility can tell
// that an earlier run has not ended. The path is a Linux path, or a Windows
// path seen through the virtual drive.
#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdio>

#include "platform/batch/BatchInterpreter.h"
#include "platform/batch/BatchRunner.h"
#include "platform/files/VirtualDrive.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 2) {
    std::fputs("usage: vkt-batch <batch file>\n", stderr);
    return 2;
  }
  QString path = arguments[1];
  static const QRegularExpression windowsPath(QStringLiteral("^[A-Za-z]:[\\\\/]"));
  if (windowsPath.match(path).hasMatch()) path = VirtualDrive::ToLinuxPath(path);
  const FileLock::Held lock = BatchRunner::HoldRunnerLock(path);
  if (!lock.IsHeld()) std::fputs("vkt-batch: no runner lock could be made; running without it\n", stderr);
  return BatchInterpreter().RunFile(path);
}
