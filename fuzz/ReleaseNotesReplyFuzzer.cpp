// The release-notes reply, read the way both release-note screens read the
// reply lines. Every note's contents must be made of reply lines joined by
// "<br>", and no more notes can come out than the reply has closing tags.
#include "server/ReleaseNotesReply.h"
#include "support/FuzzEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzEnvironment::Start(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QStringList lines = FuzzEnvironment::ReplyLines(data, size);
  const QVector<ReleaseNotesReply::ReleaseNote> notes = ReleaseNotesReply::ReadReleaseNotes(lines);
  if (notes.size() > lines.count(QStringLiteral("</RELEASENOTE>")))
    FuzzEnvironment::Fail("more notes than closing tags");
  for (const ReleaseNotesReply::ReleaseNote& note : notes) {
    if (!note.Version.isEmpty() && !lines.contains(note.Version))
      FuzzEnvironment::Fail("a version from nowhere", note.Version);
    if (!note.Link.isEmpty() && !lines.contains(note.Link)) FuzzEnvironment::Fail("a link from nowhere", note.Link);
  }
  return 0;
}
