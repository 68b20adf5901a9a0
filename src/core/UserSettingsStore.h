// The user's own settings of the utility: the auto-run threshold and the
// tracking and pop-up switches, small whole numbers under "Settings\" in the
// registry. A value the user never saved falls back to the machine-wide one
// (which only the installation or VKT.ini presets), and to 1 when neither
// exists, so a fresh installation runs with both switches on. Start-up, the
// usage report and the settings panel all read and write them here.
#pragma once
#include <QString>
#include <QtGlobal>

namespace UserSettingsStore {

// The levels of AUTORUNTHRESHOLD; values in between belong to the level below.
enum AutoRunLevel : qint16 {
  AutoRunOnUpdatesOrMessages = 0,
  AutoRunOnUpdates = 10,
  AutoRunOnCriticalUpdates = 20,
  AutoRunNever = 30,
};

// A per-user value that reads as this counts as not stored.
inline constexpr qint16 NotStoredMarker = -10000;
// What a setting stored nowhere reads as.
inline constexpr qint16 DefaultValue = 1;

// Names in any case address the same upper-case value. A value preset as
// text (an ini line such as Settings\TRACKING=0) reads as the number it
// spells; text that spells no 16-bit number counts as not stored.
qint16 GetUserSettingValue(const QString& settingname);
bool GetUserSettingValueAsBool(const QString& settingname);
// Per user only, as a double word; a failed write is skipped.
void SaveUserSettingValue(const QString& settingname, qint16 value);

}  // namespace UserSettingsStore
