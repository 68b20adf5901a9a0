#include "platform/files/VirtualDrive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVector>
#include <algorithm>

namespace {

QString g_programFolderOverride;

struct Drive {
  QChar letter;
  QString folder;  // absolute Linux folder, no trailing "/" except "/"
};

QString CleanFolder(const QString& f) {
  QString c = QDir::cleanPath(f);
  return c.isEmpty() ? QStringLiteral("/") : c;
}

// The drive table: C: is the prefix's drive_c, Z: is the root, and the
// prefix's "drives" file may add or move letters with lines "D:=/folder".
QVector<Drive> Drives() {
  const QString prefix = VirtualDrive::PrefixFolder();
  QVector<Drive> drives{{u'C', CleanFolder(prefix + QStringLiteral("/drive_c"))}, {u'Z', QStringLiteral("/")}};
  QFile table(prefix + QStringLiteral("/drives"));
  if (table.open(QIODevice::ReadOnly | QIODevice::Text)) {
    while (!table.atEnd()) {
      const QString line = QString::fromUtf8(table.readLine()).trimmed();
      if (line.size() < 4 || line[1] != u':' || line[2] != u'=' || !line[0].isLetter()) continue;
      const QChar letter = line[0].toUpper();
      const QString folder = CleanFolder(line.mid(3));
      auto it = std::find_if(drives.begin(), drives.end(), [&](const Drive& d) { return d.letter == letter; });
      if (it != drives.end())
        it->folder = folder;
      else
        drives.push_back({letter, folder});
    }
  }
  return drives;
}

// Finds an existing entry of dir whose name equals name without case.
QString MatchEntry(const QString& dir, const QString& name) {
  if (QFileInfo::exists(dir + u'/' + name)) return name;
  const QStringList entries =
      QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& e : entries)
    if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
  return QString();
}

}  // namespace

namespace VirtualDrive {

QString PrefixFolder() {
  QString prefix = qEnvironmentVariable("VASKOR_PREFIX");
  if (prefix.isEmpty()) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    prefix = (data.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : data) + QStringLiteral("/vaskor");
  }
  prefix = CleanFolder(QDir(prefix).absolutePath());
  // Every registry call asks for the prefix; its folders are made once for
  // each prefix the process meets (tests switch prefixes between cases).
  static QString made;
  if (prefix != made && QDir().mkpath(prefix + QStringLiteral("/drive_c"))) made = prefix;
  return prefix;
}

QString ToLinuxPath(const QString& windowsPath) {
  QString rest = windowsPath;
  QString base;
  if (rest.size() >= 2 && rest[1] == u':' && rest[0].isLetter()) {
    const QChar letter = rest[0].toUpper();
    for (const Drive& d : Drives())
      if (d.letter == letter) base = d.folder;
    if (base.isEmpty()) base = Drives().front().folder;  // an unknown letter stays on C:
    rest = rest.mid(2);
  } else if (rest.startsWith(u'\\') || rest.startsWith(u'/')) {
    base = Drives().front().folder;
  } else {
    base = QDir::currentPath();
  }
  const QStringList parts = rest.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
  QStringList resolved;
  bool exists = true;
  for (const QString& part : parts) {
    if (part == u'.') continue;
    if (part == QStringLiteral("..")) {
      if (!resolved.isEmpty()) resolved.removeLast();
      continue;
    }
    QString name = part;
    if (exists) {
      const QString dir = resolved.isEmpty() ? base : base + u'/' + resolved.join(u'/');
      const QString match = MatchEntry(dir, part);
      if (match.isEmpty())
        exists = false;
      else
        name = match;
    }
    resolved.append(name);
  }
  if (resolved.isEmpty()) return base;
  return (base == u'/' ? QString() : base) + u'/' + resolved.join(u'/');
}

QString ToWindowsPath(const QString& linuxPath) {
  const QString path = CleanFolder(QFileInfo(linuxPath).absoluteFilePath());
  QVector<Drive> drives = Drives();
  std::sort(drives.begin(), drives.end(),
            [](const Drive& a, const Drive& b) { return a.folder.size() > b.folder.size(); });
  for (const Drive& d : drives) {
    const bool root = d.folder == u'/';
    if (!root && path != d.folder && !path.startsWith(d.folder + u'/')) continue;
    QString rest = root ? path.mid(1) : path.mid(d.folder.size() + 1);
    rest.replace(u'/', u'\\');
    return QString(d.letter) + QStringLiteral(":\\") + rest;
  }
  return path;
}

QString ProgramFolder() {
  QString folder = g_programFolderOverride;
  if (folder.isEmpty()) {
    const QString exeDir = QCoreApplication::instance()
                               ? QCoreApplication::applicationDirPath()
                               : QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    folder = ToWindowsPath(exeDir);
  }
  while (folder.size() > 3 && folder.endsWith(u'\\')) folder.chop(1);
  if (folder.size() == 2 && folder[1] == u':') folder += u'\\';
  return folder;
}

void SetProgramFolderForTesting(const QString& windowsPath) { g_programFolderOverride = windowsPath; }

}  // namespace VirtualDrive
