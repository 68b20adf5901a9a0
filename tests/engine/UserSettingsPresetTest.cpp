// The user settings as an installation presets them through VKT.ini: the
// ini import stores text, and the window's settings members read the
// numbers that text spells.
#include <QFile>

#include "engine/EngineFixture.h"
#include "engine/IniDefaults.h"

namespace {

class UserSettingsPresetTest : public EngineFixture {};

TEST_F(UserSettingsPresetTest, IniPresetsReadAsTheNumbersTheySpell) {
  QFile ini(VirtualDrive::ToLinuxPath(ConstantsModule::GetIniFilePath()));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("Settings\\TRACKING=0\r\nSettings\\AUTORUNTHRESHOLD=20\r\n");
  ini.close();
  IniDefaults::ImportIniDefaultsIntoRegistry();
  ASSERT_EQ(RegistryModule::GetStoredValueType(User + QStringLiteral("Settings\\TRACKING")),
            std::optional<quint32>(RegistryHive::REG_EXPAND_SZ));

  EXPECT_FALSE(engine->GetUserSettingValueAsBool(QStringLiteral("tracking")));
  EXPECT_EQ(engine->GetUserSettingValue(QStringLiteral("AutoRunThreshold")), 20);
  EXPECT_TRUE(engine->GetUserSettingValueAsBool(QStringLiteral("popups")));

  engine->SaveUserSettingValue(QStringLiteral("Tracking"), 1);
  EXPECT_TRUE(engine->GetUserSettingValueAsBool(QStringLiteral("TRACKING")));
  EXPECT_EQ(ReadText(Machine + QStringLiteral("Settings\\TRACKING")), QStringLiteral("0"));
}

}  // namespace
