// An flock on <prefix>/locks/utility-<uid>.lock. The uid is in the name
// because a prefix may be shared by the users of a machine, and on Windows
// each user's session has its own windows to find.
#include "platform/InstanceLock.h"

#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cerrno>

#include "platform/SafeFile.h"
#include "platform/VirtualDrive.h"

namespace InstanceLock {
namespace {

int g_fd = -1;
QString g_path;

QString LockPath() {
  return VirtualDrive::PrefixFolder() + QStringLiteral("/locks/utility-%1.lock").arg(::getuid());
}

}  // namespace

bool Take() {
  const QString path = LockPath();
  if (g_fd >= 0) {
    if (path == g_path) return true;
    ::close(g_fd);
    g_fd = -1;
  }
  QDir().mkpath(QFileInfo(path).absolutePath());
  const int fd = SafeFile::OpenLockFile(path, true);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  g_fd = fd;
  g_path = path;
  return true;
}

bool HeldByAnotherProcess() {
  const QString path = LockPath();
  // Our own lock is not another copy.
  if (g_fd >= 0 && path == g_path) return false;
  const int fd = SafeFile::OpenLockFile(path, false);
  if (fd < 0) return false;
  bool held = false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) held = errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace InstanceLock
