// The hand-over file VBPStemp.dat that carries the utility's own patch
// sequence to its copy, and the single patch record file. A file that
// reads must write back to exactly the bytes it was read from; one that
// does not read must leave the sequence without patches.
//
// Input: one byte that picks the reader (bit 0: a single patch record, bit
// 1: through the file on disk rather than in memory), then the file.
#include <QBuffer>

#include "core/NumberedError.h"
#include "server/PatchSequenceFromORVServer.h"
#include "support/FuzzEnvironment.h"

namespace {

template <typename Record>
void CheckWritesBack(const Record& record, const QByteArray& file, qint64 used) {
  QBuffer again;
  again.open(QIODevice::ReadWrite);
  record.SaveWithinFile(again);
  if (again.data() != file.left(used)) FuzzEnvironment::Fail("a record read does not write back the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzEnvironment::Start(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool singlePatch = data[0] & 1u;
  const bool fromDisk = data[0] & 2u;
  const QByteArray file(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

  if (fromDisk) {
    const QString path = PatchSequenceFromORVServer::HandOverFilePath();
    if (!FuzzEnvironment::WriteFile(path, file)) FuzzEnvironment::Fail("cannot write the hand-over file", path);
    try {
      if (singlePatch) {
        PatchFromORVServer patch;
        patch.LoadFromFile(path);
      } else {
        PatchSequenceFromORVServer sequence;
        try {
          sequence.LoadFromFile(path);
        } catch (const NumberedError&) {
          if (sequence.NumPatches() != 0) FuzzEnvironment::Fail("a refused file left patches");
        }
      }
    } catch (const NumberedError&) {
    }
    return 0;
  }

  QBuffer buffer;
  buffer.setData(file);
  buffer.open(QIODevice::ReadOnly);
  if (singlePatch) {
    PatchFromORVServer patch;
    try {
      patch.LoadFromWithinFile(buffer);
    } catch (const NumberedError&) {
      return 0;
    }
    CheckWritesBack(patch, file, buffer.pos());
    return 0;
  }
  PatchSequenceFromORVServer sequence;
  try {
    sequence.LoadFromWithinFile(buffer);
  } catch (const NumberedError&) {
    if (sequence.NumPatches() != 0) FuzzEnvironment::Fail("a refused file left patches");
    return 0;
  }
  CheckWritesBack(sequence, file, buffer.pos());
  return 0;
}
