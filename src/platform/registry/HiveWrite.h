// How a hive changes on disk. A write takes the hive's lock (FileLock on
// "<hive>.lock"; without it the write fails), reads the hive again under it,
// applies the change, writes a temporary file beside the hive, fsyncs it,
// renames it over the hive and fsyncs the folder; a write that changes
// nothing writes nothing. Within a batch the changes act at once on the
// process's view and the batch's end writes each changed hive once that way.
// Why a write could not be made is kept for LastWriteFailure. Used only by
// the registry sources.
#pragma once
#include "platform/registry/HiveKeyTree.h"

namespace RegistryHive {

// Whether this user may write the hive: the read-only mark of the machine
// hive, the prefix folder's and the hive file's permissions. Says why not in
// LastWriteFailure, which it clears first.
bool Writable(Hive hive);

void ClearLastWriteFailure();

// Makes one change: at once, or within the open batch.
qint32 Mutate(Hive hive, const Change& change, Created* created = nullptr);

// The root of the hive as this process sees it: with the changes of an
// open batch.
const Key* CurrentRoot(Hive hive, qint32* code);

}  // namespace RegistryHive
