// The status file and the window message to the product.
//
// The file is replaced, never rewritten in place: the two bytes go to a new
// file in the same folder, which is then renamed over the old name. The
// product therefore never reads a half-written or empty file, a read-only
// file left by an earlier run is replaced like any other, and a symbolic
// link at that name is replaced itself instead of letting the write land
// wherever the link points.
#include "core/StatusFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "core/CommandLineSwitches.h"
#include "core/ProcessValues.h"
#include "platform/VirtualDrive.h"
#include "platform/Wait.h"
#include "platform/WindowMessages.h"

namespace {

bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

void ReplaceFile(const QString& linuxPath, const QByteArray& bytes) {
  const QFileInfo target(linuxPath);
  const QByteArray folder = QFile::encodeName(target.absolutePath());
  QByteArray temporary = folder + "/." + QFile::encodeName(target.fileName()) + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return;
  // mkstemp makes the file private; the product (possibly another user)
  // must read it as it would a freshly created file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temporary.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
    ::unlink(temporary.constData());
}

}  // namespace

namespace StatusFile {

void WriteStatusToMessageFile(qint32 StatusCode) {
  if (MessageFilePath.isEmpty()) return;
  LastStatusCode = StatusCode;
  ReplaceFile(VirtualDrive::ToLinuxPath(MessageFilePath), QByteArray::number(StatusCode) + '\0');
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
