// A download on its way to its file. The bytes go, as they arrive, to a new
// file of its own in the target's folder (created exclusively and never
// through a link, so nothing planted there is written through), and only a
// whole transfer is renamed over the target; anything else is removed. The
// target so never holds part of a download, and no more than the piece in
// hand is kept in memory.
#pragma once
#include <QByteArray>
#include <QString>

class DownloadFile {
 public:
  DownloadFile() = default;
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;
  ~DownloadFile() { Discard(); }

  // The temporary file beside the target (a Linux path); false when the
  // folder takes no new file.
  bool Open(const QString& targetLinuxPath);
  bool IsOpen() const { return fd_ >= 0; }
  bool Write(const char* data, qint64 size);
  // Renames the temporary file over the target; on failure nothing is left.
  bool Commit();
  // Removes the temporary file, if any.
  void Discard();
  // The system's words for the last failure, for the cause log.
  QString ErrorText() const { return error_; }

 private:
  int fd_ = -1;
  QByteArray tempPath_;
  QByteArray targetPath_;
  QString error_;
};
