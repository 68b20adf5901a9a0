// Windows path texts to Linux paths and back, on a temporary prefix.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/files/VirtualDrive.h"
#include "support/TemporaryPrefix.h"

namespace {

// The folder is created with this exact spelling because the tests that look names up without case
// expect it back. The base SetUp runs first, since DriveC() lies in the prefix it prepares. A
// failed assertion here keeps the test body from running.
class VirtualDriveTest : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(DriveC() + "/Program Files/Ostrevia/Vaskor"));
  }
};

TEST_F(VirtualDriveTest, MapsDrivesBothWays) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  {
    // The inner block closes the file, and so flushes it, before the first lookup. The line has
    // the form "d:=/some/folder".
    QFile drives(Path() + "/drives");
    ASSERT_TRUE(drives.open(QIODevice::WriteOnly));
    drives.write(("d:=" + elsewhere.path() + "\n").toUtf8());
  }
  // Each pair is checked in both directions, so the Windows side uses capital drive letters and
  // the drive root keeps its backslash while the Linux folder has no trailing slash. Z: stands for
  // the root of the file system.
  struct Case {
    QString windows;
    QString linux;
  } cases[] = {
      {R"(C:\Program Files\Ostrevia\Vaskor\VKT.exe)", DriveC() + "/Program Files/Ostrevia/Vaskor/VKT.exe"},
      {R"(C:\)", DriveC()},
      {R"(D:\Data\x.dat)", elsewhere.path() + "/Data/x.dat"},
      {R"(Z:\etc\hosts)", "/etc/hosts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows.toStdString());
    EXPECT_EQ(VirtualDrive::ToLinuxPath(c.windows), c.linux);
    EXPECT_EQ(VirtualDrive::ToWindowsPath(c.linux), c.windows);
  }
  // A small drive letter is checked one way only, as the way back gives a capital.
  EXPECT_EQ(VirtualDrive::ToLinuxPath(R"(d:\Data\x.dat)"), elsewhere.path() + "/Data/x.dat");
}

TEST_F(VirtualDriveTest, MatchesExistingNamesWithoutCase) {
  // Existing components take their stored spelling; the first missing one
  // and everything after it keep the caller's.
  EXPECT_EQ(VirtualDrive::ToLinuxPath(R"(c:\PROGRAM FILES\ostrevia\VASKOR\New Folder\DebugVKT.txt)"),
            DriveC() + "/Program Files/Ostrevia/Vaskor/New Folder/DebugVKT.txt");
  // With this file present the last component exists too, so the stored capitals replace the
  // caller's spelling.
  QFile marker(DriveC() + "/Program Files/Ostrevia/Vaskor/DEBUGVKT.txt");
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.close();
  EXPECT_EQ(VirtualDrive::ToLinuxPath(R"(C:\Program Files\Ostrevia\Vaskor\DebugVKT.txt)"), marker.fileName());
}

TEST_F(VirtualDriveTest, DoubledBackslashesCollapse) {
  // Trailing backslashes are dropped as well as doubled ones.
  EXPECT_EQ(VirtualDrive::ToLinuxPath(R"(C:\\Temp\)"), DriveC() + "/Temp");
  EXPECT_EQ(VirtualDrive::ToLinuxPath(R"(C:\Program Files\\Ostrevia\\\Vaskor\\)"),
            DriveC() + "/Program Files/Ostrevia/Vaskor");
}

TEST_F(VirtualDriveTest, ProgramFolderOfTheBuiltProgramsIsOnZ) {
  // Because Z: is the root, a clean absolute path needs just the drive in front and its slashes
  // turned: /build/bin becomes Z:\build\bin.
  QString expected = QStringLiteral("Z:") + QDir::cleanPath(VASKOR_BIN_DIR);
  expected.replace(u'/', u'\\');
  EXPECT_EQ(VirtualDrive::ProgramFolder(), expected);
}

TEST_F(VirtualDriveTest, ProgramFolderKeepsABackslashOnlyAtADriveRoot) {
  VirtualDrive::SetProgramFolderForTesting(R"(C:\Program Files\Ostrevia\Vaskor\)");
  EXPECT_EQ(VirtualDrive::ProgramFolder(), R"(C:\Program Files\Ostrevia\Vaskor)");
  // A bare "C:" gains a backslash, so that it names the root of the drive.
  VirtualDrive::SetProgramFolderForTesting("C:");
  EXPECT_EQ(VirtualDrive::ProgramFolder(), R"(C:\)");
}

}  // namespace
