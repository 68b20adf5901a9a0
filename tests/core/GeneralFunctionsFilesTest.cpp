// Folders, paths, deletion by pattern and the browser window, on the
// virtual drive of a temporary prefix.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "core/ConstantsModule.h"
#include "core/GeneralFunctionsFiles.h"
#include "core/NumberedError.h"
#include "core/ProcessValues.h"
#include "core/RegistryModule.h"
#include "core/ServerSettingLookup.h"
#include "core/VbRuntime.h"
#include "doubles/FakeWindowList.h"
#include "platform/BrowserOpener.h"
#include "platform/SystemInfo.h"
#include "support/CorePrefixTest.h"

namespace {

using namespace GeneralFunctions;

// The folder part keeps its closing backslash, so folder + file gives the path back. Without a
// backslash the whole text is the file; with a trailing one the file is empty.
TEST(SplitPathIntoFolderAndFile, CutsAfterTheLastBackslash) {
  struct Case {
    QString path, folder, file;
  } cases[] = {
      {R"(C:\A\B\x.txt)", R"(C:\A\B\)", "x.txt"},
      {"x.txt", "", "x.txt"},
      {R"(C:\A\)", R"(C:\A\)", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // Both outputs start with a text, so a case that expects an empty part also proves that the
    // function overwrites what the caller passed in.
    QString folder = "old", file = "old";
    SplitPathIntoFolderAndFile(c.path, folder, file);
    EXPECT_EQ(folder, c.folder) << c.path.toStdString();
    EXPECT_EQ(file, c.file) << c.path.toStdString();
  }
}

class FilesTest : public CorePrefixTest {
 protected:
  // Turns a path relative to drive C into the host's own path. It does no matching of upper and
  // lower case, so the spelling must be the one on disk.
  QString C(const QString& rest) const { return DriveC() + "/" + rest; }
  // The parent folder must exist already. A failed ASSERT leaves this helper and not the calling
  // test, which goes on with the failure recorded.
  void Write(const QString& rest) {
    QFile f(C(rest));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << rest.toStdString();
    f.write("data");
  }
};

TEST_F(FilesTest, CreateFolderPathMakesEveryMissingFolder) {
  // True marks the last part as a file name: A and B are made and x.txt is left out. With false,
  // as below, the last part is a folder as well.
  CreateFolderPath(R"(C:\A\B\x.txt)", true);
  EXPECT_TRUE(QDir(C("A/B")).exists());
  EXPECT_FALSE(QFileInfo::exists(C("A/B/x.txt")));

  // Existing folders are found without regard to case; a doubled backslash
  // and a trailing one name the same folder.
  CreateFolderPath(R"(C:\a\b\\C\D\)", false);
  EXPECT_TRUE(QDir(C("A/B/C/D")).exists());
  // A walk that compared names exactly would have built a second tree under "a" beside the
  // existing "A".
  EXPECT_FALSE(QDir(C("a")).exists());

  // A file where a folder should be: the next folder cannot be made.
  Write("A/Blocker");
  try {
    CreateFolderPath(R"(C:\A\Blocker\Inner)", false);
    ADD_FAILURE() << "no error";
  } catch (const NumberedError& e) {
    // 75 is Visual Basic's number for a path or file access error, which callers can test for.
    EXPECT_EQ(e.Number, 75);
  }
}

// The pattern *.* follows the Windows meaning, so it also takes ReadMe, which has no dot.
// Read-only files go too, while hidden files, folders and links to folders stay. For a link to a
// file the link is removed and its target is left as it was.
TEST_F(FilesTest, DeleteMatchingFilesTakesOrdinaryFilesOnly) {
  ASSERT_TRUE(QDir().mkpath(C("DownloadedPatches/Sub")));
  ASSERT_TRUE(QDir().mkpath(C("Elsewhere")));
  for (const char* name : {"DownloadedPatches/patch1.exe", "DownloadedPatches/ReadMe", "DownloadedPatches/locked.dat",
                           "DownloadedPatches/.hidden", "DownloadedPatches/Sub/inner.txt", "Elsewhere/target.txt",
                           "Elsewhere/locked-target.txt"})
    Write(name);
  // Mode 0444 is what makes a file read-only here. The second file is reached through a link, and
  // chmod follows links, so making the link deletable that way would change the target's mode.
  ASSERT_EQ(::chmod(QFile::encodeName(C("DownloadedPatches/locked.dat")).constData(), 0444), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(C("Elsewhere/locked-target.txt")).constData(), 0444), 0);
  ASSERT_TRUE(QFile::link(C("Elsewhere/target.txt"), C("DownloadedPatches/link.txt")));
  ASSERT_TRUE(QFile::link(C("Elsewhere/locked-target.txt"), C("DownloadedPatches/locked-link")));
  ASSERT_TRUE(QFile::link(C("Elsewhere"), C("DownloadedPatches/folderlink")));

  DeleteMatchingFiles(R"(C:\DownloadedPatches\*.*)");

  // Hidden brings in the dot file and System brings in broken links, so a leftover of either kind
  // would show up in the list.
  const QStringList left =
      QDir(C("DownloadedPatches")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // QDir sorts without regard to case by default, which is why "folderlink" comes before "Sub".
  EXPECT_EQ(left, (QStringList{".hidden", "folderlink", "Sub"}));
  EXPECT_TRUE(QFile::exists(C("DownloadedPatches/Sub/inner.txt")));
  EXPECT_TRUE(QFile::exists(C("Elsewhere/target.txt")));
  // The owner's write bit is still off, so deleting the link did not alter the file behind it.
  EXPECT_EQ(QFileInfo(C("Elsewhere/locked-target.txt")).permissions() & QFile::WriteOwner, 0);
}

TEST_F(FilesTest, DeleteMatchingFilesByNameAndWildcard) {
  ASSERT_TRUE(QDir().mkpath(C("P")));
  for (const char* name : {"P/donenotify.txt", "P/run.bat", "P/run1.bat", "P/run12.bat"}) Write(name);
  DeleteMatchingFiles(R"(C:\p\DONENOTIFY.TXT)");
  DeleteMatchingFiles(R"(C:\P\run?.bat)");
  EXPECT_EQ(QDir(C("P")).entryList(QDir::Files), (QStringList{"run.bat", "run12.bat"}));
  DeleteMatchingFiles(R"(C:\Missing\*.*)");
}

// Replaces the window list and the program starter, so a test sees what would be started without
// opening a browser. programs_ grows with each start, while arguments_ holds those of the latest
// start.
class BrowserWindowTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    WindowList::SetForTesting(&windows_);
    // The window exists in the list, but MainWindowHandle is not set here; a test that wants it
    // treated as the main window assigns 77 itself.
    windows_.AddOnTop(77, "Vaskor Utility");
    BrowserOpener::SetStarterForTesting([this](const QString& program, const QStringList& arguments) {
      programs_ << program;
      arguments_ = arguments;
      return true;
    });
    // The stored command decides which program is started, so the expected name does not depend on
    // the browsers installed on the machine.
    RegistryModule::StoreStringInRegistry(ConstantsModule::GetRegistryBasePath(true) + "Settings\\BrowserCommand",
                                          Variant("/opt/chromium/chrome"), true, true);
  }
  // The starter captures this fixture and the window list points to one of its members. Both hooks
  // outlive the test, so they must be cleared before the fixture is destroyed.
  void TearDown() override {
    BrowserOpener::SetStarterForTesting({});
    WindowList::SetForTesting(nullptr);
    ServerSettingLookup::SetLookup({});
    MainWindowHandle = 0;
  }
  // Leaves out the other arguments, so the placement checks do not depend on them. The position
  // comes first, then the size.
  QStringList PlacementArguments() const { return arguments_.filter("--window-"); }
  FakeWindowList windows_;
  QStringList programs_;
  QStringList arguments_;
};

