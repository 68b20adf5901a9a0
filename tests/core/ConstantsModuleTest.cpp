// Base keys and the folders beside the executable, with the program folder
// placed on the virtual drive of a temporary prefix.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "core/ConstantsModule.h"
#include "platform/files/VirtualDrive.h"
#include "support/CorePrefixTest.h"

namespace {

using ConstantsModuleTest = CorePrefixTest;

// Both base keys end in a backslash, so callers append a subkey or value name directly, as in
// MachineBaseKey + "Settings\ServerHost". True selects the machine root, false the user root, and
// the two constants must stay equal to what the function returns.
TEST_F(ConstantsModuleTest, BaseKeys) {
  EXPECT_EQ(ConstantsModule::GetRegistryBasePath(true), R"(HKLM\Software\Ostrevia\Vaskor\)");
  EXPECT_EQ(ConstantsModule::GetRegistryBasePath(false), R"(HKCU\Software\Ostrevia\Vaskor\)");
  EXPECT_EQ(ConstantsModule::MachineBaseKey, ConstantsModule::GetRegistryBasePath(true));
  EXPECT_EQ(ConstantsModule::UserBaseKey, ConstantsModule::GetRegistryBasePath(false));
}

// The program folder is handed over without a trailing backslash and comes back with one, which
// the other paths are then built on.
TEST_F(ConstantsModuleTest, PathsInAnInstalledFolder) {
  ASSERT_TRUE(QDir().mkpath(DriveC() + "/Program Files/Ostrevia/Vaskor"));
  VirtualDrive::SetProgramFolderForTesting(R"(C:\Program Files\Ostrevia\Vaskor)");
  EXPECT_EQ(ConstantsModule::GetProgramFolder(), R"(C:\Program Files\Ostrevia\Vaskor\)");
  EXPECT_EQ(ConstantsModule::GetIniFilePath(), R"(C:\Program Files\Ostrevia\Vaskor\VKT.ini)");
  EXPECT_EQ(ConstantsModule::GetTempFolder(), R"(C:\Program Files\Ostrevia\Vaskor\Temp\)");
  EXPECT_EQ(ConstantsModule::GetDownloadedPatchesFolder(), R"(C:\Program Files\Ostrevia\Vaskor\DownloadedPatches\)");
  // mkpath above stopped at the Vaskor folder, so these two exist because the getters made them
  // while working out their paths.
  EXPECT_TRUE(QFileInfo(DriveC() + "/Program Files/Ostrevia/Vaskor/Temp").isDir());
  EXPECT_TRUE(QFileInfo(DriveC() + "/Program Files/Ostrevia/Vaskor/DownloadedPatches").isDir());
}

// A drive root already ends in a backslash. The ini path adds no second one, while the two folder
// getters do.
TEST_F(ConstantsModuleTest, ProgramFolderAtADriveRoot) {
  VirtualDrive::SetProgramFolderForTesting(R"(C:\)");
  EXPECT_EQ(ConstantsModule::GetIniFilePath(), R"(C:\VKT.ini)");
  // The doubled backslash stays; the file system takes it.
  EXPECT_EQ(ConstantsModule::GetTempFolder(), R"(C:\\Temp\)");
  EXPECT_EQ(ConstantsModule::GetDownloadedPatchesFolder(), R"(C:\\DownloadedPatches\)");
  EXPECT_TRUE(QFileInfo(DriveC() + "/Temp").isDir());
  EXPECT_TRUE(QFileInfo(DriveC() + "/DownloadedPatches").isDir());
}

// The first pair of calls looks for the folders and creates them. After their removal the second
// pair returns the same texts without touching the disk, so a folder deleted while the program
// runs is not made again.
TEST_F(ConstantsModuleTest, FoldersAreLookedForOncePerProcess) {
  VirtualDrive::SetProgramFolderForTesting(R"(C:\)");
  ConstantsModule::GetTempFolder();
  ConstantsModule::GetDownloadedPatchesFolder();
  ASSERT_TRUE(QDir(DriveC() + "/Temp").removeRecursively());
  ASSERT_TRUE(QDir(DriveC() + "/DownloadedPatches").removeRecursively());
  EXPECT_EQ(ConstantsModule::GetTempFolder(), R"(C:\\Temp\)");
  EXPECT_EQ(ConstantsModule::GetDownloadedPatchesFolder(), R"(C:\\DownloadedPatches\)");
  EXPECT_FALSE(QFileInfo::exists(DriveC() + "/Temp"));
  EXPECT_FALSE(QFileInfo::exists(DriveC() + "/DownloadedPatches"));
}

// The filter "*emp" would list both "temp" and "Temp", so a second folder created beside the first
// would fail the comparison.
TEST_F(ConstantsModuleTest, ExistingFolderIsKept) {
  ASSERT_TRUE(QDir().mkpath(DriveC() + "/temp"));
  VirtualDrive::SetProgramFolderForTesting(R"(C:\)");
  ConstantsModule::GetTempFolder();
  // Windows names ignore case: the existing "temp" is the folder.
  EXPECT_EQ(QDir(DriveC()).entryList({"*emp"}, QDir::Dirs), QStringList{"temp"});
}

}  // namespace
