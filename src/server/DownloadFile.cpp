#include "server/DownloadFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

bool DownloadFile::Open(const QString& targetLinuxPath) {
  Discard();
  error_.clear();
  const QFileInfo target(targetLinuxPath);
  targetPath_ = QFile::encodeName(target.absoluteFilePath());
  const QByteArray folder = QFile::encodeName(target.absolutePath());
  const QByteArray stem = QFile::encodeName(target.fileName()).left(200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A dot name, so that a folder listing by wildcards does not take a
    // download in progress for a file.
    const QByteArray candidate = folder + "/." + stem + ".part-" +
                                 QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      tempPath_ = candidate;
      return true;
    }
    if (errno != EEXIST) {
      error_ = qt_error_string(errno);
      return false;
    }
  }
  error_ = qt_error_string(EEXIST);
  return false;
}

bool DownloadFile::Write(const char* data, qint64 size) {
  if (fd_ < 0) return false;
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, static_cast<size_t>(size));
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = qt_error_string(errno);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool DownloadFile::Commit() {
  if (fd_ < 0) return false;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (closed && std::rename(tempPath_.constData(), targetPath_.constData()) == 0) {
    tempPath_.clear();
    return true;
  }
  error_ = qt_error_string(errno);
  Discard();
  return false;
}

void DownloadFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.isEmpty()) ::unlink(tempPath_.constData());
  tempPath_.clear();
}
