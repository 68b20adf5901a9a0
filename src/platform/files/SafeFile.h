// Files in the program's folders, written and read so that nothing planted
// at a name can redirect or stall the program.
//
// Writing: a file is never written in place. Its new content goes to a new
// file made exclusively (O_CREAT | O_EXCL | O_NOFOLLOW) in the same folder,
// which is then renamed over the name. Whatever stood there (a symbolic link,
// dangling or not, a hard link to another file, a FIFO, a read-only file) is
// replaced itself; nothing is ever written through it. A reader of the name
// sees the old file or the whole new one, never a half-written one.
//
// Temporaries: the new file is ".<name>.XXXXXX" beside the name, and its
// writer holds an flock on it from its making until it is renamed or
// removed. The kernel lets go of that lock when the writer dies in any way
// (a kill included), so a temporary whose lock can be taken was left by a
// dead writer: RemoveDeadTemporaries clears those, and never touches one
// that a live process (another copy, another program of the system) is
// still writing. The end of the process (ProcessEnd::EndNow) removes this
// process's unfinished temporaries itself.
//
// Reading: a file is opened without blocking (O_NONBLOCK, so a FIFO or a
// device cannot hang the open) and read only when it is a regular file of at
// most the size the caller allows; files the program writes for itself are
// also opened without following a link (O_NOFOLLOW).
//
// Lock files are opened without following a link and without blocking, and
// only a regular file is taken as a lock.
//
// Paths are Linux paths. The texts of failures name the reason only ("it is
// a FIFO, not a regular file"); callers put the file's name before them.
#pragma once
#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace SafeFile {

// ---- writing ----------------------------------------------------------------

struct WriteOptions {
  // Permission bits of the new file; none: those of a freshly created file
  // (0666 less the umask).
  std::optional<mode_t> Mode;
  // The data (and the rename) are on disk before the call returns.
  bool Sync = false;
};

// The new content of one name, written piece by piece and put in place by
// Commit. A replacement that is not committed leaves no file behind.
class Replacement {
 public:
  explicit Replacement(const QString& LinuxPath, WriteOptions Options = {});
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Makes the new file; false (ErrorText says why) when it cannot be made.
  bool Open();
  bool Write(const char* Data, qint64 Size);
  bool Write(const QByteArray& Bytes) { return Write(Bytes.constData(), Bytes.size()); }
  // Renames the new file over the name. False when any step failed; the name
  // then keeps what stood there before.
  bool Commit();
  bool IsOpen() const { return fd_ >= 0; }
  // Removes the new file; the name keeps what stood there before.
  void Abandon();
  QString ErrorText() const { return error_; }

 private:
  bool Fail(const QString& Why);

  QString target_;
  WriteOptions options_;
  QByteArray temporary_;
  int fd_ = -1;
  QString error_;
};

// A new temporary made exclusively from the template (a path ending in
// "XXXXXX", as for mkostemp, with Flags added to the open) and locked for
// its writer; the descriptor, or -1 with errno set. Template gets the name.
int MakeLockedTemporary(QByteArray& Template, int Flags);

// Removes the temporaries of unfinished replacements of this process (for
// the end of the process, when no destructor runs).
void RemoveUnfinishedReplacements();

// Whether a file name is Stem followed by the six characters MakeLockedTemporary
// puts for "XXXXXX".
bool IsTemporaryOf(const QString& FileName, const QString& Stem);

// Whether a name in a folder is that of a replacement's temporary: the
// hidden ".<name>.XXXXXX" of any name, or, with Names, only of those names.
bool IsReplacementTemporary(const QString& FileName, const QStringList& Names = {});

// Removes from the folder the temporaries left by dead writers: regular
// files (a link is never followed) that IsTemporary accepts by name and
// whose lock can be taken. Returns how many were removed.
int RemoveDeadTemporaries(const QString& LinuxFolder, const std::function<bool(const QString&)>& IsTemporary);

// The whole content at once.
bool Replace(const QString& LinuxPath, const QByteArray& Bytes, QString* Error = nullptr, WriteOptions Options = {});

// A copy of From (a regular file, read as ReadRegularFile does) replaces
// whatever stands at To; the copy gets From's permission bits.
bool ReplaceWithCopy(const QString& From, const QString& To, QString* Error = nullptr);

// Adds Bytes at the end of a log file. A name where anything but a plain,
// writable file of one name stands (a link of either kind, a FIFO, a device,
// a read-only file) gets a new file holding only Bytes instead.
bool Append(const QString& LinuxPath, const QByteArray& Bytes, QString* Error = nullptr);

// The permission bits of the regular file that stands at the name itself (a
// link is not followed); none for anything else.
std::optional<mode_t> ModeOfRegularFile(const QString& LinuxPath);

// ---- reading ----------------------------------------------------------------

enum class Links {
  Follow,  // a file the installation or a setting names may be a link
  Refuse,  // a file the program wrote itself: a link there was planted
};

// An open regular file; anything else at the name fails the open.
class RegularFile {
 public:
  RegularFile(const QString& LinuxPath, Links How);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Nothing at all stands at the name (a dangling link is something).
  bool IsMissing() const { return missing_; }
  QString ErrorText() const { return error_; }
  qint64 Size() const { return size_; }
  mode_t Mode() const { return mode_; }  // the permission bits
  // Bytes read (0 at the end), -1 on a failure.
  qint64 Read(char* Data, qint64 Size);
  // The rest of the file; none when it holds more than MaxBytes (or a read
  // fails), with ErrorText set.
  std::optional<QByteArray> ReadAll(qint64 MaxBytes);

 private:
  int fd_ = -1;
  bool missing_ = false;
  qint64 size_ = 0;
  mode_t mode_ = 0;
  QString error_;
};

// The whole of a regular file of at most MaxBytes bytes; none otherwise, with
// the reason in *Error.
std::optional<QByteArray> ReadRegularFile(const QString& LinuxPath, qint64 MaxBytes, Links How,
                                          QString* Error = nullptr);

// ---- locks ------------------------------------------------------------------

// The descriptor of a lock file (for flock), or -1 with the reason in *Error.
// With Create a missing file is made, and a file that cannot be opened for
// writing is opened for reading (a lock needs only the descriptor);
// *CreateErrno is the system's error of that first open (0: it worked or was
// not tried), which names the cause when neither open works.
int OpenLockFile(const QString& LinuxPath, bool Create, QString* Error = nullptr, int* CreateErrno = nullptr);

}  // namespace SafeFile
