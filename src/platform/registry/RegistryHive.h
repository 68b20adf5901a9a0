// The stand-in for the Windows registry: a small handle-based interface in
// the manner of the Windows registry functions, used only by the registry
// store of core/ and by the registry tool (vkreg).
//
// Storage. The installation prefix (VirtualDrive::PrefixFolder(), read at
// every call) holds two hives in the REGEDIT4 text form (RegFile.h):
// "system.reg" for HKEY_LOCAL_MACHINE and "user.reg" for HKEY_CURRENT_USER.
// A missing (or empty) hive is an empty one, created by its first write.
// Other roots: HKEY_CLASSES_ROOT is HKLM\Software\Classes, HKEY_CURRENT_CONFIG
// is HKLM\System\CurrentControlSet\Hardware Profiles\Current; HKEY_USERS,
// HKEY_PERFORMANCE_DATA and HKEY_DYN_DATA are empty and read-only.
//
// Sharing. The utility, its self-update copy, the patches and the tool use
// the hives at the same time. Every call looks at the hive file again (its
// device, inode, size and time stamps) and reads it again when it is
// another file or was changed, so it sees what other processes wrote; the
// parsed form is kept in the process between changes, and the file last
// read is held open so that its inode number cannot pass to a newer file.
// Every write is on disk when the call returns: it takes an
// advisory lock on "<hive>.lock" (FileLock, so a killed writer releases
// it; a write that cannot take it fails, ERROR_REGISTRY_IO_FAILED, and
// LastWriteFailure says why), reads the hive again under the lock, applies the change, writes a
// temporary file beside the hive ("<hive>.tmp-XXXXXX"), fsyncs it, renames
// it over the hive and fsyncs the folder. A write that changes nothing
// writes nothing. A writer killed at any moment leaves the hive as it was
// before or after its write; the temporary file it may leave is removed by
// the next write (the crash-safety tests stop a writer at each step through
// the hive crash point of platform/TestSeam.h).
//
// Damage. A hive that cannot be read as REGEDIT4 text (also one cut off in
// the middle of its last value, RegFile.h) gives ERROR_BADDB to
// every call that needs it (with one message on stderr) and is never
// overwritten.
//
// Rights. Opening or creating a key with any write right fails with
// ERROR_ACCESS_DENIED when its hive is not writable for this user: by file
// permissions (the hive, or its folder, not writable) or, for the machine
// hive, by the read-only mark: a file named "machine.readonly" in the prefix
// folder, which holds for root too. Read-only opens still work. The test is
// made when a key is opened from a predefined root; a key opened below a
// handle that passed it, with no more rights, is not tested again (every
// write tests the rights anew).
//
// Batches. Between BeginBatch and EndBatch the writes of this process are
// held back: each call acts at once on the process's view of the hive (its
// result and every read show the change; until the end, that view of a
// changed hive is the file as it was at the batch's first change to it, with
// the changes made since), and EndBatch writes each changed
// hive once, in the same way as a single write: under the lock it reads the
// hive again and applies the held-back changes to it, so what others wrote
// meanwhile is kept. Batches nest; the outermost end writes. A process
// killed within a batch loses the batch's changes, never the hive.
//
// Names of keys and values keep their case and compare without it; they
// are Windows-1252 texts (a character outside the code page becomes "?", as
// the ANSI functions of Windows make it), hold no line break, and never
// become file paths. The order of subkeys and values is the order in which
// they were created (or appear in the file).
//
// Handles belong to the calling thread's process and live until CloseKey;
// the interface is not thread-safe (the system uses it from one thread).
//
// Behind this interface: HiveKeyTree.h (the keys in memory and their text
// form), HiveFileCache.h (the parsed hives kept while their files stay the
// same) and HiveWrite.h (the locked write and the batches).
#pragma once
#include <QByteArray>
#include <QString>

