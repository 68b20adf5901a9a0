// Every path goes through the virtual drive; names are taken as they are on
// disk. Attributes come from lstat, so nothing here reaches through a link.
#include "platform/files/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>

#include "platform/files/VirtualDrive.h"

namespace FileSystem {
namespace {

bool MatchAt(const QString& name, int ni, const QString& pattern, int pi) {
  while (pi < pattern.size()) {
    const QChar pc = pattern[pi];
    if (pc == u'*') {
      while (pi < pattern.size() && pattern[pi] == u'*') ++pi;
      if (pi == pattern.size()) return true;
      for (int k = ni; k <= name.size(); ++k)
        if (MatchAt(name, k, pattern, pi)) return true;
      return false;
    }
    if (ni >= name.size()) return false;
    if (pc != u'?' && QString::compare(QString(pc), QString(name[ni]), Qt::CaseInsensitive) != 0) return false;
    ++ni;
    ++pi;
  }
  return ni == name.size();
}

std::optional<int> AttributesOf(const QString& linuxPath) {
  struct stat st;
  const QByteArray native = QFile::encodeName(linuxPath);
  if (::lstat(native.constData(), &st) != 0) return std::nullopt;
  int attributes = vbArchive;
  const QString name = linuxPath.mid(linuxPath.lastIndexOf(u'/') + 1);
  if (name.startsWith(u'.')) attributes |= vbHidden;
  if (S_ISDIR(st.st_mode)) {
    attributes = (attributes & ~vbArchive) | vbDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    struct stat target;
    if (::stat(native.constData(), &target) == 0 && S_ISDIR(target.st_mode))
      attributes = (attributes & ~vbArchive) | vbDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    attributes |= vbSystem;
  } else if (!(st.st_mode & S_IWUSR)) {
    attributes |= vbReadOnly;
  }
  return attributes;
}

// Splits a Windows pattern into its Linux folder and its name pattern.
void SplitPattern(const QString& pattern, QString& folder, QString& namePattern) {
  const int cut = pattern.lastIndexOf(u'\\');
  namePattern = pattern.mid(cut + 1);
  folder = cut < 0 ? QDir::currentPath() : VirtualDrive::ToLinuxPath(pattern.left(cut + 1));
}

}  // namespace

bool MatchesWildcard(const QString& Name, const QString& Pattern) {
  if (MatchAt(Name, 0, Pattern, 0)) return true;
  return Pattern.endsWith(QLatin1String(".*")) && !Name.contains(u'.') &&
         MatchAt(Name, 0, Pattern.left(Pattern.size() - 2), 0);
}

QStringList Dir(const QString& Pattern, int Attributes) {
  QString folder, namePattern;
  SplitPattern(Pattern, folder, namePattern);
  QStringList result;
  if (namePattern.isEmpty()) return result;
  const QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    // A name Windows could not hold would break every path built from it.
    if (entry.contains(u'\\') || !MatchesWildcard(entry, namePattern)) continue;
    const std::optional<int> attributes = AttributesOf(folder + u'/' + entry);
    if (!attributes) continue;
    const int special = *attributes & (vbHidden | vbSystem | vbDirectory);
    if ((special & ~Attributes) != 0) continue;
    result.append(entry);
  }
  std::sort(result.begin(), result.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return result;
}

std::optional<int> GetAttr(const QString& Path) { return AttributesOf(VirtualDrive::ToLinuxPath(Path)); }

bool SetAttr(const QString& Path, int Attributes) {
  const QString linuxPath = VirtualDrive::ToLinuxPath(Path);
  const QByteArray native = QFile::encodeName(linuxPath);
  struct stat st;
  if (::lstat(native.constData(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return true;
  mode_t mode = st.st_mode & 07777;
  if (Attributes & vbReadOnly)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (mode == (st.st_mode & 07777)) return true;
  // Refuses a link that took the file's place since the lstat above.
  return ::fchmodat(AT_FDCWD, native.constData(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Kill(const QString& Path) {
  const QByteArray native = QFile::encodeName(VirtualDrive::ToLinuxPath(Path));
  struct stat st;
  if (::lstat(native.constData(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(native.constData()) == 0;
}

bool MkDir(const QString& Path) {
  const QByteArray native = QFile::encodeName(VirtualDrive::ToLinuxPath(Path));
  return ::mkdir(native.constData(), 0777) == 0;
}

}  // namespace FileSystem
