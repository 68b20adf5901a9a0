// The constant places of the utility: its two registry base keys and the
// folders and files beside the executable (ini file, temporary folder,
// downloaded patches). Every path here is a Windows path text; it becomes a
// Linux path only through the virtual drive.
#pragma once
#include <QString>

namespace ConstantsModule {

// Both end in "\" so that callers may append "Name" or "\Name" alike.
inline const QString MachineBaseKey = QStringLiteral("HKLM\\Software\\Ostrevia\\Vaskor\\");
inline const QString UserBaseKey = QStringLiteral("HKCU\\Software\\Ostrevia\\Vaskor\\");

// The program's own title, on the boxes that do not go through the shared
// message-box routine (the rights message, the restart question).
inline const QString ApplicationTitle = QStringLiteral("VKT");

// MachineBaseKey when MachineWide, else the same text under HKCU.
QString GetRegistryBasePath(bool MachineWide);
// The program folder followed by "\".
QString GetProgramFolder();
// The program folder + "\VKT.ini", a doubled backslash collapsed.
QString GetIniFilePath();
// The program folder + "\Temp\"; the folder is looked for (and created when
// missing) once per process.
QString GetTempFolder();
// The program folder + "\DownloadedPatches\"; created once like the temporary folder.
QString GetDownloadedPatchesFolder();

// The same two folders' paths, neither looked for nor created (for a
// caller that only clears what stands in them).
QString TempFolderPath();
QString DownloadedPatchesFolderPath();

// Forgets the first-use flags, so that a test sees a fresh process.
void ResetForTesting();

}  // namespace ConstantsModule
