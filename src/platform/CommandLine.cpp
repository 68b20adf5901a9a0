// Keeps the raw command line captured at process start.
#include "platform/CommandLine.h"

#include <QStringList>

namespace {
QString g_raw;
}

namespace CommandLine {

void Capture(int argc, const char* const* argv) {
  QStringList parts;
  for (int i = 1; i < argc; ++i) parts.append(QString::fromLocal8Bit(argv[i]));
  g_raw = parts.join(u' ');
}

QString Raw() { return g_raw; }

void SetRawForTesting(const QString& text) { g_raw = text; }

}  // namespace CommandLine
