// Reply lines of a server script.
#include "server/ServerReply.h"

#include "core/VbRuntime.h"

namespace ServerReply {

QStringList SplitIntoLines(const QString& Payload) {
  QStringList lines;
  qsizetype start = 0;
  for (;;) {
    const qsizetype end = Payload.indexOf(QLatin1String("\r\n"), start);
    // A length of -1 takes everything left, so a last line without CR LF is kept; after a final CR
    // LF the remainder is empty and dropped.
    const QString line = Payload.mid(start, end < 0 ? -1 : end - start);
    if (!Vb::Trim(line).isEmpty()) lines.append(line);
    if (end < 0) break;
    start = end + 2;
  }
  return lines;
}

}  // namespace ServerReply
