// Reading and saving the user settings under both base keys.
#include "core/UserSettingsStore.h"

#include "core/ConstantsModule.h"
#include "core/RegistryModule.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"

namespace UserSettingsStore {
namespace {

constexpr quint32 RegSz = 1;
constexpr quint32 RegExpandSz = 2;

QString SettingPath(const QString& baseKey, const QString& settingname) {
  return baseKey + QStringLiteral("Settings\\") + Vb::UCase(settingname);
}

// The registry read takes the stored bytes as the kind asked for, so a
// preset "0" would read as 48 (its first byte); a text is therefore read
// as text and converted the way the language converts a text to a number.
qint16 ReadSetting(const QString& path, qint16 fallback) {
  try {
    const auto storedType = RegistryModule::GetStoredValueType(path);
    if (storedType == RegSz || storedType == RegExpandSz) {
      const Variant text = RegistryModule::GetValueFromRegistry(path, VarType::String, false, Variant(QString()));
      return Variant(text.AsString()).ToInteger().value_or(fallback);
    }
    const Variant number =
        RegistryModule::GetValueFromRegistry(path, VarType::Integer, false, Variant::Integer(fallback));
    return number.ToInteger().value_or(fallback);
  } catch (...) {
    // Registry trouble is never shown: the setting takes its fall-back.
    return fallback;
  }
}

}  // namespace

qint16 GetUserSettingValue(const QString& settingname) {
  const qint16 perUser = ReadSetting(SettingPath(ConstantsModule::UserBaseKey, settingname), NotStoredMarker);
  if (perUser != NotStoredMarker) return perUser;
  return ReadSetting(SettingPath(ConstantsModule::MachineBaseKey, settingname), DefaultValue);
}

bool GetUserSettingValueAsBool(const QString& settingname) { return GetUserSettingValue(settingname) != 0; }

void SaveUserSettingValue(const QString& settingname, qint16 value) {
  try {
    RegistryModule::StoreStringInRegistry(SettingPath(ConstantsModule::UserBaseKey, settingname),
                                          Variant::Integer(value), true, false);
  } catch (...) {
    // A setting that cannot be saved keeps its earlier value.
  }
}

}  // namespace UserSettingsStore
