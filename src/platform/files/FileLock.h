// Advisory locks on files (flock), the one routine behind every lock of the
// system: the hive writers' lock, the per-user lock of a running copy and
// the lock a batch runner holds while it runs. A lock belongs to the open
// file it was taken on and ends when that is closed, also when its process
// is killed.
//
// The lock file is opened through SafeFile::OpenLockFile: without following
// a link, without blocking, and only a regular file. A failure of flock
// itself (ENOLCK on a file system without locks, for example) is a failure
// of the lock, never a lock taken: a caller that needs the lock does not go
// on without it. An interrupted wait (EINTR) is taken up again.
#pragma once
#include <QString>

namespace FileLock {

// Why a lock could not be had.
struct Failure {
  // The lock file could not be opened (else flock failed on it).
  bool AtOpen = false;
  // The system's error: of flock, or of making the file at the open (0 when
  // the open failed on what stands at the name: a link, not a regular file).
  int Errno = 0;
  // The reason in words, without the file's name.
  QString Why;
};

// A lock held through an open descriptor; letting go of the object (or
// Unlock) releases it.
class Held {
 public:
  Held() = default;
  explicit Held(int Fd) : fd_(Fd) {}
  Held(Held&& Other) noexcept;
  Held& operator=(Held&& Other) noexcept;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { Unlock(); }

  bool IsHeld() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Unlock();

 private:
  int fd_ = -1;
};

// Waits for the lock on the file (made when missing, with Create). Not held
// when the file cannot be opened or flock fails; *Why says which and why.
Held Take(const QString& LinuxPath, bool Create, Failure* Why = nullptr);

enum class TryResult {
  Taken,          // *Lock holds it
  HeldByAnother,  // another open file holds it now
  Failed,         // no lock file, or flock failed otherwise (*Why)
};

// Takes the lock if nobody holds it, without waiting.
TryResult TryTake(const QString& LinuxPath, bool Create, Held* Lock, Failure* Why = nullptr);

// The same on the open lock file that Lock already has (one a process was
// given by its parent): Taken when that open file holds the lock or nobody
// does; otherwise Lock is let go.
TryResult TryTakeAgain(Held* Lock, Failure* Why = nullptr);

// Whether another open file holds the lock now. A missing lock file, or one
// that cannot be locked at all, is held by nobody.
bool HeldByAnother(const QString& LinuxPath);

}  // namespace FileLock
