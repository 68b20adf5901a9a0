#include "core/CauseLog.h"

#include <cstdio>

#include "core/ConstantsModule.h"
#include "core/ProcessValues.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/Windows1252.h"

namespace CauseLog {

void Write(const QString& Line) {
  std::fprintf(stderr, "VKT: %s\n", Line.toLocal8Bit().constData());
  std::fflush(stderr);
  if (DebugMode) AppendToDebugLog(Line);
}

// A link planted at the log's name is replaced, never written through.
void AppendToDebugLog(const QString& Line) {
  SafeFile::Append(VirtualDrive::ToLinuxPath(ConstantsModule::GetProgramFolder() + QStringLiteral("VktDebugLog.txt")),
                   Windows1252::FromUnicode(Line) + "\r\n");
}

}  // namespace CauseLog
