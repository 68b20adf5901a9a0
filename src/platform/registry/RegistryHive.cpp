// The registry stand-in over the two hive files of the prefix (see
// RegistryHive.h for the storage, sharing and rights rules it keeps).
#include "platform/registry/RegistryHive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/TestSeam.h"
#include "platform/files/FileLock.h"
#include "platform/registry/RegFile.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/Windows1252.h"

namespace RegistryHive {
namespace {

enum class Hive { None, Machine, User };

struct Value {
  QString name;
  quint32 type = REG_NONE;
  QByteArray data;
};

struct Key {
  QString name;
  QString className;
  std::vector<Value> values;
  std::vector<Key> children;
};

struct Handle {
  Hive hive = Hive::None;
  QStringList path;  // below the hive's root, in the stored spelling
  quint32 access = 0;
  // The predefined roots exist even when their place in the hive does not
  // (HKEY_CLASSES_ROOT before anything was written below it).
  bool predefined = false;
  // The write rights of access were found allowed when the handle was
  // opened; keys opened below it with no more rights need no new test.
  bool writeChecked = false;
};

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

constexpr quint32 kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x0020u /* create link */ |
                                 0x10000u /* delete */ | 0x40000u /* write DAC */ | 0x80000u /* write owner */;

// File time stamps come from a clock that may move in steps of a few
// milliseconds; a stamp at least this much older than the read is final.
constexpr qint64 kTimeStampTickNs = 50'000'000;

std::map<QString, Loaded> g_loaded;  // by hive file path; only the current prefix's
QSet<QString> g_reportedDamage;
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
    default: return QStringLiteral("%1 could not be written (%2)").arg(Path, QString::fromLocal8Bit(std::strerror(Error)));
  }
}
std::map<HKEY, Handle> g_handles;
HKEY g_nextHandle = 0x100;
FileActivity g_activity;

QString HiveFile(Hive hive) {
  return VirtualDrive::PrefixFolder() + (hive == Hive::Machine ? QStringLiteral("/system.reg") : QStringLiteral("/user.reg"));
}

