// Fixed-size items of the hand-over file; the texts are written and read by
// GeneralFunctions so that every text of the file has one encoding.
#include "server/PatchSequenceFile.h"

#include <QBuffer>
#include <QtEndian>
#include <cstring>

#include "core/GeneralFunctionsFiles.h"
#include "core/NumberedError.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"

namespace PatchSequenceFile {
namespace {
// Either returns exactly the bytes asked for or throws, so the callers can decode the buffer
// without checking its length.
QByteArray ReadExactly(QIODevice& FF, qint64 size, const char* what) {
  const QByteArray bytes = FF.read(size);
  if (bytes.size() != size)
    throw NumberedError(VbErrors::InputPastEndOfFile, QStringLiteral("PatchSequenceFile"),
                        QStringLiteral("The file ends inside %1").arg(QLatin1String(what)));
  return bytes;
}
}  // namespace

// The byte order is fixed rather than the machine's own: 258 is written as the bytes 02 01. A
// failed write is not reported here but stays on the device, where SaveFile looks for it.
void WriteInteger(QIODevice& FF, qint16 Value) {
  uchar bytes[2];
  qToLittleEndian<qint16>(Value, bytes);
  FF.write(reinterpret_cast<const char*>(bytes), 2);
}

void WriteSingle(QIODevice& FF, float Value) {
  quint32 bits;
  // Copies the bit pattern, not the number, so the value comes back exactly. 1.0 has the bits
  // 3F800000 and is written as 00 00 80 3F.
  std::memcpy(&bits, &Value, 4);
  uchar bytes[4];
  qToLittleEndian<quint32>(bits, bytes);
  FF.write(reinterpret_cast<const char*>(bytes), 4);
}

qint16 ReadInteger(QIODevice& FF) { return qFromLittleEndian<qint16>(ReadExactly(FF, 2, "a count").constData()); }

float ReadSingle(QIODevice& FF) {
  const quint32 bits = qFromLittleEndian<quint32>(ReadExactly(FF, 4, "a number").constData());
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

namespace {
constexpr int kFileNotFound = 53;
constexpr int kPathFileAccessError = 75;

[[noreturn]] void CannotWrite(const QString& FName, const QString& why) {
  throw NumberedError(kPathFileAccessError, QStringLiteral("SaveToFile"),
                      QStringLiteral("%1 cannot be written: %2").arg(FName, why));
}
}  // namespace

// The file is made whole in memory and then replaces whatever stands at its
// name, so neither a half-written file nor a write through a planted link
// can happen.
void SaveFile(const QString& FName, const std::function<void(QIODevice&)>& Writer) {
  try {
    GeneralFunctions::CreateFolderPath(FName, true);
  } catch (const NumberedError& e) {
    CannotWrite(FName, e.Description);
  }
  QBuffer content;
  content.open(QIODevice::WriteOnly);
  Writer(content);
  QString why;
  if (!SafeFile::Replace(VirtualDrive::ToLinuxPath(FName), content.data(), &why,
                         SafeFile::WriteOptions{std::nullopt, true}))
    CannotWrite(FName, why);
}

void LoadFile(const QString& FName, const std::function<void(QIODevice&)>& Reader) {
  // Only the program writes these files: a link, a FIFO or a device at the
  // name is refused before anything is read from it.
  QString why;
  const std::optional<QByteArray> bytes =
      SafeFile::ReadRegularFile(VirtualDrive::ToLinuxPath(FName), LargestFile, SafeFile::Links::Refuse, &why);
  if (!bytes)
    throw NumberedError(kFileNotFound, QStringLiteral("LoadFromFile"),
                        QStringLiteral("%1 cannot be opened: %2").arg(FName, why));
  QBuffer file;
  file.setData(*bytes);
  file.open(QIODevice::ReadOnly);
  try {
    Reader(file);
  } catch (const NumberedError& e) {
    throw NumberedError(e.Number, QStringLiteral("LoadFromFile"),
                        QStringLiteral("%1 is damaged: %2").arg(FName, e.Description));
  }
}

}  // namespace PatchSequenceFile
