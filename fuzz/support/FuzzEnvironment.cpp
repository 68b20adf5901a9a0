// Process-wide set-up of the fuzz targets.
#include "support/FuzzEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/ConstantsModule.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/Windows1252.h"
#include "server/ServerReply.h"

namespace FuzzEnvironment {
namespace {

// Never destroyed: Qt's own globals are gone by the time exit handlers run.
QCoreApplication* g_app = nullptr;
// Unlike the application, this is destroyed at normal exit, and its destructor deletes the folder;
// the abort in Fail skips that, so the folder then stays on disk.
std::unique_ptr<QTemporaryDir> g_prefix;
// One hive file as SaveHives found it; exists = false means it could not be opened then, and
// RestoreHives deletes whatever is there now.
struct SavedHive {
  QString path;
  bool exists = false;
  QByteArray bytes;
};
SavedHive g_hives[2];

QString TemporaryBase() {
  const QFileInfo shm(QStringLiteral("/dev/shm"));
  if (shm.isDir() && shm.isWritable()) return shm.absoluteFilePath();
  return QDir::tempPath();
}

}  // namespace

void Start(int* argc, char*** argv) {
  // A second call changes nothing, so the prefix and the hive paths stay fixed for the process.
  if (g_app) return;
  // Qt keeps a reference to argc; libFuzzer's own lives for the process.
  g_app = new QCoreApplication(*argc, *argv);
  // QTemporaryDir replaces the XXXXXX with random characters, so fuzzers running side by side get
  // separate prefixes.
  g_prefix = std::make_unique<QTemporaryDir>(TemporaryBase() + QStringLiteral("/vaskor-fuzz-XXXXXX"));
  if (!g_prefix->isValid()) Fail("no temporary prefix", g_prefix->errorString());
  qputenv("VASKOR_PREFIX", g_prefix->path().toUtf8());
  for (const char* folder : {"Vaskor/Temp", "Vaskor/DownloadedPatches"})
    QDir().mkpath(g_prefix->path() + QStringLiteral("/drive_c/") + QLatin1String(folder));
  VirtualDrive::SetProgramFolderForTesting(QStringLiteral("C:\\Vaskor"));
  ConstantsModule::ResetForTesting();
  // SaveHives and RestoreHives work on these paths, so Start has to run before either of them.
  g_hives[0].path = g_prefix->path() + QStringLiteral("/system.reg");
  g_hives[1].path = g_prefix->path() + QStringLiteral("/user.reg");
}

QString PrefixFolder() { return g_prefix ? g_prefix->path() : QString(); }

QString LinuxPath(const QString& windowsPath) { return VirtualDrive::ToLinuxPath(windowsPath); }

void SaveHives() {
  for (SavedHive& hive : g_hives) {
    QFile file(hive.path);
    hive.exists = file.open(QIODevice::ReadOnly);
    hive.bytes = hive.exists ? file.readAll() : QByteArray();
  }
}

void RestoreHives() {
  for (const SavedHive& hive : g_hives) {
    // A hive that only an earlier input created has to disappear again, or the next input would
    // read its values.
    if (!hive.exists) {
      QFile::remove(hive.path);
      continue;
    }
    QFile file(hive.path);
    // Truncation drops the tail of a hive that has grown since the save; a short write stops the
    // run, as later inputs would start from a damaged hive.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(hive.bytes) != hive.bytes.size())
      Fail("cannot restore a hive", hive.path);
  }
}

QString Text(const uint8_t* data, size_t size) {
  return Windows1252::ToUnicode(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
}

QStringList ReplyLines(const uint8_t* data, size_t size) { return ServerReply::SplitIntoLines(Text(data, size)); }

bool WriteFile(const QString& windowsPath, const QByteArray& bytes) {
  QFile file(LinuxPath(windowsPath));
  // An error (-1) or a partial count differs from the size and gives false; opening does not
  // create missing folders.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void Fail(const char* what, const QString& detail) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s %s\n", what, qPrintable(detail));
  std::fflush(stderr);
  std::abort();
}

}  // namespace FuzzEnvironment
