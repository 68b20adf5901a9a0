// Files and folders as the system's Windows paths see them: listings by a
// pattern with the Windows wildcards, the Windows file attributes, deletion
// and folder creation. A name that begins with a dot counts as hidden; a
// socket, pipe or device as a system file; a link is looked at itself and is
// never followed to what it points to (a link to a folder counts as a folder).
#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace FileSystem {

// Attribute bits (the Windows numbers).
inline constexpr int vbNormal = 0;
inline constexpr int vbReadOnly = 1;
inline constexpr int vbHidden = 2;
inline constexpr int vbSystem = 4;
inline constexpr int vbDirectory = 16;
inline constexpr int vbArchive = 32;

// Windows name matching, without case: "*" any run of characters, "?" one
// character, and a pattern ending in ".*" also takes a name without an
// extension, so "*.*" matches every name.
bool MatchesWildcard(const QString& Name, const QString& Pattern);

// The names in the folder of Pattern whose names match its last element, in
// the order of the names without case. Ordinary files (read-only ones
// included) are always listed; hidden and system files and folders only when
// Attributes holds their bit. "." and ".." are never listed.
QStringList Dir(const QString& Pattern, int Attributes);

// The attribute bits of a file or folder; none when it does not exist.
std::optional<int> GetAttr(const QString& Path);
// Only the read-only bit can change; a link is left as it is. False when the
// path does not exist or the change failed.
bool SetAttr(const QString& Path, int Attributes);
// Deletes a file, or a link itself; never a folder.
bool Kill(const QString& Path);
// Creates one folder; its parent must exist.
bool MkDir(const QString& Path);

}  // namespace FileSystem
