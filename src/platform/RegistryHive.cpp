// The registry stand-in over the two hive files of the prefix (see
// RegistryHive.h for the storage, sharing and rights rules it keeps).
#include "platform/RegistryHive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/RegFile.h"
#include "platform/SafeFile.h"
#include "platform/VirtualDrive.h"
#include "platform/Windows1252.h"

namespace RegistryHive {
namespace {

// Keeps two registry trees as text files and serves handle-based calls on them. A handle holds a
// path, not a pointer, so the key is looked up anew in the loaded tree when a call needs it. Reads
// reach the file through Load, which caches the parsed tree per hive file; changes go through
// Mutate, which takes the lock, loads, edits a copy of the tree and replaces the file. The cached
// tree is not edited in place: the next Load notices the new bytes and parses them. Hive::None
// marks roots without a file and must be turned away before HiveFile or Load is reached.
enum class Hive { None, Machine, User };

struct Value {
  QString name;
  quint32 type = REG_NONE;
  QByteArray data;
};

// Vectors rather than maps keep creation order, which the enumeration calls and the written file
// both follow. Adding a child may move its siblings in memory, so a Key pointer into the same
// vector must not be used after a push_back.
struct Key {
  QString name;
  QString className;
  std::vector<Value> values;
  std::vector<Key> children;
};

// Because only the path is kept, a handle whose key was deleted turns stale without any
// bookkeeping, and it works again if a key is created under the same path.
struct Handle {
  Hive hive = Hive::None;
  QStringList path;  // below the hive's root, in the stored spelling
  quint32 access = 0;
  // The predefined roots exist even when their place in the hive does not
  // (HKEY_CLASSES_ROOT before anything was written below it).
  bool predefined = false;
};

// The last bytes read from a hive file and what they parse to.
struct Loaded {
  // Told apart from an empty raw so that a hive file that appears with no bytes is still noticed
  // as a change.
  bool missing = true;
  QByteArray raw;
  bool damaged = false;
  Key root;
};

// KEY_READ (0x20019) shares no bit with this mask, while KEY_WRITE (0x20006) matches through its
// two low rights. The standard-rights bit 0x20000 is in both of them and is therefore left out
// here.
constexpr quint32 kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x0020u /* create link */ |
                                 0x10000u /* delete */ | 0x40000u /* write DAC */ | 0x80000u /* write owner */;

std::map<QString, Loaded> g_loaded;  // by hive file path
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

// Empty parts vanish, so "\A\\B\" gives A and B. The code page conversion happens here, before any
// comparison, because the names in the tree have been through it too.
QStringList SplitNames(const QString& subKey) {
  QStringList parts = subKey.split(u'\\', Qt::SkipEmptyParts);
  for (QString& p : parts) p = Ansi(p);
  return parts;
}

// A template so that the same search serves the const tree of a reader and the mutable copy of a
// writer. A null key is passed through as "not found".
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

// The decltype only borrows the element type, const or not, and is never evaluated, so an empty
// value list is fine. Unlike Child, this needs a key that is not null.
template <typename K>
auto FindValue(K* key, const QString& name) -> decltype(&key->values[0]) {
  for (auto& v : key->values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

// Creates what is missing of path below key; the keys it creates get
// className. Returns the last key.
Key* Ensure(Key& root, const QStringList& path, const QString& className, bool* created = nullptr) {
  Key* k = &root;
  for (const QString& p : path) {
    Key* c = Child(k, p);
    if (!c) {
      k->children.push_back(Key{p, className, {}, {}});
      // The pointer is taken after the push_back, since growing the vector may have moved its
      // elements.
      c = &k->children.back();
      if (created) *created = true;
    }
    k = c;
  }
  return k;
}

void PutValue(Key& key, const QString& name, quint32 type, const QByteArray& data, bool* changed = nullptr) {
  if (Value* v = FindValue(&key, name)) {
    // Storing identical data leaves *changed alone, which is what lets Mutate skip the file write.
    if (v->type == type && v->data == data) return;
    // The name is not touched, so a value first stored as "Path" keeps that spelling and its
    // position when "PATH" is set later.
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
  // An empty path means the hive's root, which has no parent to be erased from and cannot be
  // removed.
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

// Applies the sections in file order as edits to an empty tree: a key listed twice is merged, a
// later value replaces an earlier one, and a delete entry affects only what came before it. One
// bad line or one section under a foreign root rejects the whole hive, so a partly understood file
// is never written back.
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
    // Parents that have no section of their own are made on the way, with an empty class.
    Key* k = Ensure(root, path, QString());
    if (s.ClassName) k->className = *s.ClassName;
    for (const RegFile::Value& v : s.Values) {
      if (v.Delete) RemoveValue(*k, v.Name);
      else PutValue(*k, v.Name, v.Type, v.Data);
    }
  }
  return root;
}

// Walks the tree parent first, so reading the text back recreates keys in the same order. Each key
// below the root gets a section even without values, as it would otherwise be lost on the next
// read; the root gets one only when it has something to store.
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

// Reads the whole file; none with errno set when it cannot be opened.
std::optional<QByteArray> ReadFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  QByteArray out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal that arrives before any data was read is no failure; the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, and Load decides by errno whether the hive is missing or
      // unreadable.
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<int>(n));
  }
  ::close(fd);
  return out;
}

// The hive as the file holds it now. On failure *code is set and the result
// is null.
const Loaded* Load(Hive hive, qint32* code) {
  const QString file = HiveFile(hive);
  Loaded& cached = g_loaded[file];
  const auto raw = ReadFile(file);
  // Only a file that does not exist counts as an empty hive. Treating a permission or read error
  // the same way would let the next write replace real contents with an almost empty tree.
  if (!raw && errno != ENOENT) {
    *code = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  const bool missing = !raw;
  // A full byte comparison decides whether the parsed tree can be reused, so it does not depend on
  // timestamps. The missing test comes first because *raw may not be read when there is no file.
  if (missing || cached.missing != missing || cached.raw != *raw) {
    cached = Loaded{};
    cached.missing = missing;
    if (!missing) {
      cached.raw = *raw;
      QString error;
      if (auto root = ParseHive(*raw, hive, &error)) {
        cached.root = std::move(*root);
      } else {
        // The raw bytes stay cached beside this flag, so the same damaged file is refused again
        // without another parse.
        cached.damaged = true;
        if (!g_reportedDamage.contains(file)) {
          g_reportedDamage.insert(file);
          qWarning("The registry hive %s is damaged (%s); it is left as it is and cannot be written.",
                   qPrintable(file), qPrintable(error));
        }
      }
    }
    // Once the file reads well or is gone, a later damage is reported again.
    if (!cached.damaged) g_reportedDamage.remove(file);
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
  if (hive == Hive::Machine && QFile::exists(prefix + QStringLiteral("/machine.readonly"))) {
    WriteFailed(ERROR_ACCESS_DENIED, QStringLiteral("the prefix %1 is marked read-only for machine-wide settings "
                                                    "(machine.readonly)")
                                         .arg(prefix));
    return false;
  }
  const QString hiveFile = HiveFile(hive);
  const QByteArray file = QFile::encodeName(hiveFile);
  const QByteArray folder = QFile::encodeName(prefix);
  if (::access(folder.constData(), W_OK) != 0) {
    WriteFailed(ERROR_ACCESS_DENIED, ErrnoText(errno, prefix));
    return false;
  }
  if (::access(file.constData(), F_OK) == 0 && ::access(file.constData(), W_OK) != 0) {
    WriteFailed(ERROR_ACCESS_DENIED, ErrnoText(errno, hiveFile));
    return false;
  }
  return true;
}

// The crash-safety tests end a writer at one step of the replacement, as a
// kill at that moment would: VASKOR_HIVE_CRASH_AT names the step ("locked",
// "temp-half-written", "temp-synced" or "renamed"). Read once; no real run
// sets it.
void CrashPointForTesting(const char* step) {
  static const QByteArray wanted = qgetenv("VASKOR_HIVE_CRASH_AT");
  if (!wanted.isEmpty() && wanted == step) ::kill(::getpid(), SIGKILL);
}

// Temporary files are "<hive>.tmp-XXXXXX". Only a writer that holds the
// hive's lock makes one and renames it away before letting go, so one seen
// under the lock was left by a writer that died: without this, every kill
// in mid-write would leave a hive-sized file behind for good.
constexpr char kTempInfix[] = ".tmp-";

void RemoveLeftoverTempFiles(const QString& file) {
  const QFileInfo hive(file);
  QDir folder = hive.absoluteDir();
  // The hive's own name is part of the pattern because the other hive has a separate lock, and its
  // writer may be using a temporary file right now.
  const QString stem = hive.fileName() + QLatin1String(kTempInfix);
  for (const QString& name : folder.entryList({stem + QStringLiteral("??????")}, QDir::Files | QDir::Hidden))
    folder.remove(name);
}

qint32 WriteHiveFile(const QString& file, const QByteArray& bytes) {
  const QByteArray target = QFile::encodeName(file);
  RemoveLeftoverTempFiles(file);
  QByteArray temp = target + kTempInfix + "XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return WriteFailed(errno == EACCES || errno == EROFS ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED,
                       ErrnoText(errno, file));
  int failure = 0;
  bool ok = true;
  qsizetype done = 0;
  const qsizetype half = bytes.size() / 2;
  while (ok && done < bytes.size()) {
    const qsizetype chunk = done < half ? half - done : bytes.size() - done;
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      failure = n < 0 ? errno : ENOSPC;
    } else {
      done += n;
    }
    if (done == half) CrashPointForTesting("temp-half-written");
  }
  // Others read the machine hive: keep the mode it had, else the usual one.
  struct stat st {};
  const mode_t mode = ::stat(target.constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  if (!ok && failure == 0) failure = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok) CrashPointForTesting("temp-synced");
  if (ok && ::rename(temp.constData(), target.constData()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temp.constData());
    return WriteFailed(ERROR_REGISTRY_IO_FAILED, ErrnoText(failure, file));
  }
  CrashPointForTesting("renamed");
  const int dir = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ERROR_SUCCESS;
}

// Applies change to the hive under its lock and writes it when change
// reports a change. change returns the call's result code.
qint32 Mutate(Hive hive, const std::function<qint32(Key& root, bool& changed)>& change) {
  if (!Writable(hive)) return ERROR_ACCESS_DENIED;
  const QString file = HiveFile(hive);
  const QString lockFile = file + QStringLiteral(".lock");
  QString lockWhy;
  int lockFailure = 0;
  const int lock = SafeFile::OpenLockFile(lockFile, true, &lockWhy, &lockFailure);
  // A link or a FIFO at the name is said as such; a failed open by its cause.
  if (lock < 0)
    return WriteFailed(ERROR_ACCESS_DENIED, lockFailure != 0 && lockFailure != ELOOP
                                                ? ErrnoText(lockFailure, lockFile)
                                                : QStringLiteral("%1 cannot be used as a lock: %2").arg(lockFile, lockWhy));
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  qint32 code = ERROR_SUCCESS;
  if (const Loaded* current = Load(hive, &code)) {
    CrashPointForTesting("locked");
    Key root = current->root;
    bool changed = false;
    code = change(root, changed);
    // The next call reads the written file back like any other reader, so
    // this process sees exactly what the others see.
    if (code == ERROR_SUCCESS && changed) code = WriteHiveFile(file, SerializeHive(root, hive));
  } else if (code == ERROR_BADDB) {
    WriteFailed(code, QStringLiteral("the registry hive %1 is damaged").arg(file));
  }
  ::close(lock);  // releases the lock
  return code;
}

// Predefined roots carry full rights even when the hive is read-only; a write through them is then
// refused by Mutate.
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

// Numbers of closed handles are not handed out again as the counter goes up, so using one gives
// ERROR_INVALID_HANDLE instead of reaching another key.
HKEY NewHandle(const Handle& h) {
  const HKEY id = g_nextHandle++;
  g_handles[id] = h;
  return id;
}

// The handle's key in a loaded hive; a predefined root whose place is
// missing reads as an empty key.
const Key* KeyOf(const Key& root, const Handle& h) {
  // Static because a pointer to it is returned.
  static const Key kEmpty;
  const Key* k = Find(root, h.path);
  return k ? k : (h.predefined ? &kEmpty : nullptr);
}

// The same for a change: a predefined root's place is made when needed.
Key* KeyForChange(Key& root, const Handle& h) {
  // Making the root's place does not count as a change by itself. It reaches the file only
  // together with the value or key the caller adds.
  return h.predefined ? Ensure(root, h.path, QString()) : Find(root, h.path);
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
  const Loaded* loaded = Load(h->hive, code);
  if (!loaded) return nullptr;
  const Key* k = KeyOf(loaded->root, *h);
  if (!k) *code = ERROR_KEY_DELETED;
  return k;
}

}  // namespace

