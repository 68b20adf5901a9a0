// The file-system, screen and web-page helpers of GeneralFunctions: the
// screen size, a web page in a browser window of its own, folder creation,
// splitting a path into folder and file, and deleting files by a pattern.
// Paths are the system's Windows path texts.
#pragma once
#include <QString>
#include <QtGlobal>

namespace GeneralFunctions {

int GetScreenWidth();
int GetScreenHeight();

// Moves the main window (when it exists) out of the topmost layer for good,
// so that the browser can come in front of it, and opens the page: filling
// the screen, or centred in the server's pop-up size and shifted right and
// down by Offset pixels. Returns at once; every failure is ignored.
void OpenUrlInBrowserWindow(const QString& Url, bool FullScreen, qint16 Offset);

// Creates every missing folder of Path; with LastIsFile the last element is
// a file name and is not created. The first element (the drive) is taken as
// existing. A folder that cannot be created raises NumberedError 75.
void CreateFolderPath(const QString& Path, bool LastIsFile);

// Folder: up to and including the last "\"; File: the rest.
void SplitPathIntoFolderAndFile(const QString& Path, QString& Folder, QString& File);

// Deletes every ordinary file matching Pattern (wildcards in the last
// element), read-only ones included; hidden and system files, folders and
// what links point to stay. A file that cannot be deleted is left and the
// others are still deleted. Errors are ignored.
void DeleteMatchingFiles(const QString& Pattern);

// Removes the safe-file temporaries that dead processes left in the folders
// the utility writes: its program folder, Temp and DownloadedPatches (any
// name), and beside the status file (only that file's). Those of live
// writers stay; no folder is created.
void RemoveTemporariesOfDeadWriters();

}  // namespace GeneralFunctions
