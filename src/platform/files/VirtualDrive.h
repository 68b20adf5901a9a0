// The system works with Windows paths as text ("C:\...\DownloadedPatches\").
// This is the one place where such a path becomes a Linux path: the
// installation prefix holds drive_c/ for C:, a drive table maps other
// letters (Z: is "/"), and names are matched without case, as Windows does.
#pragma once
#include <QString>

namespace VirtualDrive {
// The installation prefix: $VASKOR_PREFIX, else a per-user default
// (~/.local/share/vaskor). Created on first use.
QString PrefixFolder();
// Linux path of a Windows path ("C:\A\b.txt" -> "<prefix>/drive_c/A/b.txt").
// Doubled backslashes collapse; each existing component is matched without
// case when the exact spelling is missing. A path without a drive letter is
// taken relative to the current folder.
QString ToLinuxPath(const QString& windowsPath);
// Windows path of a Linux path: the drive whose folder holds it, longest
// match first; Z: (the root) holds everything else.
QString ToWindowsPath(const QString& linuxPath);
// The folder of the running executable as a Windows path, without a
// trailing "\" except at a drive root ("C:\").
QString ProgramFolder();
// Tests point the program folder elsewhere (empty: back to the executable's).
void SetProgramFolderForTesting(const QString& windowsPath);
}  // namespace VirtualDrive
