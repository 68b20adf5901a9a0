// vkt-hivewriter: a registry writer for the crash-safety tests, which kill
// it in the middle of its work. It stores the value NAME under the machine
// key kHivePayloadKey again and again, the n-th time as HivePayload(n,
// BYTES), for n from FIRST to LAST, and prints "wrote n" as soon as each
// write has returned, so that the test knows the newest write that must be
// in the hive. It works on the prefix named by VASKOR_PREFIX.
//
//   vkt-hivewriter NAME FIRST LAST BYTES
//
// Exit status 0 when all writes were made, 1 at the first one that failed,
// 2 for bad arguments.
#include <cstdio>

#include "platform/registry/RegistryHive.h"
#include "support/HivePayload.h"

using namespace RegistryHive;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: vkt-hivewriter NAME FIRST LAST BYTES\n", stderr);
    return 2;
  }
  const QString name = QString::fromLocal8Bit(argv[1]);
  bool ok1 = false, ok2 = false, ok3 = false;
  const quint32 first = QByteArray(argv[2]).toUInt(&ok1);
  const quint32 last = QByteArray(argv[3]).toUInt(&ok2);
  const int bytes = QByteArray(argv[4]).toInt(&ok3);
  if (!ok1 || !ok2 || !ok3 || bytes < 4) return 2;

  HKEY key = 0;
  qint32 code = CreateKey(HKEY_LOCAL_MACHINE, kHivePayloadKey, QStringLiteral("0"), KEY_ALL_ACCESS, &key);
  for (quint32 n = first; code == ERROR_SUCCESS && n <= last; ++n) {
    code = SetValue(key, name, REG_BINARY, HivePayload(n, bytes));
    if (code == ERROR_SUCCESS) {
      std::printf("wrote %u\n", n);
      std::fflush(stdout);
    }
  }
  if (code != ERROR_SUCCESS) {
    std::fprintf(stderr, "vkt-hivewriter: the write failed with code %d\n", code);
    return 1;
  }
  CloseKey(key);
  return 0;
}
