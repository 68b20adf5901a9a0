// Reads the installation settings as text from the machine hive, so that a
// preset written by the ini import ("Settings\ServerPort=8080") is read as
// the text it is.
#include "core/InstallationSettings.h"

#include "core/ConstantsModule.h"
#include "core/RegistryModule.h"
#include "core/VbRuntime.h"

namespace InstallationSettings {
namespace {
QString ReadText(const QString& name, const QString& fallback) {
  QString value;
  try {
    value = RegistryModule::GetValueFromRegistry(ConstantsModule::MachineBaseKey + QStringLiteral("Settings\\") + name,
                                                 VarType::String, false, Variant(fallback))
                .AsString();
  } catch (...) {
    return fallback;
  }
  value = Vb::Trim(value);
  return value.isEmpty() ? fallback : value;
}
}  // namespace

QString GetServerHost() { return ReadText(QStringLiteral("ServerHost"), DefaultServerHost); }

quint16 GetServerPort() {
  bool ok = false;
  const uint port = ReadText(QStringLiteral("ServerPort"), QString::number(DefaultServerPort)).toUInt(&ok);
  return ok && port >= 1 && port <= 65535 ? static_cast<quint16>(port) : DefaultServerPort;
}

QString GetMakerWebAddress() { return ReadText(QStringLiteral("MakerWebAddress"), DefaultMakerWebAddress); }

}  // namespace InstallationSettings
