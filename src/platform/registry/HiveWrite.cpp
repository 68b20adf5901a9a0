// The locked write of the hives and the batches (see HiveWrite.h).
#include "platform/registry/HiveWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/TestSeam.h"
#include "platform/files/FileLock.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/HiveFileCache.h"

namespace RegistryHive {
namespace {

QString g_lastWriteFailure;

// Keeps why a write failed, in words a person can act on; returns Code.
qint32 WriteFailed(qint32 Code, const QString& Why) {
  g_lastWriteFailure = Why;
  return Code;
}

QString ErrnoText(int Error, const QString& Path) {
  switch (Error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("no space left on the disk for %1").arg(Path);
    case EROFS: return QStringLiteral("%1 is on a read-only file system").arg(Path);
    case EACCES:
    case EPERM: return QStringLiteral("no permission to write %1").arg(Path);
    default:
      return QStringLiteral("%1 could not be written (%2)").arg(Path, QString::fromLocal8Bit(std::strerror(Error)));
  }
}

// Temporary files are "<hive>.tmp-XXXXXX". Only a writer that holds the
// hive's lock makes one and renames it away before letting go, so one seen
// under the lock was left by a writer that died: without this, every kill
// in mid-write would leave a hive-sized file behind for good.
constexpr char kTempInfix[] = ".tmp-";

void RemoveLeftoverTempFiles(const QString& file) {
  const QFileInfo hive(file);
  const QString stem = hive.fileName() + QLatin1String(kTempInfix);
  SafeFile::RemoveDeadTemporaries(hive.absolutePath(),
                                  [&](const QString& name) { return SafeFile::IsTemporaryOf(name, stem); });
}

// Replaces the hive file with bytes; *written holds the new file open.
qint32 WriteHiveFile(const QString& file, const QByteArray& bytes, HeldFile* written) {
  const QByteArray target = QFile::encodeName(file);
  RemoveLeftoverTempFiles(file);
  QByteArray temp = target + kTempInfix + "XXXXXX";
  HeldFile fd(SafeFile::MakeLockedTemporary(temp, O_CLOEXEC));
  if (!fd.IsOpen())
    return WriteFailed(errno == EACCES || errno == EROFS ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED,
                       ErrnoText(errno, file));
  int failure = 0;
  bool ok = true;
  qsizetype done = 0;
  const qsizetype half = bytes.size() / 2;
  while (ok && done < bytes.size()) {
    const qsizetype chunk = done < half ? half - done : bytes.size() - done;
    const ssize_t n = ::write(fd.Fd(), bytes.constData() + done, static_cast<size_t>(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      failure = n < 0 ? errno : ENOSPC;
    } else {
      done += n;
    }
    if (done == half) TestSeam::HiveCrashPoint("temp-half-written");
  }
  // Others read the machine hive: keep the mode it had, else the usual one.
  struct stat st {};
  const mode_t mode = ::stat(target.constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  ok = ok && ::fchmod(fd.Fd(), mode) == 0 && ::fsync(fd.Fd()) == 0;
  if (!ok && failure == 0) failure = errno;
  // The new hive is held open for reading only: a file open for writing
  // would keep its file system from being made read-only.
  HeldFile reader;
  if (ok) {
    reader = HeldFile(::open(temp.constData(), O_RDONLY | O_CLOEXEC));
    ok = reader.IsOpen();
    if (!ok) failure = errno;
  }
  if (ok && ::close(fd.Release()) != 0) {
    ok = false;
    failure = errno;
  }
  if (ok) TestSeam::HiveCrashPoint("temp-synced");
  if (ok && ::rename(temp.constData(), target.constData()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temp.constData());
    return WriteFailed(ERROR_REGISTRY_IO_FAILED, ErrnoText(failure, file));
  }
  CountWrite();
  TestSeam::HiveCrashPoint("renamed");
  const int dir =
      ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  *written = std::move(reader);
  return ERROR_SUCCESS;
}

// The changes of an open batch to one hive: the hive as they leave it (what
// this process reads until the batch ends) and the changes themselves.
struct PendingHive {
  Hive hive = Hive::None;
  Key root;
  std::vector<Change> changes;
};

int g_batchDepth = 0;
std::map<QString, PendingHive> g_pending;  // by hive file path

// Applies changes to the hive under its lock, reading it again first, and
// writes it when they changed it. The result is that of the first change.
qint32 WriteUnderLock(Hive hive, const std::vector<Change>& changes, Created* created = nullptr) {
  if (!Writable(hive)) return ERROR_ACCESS_DENIED;
  const QString file = HiveFile(hive);
  const QString lockFile = file + QStringLiteral(".lock");
  FileLock::Failure lockFailure;
  // Without its lock a write could undo another process's write: it does
  // not go on. A link or a FIFO at the name is said as such, a failed open
  // or flock by its cause.
  const FileLock::Held lock = FileLock::Take(lockFile, true, &lockFailure);
  if (!lock.IsHeld()) {
    if (lockFailure.AtOpen && lockFailure.Errno == 0)
      return WriteFailed(ERROR_ACCESS_DENIED,
                         QStringLiteral("%1 cannot be used as a lock: %2").arg(lockFile, lockFailure.Why));
    if (lockFailure.AtOpen) return WriteFailed(ERROR_ACCESS_DENIED, ErrnoText(lockFailure.Errno, lockFile));
    return WriteFailed(ERROR_REGISTRY_IO_FAILED, QStringLiteral("the registry hive %1 cannot be written without its "
                                                                "lock: %2 %3")
                                                     .arg(file, lockFile, lockFailure.Why));
  }
  qint32 code = ERROR_SUCCESS;
  if (const Key* current = Load(hive, &code)) {
    TestSeam::HiveCrashPoint("locked");
    Key root = *current;
    bool changed = false;
    for (size_t i = 0; i < changes.size(); ++i) {
      const qint32 result = Apply(root, changes[i], changed, i == 0 ? created : nullptr);
      if (i == 0) code = result;
    }
    if (changed && (code == ERROR_SUCCESS || changes.size() > 1)) {
      const QByteArray bytes = SerializeHive(root, hive);
      const timespec writtenAt = Now();
      HeldFile written;
      const qint32 wrote = WriteHiveFile(file, bytes, &written);
      if (wrote == ERROR_SUCCESS)
        AdoptWritten(hive, bytes, std::move(written), writtenAt);
      else
        code = wrote;
    }
  } else if (code == ERROR_BADDB) {
    WriteFailed(code, QStringLiteral("the registry hive %1 is damaged").arg(file));
  }
  return code;  // the lock goes with its holder
}

}  // namespace

bool Writable(Hive hive) {
  g_lastWriteFailure.clear();
  if (hive == Hive::None) return false;
  const QString prefix = VirtualDrive::PrefixFolder();
  struct stat st {};
  if (hive == Hive::Machine &&
      ::stat(QFile::encodeName(prefix + QStringLiteral("/machine.readonly")).constData(), &st) == 0) {
    WriteFailed(ERROR_ACCESS_DENIED, QStringLiteral("the prefix %1 is marked read-only for machine-wide settings "
                                                    "(machine.readonly)")
                                         .arg(prefix));
    return false;
  }
  if (::access(QFile::encodeName(prefix).constData(), W_OK) != 0) {
    WriteFailed(ERROR_ACCESS_DENIED, ErrnoText(errno, prefix));
    return false;
  }
  const QString hiveFile = HiveFile(hive);
  if (::access(QFile::encodeName(hiveFile).constData(), W_OK) != 0 && errno != ENOENT) {
    WriteFailed(ERROR_ACCESS_DENIED, ErrnoText(errno, hiveFile));
    return false;
  }
  return true;
}

void ClearLastWriteFailure() { g_lastWriteFailure.clear(); }

qint32 Mutate(Hive hive, const Change& change, Created* created) {
  if (g_batchDepth == 0) return WriteUnderLock(hive, {change}, created);
  const QString file = HiveFile(hive);
  auto it = g_pending.find(file);
  if (it == g_pending.end()) {
    if (!Writable(hive)) return ERROR_ACCESS_DENIED;
    qint32 code = ERROR_SUCCESS;
    const Key* current = Load(hive, &code);
    if (!current) return code;
    it = g_pending.emplace(file, PendingHive{hive, *current, {}}).first;
  }
  bool changed = false;
  const qint32 code = Apply(it->second.root, change, changed, created);
  if (changed) it->second.changes.push_back(change);
  return code;
}

const Key* CurrentRoot(Hive hive, qint32* code) {
  if (g_batchDepth > 0)
    if (const auto it = g_pending.find(HiveFile(hive)); it != g_pending.end()) {
      *code = ERROR_SUCCESS;
      return &it->second.root;
    }
  return Load(hive, code);
}

void BeginBatch() { ++g_batchDepth; }

qint32 EndBatch() {
  if (g_batchDepth == 0 || --g_batchDepth > 0) return ERROR_SUCCESS;
  qint32 result = ERROR_SUCCESS;
  std::map<QString, PendingHive> pending;
  pending.swap(g_pending);
  for (const auto& [file, hive] : pending) {
    if (hive.changes.empty()) continue;
    const qint32 code = WriteUnderLock(hive.hive, hive.changes);
    if (result == ERROR_SUCCESS && code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) result = code;
  }
  return result;
}

QString LastWriteFailure() { return g_lastWriteFailure; }

}  // namespace RegistryHive