TEST_F(BrowserWindowTest, CentresTheServersPopUpSizeShiftedByTheOffset) {
  const int W = SystemInfo::ScreenWidth(), H = SystemInfo::ScreenHeight();
  ASSERT_GT(W, 640);
  ASSERT_GT(H, 480);
  OpenUrlInBrowserWindow("http://www.ostrevia.com/msg", false, 0);
  EXPECT_EQ(programs_, QStringList{"/opt/chromium/chrome"});
  EXPECT_EQ(PlacementArguments(), (QStringList{QString("--window-position=%1,%2").arg((W - 640) / 2).arg((H - 480) / 2),
                                               "--window-size=640,480"}));
  EXPECT_EQ(arguments_.last(), "http://www.ostrevia.com/msg");
  OpenUrlInBrowserWindow("http://www.ostrevia.com/msg", false, 30);
  EXPECT_EQ(PlacementArguments().first(),
            QString("--window-position=%1,%2").arg((W - 640) / 2 + 30).arg((H - 480) / 2 + 30));

  // (W - PW) / 2 = 100.5: the left edge rounds to 100, the right edge
  // W - 100.5 to its even neighbour, halves to even both times.
  ServerSettingLookup::SetLookup([&](const QString& name, VarType, const std::optional<Variant>& fallback) {
    if (name == "PopupWidth") return Variant::Integer(static_cast<qint16>(W - 201));
    return *fallback;
  });
  OpenUrlInBrowserWindow("http://www.ostrevia.com/msg", false, 0);
  const int right = static_cast<int>(Vb::RoundHalfEven(W - 100.5));
  EXPECT_EQ(PlacementArguments(), (QStringList{QString("--window-position=100,%1").arg((H - 480) / 2),
                                               QString("--window-size=%1,480").arg(right - 100)}));

  OpenUrlInBrowserWindow("https://www.ostrevia.com/full", true, 25);
  EXPECT_EQ(PlacementArguments(), (QStringList{"--window-position=0,0", QString("--window-size=%1,%2").arg(W).arg(H)}));
  // Before the main window exists nothing is restacked.
  EXPECT_TRUE(windows_.Calls.isEmpty());
}

// Exactly one layer change is expected. Unlike ShowMessageBox, the call does not put the window
// back on top, since the browser has to stay visible after it returns.
TEST_F(BrowserWindowTest, TheMainWindowLeavesTheTopmostLayerForGood) {
  MainWindowHandle = 77;
  windows_.SetZOrder(77, ZOrder::Topmost);
  // Drops the record of the setup line above, so the comparison sees just what the call itself
  // did.
  windows_.Calls.clear();
  OpenUrlInBrowserWindow("http://www.ostrevia.com/", true, 0);
  using K = FakeWindowList::Call::Kind;
  EXPECT_EQ(windows_.Calls, (QVector<FakeWindowList::Call>{{K::SetZOrder, 77, ZOrder::NotTopmost}}));
  EXPECT_FALSE(windows_.Windows[0].Topmost);
  EXPECT_EQ(programs_.size(), 1);

  // A link of another scheme is refused, the layer change still happens.
  windows_.Calls.clear();
  OpenUrlInBrowserWindow("file:///etc/passwd", true, 0);
  // The count is unchanged from the first link, so nothing was started for the file address.
  EXPECT_EQ(programs_.size(), 1);
  EXPECT_EQ(windows_.Calls.size(), 1);
}

}  // namespace
