// The user settings against real hives: the per-user value, the machine-wide
// fall-back, the default, names in any case, and presets stored as text.
#include <gtest/gtest.h>

#include <optional>

#include "core/ConstantsModule.h"
#include "core/RegistryModule.h"
#include "core/UserSettingsStore.h"
#include "support/CorePrefixTest.h"
#include "support/StoredRegistryValue.h"

namespace {

using namespace UserSettingsStore;

// Checks how a user setting is found: the per-user value first, then the machine-wide one, then
// the default 1. A per-user value of -10000, or a text that spells no 16-bit number, is passed
// over. Saving touches only the per-user side and uses the upper-case name. The tests place values
// directly in the registry under these two base paths and read them back through
// UserSettingsStore.
const QString Machine = ConstantsModule::MachineBaseKey;
const QString User = ConstantsModule::UserBaseKey;

class UserSettingsStoreTest : public CorePrefixTest {
 protected:
  // Goes round UserSettingsStore, so that a test can place what saving would not write, such as
  // texts and machine-wide values.
  static void Store(const QString& path, const Variant& value) {
    RegistryModule::StoreStringInRegistry(path, value, true, true);
  }
};

TEST_F(UserSettingsStoreTest, NothingStoredReadsOne) {
  for (const char* name : {"AUTORUNTHRESHOLD", "TRACKING", "POPUPS"}) EXPECT_EQ(GetUserSettingValue(name), 1) << name;
  EXPECT_TRUE(GetUserSettingValueAsBool(QStringLiteral("TRACKING")));
}

struct StoredCase {
  const char* title;
  // No value leaves the place empty, which is not the same as the marker: a machine-wide marker is
  // returned as -10000, while an empty place leads to 1.
  std::optional<Variant> user;
  std::optional<Variant> machine;
  qint16 read;
};

TEST_F(UserSettingsStoreTest, PerUserThenMachineThenDefault) {
  // In the marker text case, "-10000" is read as a number first and then passed over, and " 10 "
  // gives 10 despite its blanks. With "off" and "x" both places fail, so the default 1 remains.
  // 70000 is above 32767, so the machine's 0 is used.
  const StoredCase cases[] = {
      {"per-user 0 wins over machine 1", Variant::Long(0), Variant::Long(1), 0},
      {"the marker counts as not stored", Variant::Long(-10000), Variant::Long(20), 20},
      {"machine alone", std::nullopt, Variant::Long(30), 30},
      {"the marker on both gives the marker", Variant::Long(-10000), Variant::Long(-10000), -10000},
      // Presets of VKT.ini are stored as text; they read as the number they spell.
      {"per-user text 0", Variant(QStringLiteral("0")), Variant::Long(1), 0},
      {"machine text 20", std::nullopt, Variant(QStringLiteral("20")), 20},
      {"per-user text of the marker", Variant(QStringLiteral("-10000")), Variant(QStringLiteral(" 10 ")), 10},
      {"text that is no number counts as not stored", Variant(QStringLiteral("off")), Variant(QStringLiteral("x")), 1},
      {"text outside 16 bits counts as not stored", Variant(QStringLiteral("70000")), Variant::Long(0), 0},
  };
  for (const StoredCase& c : cases) {
    // Each case gets its own prefix; otherwise a value stored by an earlier case would fill a
    // place meant to be empty.
    TemporaryPrefix fresh;
    if (c.user) Store(User + QStringLiteral("Settings\\POPUPS"), *c.user);
    if (c.machine) Store(Machine + QStringLiteral("Settings\\POPUPS"), *c.machine);
    EXPECT_EQ(GetUserSettingValue(QStringLiteral("POPUPS")), c.read) << c.title;
    // Any number but 0 reads as true, even the marker -10000.
    EXPECT_EQ(GetUserSettingValueAsBool(QStringLiteral("POPUPS")), c.read != 0) << c.title;
  }
}

TEST_F(UserSettingsStoreTest, NamesInAnyCaseAddressTheUpperCaseValue) {
  Store(User + QStringLiteral("Settings\\POPUPS"), Variant::Long(0));
  EXPECT_EQ(GetUserSettingValue(QStringLiteral("popups")), 0);
  EXPECT_EQ(GetUserSettingValue(QStringLiteral("Popups")), 0);
  // The constant is stored as 20, hex 14, in four bytes with the lowest first, under the
  // upper-case name.
  SaveUserSettingValue(QStringLiteral("AutoRunThreshold"), AutoRunOnCriticalUpdates);
  EXPECT_EQ(StoredRegistryValue(RegistryHive::HKEY_CURRENT_USER, QStringLiteral("Software\\Ostrevia\\Vaskor\\Settings"),
                                QStringLiteral("AUTORUNTHRESHOLD")),
            std::make_pair(RegistryHive::REG_DWORD, QByteArray("\x14\0\0\0", 4)));
}

TEST_F(UserSettingsStoreTest, SavingWritesPerUserOnly) {
  Store(Machine + QStringLiteral("Settings\\TRACKING"), Variant::Long(1));
  SaveUserSettingValue(QStringLiteral("TRACKING"), 0);
  EXPECT_FALSE(GetUserSettingValueAsBool(QStringLiteral("TRACKING")));
  // Read directly from the machine key, since the settings lookup would stop at the per-user 0.
  EXPECT_EQ(RegistryModule::GetValueFromRegistry(Machine + QStringLiteral("Settings\\TRACKING"), VarType::Long, false)
                .AsLong(),
            1);
  // A saved number replaces a text preset for good.
  Store(User + QStringLiteral("Settings\\POPUPS"), Variant(QStringLiteral("1")));
  // -1 differs from both the old text and the default 1, so only the saved number can give this
  // result.
  SaveUserSettingValue(QStringLiteral("POPUPS"), -1);
  EXPECT_EQ(GetUserSettingValue(QStringLiteral("POPUPS")), -1);
}

}  // namespace
