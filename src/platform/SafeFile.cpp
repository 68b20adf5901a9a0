#include "platform/SafeFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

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

}  // namespace

// ---- writing ----------------------------------------------------------------

Replacement::Replacement(const QString& LinuxPath, WriteOptions Options)
    : target_(QFileInfo(LinuxPath).absoluteFilePath()), options_(Options) {}

Replacement::~Replacement() { Abandon(); }

void Replacement::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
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
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Fail(QStringLiteral("no new file can be made in its folder: %1").arg(SystemError(errno)));
  fd_ = fd;
  temporary_ = temporary;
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
  if (::fchmod(fd_, mode) != 0) return Fail(QStringLiteral("its permissions cannot be set: %1").arg(SystemError(errno)));
  if (options_.Sync && ::fsync(fd_) != 0) return Fail(QStringLiteral("writing failed: %1").arg(SystemError(errno)));
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return Fail(QStringLiteral("writing failed: %1").arg(SystemError(errno)));
  const QByteArray target = QFile::encodeName(target_);
  if (::rename(temporary_.constData(), target.constData()) != 0) {
    const int number = errno;
    return Fail(number == EISDIR ? QStringLiteral("a folder stands at its name")
                                 : QStringLiteral("it cannot be replaced: %1").arg(SystemError(number)));
  }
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
