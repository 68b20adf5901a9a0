// An flock on <prefix>/locks/utility-<uid>.lock. The uid is in the name
// because a prefix may be shared by the users of a machine, and on Windows
// each user's session has its own windows to find.
#include "platform/files/InstanceLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "platform/files/FileLock.h"
#include "platform/files/VirtualDrive.h"

namespace InstanceLock {
namespace {

FileLock::Held g_lock;
QString g_path;

QString LockPath() { return VirtualDrive::PrefixFolder() + QStringLiteral("/locks/utility-%1.lock").arg(::getuid()); }

// Ours already, for the prefix of now; a lock of another prefix is let go.
bool AlreadyHeld(const QString& path) {
  if (g_lock.IsHeld() && path == g_path) return true;
  g_lock.Unlock();
  return false;
}

void Keep(FileLock::Held lock, const QString& path) {
  g_lock = std::move(lock);
  g_path = path;
}

// A descriptor this process was started with that is open on the lock file
// (the chain's link before left it open for us), made close-on-exec again;
// -1 when there is none.
int InheritedDescriptor(const QString& path) {
  struct stat lockFile {};
  if (::stat(QFile::encodeName(path).constData(), &lockFile) != 0) return -1;
  const QStringList fds =
      QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : fds) {
    bool ok = false;
    const int fd = name.toInt(&ok);
    struct stat st {};
    if (!ok || fd <= 2 || ::fstat(fd, &st) != 0) continue;
    if (st.st_dev != lockFile.st_dev || st.st_ino != lockFile.st_ino) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    // A descriptor of our own making is close-on-exec; only an inherited
    // one is not.
    if (flags < 0 || (flags & FD_CLOEXEC)) continue;
    ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    return fd;
  }
  return -1;
}

}  // namespace

Claim Take() {
  const QString path = LockPath();
  if (AlreadyHeld(path)) return Claim::Taken;
  QDir().mkpath(QFileInfo(path).absolutePath());
  FileLock::Held lock;
  switch (FileLock::TryTake(path, true, &lock)) {
    case FileLock::TryResult::Taken: Keep(std::move(lock), path); return Claim::Taken;
    case FileLock::TryResult::HeldByAnother: return Claim::HeldByAnotherCopy;
    case FileLock::TryResult::Failed: break;
  }
  return Claim::Failed;
}

bool TakeInChain() {
  const QString path = LockPath();
  if (AlreadyHeld(path)) return true;
  if (const int fd = InheritedDescriptor(path); fd >= 0) {
    // The inherited open file holds the lock when the link before held it;
    // taking it again on that file then succeeds at once.
    FileLock::Held inherited(fd);
    if (FileLock::TryTakeAgain(&inherited) == FileLock::TryResult::Taken) {
      Keep(std::move(inherited), path);
      return true;
    }
  }
  // Without a lock from the chain: only a lock nobody holds.
  return Take() == Claim::Taken;
}

bool HeldByAnotherProcess() {
  const QString path = LockPath();
  // Our own lock is not another copy.
  if (g_lock.IsHeld() && path == g_path) return false;
  return FileLock::HeldByAnother(path);
}

PassedOn::PassedOn() {
  if (g_lock.IsHeld()) ::fcntl(g_lock.Fd(), F_SETFD, ::fcntl(g_lock.Fd(), F_GETFD) & ~FD_CLOEXEC);
}

PassedOn::~PassedOn() {
  if (g_lock.IsHeld()) ::fcntl(g_lock.Fd(), F_SETFD, ::fcntl(g_lock.Fd(), F_GETFD) | FD_CLOEXEC);
}

}  // namespace InstanceLock
