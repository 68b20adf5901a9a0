#include "platform/files/FileLock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files/SafeFile.h"

namespace FileLock {
namespace {

void SetFailure(Failure* Why, bool AtOpen, int Errno, const QString& Text) {
  if (Why) *Why = Failure{AtOpen, Errno, Text};
}

int OpenFile(const QString& LinuxPath, bool Create, Failure* Why) {
  QString text;
  int createErrno = 0;
  const int fd = SafeFile::OpenLockFile(LinuxPath, Create, &text, &createErrno);
  if (fd < 0) SetFailure(Why, true, createErrno == ELOOP ? 0 : createErrno, text);
  return fd;
}

// flock, taken up again after a signal; the error of its last try.
int Flock(int Fd, int Operation) {
  while (::flock(Fd, Operation) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

QString FlockFailure(int Errno) {
  return QStringLiteral("could not be locked (%1)").arg(QString::fromLocal8Bit(std::strerror(Errno)));
}

}  // namespace

Held::Held(Held&& Other) noexcept : fd_(std::exchange(Other.fd_, -1)) {}

Held& Held::operator=(Held&& Other) noexcept {
  if (this != &Other) {
    Unlock();
    fd_ = std::exchange(Other.fd_, -1);
  }
  return *this;
}

void Held::Unlock() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Held Take(const QString& LinuxPath, bool Create, Failure* Why) {
  const int fd = OpenFile(LinuxPath, Create, Why);
  if (fd < 0) return Held();
  if (const int error = Flock(fd, LOCK_EX); error != 0) {
    ::close(fd);
    SetFailure(Why, false, error, FlockFailure(error));
    return Held();
  }
  return Held(fd);
}

TryResult TryTakeAgain(Held* Lock, Failure* Why) {
  const int error = Flock(Lock->Fd(), LOCK_EX | LOCK_NB);
  if (error == 0) return TryResult::Taken;
  Lock->Unlock();
  if (error == EWOULDBLOCK) return TryResult::HeldByAnother;
  SetFailure(Why, false, error, FlockFailure(error));
  return TryResult::Failed;
}

TryResult TryTake(const QString& LinuxPath, bool Create, Held* Lock, Failure* Why) {
  Held opened(OpenFile(LinuxPath, Create, Why));
  if (!opened.IsHeld()) return TryResult::Failed;
  const TryResult result = TryTakeAgain(&opened, Why);
  if (result == TryResult::Taken && Lock) *Lock = std::move(opened);
  return result;
}

bool HeldByAnother(const QString& LinuxPath) { return TryTake(LinuxPath, false, nullptr) == TryResult::HeldByAnother; }

}  // namespace FileLock
