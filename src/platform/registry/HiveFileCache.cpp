// The parsed-file cache of the hives (see HiveFileCache.h).
#include "platform/registry/HiveFileCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QSet>
#include <cerrno>
#include <map>
#include <optional>

#include "platform/files/VirtualDrive.h"

namespace RegistryHive {
namespace {

// What tells one version of a hive file from another. Every writer replaces
// the file (a new inode), and the file read last is held open, so its inode
// number cannot be handed to a newer file; size and times catch a file
// changed in place.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileIdentity Of(const struct stat& st) {
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

// The hive file as last read, and what it parses to.
struct Loaded {
  bool missing = true;
  FileIdentity identity;
  HeldFile file;
  // The file's time stamp was too close to the moment it was read to tell a
  // change made in place within the same clock tick: its bytes are compared
  // again until the stamp is old enough.
  bool recheckBytes = false;
  QByteArray raw;
  bool damaged = false;
  Key root;
};

// File time stamps come from a clock that may move in steps of a few
// milliseconds; a stamp at least this much older than the read is final.
constexpr qint64 kTimeStampTickNs = 50'000'000;

std::map<QString, Loaded> g_loaded;  // by hive file path; only the current prefix's
QSet<QString> g_reportedDamage;
FileActivity g_activity;

// The whole file from its start; none with errno set on failure.
std::optional<QByteArray> ReadAll(int fd) {
  QByteArray out;
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    out.append(buf, static_cast<int>(n));
    at += n;
  }
  return out;
}

qint64 Nanoseconds(const timespec& t) { return static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Whether a change in place made after the moment readAt could still carry
// the file's present time stamp.
bool StampTooRecent(const FileIdentity& identity, const timespec& readAt) {
  return Nanoseconds(identity.modified) > Nanoseconds(readAt) - kTimeStampTickNs;
}

void ReportDamage(const QString& file, const QString& error) {
  if (g_reportedDamage.contains(file)) return;
  g_reportedDamage.insert(file);
  qWarning("The registry hive %s is damaged (%s); it is left as it is and cannot be written.", qPrintable(file),
           qPrintable(error));
}

// Takes bytes read from file (held open as held) as the hive's present state.
void Adopt(Loaded& cached, Hive hive, const QString& file, QByteArray raw, HeldFile held, const timespec& readAt) {
  struct stat st {};
  cached = Loaded{};
  cached.missing = false;
  if (::fstat(held.Fd(), &st) == 0) cached.identity = FileIdentity::Of(st);
  cached.file = std::move(held);
  cached.recheckBytes = StampTooRecent(cached.identity, readAt);
  QString error;
  if (auto root = ParseHive(raw, hive, &error)) {
    cached.root = std::move(*root);
    g_reportedDamage.remove(file);
  } else {
    cached.damaged = true;
    ReportDamage(file, error);
  }
  cached.raw = std::move(raw);
}

// Parsed hives of other prefixes are let go, with the files they hold.
void ForgetOtherPrefixes(const QString& file) {
  const QString folder = file.left(file.lastIndexOf(u'/') + 1);
  for (auto it = g_loaded.begin(); it != g_loaded.end();)
    it = it->first.startsWith(folder) && it->first.indexOf(u'/', folder.size()) < 0 ? std::next(it)
                                                                                    : g_loaded.erase(it);
}

}  // namespace

QString HiveFile(Hive hive) {
  return VirtualDrive::PrefixFolder() +
         (hive == Hive::Machine ? QStringLiteral("/system.reg") : QStringLiteral("/user.reg"));
}

timespec Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// The parsed form is kept while the file is the same one; a changed file is
// read again.
const Key* Load(Hive hive, qint32* code) {
  const QString file = HiveFile(hive);
  ForgetOtherPrefixes(file);
  Loaded& cached = g_loaded[file];
  const QByteArray path = QFile::encodeName(file);
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) {
    if (errno != ENOENT) {
      *code = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    if (!cached.missing) cached = Loaded{};
    g_reportedDamage.remove(file);
  } else if (cached.missing || !(FileIdentity::Of(st) == cached.identity)) {
    const timespec readAt = Now();
    HeldFile held(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!held.IsOpen() && errno != ENOENT) {
      *code = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    ++g_activity.Opens;
    auto raw = held.IsOpen() ? ReadAll(held.Fd()) : std::optional<QByteArray>(QByteArray());
    if (!raw) {
      *code = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    if (held.IsOpen())
      Adopt(cached, hive, file, std::move(*raw), std::move(held), readAt);
    else
      cached = Loaded{};  // removed between the two looks
  } else if (cached.recheckBytes) {
    const timespec readAt = Now();
    auto raw = ReadAll(cached.file.Fd());
    if (raw && *raw != cached.raw) {
      Adopt(cached, hive, file, std::move(*raw), std::move(cached.file), readAt);
    } else if (raw) {
      cached.recheckBytes = StampTooRecent(cached.identity, readAt);
    }
  }
  if (cached.damaged) {
    *code = ERROR_BADDB;
    return nullptr;
  }
  *code = ERROR_SUCCESS;
  return &cached.root;
}

void AdoptWritten(Hive hive, const QByteArray& bytes, HeldFile written, const timespec& writtenAt) {
  const QString file = HiveFile(hive);
  Adopt(g_loaded[file], hive, file, bytes, std::move(written), writtenAt);
}

void CountWrite() { ++g_activity.Writes; }

FileActivity Activity() { return g_activity; }

}  // namespace RegistryHive
