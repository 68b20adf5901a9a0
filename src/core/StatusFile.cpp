// The status file and the window message to the product.
//
// The file is replaced, never rewritten in place: the two bytes go to a new
// file in the same folder, which is then renamed over the old name. The
// product therefore never reads a half-written or empty file, a read-only
// file left by an earlier run is replaced like any other, and a symbolic
// link at that name is replaced itself instead of letting the write land
// wherever the link points.
#include "core/StatusFile.h"

#include <QByteArray>
#include <QFileInfo>

#include "core/CommandLineSwitches.h"
#include "core/ProcessValues.h"
#include "platform/Wait.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "platform/x11/WindowMessages.h"

namespace StatusFile {

void WriteStatusToMessageFile(qint32 StatusCode) {
  if (MessageFilePath.isEmpty()) return;
  LastStatusCode = StatusCode;
  SafeFile::Replace(VirtualDrive::ToLinuxPath(MessageFilePath), QByteArray::number(StatusCode) + '\0', nullptr,
                    SafeFile::WriteOptions{std::nullopt, true});
}

void WaitForMessageFileConsumed() {
  if (!AutoRun || LastStatusCode == StatusCodeUpdatesAvailable || MessageFilePath.isEmpty()) return;
  const QString linuxPath = VirtualDrive::ToLinuxPath(MessageFilePath);
  Wait::PumpUntil([&] { return !QFileInfo::exists(linuxPath); }, DebugMode ? 1000 : 30000);
}

void NotifyCallingProduct() {
  if (CallerWindowHandle == 0) return;
  WindowMessages::PostMessage(static_cast<quint32>(CallerWindowHandle), PatchStartingMessageNumber,
                              PatchStartingWordParameter, NotificationMark);
}

}  // namespace StatusFile
