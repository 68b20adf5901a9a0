#include "core/CauseLog.h"

#include <QFile>
#include <cstdio>

#include "core/ConstantsModule.h"
#include "core/ProcessValues.h"
#include "platform/VirtualDrive.h"
#include "platform/Windows1252.h"

namespace CauseLog {

void Write(const QString& Line) {
  std::fprintf(stderr, "VKT: %s\n", Line.toLocal8Bit().constData());
  std::fflush(stderr);
  if (DebugMode) AppendToDebugLog(Line);
}

void AppendToDebugLog(const QString& Line) {
  QFile log(VirtualDrive::ToLinuxPath(ConstantsModule::GetProgramFolder() + QStringLiteral("VktDebugLog.txt")));
  if (log.open(QIODevice::WriteOnly | QIODevice::Append)) log.write(Windows1252::FromUnicode(Line) + "\r\n");
}

}  // namespace CauseLog
