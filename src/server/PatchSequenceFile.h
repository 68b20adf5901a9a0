// The number items of the hand-over file (VBPStemp.dat): little-endian,
// no padding; its texts are the length-prefixed strings of
// GeneralFunctions. Reading refuses what the bytes left cannot hold.
#pragma once
#include <QIODevice>
#include <QString>
#include <functional>

namespace PatchSequenceFile {

// The smallest patch record: five empty texts (a 4-byte length each) and
// three singles. A count of patches is refused when the bytes left cannot
// hold that many records.
inline constexpr qint64 MinimumPatchRecordSize = 5 * 4 + 3 * 4;
// The largest file LoadFile reads: a sequence from the server holds a few
// patches of a few hundred bytes each.
inline constexpr qint64 LargestFile = 16 * 1024 * 1024;

void WriteInteger(QIODevice& FF, qint16 Value);
void WriteSingle(QIODevice& FF, float Value);
// Throw NumberedError 62 when the file ends inside the item.
qint16 ReadInteger(QIODevice& FF);
float ReadSingle(QIODevice& FF);

// A whole file by its Windows path. Saving replaces whatever stands at the
// name (never writing through a link) and creates missing folders; a file
// that cannot be written throws NumberedError 75 and leaves the name as it
// was. Loading reads only a regular file (no link) of at most LargestFile
// bytes and throws NumberedError 53 for anything else, and passes on what
// the reader throws with the file's name in the description.
void SaveFile(const QString& FName, const std::function<void(QIODevice&)>& Writer);
void LoadFile(const QString& FName, const std::function<void(QIODevice&)>& Reader);

}  // namespace PatchSequenceFile
