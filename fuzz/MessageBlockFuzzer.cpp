// The message blocks of a GETMSG reply, walked the way the message query
// walks the reply lines: "BEGIN MESSAGE" opens a record, every trimmed line
// goes to the open record, "END MESSAGE" files it. Each record reads (and,
// unless told not to, counts) its view counters in the registry.
//
// Input: one byte of choices (bit 0: do not count views, bit 1: click every
// filed message), then the reply payload.
#include <memory>
#include <vector>

#include "core/VbRuntime.h"
#include "server/MessageFromORVServer.h"
#include "support/FuzzEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzEnvironment::Start(argc, argv);
  FuzzEnvironment::SaveHives();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzEnvironment::RestoreHives();
  const bool dontCount = data[0] & 1u;
  const bool click = data[0] & 2u;

  std::vector<std::unique_ptr<MessageFromORVServer>> filed;
  std::unique_ptr<MessageFromORVServer> open;
  for (const QString& raw : FuzzEnvironment::ReplyLines(data + 1, size - 1)) {
    const QString line = Vb::Trim(raw);
    if (line.isEmpty()) continue;
    if (line == QLatin1String("BEGIN MESSAGE")) open = std::make_unique<MessageFromORVServer>();
    if (!open) continue;
    open->ProcessInput(line, dontCount);
    if (line == QLatin1String("END MESSAGE")) {
      if (!open->done) FuzzEnvironment::Fail("END MESSAGE left the record open");
      filed.push_back(std::move(open));
    }
  }
  for (const auto& message : filed) {
    (void)message->HasBeenViewedEnough();
    if (click) message->AcknowledgeClick();
  }
  return 0;
}