qint32 OpenKey(HKEY key, const QString& subKey, quint32 access, HKEY* result) {
  if (result) *result = 0;
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  const QStringList parts = SplitNames(subKey);
  // Reopening a root with an empty subkey keeps its tolerance for a missing place; a real subkey
  // must exist in the hive.
  Handle opened{h->hive, h->path, access, h->predefined && parts.isEmpty()};
  if (h->hive == Hive::None) {
    if (!parts.isEmpty()) return ERROR_FILE_NOT_FOUND;
    if (access & kWriteRights) return ERROR_ACCESS_DENIED;
  } else {
    qint32 code = ERROR_SUCCESS;
    const Loaded* loaded = Load(h->hive, &code);
    if (!loaded) return code;
    const Key* k = KeyOf(loaded->root, *h);
    if (!k) return ERROR_KEY_DELETED;
    // Walked step by step instead of with Find to record the stored spelling: opening
    // "software\VENDOR" yields a handle with the path "Software\Vendor" if the keys were created
    // so.
    for (const QString& p : parts) {
      k = Child(k, p);
      if (!k) return ERROR_FILE_NOT_FOUND;
      opened.path << k->name;
    }
    // Checked after the walk, so a missing key reports ERROR_FILE_NOT_FOUND even on a read-only
    // hive. CreateKey relies on that code to know that it has something to create.
    if ((access & kWriteRights) && !Writable(h->hive)) return ERROR_ACCESS_DENIED;
  }
  if (result) *result = NewHandle(opened);
  return ERROR_SUCCESS;
}

