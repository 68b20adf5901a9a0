// Files, folders, the screen and the browser window.
#include "core/GeneralFunctionsFiles.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include "core/CommandLineSwitches.h"
#include "core/ConstantsModule.h"
#include "core/NumberedError.h"
#include "core/ProcessValues.h"
#include "core/RegistryModule.h"
#include "core/ServerSettingLookup.h"
#include "core/VbRuntime.h"
#include "platform/BrowserOpener.h"
#include "platform/SystemInfo.h"
#include "platform/files/FileSystem.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "platform/x11/WindowList.h"

namespace GeneralFunctions {
namespace {
// Opens web pages in a placed browser window, creates chains of folders and deletes files by
// pattern. For a page, the screen size, the popup settings and the registry's browser command come
// together in one call to the opener. Failures are treated differently: opening a page swallows
// every exception, folder creation throws at the first folder it cannot make, and deletion passes
// over files that will not go.
constexpr int PathFileAccessError = 75;

// The installation's choice of browser: the user's own, else the machine's;
// empty lets the opener find one.
QString BrowserCommand() {
  for (const bool machineWide : {false, true}) {
    const QString command = RegistryModule::GetValueFromRegistry(ConstantsModule::GetRegistryBasePath(machineWide) +
                                                                     QStringLiteral("Settings\\BrowserCommand"),
                                                                 VarType::String, false, Variant(QString()))
                                .AsString();
    if (!Vb::Trim(command).isEmpty()) return command;
  }
  return QString();
}

// The fallback serves twice: as the lookup's default and again when the setting found does not
// convert to a number.
qint32 PopupSetting(const QString& name, qint16 fallback) {
  return ServerSettingLookup::GetServerSettingValue(name, VarType::Integer, Variant::Integer(fallback))
      .ToLong()
      .value_or(fallback);
}

qint32 Rounded(double value) { return Vb::RoundToLong(value).value_or(0); }
}  // namespace

int GetScreenWidth() { return SystemInfo::ScreenWidth(); }

int GetScreenHeight() { return SystemInfo::ScreenHeight(); }

void OpenUrlInBrowserWindow(const QString& Url, bool FullScreen, qint16 Offset) {
  // This step has its own try so that a failure to lower the main window does not keep the page
  // from opening.
  try {
    if (MainWindowHandle != 0) WindowList::Current().SetZOrder(MainWindowHandle, ZOrder::NotTopmost);
  } catch (...) {
  }
  try {
    const int W = GetScreenWidth();
    const int H = GetScreenHeight();
    BrowserOpener::WindowPlacement placement{0, 0, W, H};
    if (!FullScreen) {
      const double PW = PopupSetting(QStringLiteral("PopupWidth"), 640);
      const double PH = PopupSetting(QStringLiteral("PopupHeight"), 480);
      const qint32 left = Rounded((W - PW) / 2 + Offset);
      const qint32 top = Rounded((H - PH) / 2 + Offset);
      // The offset moves both edges and leaves the size alone: with W 1920, PW 640 and Offset 20,
      // left is 660, right is 1300 and the width stays 640.
      const qint32 right = Rounded(W - (W - PW) / 2 + Offset);
      const qint32 bottom = Rounded(H - (H - PH) / 2 + Offset);
      placement = {left, top, right - left, bottom - top};
    }
    BrowserOpener::OpenWebPage(Url, BrowserCommand(), placement);
  } catch (...) {
  }
}

void CreateFolderPath(const QString& Path, bool LastIsFile) {
  const QStringList elements = Path.split(u'\\');
  // With LastIsFile, "C:\A\b.txt" gives last = 1, so only "C:\A" is created. The first element is
  // taken as existing and never created.
  const int last = elements.size() - 1 - (LastIsFile ? 1 : 0);
  QString path = elements.first();
  for (int i = 1; i <= last; ++i) {
    path += u'\\' + elements[i];
    // A doubled or trailing backslash names the folder just passed.
    if (elements[i].isEmpty()) continue;
    if (!FileSystem::Dir(path, FileSystem::vbDirectory).isEmpty()) continue;
    // Folders made earlier in the loop stay in place when a deeper one fails.
    if (!FileSystem::MkDir(path))
      throw NumberedError(PathFileAccessError, QStringLiteral("CreateFolderPath"),
                          QStringLiteral("Path/File access error: %1").arg(path));
  }
}

void SplitPathIntoFolderAndFile(const QString& Path, QString& Folder, QString& File) {
  // Without a backslash cut is -1, which leaves Folder empty and puts the whole text in File;
  // otherwise Folder keeps its closing backslash.
  const int cut = Path.lastIndexOf(u'\\');
  Folder = Path.left(cut + 1);
  File = Path.mid(cut + 1);
}

void DeleteMatchingFiles(const QString& Pattern) {
  QString folder, unused;
  SplitPathIntoFolderAndFile(Pattern, folder, unused);
  // Files that would not go are listed again by every round; they are left
  // so that the round ends.
  QSet<QString> left;
  // The pattern is listed afresh each round and one file is handled, until no name outside the
  // left set remains.
  for (;;) {
    QString name;
    for (const QString& candidate : FileSystem::Dir(Pattern, FileSystem::vbNormal)) {
      if (!left.contains(candidate)) {
        name = candidate;
        break;
      }
    }
    if (name.isEmpty()) return;
    const QString file = folder + name;
    const std::optional<int> attributes = FileSystem::GetAttr(file);
    if (!attributes) {
      left.insert(name);
      continue;
    }
    // A folder or system file among the matches ends the whole deletion, not just this round.
    if (*attributes & (FileSystem::vbDirectory | FileSystem::vbSystem)) return;
    // Only the read-only bit is cleared; whether the file goes is judged by Kill alone.
    if (*attributes & FileSystem::vbReadOnly) FileSystem::SetAttr(file, *attributes & ~FileSystem::vbReadOnly);
    if (!FileSystem::Kill(file)) left.insert(name);
  }
}

void RemoveTemporariesOfDeadWriters() {
  const auto anyName = [](const QString& name) { return SafeFile::IsReplacementTemporary(name); };
  // The folders are not made here: a start that finds none has nothing to clear.
  for (const QString& folder : {VirtualDrive::ProgramFolder(), ConstantsModule::TempFolderPath(),
                                ConstantsModule::DownloadedPatchesFolderPath()})
    SafeFile::RemoveDeadTemporaries(VirtualDrive::ToLinuxPath(folder), anyName);
  // The status file stands in the product's folder: only its own.
  if (MessageFilePath.isEmpty()) return;
  const QFileInfo status(VirtualDrive::ToLinuxPath(MessageFilePath));
  const QStringList names{status.fileName()};
  if (names.first().isEmpty()) return;
  SafeFile::RemoveDeadTemporaries(status.absolutePath(),
                                  [&](const QString& name) { return SafeFile::IsReplacementTemporary(name, names); });
}

}  // namespace GeneralFunctions
