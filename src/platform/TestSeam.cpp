// A seam reads its switch only in a build with VASKOR_TEST_SEAMS; in any
// other it is an empty function.
#include "platform/TestSeam.h"

#ifdef VASKOR_TEST_SEAMS
#include <unistd.h>
#include <QByteArray>
#include <csignal>
#endif

namespace TestSeam {

void HiveCrashPoint(const char* step) {
#ifdef VASKOR_TEST_SEAMS
  static const QByteArray wanted = qgetenv("VASKOR_HIVE_CRASH_AT");
  if (!wanted.isEmpty() && wanted == step) ::kill(::getpid(), SIGKILL);
#else
  (void)step;
#endif
}

}  // namespace TestSeam
