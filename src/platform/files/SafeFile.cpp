#include "platform/files/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace SafeFile {
namespace {

QString SystemError(int Number) { return QString::fromLocal8Bit(std::strerror(Number)); }

// Why what stands at a name is not a regular file.
QString NotRegular(mode_t Type) {
  if (S_ISDIR(Type)) return QStringLiteral("it is a folder, not a regular file");
  if (S_ISFIFO(Type)) return QStringLiteral("it is a FIFO (named pipe), not a regular file");
  if (S_ISCHR(Type) || S_ISBLK(Type)) return QStringLiteral("it is a device, not a regular file");
  if (S_ISSOCK(Type)) return QStringLiteral("it is a socket, not a regular file");
  if (S_ISLNK(Type)) return QStringLiteral("it is a symbolic link");
  return QStringLiteral("it is not a regular file");
}

QString OpenFailure(int Number, bool RefusedLinks) {
  if (Number == ENOENT) return QStringLiteral("it does not exist");
  if (Number == ELOOP && RefusedLinks) return QStringLiteral("it is a symbolic link");
  if (Number == ENXIO) return QStringLiteral("it is a socket or a device, not a regular file");
  return SystemError(Number);
}

void SetError(QString* Error, const QString& Text) {
  if (Error) *Error = Text;
}

bool WriteAll(int Fd, const char* Data, qint64 Size) {
  qint64 done = 0;
  while (done < Size) {
    const ssize_t n = ::write(Fd, Data + done, static_cast<size_t>(Size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

mode_t FreshFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void SyncFolder(const QByteArray& Folder) {
  const int dir = ::open(Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

// The temporaries of this process's replacements that are not yet renamed
// or removed; all on the one thread that writes files.
std::set<QByteArray>& Unfinished() {
  static std::set<QByteArray> temporaries;
  return temporaries;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// ---- writing ----------------------------------------------------------------

int MakeLockedTemporary(QByteArray& Template, int Flags) {
  const QByteArray pattern = Template;
  // A sweep that found the new file before its lock was taken holds the
  // lock itself (or already removed the file): such a file is left to the
  // sweep and another one made.
  for (int attempt = 0; attempt < 16; ++attempt) {
    QByteArray name = pattern;
    const int fd = ::mkostemp(name.data(), Flags);
    if (fd < 0) return -1;
    // A file system without flock leaves the file unlocked; the sweep
    // cannot lock it either and so leaves it alone.
    const bool sweptAway = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat st {};
    if (!sweptAway && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      Template = name;
      return fd;
    }
    ::close(fd);
  }
  errno = EBUSY;
  return -1;
}

void RemoveUnfinishedReplacements() {
  for (const QByteArray& temporary : Unfinished()) ::unlink(temporary.constData());
  Unfinished().clear();
}

bool IsTemporaryOf(const QString& FileName, const QString& Stem) {
  if (FileName.size() != Stem.size() + 6 || !FileName.startsWith(Stem)) return false;
  for (qsizetype i = Stem.size(); i < FileName.size(); ++i) {
    const char16_t c = FileName[i].unicode();
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
  }
  return true;
}

bool IsReplacementTemporary(const QString& FileName, const QStringList& Names) {
  if (Names.isEmpty()) {
    // ".<name>.XXXXXX" with a name of at least one character.
    const qsizetype dot = FileName.size() - 7;
    return dot > 1 && FileName.startsWith(u'.') && IsTemporaryOf(FileName, FileName.left(dot + 1)) &&
           FileName[dot] == u'.';
  }
  for (const QString& name : Names)
    if (!name.isEmpty() && IsTemporaryOf(FileName, u'.' + name + u'.')) return true;
  return false;
}

int RemoveDeadTemporaries(const QString& LinuxFolder, const std::function<bool(const QString&)>& IsTemporary) {
  const int dir = ::open(QFile::encodeName(LinuxFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  // The listing reads a descriptor of its own; the folder's stays for the
  // steps by name.
  const int listed = ::dup(dir);
  DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!listing) {
    if (listed >= 0) ::close(listed);
    ::close(dir);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const QString name = QFile::decodeName(entry->d_name);
    if (!IsTemporary(name)) continue;
    struct stat before {};
    if (::fstatat(dir, entry->d_name, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode)) continue;
    const int fd = ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat now {};
    // Locked: its writer is alive. Otherwise the name must still be the file
    // that was opened and tested.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && SameFile(before, opened) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(now, opened) && ::unlinkat(dir, entry->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(listing);
  ::close(dir);
  return removed;
}

Replacement::Replacement(const QString& LinuxPath, WriteOptions Options)
    : target_(QFileInfo(LinuxPath).absoluteFilePath()), options_(Options) {}

Replacement::~Replacement() { Abandon(); }

void Replacement::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.isEmpty()) {
    ::unlink(temporary_.constData());
    Unfinished().erase(temporary_);
  }
  temporary_.clear();
}

bool Replacement::Fail(const QString& Why) {
  if (error_.isEmpty()) error_ = Why;
  Abandon();
  return false;
}

bool Replacement::Open() {
  Abandon();
  error_.clear();
  const QFileInfo target(target_);
  const QByteArray folder = QFile::encodeName(target.absolutePath());
  // A hidden name beside the target; a target name too long to carry the
  // suffix gets a short one.
  QByteArray name = "." + QFile::encodeName(target.fileName()) + ".XXXXXX";
  if (name.size() > NAME_MAX) name = ".vkt-new.XXXXXX";
  QByteArray temporary = folder + '/' + name;
  // mkostemp opens with O_CREAT | O_EXCL: a name that exists, a link
  // included, is never opened.
  const int fd = MakeLockedTemporary(temporary, O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Fail(QStringLiteral("no new file can be made in its folder: %1").arg(SystemError(errno)));
  fd_ = fd;
  temporary_ = temporary;
  Unfinished().insert(temporary_);
  return true;
}

bool Replacement::Write(const char* Data, qint64 Size) {
  if (fd_ < 0) return Fail(error_.isEmpty() ? QStringLiteral("it was not opened") : error_);
  if (!WriteAll(fd_, Data, Size)) return Fail(QStringLiteral("writing failed: %1").arg(SystemError(errno)));
  return true;
}

bool Replacement::Commit() {
  if (fd_ < 0) return Fail(error_.isEmpty() ? QStringLiteral("it was not opened") : error_);
  const mode_t mode = options_.Mode ? *options_.Mode : FreshFileMode();
  if (::fchmod(fd_, mode) != 0)
    return Fail(QStringLiteral("its permissions cannot be set: %1").arg(SystemError(errno)));
  if (options_.Sync && ::fsync(fd_) != 0) return Fail(QStringLiteral("writing failed: %1").arg(SystemError(errno)));
  // The lock stays on the file (through a second descriptor of the same
  // open file) until the rename is done, so no sweep takes it for a dead
  // writer's between the close and the rename.
  const int locked = ::dup(fd_);
  if (locked < 0) return Fail(QStringLiteral("writing failed: %1").arg(SystemError(errno)));
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    const int number = errno;
    ::close(locked);
    return Fail(QStringLiteral("writing failed: %1").arg(SystemError(number)));
  }
  const QByteArray target = QFile::encodeName(target_);
  if (::rename(temporary_.constData(), target.constData()) != 0) {
    const int number = errno;
    ::close(locked);
    return Fail(number == EISDIR ? QStringLiteral("a folder stands at its name")
                                 : QStringLiteral("it cannot be replaced: %1").arg(SystemError(number)));
  }
  ::close(locked);
  Unfinished().erase(temporary_);
  temporary_.clear();
  if (options_.Sync) SyncFolder(QFile::encodeName(QFileInfo(target_).absolutePath()));
  return true;
}

bool Replace(const QString& LinuxPath, const QByteArray& Bytes, QString* Error, WriteOptions Options) {
  Replacement file(LinuxPath, Options);
  const bool ok = file.Open() && file.Write(Bytes) && file.Commit();
  if (!ok) SetError(Error, file.ErrorText());
  return ok;
}

bool ReplaceWithCopy(const QString& From, const QString& To, QString* Error) {
  RegularFile source(From, Links::Follow);
  if (!source.IsOpen()) {
    SetError(Error, QStringLiteral("%1 cannot be read: %2").arg(From, source.ErrorText()));
    return false;
  }
  Replacement copy(To, WriteOptions{source.Mode(), false});
  if (!copy.Open()) {
    SetError(Error, copy.ErrorText());
    return false;
  }
  QByteArray chunk(1 << 16, '\0');
  for (;;) {
    const qint64 n = source.Read(chunk.data(), chunk.size());
    if (n < 0) {
      SetError(Error, QStringLiteral("%1 cannot be read: %2").arg(From, source.ErrorText()));
      return false;
    }
    if (n == 0) break;
    if (!copy.Write(chunk.constData(), n)) {
      SetError(Error, copy.ErrorText());
      return false;
    }
  }
  if (!copy.Commit()) {
    SetError(Error, copy.ErrorText());
    return false;
  }
  return true;
}

bool Append(const QString& LinuxPath, const QByteArray& Bytes, QString* Error) {
  const QByteArray path = QFile::encodeName(LinuxPath);
  const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_mode & S_IWUSR)) {
      const bool written = WriteAll(fd, Bytes.constData(), Bytes.size());
      const int number = errno;
      ::close(fd);
      if (!written) SetError(Error, QStringLiteral("writing failed: %1").arg(SystemError(number)));
      return written;
    }
    ::close(fd);
  }
  // Missing, read-only, or not a plain file of its own: a new file takes the
  // name.
  return Replace(LinuxPath, Bytes, Error);
}

std::optional<mode_t> ModeOfRegularFile(const QString& LinuxPath) {
  struct stat st {};
  if (::lstat(QFile::encodeName(LinuxPath).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_mode & 07777;
}

// ---- reading ----------------------------------------------------------------

RegularFile::RegularFile(const QString& LinuxPath, Links How) {
  const bool refuseLinks = How == Links::Refuse;
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (refuseLinks ? O_NOFOLLOW : 0);
  const int fd = ::open(QFile::encodeName(LinuxPath).constData(), flags);
  if (fd < 0) {
    const int number = errno;
    struct stat st {};
    missing_ = number == ENOENT && ::lstat(QFile::encodeName(LinuxPath).constData(), &st) != 0;
    error_ = OpenFailure(number, refuseLinks);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error_ = SystemError(errno);
    ::close(fd);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    error_ = NotRegular(st.st_mode);
    ::close(fd);
    return;
  }
  fd_ = fd;
  size_ = st.st_size;
  mode_ = st.st_mode & 07777;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

qint64 RegularFile::Read(char* Data, qint64 Size) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::read(fd_, Data, static_cast<size_t>(Size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = SystemError(errno);
    return n;
  }
}

std::optional<QByteArray> RegularFile::ReadAll(qint64 MaxBytes) {
  if (fd_ < 0) return std::nullopt;
  const auto tooLarge = [&] {
    error_ = QStringLiteral("it is larger than %1 bytes").arg(MaxBytes);
    return std::nullopt;
  };
  if (size_ > MaxBytes) return tooLarge();
  QByteArray out;
  out.reserve(static_cast<qsizetype>(size_));
  char buffer[65536];
  // The file may grow while it is read: never more than one byte past the
  // bound.
  for (;;) {
    const qint64 want = std::min<qint64>(sizeof buffer, MaxBytes + 1 - out.size());
    const qint64 n = Read(buffer, want);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    out.append(buffer, static_cast<qsizetype>(n));
    if (out.size() > MaxBytes) return tooLarge();
  }
  return out;
}

std::optional<QByteArray> ReadRegularFile(const QString& LinuxPath, qint64 MaxBytes, Links How, QString* Error) {
  RegularFile file(LinuxPath, How);
  std::optional<QByteArray> bytes = file.ReadAll(MaxBytes);
  if (!bytes) SetError(Error, file.ErrorText());
  return bytes;
}

// ---- locks ------------------------------------------------------------------

int OpenLockFile(const QString& LinuxPath, bool Create, QString* Error, int* CreateErrno) {
  const QByteArray path = QFile::encodeName(LinuxPath);
  constexpr int common = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = Create ? ::open(path.constData(), O_RDWR | O_CREAT | common, 0644) : -1;
  if (CreateErrno) *CreateErrno = Create && fd < 0 ? errno : 0;
  if (fd < 0) fd = ::open(path.constData(), O_RDONLY | common);
  if (fd < 0) {
    SetError(Error, OpenFailure(errno, true));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    SetError(Error, NotRegular(st.st_mode));
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace SafeFile
