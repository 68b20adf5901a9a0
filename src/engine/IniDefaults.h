// Presets of an installation: VKT.ini in the program folder holds lines of
// a name, "=" and a value, which become registry values under both base
// keys wherever no value of that name exists yet. The file supplies
// defaults only; it never overrides what installers, the user or an
// earlier run stored.
#pragma once
#include <QString>

namespace IniDefaults {

// One entry of the file; none for a comment, a line without "=" or a line
// without a name.
struct IniEntry {
  QString Name;
  QString Value;
};
bool ParseIniLine(const QString& Line, IniEntry& Entry);

// Copies every entry into MachineBaseKey and UserBaseKey where missing.
void ImportIniDefaultsIntoRegistry();

}  // namespace IniDefaults