QString RootName(Hive hive) {
  return hive == Hive::Machine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

// What the ANSI code page makes of a name, so that lookups and the file agree.
QString Ansi(const QString& s) { return Windows1252::ToUnicode(Windows1252::FromUnicode(s)); }

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool HasLineBreak(const QString& s) { return s.contains(u'\r') || s.contains(u'\n'); }

QStringList SplitNames(const QString& subKey) {
  QStringList parts = subKey.split(u'\\', Qt::SkipEmptyParts);
  for (QString& p : parts) p = Ansi(p);
  return parts;
}

template <typename K>
K* Child(K* key, const QString& name) {
  if (!key) return nullptr;
  for (auto& c : key->children)
    if (SameName(c.name, name)) return &c;
  return nullptr;
}

template <typename K>
K* Find(K& root, const QStringList& path) {
  K* k = &root;
  for (const QString& p : path) {
    k = Child(k, p);
    if (!k) return nullptr;
  }
  return k;
}

template <typename K>
auto FindValue(K* key, const QString& name) -> decltype(&key->values[0]) {
  for (auto& v : key->values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

// Creates what is missing of path below key; the keys it creates get
// className. Returns the last key; *made gets the stored spelling of path.
Key* Ensure(Key& root, const QStringList& path, const QString& className, bool* created = nullptr,
            QStringList* made = nullptr) {
  Key* k = &root;
  for (const QString& p : path) {
    Key* c = Child(k, p);
    if (!c) {
      k->children.push_back(Key{p, className, {}, {}});
      c = &k->children.back();
      if (created) *created = true;
    }
    if (made) *made << c->name;
    k = c;
  }
  return k;
}

void PutValue(Key& key, const QString& name, quint32 type, const QByteArray& data, bool* changed = nullptr) {
  if (Value* v = FindValue(&key, name)) {
    if (v->type == type && v->data == data) return;
    v->type = type;
    v->data = data;
  } else {
    key.values.push_back(Value{name, type, data});
  }
  if (changed) *changed = true;
}

bool RemoveValue(Key& key, const QString& name) {
  for (auto it = key.values.begin(); it != key.values.end(); ++it)
    if (SameName(it->name, name)) {
      key.values.erase(it);
      return true;
    }
  return false;
}

bool RemoveKey(Key& root, QStringList path) {
  if (path.isEmpty()) return false;
  const QString last = path.takeLast();
  Key* parent = Find(root, path);
  if (!parent) return false;
  for (auto it = parent->children.begin(); it != parent->children.end(); ++it)
    if (SameName(it->name, last)) {
      parent->children.erase(it);
      return true;
    }
  return false;
}

std::optional<Key> ParseHive(const QByteArray& raw, Hive hive, QString* error) {
  Key root;
  int line = 0;
  const auto sections = RegFile::Parse(raw, &line);
  if (!sections) {
    *error = QStringLiteral("line %1 cannot be read").arg(line);
    return std::nullopt;
  }
  for (const RegFile::Section& s : *sections) {
    QStringList path = s.KeyPath.split(u'\\', Qt::SkipEmptyParts);
    if (path.isEmpty() || !SameName(path.front(), RootName(hive))) {
      *error = QStringLiteral("the key [%1] is not under %2").arg(s.KeyPath, RootName(hive));
      return std::nullopt;
    }
    path.removeFirst();
    if (s.Delete) {
      RemoveKey(root, path);
      continue;
    }
    Key* k = Ensure(root, path, QString());
    if (s.ClassName) k->className = *s.ClassName;
    for (const RegFile::Value& v : s.Values) {
      if (v.Delete) RemoveValue(*k, v.Name);
      else PutValue(*k, v.Name, v.Type, v.Data);
    }
  }
  return root;
}

void AddSections(const Key& key, const QString& path, QVector<RegFile::Section>& out, bool isRoot) {
  if (!isRoot || !key.values.empty() || !key.className.isEmpty()) {
    RegFile::Section s;
    s.KeyPath = path;
    if (!key.className.isEmpty()) s.ClassName = key.className;
    for (const Value& v : key.values) s.Values.push_back(RegFile::Value{v.name, v.type, v.data, false});
    out.push_back(s);
  }
  for (const Key& c : key.children) AddSections(c, path + u'\\' + c.name, out, false);
}

QByteArray SerializeHive(const Key& root, Hive hive) {
  QVector<RegFile::Section> sections;
  AddSections(root, RootName(hive), sections, true);
  return RegFile::Write(sections);
}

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

timespec Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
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
    it = it->first.startsWith(folder) && it->first.indexOf(u'/', folder.size()) < 0 ? std::next(it) : g_loaded.erase(it);
}

// The hive as the file holds it now. The parsed form is kept while the file
// is the same one; a changed file is read again. On failure *code is set and
// the result is null.
const Loaded* Load(Hive hive, qint32* code) {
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
    if (held.IsOpen()) Adopt(cached, hive, file, std::move(*raw), std::move(held), readAt);
    else cached = Loaded{};  // removed between the two looks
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
  return &cached;
}

bool Writable(Hive hive) {
  g_lastWriteFailure.clear();
  if (hive == Hive::None) return false;
  const QString prefix = VirtualDrive::PrefixFolder();
  struct stat st {};
  if (hive == Hive::Machine && ::stat(QFile::encodeName(prefix + QStringLiteral("/machine.readonly")).constData(), &st) == 0) {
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
  ++g_activity.Writes;
  TestSeam::HiveCrashPoint("renamed");
  const int dir = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  *written = std::move(reader);
  return ERROR_SUCCESS;
}

// One change of a hive, kept as data so that a batch can apply it again to
// the hive as it is when the batch ends.
struct Change {
  enum class Kind { CreateKeys, SetValue, DeleteValue, DeleteKey } kind;
  QStringList base;  // the handle's path
  bool predefined = false;
  QStringList names;  // keys below base (CreateKeys, DeleteKey)
  QString className;
  QString valueName;
  quint32 type = REG_NONE;
  QByteArray data;
};

// What applying a CreateKeys change found.
struct Created {
  QStringList path;
  bool any = false;
};

qint32 Apply(Key& root, const Change& c, bool& changed, Created* created = nullptr) {
  // A predefined root's place is made when something is put there.
  const bool puts = c.kind == Change::Kind::CreateKeys || c.kind == Change::Kind::SetValue;
  Key* base = c.predefined && puts ? Ensure(root, c.base, QString()) : Find(root, c.base);
  if (!base) return c.predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  switch (c.kind) {
    case Change::Kind::CreateKeys: {
      Created made;
      Ensure(*base, c.names, c.className, &made.any, &made.path);
      changed = changed || made.any;
      if (created) *created = made;
      return ERROR_SUCCESS;
    }
    case Change::Kind::SetValue: PutValue(*base, c.valueName, c.type, c.data, &changed); return ERROR_SUCCESS;
    case Change::Kind::DeleteValue:
      if (!RemoveValue(*base, c.valueName)) return ERROR_FILE_NOT_FOUND;
      changed = true;
      return ERROR_SUCCESS;
    case Change::Kind::DeleteKey: {
      QStringList path = c.base + c.names;
      if (!RemoveKey(root, path)) return ERROR_FILE_NOT_FOUND;
      changed = true;
      return ERROR_SUCCESS;
    }
  }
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
  if (const Loaded* current = Load(hive, &code)) {
    TestSeam::HiveCrashPoint("locked");
    Key root = current->root;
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
      if (wrote == ERROR_SUCCESS) Adopt(g_loaded[file], hive, file, bytes, std::move(written), writtenAt);
      else code = wrote;
    }
  } else if (code == ERROR_BADDB) {
    WriteFailed(code, QStringLiteral("the registry hive %1 is damaged").arg(file));
  }
  return code;  // the lock goes with its holder

}

// Makes one change: at once, or within the open batch.
qint32 Mutate(Hive hive, const Change& change, Created* created = nullptr) {
  if (g_batchDepth == 0) return WriteUnderLock(hive, {change}, created);
  const QString file = HiveFile(hive);
  auto it = g_pending.find(file);
  if (it == g_pending.end()) {
    if (!Writable(hive)) return ERROR_ACCESS_DENIED;
    qint32 code = ERROR_SUCCESS;
    const Loaded* current = Load(hive, &code);
    if (!current) return code;
    it = g_pending.emplace(file, PendingHive{hive, current->root, {}}).first;
  }
  bool changed = false;
  const qint32 code = Apply(it->second.root, change, changed, created);
  if (changed) it->second.changes.push_back(change);
  return code;
}

// The root of the hive as this process sees it: with the changes of an
// open batch.
const Key* CurrentRoot(Hive hive, qint32* code) {
  if (g_batchDepth > 0)
    if (const auto it = g_pending.find(HiveFile(hive)); it != g_pending.end()) {
      *code = ERROR_SUCCESS;
      return &it->second.root;
    }
  const Loaded* loaded = Load(hive, code);
  return loaded ? &loaded->root : nullptr;
}

std::optional<Handle> Resolve(HKEY key) {
  switch (key) {
    case HKEY_LOCAL_MACHINE: return Handle{Hive::Machine, {}, KEY_ALL_ACCESS, true};
    case HKEY_CURRENT_USER: return Handle{Hive::User, {}, KEY_ALL_ACCESS, true};
    case HKEY_CLASSES_ROOT:
      return Handle{Hive::Machine, {QStringLiteral("Software"), QStringLiteral("Classes")}, KEY_ALL_ACCESS, true};
    case HKEY_CURRENT_CONFIG:
      return Handle{Hive::Machine,
                    {QStringLiteral("System"), QStringLiteral("CurrentControlSet"),
                     QStringLiteral("Hardware Profiles"), QStringLiteral("Current")},
                    KEY_ALL_ACCESS, true};
    case HKEY_USERS:
    case HKEY_PERFORMANCE_DATA:
    case HKEY_DYN_DATA: return Handle{Hive::None, {}, KEY_READ, true};
    default: break;
  }
  const auto it = g_handles.find(key);
  if (it == g_handles.end()) return std::nullopt;
  return it->second;
}

HKEY NewHandle(const Handle& h) {
  const HKEY id = g_nextHandle++;
  g_handles[id] = h;
  return id;
}

// The handle's key in a loaded hive; a predefined root whose place is
// missing reads as an empty key.
const Key* KeyOf(const Key& root, const Handle& h) {
  static const Key kEmpty;
  const Key* k = Find(root, h.path);
  return k ? k : (h.predefined ? &kEmpty : nullptr);
}

// Resolves key and loads its hive for reading. For the empty roots the
// result is null with *code 0.
const Key* ReadKey(HKEY key, qint32* code) {
  const auto h = Resolve(key);
  if (!h) {
    *code = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  *code = ERROR_SUCCESS;
  if (h->hive == Hive::None) return nullptr;
  const Key* root = CurrentRoot(h->hive, code);
  if (!root) return nullptr;
  const Key* k = KeyOf(*root, *h);
  if (!k) *code = ERROR_KEY_DELETED;
  return k;
}

Change ChangeOf(Change::Kind kind, const Handle& h) {
  Change c{kind, h.path, h.predefined, {}, {}, {}, REG_NONE, {}};
  return c;
}

}  // namespace

qint32 OpenKey(HKEY key, const QString& subKey, quint32 access, HKEY* result) {
  if (result) *result = 0;
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  const QStringList parts = SplitNames(subKey);
  Handle opened{h->hive, h->path, access, h->predefined && parts.isEmpty(), false};
  if (h->hive == Hive::None) {
    if (!parts.isEmpty()) return ERROR_FILE_NOT_FOUND;
    if (access & kWriteRights) return ERROR_ACCESS_DENIED;
  } else {
    qint32 code = ERROR_SUCCESS;
    const Key* root = CurrentRoot(h->hive, &code);
    if (!root) return code;
    const Key* k = KeyOf(*root, *h);
    if (!k) return ERROR_KEY_DELETED;
    for (const QString& p : parts) {
      k = Child(k, p);
      if (!k) return ERROR_FILE_NOT_FOUND;
      opened.path << k->name;
    }
    const quint32 wanted = access & kWriteRights;
    const bool checkedAbove = h->writeChecked && (h->access & wanted) == wanted;
    if (wanted && !checkedAbove && !Writable(h->hive)) return ERROR_ACCESS_DENIED;
    if (wanted && checkedAbove) g_lastWriteFailure.clear();
    opened.writeChecked = wanted != 0;
  }
  if (result) *result = NewHandle(opened);
  return ERROR_SUCCESS;
}

qint32 CreateKey(HKEY key, const QString& subKey, const QString& className, quint32 access, HKEY* result,
                 quint32* disposition) {
  if (result) *result = 0;
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  if (HasLineBreak(subKey) || HasLineBreak(className)) return ERROR_INVALID_PARAMETER;
  // What exists already is opened as it is, as long as the rights allow.
  HKEY existing = 0;
  const qint32 opened = OpenKey(key, subKey, access, &existing);
  if (opened != ERROR_FILE_NOT_FOUND) {
    if (opened == ERROR_SUCCESS && disposition) *disposition = REG_OPENED_EXISTING_KEY;
    if (result) *result = existing;
    else if (existing) CloseKey(existing);
    return opened;
  }
  if (h->hive == Hive::None || !(h->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  Change change = ChangeOf(Change::Kind::CreateKeys, *h);
  change.names = SplitNames(subKey);
  change.className = Ansi(className);
  Created created;
  const qint32 code = Mutate(h->hive, change, &created);
  if (code != ERROR_SUCCESS) return code;
  if (disposition) *disposition = created.any ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  // The write itself tested the rights.
  if (result) *result = NewHandle(Handle{h->hive, h->path + created.path, access, false, (access & kWriteRights) != 0});
  return ERROR_SUCCESS;
}

qint32 CloseKey(HKEY key) {
  if (key >= HKEY_CLASSES_ROOT && key <= HKEY_DYN_DATA) return ERROR_SUCCESS;
  return g_handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

qint32 QueryValue(HKEY key, const QString& name, quint32* type, unsigned char* data, quint32* size) {
  qint32 code;
  const Key* k = ReadKey(key, &code);
  if (!k) return code == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : code;
  const Value* v = FindValue(k, Ansi(name));
  if (!v) return ERROR_FILE_NOT_FOUND;
  const auto needed = static_cast<quint32>(v->data.size());
  if (type) *type = v->type;
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (!size) return ERROR_INVALID_PARAMETER;
  const quint32 room = *size;
  *size = needed;
  if (room < needed) return ERROR_MORE_DATA;
  if (needed) std::memcpy(data, v->data.constData(), needed);
  return ERROR_SUCCESS;
}

qint32 SetValue(HKEY key, const QString& name, quint32 type, const QByteArray& data) {
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  if (h->hive == Hive::None || !(h->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (HasLineBreak(name)) return ERROR_INVALID_PARAMETER;
  Change change = ChangeOf(Change::Kind::SetValue, *h);
  change.valueName = Ansi(name);
  change.type = type;
  change.data = data;
  return Mutate(h->hive, change);
}

qint32 DeleteValue(HKEY key, const QString& name) {
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  if (h->hive == Hive::None || !(h->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  Change change = ChangeOf(Change::Kind::DeleteValue, *h);
  change.valueName = Ansi(name);
  return Mutate(h->hive, change);
}

qint32 DeleteKey(HKEY key, const QString& subKey) {
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  Change change = ChangeOf(Change::Kind::DeleteKey, *h);
  change.names = SplitNames(subKey);
  if (change.names.isEmpty()) return ERROR_INVALID_PARAMETER;
  if (h->hive == Hive::None) return ERROR_FILE_NOT_FOUND;
  return Mutate(h->hive, change);
}

qint32 QueryInfoKey(HKEY key, quint32* subKeys, quint32* values, QString* className) {
  qint32 code;
  const Key* k = ReadKey(key, &code);
  if (code != ERROR_SUCCESS) return code;
  if (subKeys) *subKeys = k ? static_cast<quint32>(k->children.size()) : 0;
  if (values) *values = k ? static_cast<quint32>(k->values.size()) : 0;
  if (className) *className = k ? k->className : QString();
  return ERROR_SUCCESS;
}

qint32 EnumKey(HKEY key, quint32 index, QString* name) {
  qint32 code;
  const Key* k = ReadKey(key, &code);
  if (code != ERROR_SUCCESS) return code;
  if (!k || index >= k->children.size()) return ERROR_NO_MORE_ITEMS;
  if (name) *name = k->children[index].name;
  return ERROR_SUCCESS;
}

qint32 EnumValue(HKEY key, quint32 index, QString* name, quint32* type, QByteArray* data) {
  qint32 code;
  const Key* k = ReadKey(key, &code);
  if (code != ERROR_SUCCESS) return code;
  if (!k || index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = k->values[index];
  if (name) *name = v.name;
  if (type) *type = v.type;
  if (data) *data = v.data;
  return ERROR_SUCCESS;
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

FileActivity Activity() { return g_activity; }

QString LastWriteFailure() { return g_lastWriteFailure; }

}  // namespace RegistryHive
