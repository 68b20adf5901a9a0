// The patch-sequence and patch blocks of a GETPATCHES reply: the sequences
// read from the reply lines (all of them, and those ending at one chosen
// version), their figures, the silent test of each patch, and the record
// each sequence makes in the hand-over file, which must read back as the
// same sequence, and the local name each file URL is saved under, which must
// be a plain Windows file name (the batch runner, the signature check and
// run.bat must all mean the one saved file by it).
//
// Input: the reply payload.
#include <QBuffer>
#include <cstring>

#include <QRegularExpression>

#include "platform/registry/Windows1252.h"
#include "server/ORVWebTool.h"
#include "server/PatchSequenceFromORVServer.h"
#include "support/FuzzEnvironment.h"

namespace {

// A text as it comes back from the file: what the ANSI code page keeps of it.
QString Ansi(const QString& text) { return Windows1252::ToUnicode(Windows1252::FromUnicode(text)); }

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void CheckSameAsSaved(const PatchSequenceFromORVServer& saved, const PatchSequenceFromORVServer& read) {
  if (read.NumPatches() != saved.NumPatches()) FuzzEnvironment::Fail("the patch count changed in the file");
  if (read.NormalCaption != Ansi(saved.NormalCaption) || read.CriticalCaption != Ansi(saved.CriticalCaption))
    FuzzEnvironment::Fail("a caption changed in the file", saved.NormalCaption + u'|' + saved.CriticalCaption);
  for (int i = 0; i < saved.NumPatches(); ++i) {
    const PatchFromORVServer& a = *saved.Patch(i);
    const PatchFromORVServer& b = *read.Patch(i);
    const bool same = b.NewVersion == Ansi(a.NewVersion) && b.FileURL == Ansi(a.FileURL) && b.title == Ansi(a.title) &&
                      b.CommandLineArgs == Ansi(a.CommandLineArgs) && b.DBFileURL == Ansi(a.DBFileURL) &&
                      SameBits(b.Priority, a.Priority) && SameBits(b.Filesize_, a.Filesize_) &&
                      SameBits(b.Filesize_DB, a.Filesize_DB);
    if (!same) FuzzEnvironment::Fail("a patch changed in the file", a.title);
  }
}

// What Windows would not keep as a file name as it stands.
QString WhyNotAPlainWindowsName(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("empty");
  for (const QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("<>:\"/\\|?*").contains(c))
      return QStringLiteral("a character Windows forbids");
  if (name.contains(QLatin1String(".."))) return QStringLiteral("\"..\"");
  if (name.endsWith(u'.') || name.endsWith(u' ')) return QStringLiteral("a trailing dot or blank");
  static const QRegularExpression device(
      QStringLiteral("^(con|prn|aux|nul|com[1-9\u00B9\u00B2\u00B3]|lpt[1-9\u00B9\u00B2\u00B3])$"));
  QString base = name.section(u'.', 0, 0).toLower();
  while (base.endsWith(u' ')) base.chop(1);
  if (device.match(base).hasMatch()) return QStringLiteral("a device name");
  return QString();
}

void CheckLocalName(const QString& url) {
  if (url.isEmpty()) return;
  const QString name = ORVWebTool::FileNameFromURL(url);
  const QString why = WhyNotAPlainWindowsName(name);
  if (!why.isEmpty())
    FuzzEnvironment::Fail("a URL's file name is no plain Windows name", why + ": " + url + u'|' + name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzEnvironment::Start(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QStringList lines = FuzzEnvironment::ReplyLines(data, size);
  const auto sequences = PatchSequenceFromORVServer::ReadSequencesFromReply(lines, QString());
  // An empty version asks for every sequence, so only a named one is a test.
  if (!sequences.isEmpty() && !sequences.front()->GetFinalVersion().isEmpty()) {
    const QString version = sequences.front()->GetFinalVersion();
    for (const auto& s : PatchSequenceFromORVServer::ReadSequencesFromReply(lines, version))
      if (s->GetFinalVersion() != version) FuzzEnvironment::Fail("a sequence ends at another version", version);
  }
  for (const auto& sequence : sequences) {
    if (sequence->NumPatches() <= 0) FuzzEnvironment::Fail("a sequence without patches was kept");
    float rate = 0;
    (void)sequence->EstimateCostInSeconds(rate);
    (void)sequence->GetTotalPriority();
    (void)sequence->TotalSize();
    for (int i = 0; i < sequence->NumPatches(); ++i) {
      (void)sequence->Patch(i)->IsSilent(false);
      (void)sequence->Patch(i)->IsSilent(true);
      CheckLocalName(sequence->Patch(i)->FileURL);
      CheckLocalName(sequence->Patch(i)->DBFileURL);
    }

    QBuffer file;
    file.open(QIODevice::ReadWrite);
    sequence->SaveWithinFile(file);
    file.seek(0);
    PatchSequenceFromORVServer read;
    try {
      read.LoadFromWithinFile(file);
    } catch (...) {
      FuzzEnvironment::Fail("a saved sequence cannot be read back");
    }
    CheckSameAsSaved(*sequence, read);
  }
  return 0;
}
