// Presets of an installation: VKT.ini in the program folder holds lines of
// a name, "=" and a value, which become registry values under both base
// keys wherever no value of that name exists yet. The file supplies
// defaults only; it never overrides what installers, the user or an
// earlier run stored.
#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace IniDefaults {

// One entry of the file; none for a comment, a line without "=" or a line
// without a name.
struct IniEntry {
  QString Name;
  QString Value;
};
bool ParseIniLine(const QString& Line, IniEntry& Entry);

// The bytes of VKT.ini: a regular file (a link to one is followed) of at
// most LargestIniFile bytes, opened without blocking. None when there is no
// such file (*Missing tells whether nothing stands at its name); anything
// else at the name is reported on stderr.
inline constexpr qint64 LargestIniFile = 1024 * 1024;
std::optional<QByteArray> ReadIniFile(bool* Missing = nullptr);

// Copies every entry into MachineBaseKey and UserBaseKey where missing.
void ImportIniDefaultsIntoRegistry();

}  // namespace IniDefaults