// Tries a plain open first, which needs no lock, and enters Mutate only when that reports a
// missing key. Errors such as a damaged hive or refused rights are returned as they are.
qint32 CreateKey(HKEY key, const QString& subKey, const QString& className, quint32 access, HKEY* result,
                 quint32* disposition) {
  if (result) *result = 0;
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  if (HasLineBreak(subKey) || HasLineBreak(className)) return ERROR_INVALID_PARAMETER;
  const QStringList parts = SplitNames(subKey);
  // What exists already is opened as it is, as long as the rights allow.
  HKEY existing = 0;
  const qint32 opened = OpenKey(key, subKey, access, &existing);
  if (opened != ERROR_FILE_NOT_FOUND) {
    if (opened == ERROR_SUCCESS && disposition) *disposition = REG_OPENED_EXISTING_KEY;
    // On a failed open existing is still 0, so the caller gets no handle.
    if (result) *result = existing;
    else if (existing) CloseKey(existing);
    return opened;
  }
  // The parent handle's right counts only now that a key must be made; opening an existing one
  // does not need it. Creating below HKEY_USERS also ends here, since OpenKey found nothing there.
  if (h->hive == Hive::None || !(h->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  Handle made{h->hive, h->path, access, false};
  bool created = false;
  const qint32 code = Mutate(h->hive, [&](Key& root, bool& changed) {
    Key* base = KeyForChange(root, *h);
    if (!base) return ERROR_KEY_DELETED;
    Key* k = base;
    // The path is walked again under the lock, because another process may have created some or
    // all of it since the open attempt. If nothing is left to create, nothing is written and the
    // disposition says the key was opened.
    for (const QString& p : parts) {
      Key* c = Child(k, p);
      if (!c) {
        k->children.push_back(Key{p, Ansi(className), {}, {}});
        c = &k->children.back();
        changed = created = true;
      }
      made.path << c->name;
      k = c;
    }
    return ERROR_SUCCESS;
  });
  if (code != ERROR_SUCCESS) return code;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  if (result) *result = NewHandle(made);
  return ERROR_SUCCESS;
}

qint32 CloseKey(HKEY key) {
  // Predefined roots have no entry in g_handles, so closing one succeeds and leaves it usable.
  if (key >= HKEY_CLASSES_ROOT && key <= HKEY_DYN_DATA) return ERROR_SUCCESS;
  return g_handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

qint32 QueryValue(HKEY key, const QString& name, quint32* type, unsigned char* data, quint32* size) {
  qint32 code;
  const Key* k = ReadKey(key, &code);
  // Null with ERROR_SUCCESS is a root that is always empty, so the value cannot be there.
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
  // Saved before *size is overwritten with the stored size. With 10 bytes stored and *size 4, the
  // caller gets *size 10, ERROR_MORE_DATA and an untouched buffer; *type is already set by then.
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
  const QString n = Ansi(name);
  return Mutate(h->hive, [&](Key& root, bool& changed) {
    Key* k = KeyForChange(root, *h);
    if (!k) return ERROR_KEY_DELETED;
    PutValue(*k, n, type, data, &changed);
    return ERROR_SUCCESS;
  });
}

qint32 DeleteValue(HKEY key, const QString& name) {
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  if (h->hive == Hive::None || !(h->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const QString n = Ansi(name);
  return Mutate(h->hive, [&](Key& root, bool& changed) {
    // Find is used rather than KeyForChange, since a deletion has no reason to create the place of
    // a predefined root. A missing place just means that the value does not exist.
    Key* k = Find(root, h->path);
    if (!k) return h->predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    changed = RemoveValue(*k, n);
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

qint32 DeleteKey(HKEY key, const QString& subKey) {
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  const QStringList parts = SplitNames(subKey);
  if (parts.isEmpty()) return ERROR_INVALID_PARAMETER;
  if (h->hive == Hive::None) return ERROR_FILE_NOT_FOUND;
  return Mutate(h->hive, [&](Key& root, bool& changed) {
    if (!Find(root, h->path)) return h->predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    // Handles open on the removed keys stay registered, and their next use finds no key and
    // reports ERROR_KEY_DELETED.
    changed = RemoveKey(root, h->path + parts);
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

qint32 QueryInfoKey(HKEY key, quint32* subKeys, quint32* values, QString* className) {
  qint32 code;
  const Key* k = ReadKey(key, &code);
  // The code is tested, not the pointer: the empty roots give null with success and report zero
  // counts.
  if (code != ERROR_SUCCESS) return code;
  if (subKeys) *subKeys = k ? static_cast<quint32>(k->children.size()) : 0;
  if (values) *values = k ? static_cast<quint32>(k->values.size()) : 0;
  if (className) *className = k ? k->className : QString();
  return ERROR_SUCCESS;
}

// The index refers to the hive as it is at this call. Deleting subkey 0 during an enumeration
// moves the former subkey 1 to index 0, so a loop that deletes should keep asking for the same
// index.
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
  // Refers into the cached tree, so the fields are copied out before another call can reload it.
  const Value& v = k->values[index];
  if (name) *name = v.name;
  if (type) *type = v.type;
  if (data) *data = v.data;
  return ERROR_SUCCESS;
}

QString LastWriteFailure() { return g_lastWriteFailure; }

}  // namespace RegistryHive
