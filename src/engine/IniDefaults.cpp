// The import of VKT.ini into the registry.
#include "engine/IniDefaults.h"

#include <QStringList>

#include "core/CauseLog.h"
#include "core/ConstantsModule.h"
#include "core/RegistryModule.h"
#include "core/VbRuntime.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/Windows1252.h"

namespace {

const QString NotFoundMarker = QStringLiteral("<NOTFOUND>");

// A failing read or write of one value must not stop the import.
void StoreIfMissing(const QString& basePath, const IniDefaults::IniEntry& entry) {
  const QString path = basePath + entry.Name;
  try {
    const Variant stored = RegistryModule::GetValueFromRegistry(path, VarType::String, false, Variant(NotFoundMarker));
    if (stored.AsString() != NotFoundMarker) return;
    RegistryModule::StoreStringInRegistry(path, Variant(entry.Value), true, false);
  } catch (...) {
  }
}

// The file's lines: CR LF as the location dialog writes them, also a lone
// LF or CR from a hand-edited file.
QStringList SplitLines(const QString& text) {
  QString normalised = text;
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalised.replace(u'\r', u'\n');
  return normalised.split(u'\n');
}

}  // namespace

namespace IniDefaults {

std::optional<QByteArray> ReadIniFile(bool* Missing) {
  const QString path = ConstantsModule::GetIniFilePath();
  SafeFile::RegularFile file(VirtualDrive::ToLinuxPath(path), SafeFile::Links::Follow);
  std::optional<QByteArray> bytes = file.ReadAll(LargestIniFile);
  if (Missing) *Missing = file.IsMissing();
  // Most installations have no ini file at all; anything else that cannot
  // be read is worth a line.
  if (!bytes && !file.IsMissing()) {
    CauseLog::Write(path + QStringLiteral(" is not read: ") + file.ErrorText());
  }
  return bytes;
}

bool ParseIniLine(const QString& Line, IniEntry& Entry) {
  if (Line.startsWith(QStringLiteral(";;"))) return false;
  const qsizetype equals = Line.indexOf(u'=');
  if (equals < 0) return false;
  const QString name = Vb::Trim(Line.left(equals));
  if (name.isEmpty()) return false;
  Entry.Name = name;
  Entry.Value = Vb::Trim(Line.mid(equals + 1).remove(u'='));
  return true;
}

void ImportIniDefaultsIntoRegistry() {
  const std::optional<QByteArray> bytes = ReadIniFile();
  if (!bytes) return;
  const QString text = Windows1252::ToUnicode(*bytes);
  const QString machine = ConstantsModule::GetRegistryBasePath(true);
  const QString user = ConstantsModule::GetRegistryBasePath(false);
  for (const QString& line : SplitLines(text)) {
    IniEntry entry;
    if (!ParseIniLine(line, entry)) continue;
    StoreIfMissing(machine, entry);
    StoreIfMissing(user, entry);
  }
}

}  // namespace IniDefaults
