// What every fuzz target sets up once before its first input: the Qt event
// loop the web client and the waits need, and an installation prefix of its
// own (VASKOR_PREFIX) with the program folder C:\Vaskor, so that hive and
// file writes of the parsers never reach a real installation. The hives
// can be put back to a saved state before each input, so that one input's
// registry writes do not change what the next input sees.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace FuzzEnvironment {

// Call from LLVMFuzzerInitialize. Creates the application, the temporary
// prefix (on a memory file system where there is one: the hives fsync every
// write) and the program folder with its Temp and DownloadedPatches folders.
void Start(int* argc, char*** argv);

QString PrefixFolder();
// The Linux path of a Windows path inside the prefix.
QString LinuxPath(const QString& windowsPath);

// Remembers the hive files as they are now / puts them back.
void SaveHives();
void RestoreHives();

// The input as received text (Windows-1252) and as the reply lines a
// server script's payload is cut into.
QString Text(const uint8_t* data, size_t size);
QStringList ReplyLines(const uint8_t* data, size_t size);

// Writes bytes to a file of the prefix (Windows path); false when it fails.
bool WriteFile(const QString& windowsPath, const QByteArray& bytes);

// A broken promise of the code under test: prints it and aborts, so that
// the fuzzer keeps the input like a crash.
[[noreturn]] void Fail(const char* what, const QString& detail = QString());

}  // namespace FuzzEnvironment
