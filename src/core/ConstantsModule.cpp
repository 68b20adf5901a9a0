// The base keys and the folders beside the executable.
#include "core/ConstantsModule.h"

#include <QDir>
#include <QFileInfo>

#include "platform/files/VirtualDrive.h"

namespace {

bool g_tempFolderChecked = false;
bool g_downloadedPatchesFolderChecked = false;

// Looks for the folder once per process and creates it when it is missing;
// a failed creation is not retried, so a folder removed later in the run
// stays removed.
QString FolderCreatedOnFirstUse(const QString& path, bool& checked) {
  if (checked) return path;
  const QString linuxPath = VirtualDrive::ToLinuxPath(path);
  if (!QFileInfo(linuxPath).isDir()) QDir().mkdir(linuxPath);
  checked = true;
  return path;
}

}  // namespace

namespace ConstantsModule {

QString GetRegistryBasePath(bool MachineWide) {
  if (MachineWide) return MachineBaseKey;
  QString path = MachineBaseKey;
  return path.replace(QStringLiteral("HKLM\\"), QStringLiteral("HKCU\\"));
}

QString GetProgramFolder() { return VirtualDrive::ProgramFolder() + u'\\'; }

QString GetIniFilePath() {
  QString path = VirtualDrive::ProgramFolder() + QStringLiteral("\\VKT.ini");
  return path.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
}

QString TempFolderPath() { return VirtualDrive::ProgramFolder() + QStringLiteral("\\Temp\\"); }

QString DownloadedPatchesFolderPath() {
  return VirtualDrive::ProgramFolder() + QStringLiteral("\\DownloadedPatches\\");
}

QString GetTempFolder() { return FolderCreatedOnFirstUse(TempFolderPath(), g_tempFolderChecked); }

QString GetDownloadedPatchesFolder() {
  return FolderCreatedOnFirstUse(DownloadedPatchesFolderPath(), g_downloadedPatchesFolderChecked);
}

void ResetForTesting() {
  g_tempFolderChecked = false;
  g_downloadedPatchesFolderChecked = false;
}

}  // namespace ConstantsModule