namespace RegistryHive {

using HKEY = quint32;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

// Access rights of a handle. KEY_SET_VALUE is needed to set or delete a
// value, KEY_CREATE_SUB_KEY to create a key below the handle's key.
inline constexpr quint32 KEY_QUERY_VALUE = 0x0001;
inline constexpr quint32 KEY_SET_VALUE = 0x0002;
inline constexpr quint32 KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr quint32 KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr quint32 KEY_READ = 0x20019;
inline constexpr quint32 KEY_WRITE = 0x20006;
inline constexpr quint32 KEY_ALL_ACCESS = 0xF003F;

// Value types; any other number is kept as raw bytes too.
inline constexpr quint32 REG_NONE = 0;
inline constexpr quint32 REG_SZ = 1;
inline constexpr quint32 REG_EXPAND_SZ = 2;
inline constexpr quint32 REG_BINARY = 3;
inline constexpr quint32 REG_DWORD = 4;

// Result codes, as the Windows functions return them.
inline constexpr qint32 ERROR_SUCCESS = 0;
inline constexpr qint32 ERROR_FILE_NOT_FOUND = 2;  // key or value missing
inline constexpr qint32 ERROR_ACCESS_DENIED = 5;
inline constexpr qint32 ERROR_INVALID_HANDLE = 6;
inline constexpr qint32 ERROR_INVALID_PARAMETER = 87;  // a name with a line break, an empty subkey to delete
inline constexpr qint32 ERROR_MORE_DATA = 234;
inline constexpr qint32 ERROR_NO_MORE_ITEMS = 259;
inline constexpr qint32 ERROR_BADDB = 1009;               // the hive file is damaged
inline constexpr qint32 ERROR_REGISTRY_IO_FAILED = 1016;  // the hive could not be written
inline constexpr qint32 ERROR_KEY_DELETED = 1018;         // the handle's key was deleted since

// What CreateKey did.
inline constexpr quint32 REG_CREATED_NEW_KEY = 1;
inline constexpr quint32 REG_OPENED_EXISTING_KEY = 2;

// Opens subKey below key ("A\B" walks several levels; empty parts are
// skipped, so "" opens key itself again). *result is 0 on failure.
qint32 OpenKey(HKEY key, const QString& subKey, quint32 access, HKEY* result);

// Opens subKey, creating what is missing; keys it creates get className.
qint32 CreateKey(HKEY key, const QString& subKey, const QString& className, quint32 access, HKEY* result,
                 quint32* disposition = nullptr);

qint32 CloseKey(HKEY key);

// The stored type in *type and the stored size in *size (either may be
// null). With data null, or *size 0 and the value not empty, only the size
// is learned (the latter returns ERROR_MORE_DATA). When *size is smaller than
// the value, nothing is copied and ERROR_MORE_DATA is returned; never more
// than *size bytes are written to data.
qint32 QueryValue(HKEY key, const QString& name, quint32* type, unsigned char* data, quint32* size);

// Stores the bytes with the type tag as they are (texts: the ANSI bytes
// and their zero byte, as the caller gives them). An empty name is the
// key's unnamed value.
qint32 SetValue(HKEY key, const QString& name, quint32 type, const QByteArray& data);
qint32 DeleteValue(HKEY key, const QString& name);

// Removes subKey (not empty) below key with everything below it.
qint32 DeleteKey(HKEY key, const QString& subKey);

// Counts of subkeys and values, and the key's class text.
qint32 QueryInfoKey(HKEY key, quint32* subKeys, quint32* values, QString* className = nullptr);

// The index-th subkey / value (0-based); ERROR_NO_MORE_ITEMS past the last.
qint32 EnumKey(HKEY key, quint32 index, QString* name);
qint32 EnumValue(HKEY key, quint32 index, QString* name, quint32* type = nullptr, QByteArray* data = nullptr);

// Why the last call that needed to write a hive (a write, or an open with
// write rights) could not: "no space left on the disk for ...", "... is on a
// read-only file system", the read-only mark, no permission, a damaged hive;
// empty when it could. A result code alone would say only "access denied".
QString LastWriteFailure();

void BeginBatch();
// The first failure of the hive writes, else ERROR_SUCCESS.
qint32 EndBatch();

// A batch for the scope of the object.
class Batch {
 public:
  Batch() { BeginBatch(); }
  ~Batch() { EndBatch(); }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
};

// How often this process opened a hive file to read it, and replaced one,
// since it started: what the benchmarks and tests count.
struct FileActivity {
  quint64 Opens = 0;
  quint64 Writes = 0;
};
FileActivity Activity();

}  // namespace RegistryHive
