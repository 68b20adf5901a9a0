// The sequence block with its nested patch blocks, the figures sequences are
// compared by, and the hand-over file. A damaged hand-over file never gives
// a sequence that is partly read: the load is refused as a whole.
#include "server/PatchSequenceFromORVServer.h"

#include <limits>

#include "core/ConstantsModule.h"
#include "core/GeneralFunctions.h"
#include "core/NumberedError.h"
#include "core/StringTable.h"
#include "core/VbRuntime.h"
#include "server/PatchSequenceFile.h"
#include "server/ReplyBlockLine.h"

namespace {
// Collects patches into an ordered sequence, works out its size, priority and cost, and moves it
// to and from a binary file. ReadSequencesFromReply splits a reply into blocks and feeds each line
// to ProcessInput, which passes patch lines on to the one patch currently open. A patch joins the
// list only at its END PATCH line. The cost estimate is cached in the object, and the sequence's
// BEGIN and END lines reset it. A load replaces the list only after every record has been read.
constexpr float kDefaultSpeedKBperS = 5;
constexpr float kOverheadSecondsPerPatch = 30;
}  // namespace

void PatchSequenceFromORVServer::ProcessInput(const QString& S) {
  if (done) return;
  // This test and the one for END PATCHSEQUENCE must come before the prefix tests below, since
  // "BEGIN PATCHSEQUENCE" also starts with "BEGIN PATCH" and would open a patch.
  if (S == QLatin1String("BEGIN PATCHSEQUENCE")) {
    Patches.clear();
    CurrentPatch.reset();
    CachedCostSeconds = 0;
    // The built-in defaults pair this way round: a server that sends no
    // caption lines gets "New Update Available" on a critical sequence.
    CriticalCaption = StringTable::GetResourceString(StrNewUpdateAvailable);
    NormalCaption = StringTable::GetResourceString(StrCriticalUpdateAvailable);
    done = false;
    return;
  }
  if (S == QLatin1String("END PATCHSEQUENCE")) {
    CachedCostSeconds = 0;
    done = true;
    return;
  }
  if (ReplyBlockLine::TakeKeyValue(S, QLatin1String("NORMALCAPTION="), NormalCaption)) return;
  if (ReplyBlockLine::TakeKeyValue(S, QLatin1String("CRITICALCAPTION="), CriticalCaption)) return;
  // Opening a patch while another is open discards the unfinished one.
  if (S.startsWith(QLatin1String("BEGIN PATCH"))) CurrentPatch.emplace();
  if (CurrentPatch) CurrentPatch->ProcessInput(S);
  // The patch has already seen this line and marked itself done before it is moved into the list.
  // An END PATCH with no open patch does nothing.
  if (S.startsWith(QLatin1String("END PATCH")) && CurrentPatch) {
    // The file's count is 16 bits; a patch beyond it could not be handed over.
    if (Patches.size() < static_cast<size_t>(std::numeric_limits<qint16>::max()))
      Patches.push_back(std::move(*CurrentPatch));
    CurrentPatch.reset();
  }
}

QString PatchSequenceFromORVServer::GetFinalVersion() const {
  return Patches.empty() ? QString() : Patches.back().NewVersion;
}

// Gives the highest priority, not a sum: 1, 3 and 2 give 3. An empty list, or one with only
// negative priorities, gives 0.
float PatchSequenceFromORVServer::GetTotalPriority() const {
  float highest = 0;
  for (const PatchFromORVServer& p : Patches)
    if (p.Priority > highest) highest = p.Priority;
  return highest;
}

PatchFromORVServer* PatchSequenceFromORVServer::Patch(int index) {
  if (index < 0 || index >= static_cast<int>(Patches.size())) return nullptr;
  return &Patches[static_cast<size_t>(index)];
}

// The cast lets both overloads share one range check; the non-const version changes nothing
// itself.
const PatchFromORVServer* PatchSequenceFromORVServer::Patch(int index) const {
  return const_cast<PatchSequenceFromORVServer*>(this)->Patch(index);
}

double PatchSequenceFromORVServer::TotalSize() const {
  double total = 0;
  for (const PatchFromORVServer& p : Patches) total += p.Filesize();
  return total;
}

