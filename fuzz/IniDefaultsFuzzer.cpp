// VKT.ini in the program folder, imported into both base keys wherever a
// value of the same name is missing; every entry the line reader takes must
// then be readable under the machine base key.
//
// Input: the file. Large files are left out: every entry is one hive
// write, and the fuzzer's time is better spent on many small files.
#include "core/ConstantsModule.h"
#include "core/RegistryModule.h"
#include "engine/IniDefaults.h"
#include "support/FuzzEnvironment.h"

namespace {
const QString kMissing = QStringLiteral("<missing>");
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzEnvironment::Start(argc, argv);
  FuzzEnvironment::SaveHives();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  FuzzEnvironment::RestoreHives();
  const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (!FuzzEnvironment::WriteFile(ConstantsModule::GetIniFilePath(), file))
    FuzzEnvironment::Fail("cannot write VKT.ini");
  IniDefaults::ImportIniDefaultsIntoRegistry();

  // The line reader alone, on each line as the import splits them.
  QString text = FuzzEnvironment::Text(data, size);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  for (const QString& line : text.split(u'\n')) {
    IniDefaults::IniEntry entry;
    if (!IniDefaults::ParseIniLine(line, entry)) continue;
    if (entry.Name.isEmpty()) FuzzEnvironment::Fail("an entry without a name", line);
    const Variant stored = RegistryModule::GetValueFromRegistry(ConstantsModule::MachineBaseKey + entry.Name,
                                                                VarType::String, false, Variant(kMissing));
    if (stored.AsString() == kMissing) FuzzEnvironment::Fail("an entry was not imported", line);
  }
  return 0;
}
