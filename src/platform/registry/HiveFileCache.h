// The parsed hives of this process, each kept while its file stays the same
// one. Every look compares the file's identity (device, inode, size, time
// stamps in nanoseconds) with that of the file last read, which stays open so
// that its inode number cannot pass to a newer file; a file whose time stamp
// was too young when read has its bytes compared again until it is older (a
// change in place within one clock tick). A damaged hive is reported once on
// stderr and fails every call that needs it. Used only by the registry
// sources.
#pragma once
#include <unistd.h>
#include <QByteArray>
#include <QString>
#include <ctime>
#include <utility>

#include "platform/registry/HiveKeyTree.h"

namespace RegistryHive {

// An open file descriptor that closes itself.
class HeldFile {
 public:
  HeldFile() = default;
  explicit HeldFile(int fd) : fd_(fd) {}
  HeldFile(HeldFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HeldFile& operator=(HeldFile&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() { Close(); }
  int Fd() const { return fd_; }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(fd_, -1); }
  bool IsOpen() const { return fd_ >= 0; }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// The hive's file in the present prefix.
QString HiveFile(Hive hive);

// The hive as the file holds it now. On failure *code is set and the
// result is null.
const Key* Load(Hive hive, qint32* code);

// Takes bytes this process wrote to the hive's file (held open as written,
// at the moment writtenAt) as the hive's present state.
void AdoptWritten(Hive hive, const QByteArray& bytes, HeldFile written, const timespec& writtenAt);

// The real-time clock's present moment, what a read or write is stamped with.
timespec Now();

// Counts a replacement of a hive file in Activity().
void CountWrite();

}  // namespace RegistryHive