float PatchSequenceFromORVServer::EstimateCostInSeconds(float& DownloadSpeedInKBperS) {
  // The rate is replaced before the cache is looked at, so the caller gets 5 back even when the
  // cost is already known.
  if (DownloadSpeedInKBperS == 0) DownloadSpeedInKBperS = kDefaultSpeedKBperS;
  if (CachedCostSeconds != 0) return CachedCostSeconds;
  // Two patches of 100 and 400 kilobytes at rate 5 cost 100/5+30 = 50 and 400/5+30 = 110, together
  // 160 seconds. Later calls return that figure even for another rate.
  for (const PatchFromORVServer& p : Patches)
    CachedCostSeconds = CachedCostSeconds + p.Filesize() / DownloadSpeedInKBperS + kOverheadSecondsPerPatch;
  return CachedCostSeconds;
}

void PatchSequenceFromORVServer::SaveWithinFile(QIODevice& FF) const {
  GeneralFunctions::WriteLengthPrefixedString(FF, NormalCaption);
  GeneralFunctions::WriteLengthPrefixedString(FF, CriticalCaption);
  PatchSequenceFile::WriteInteger(FF, NumPatches());
  for (const PatchFromORVServer& p : Patches) p.SaveWithinFile(FF);
}

void PatchSequenceFromORVServer::LoadFromWithinFile(QIODevice& FF) {
  try {
    const QString normal = GeneralFunctions::ReadLengthPrefixedString(FF);
    const QString critical = GeneralFunctions::ReadLengthPrefixedString(FF);
    const qint16 count = PatchSequenceFile::ReadInteger(FF);
    // A negative count has to be stopped before the cast to size_t below, which would turn it into
    // a huge number.
    if (count < 0)
      throw NumberedError(VbErrors::InputPastEndOfFile, QStringLiteral("LoadFromWithinFile"),
                          QStringLiteral("The patch count %1 is negative").arg(count));
    // Checked before the vector is allocated: a count of 100 needs at least 100 * 32 = 3200 bytes,
    // so 3000 bytes left are refused.
    if (count * PatchSequenceFile::MinimumPatchRecordSize > FF.bytesAvailable())
      throw NumberedError(
          VbErrors::InputPastEndOfFile, QStringLiteral("LoadFromWithinFile"),
          QStringLiteral("%1 patches cannot fit in the %2 bytes left").arg(count).arg(FF.bytesAvailable()));
    std::vector<PatchFromORVServer> patches(static_cast<size_t>(count));
    for (PatchFromORVServer& p : patches) p.LoadFromWithinFile(FF);
    NormalCaption = normal;
    CriticalCaption = critical;
    Patches = std::move(patches);
  } catch (const NumberedError&) {
    // Patches from before the load are dropped too, so a caller cannot go on with an outdated
    // list.
    Patches.clear();
    throw;
  }
}

void PatchSequenceFromORVServer::SaveToFile(const QString& FName) const {
  PatchSequenceFile::SaveFile(FName, [this](QIODevice& FF) { SaveWithinFile(FF); });
}

void PatchSequenceFromORVServer::LoadFromFile(const QString& FName) {
  try {
    PatchSequenceFile::LoadFile(FName, [this](QIODevice& FF) { LoadFromWithinFile(FF); });
  } catch (const NumberedError&) {
    // LoadFile can throw before it runs the reader, for example when the file is missing, so the
    // list is cleared here as well.
    Patches.clear();
    throw;
  }
}

QList<std::shared_ptr<PatchSequenceFromORVServer>> PatchSequenceFromORVServer::ReadSequencesFromReply(
    const QStringList& Lines, const QString& SpecificVersion) {
  QList<std::shared_ptr<PatchSequenceFromORVServer>> sequences;
  std::shared_ptr<PatchSequenceFromORVServer> open;
  for (const QString& raw : Lines) {
    const QString line = Vb::Trim(raw);
    if (line.isEmpty()) continue;
    // A new BEGIN line replaces a block that never reached its END line, so the unfinished one is
    // lost. Lines outside a block are skipped.
    if (line == QLatin1String("BEGIN PATCHSEQUENCE")) open = std::make_shared<PatchSequenceFromORVServer>();
    if (!open) continue;
    open->ProcessInput(line);
    if (line == QLatin1String("END PATCHSEQUENCE")) {
      // The versions are compared as text, and NewVersion is stored normalised, so SpecificVersion
      // must be in the same form.
      const bool wanted = SpecificVersion.isEmpty() || open->GetFinalVersion() == SpecificVersion;
      if (wanted && open->NumPatches() > 0) sequences.append(open);
      open.reset();
    }
  }
  return sequences;
}

QString PatchSequenceFromORVServer::HandOverFilePath() {
  // Nothing is put between the two parts, so the folder text must end with its own separator.
  return ConstantsModule::GetTempFolder() + QStringLiteral("VBPStemp.dat");
}
