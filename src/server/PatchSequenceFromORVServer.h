// A patch sequence: the patches that, installed in order, bring a product
// (or the utility itself) to one final version, with the two front-page
// captions and the figures sequences are compared by. Built line by line
// from the GETPATCHES reply; saved to and loaded from the hand-over file
// VBPStemp.dat, which carries the utility's own update to its copy.
#pragma once
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "server/PatchFromORVServer.h"

class PatchSequenceFromORVServer {
 public:
  bool done = false;
  QString CriticalCaption;
  QString NormalCaption;

  // Save: an existing file is replaced, missing folders are created; a file
  // that cannot be created or written throws NumberedError (and no partial
  // file is left). Load: a missing, truncated or damaged file (a count or a
  // text length larger than what is left) throws NumberedError and leaves
  // the sequence without patches; the caller treats that as a failed run.
  void SaveToFile(const QString& FName) const;
  void SaveWithinFile(QIODevice& FF) const;
  void LoadFromFile(const QString& FName);
  void LoadFromWithinFile(QIODevice& FF);

  QString GetFinalVersion() const;
  float GetTotalPriority() const;
  qint16 NumPatches() const { return static_cast<qint16>(Patches.size()); }
  // Counted from 0; nullptr outside the list.
  PatchFromORVServer* Patch(int index);
  const PatchFromORVServer* Patch(int index) const;
  double TotalSize() const;
  // Seconds to download every patch at the given rate (kilobytes of 1000
  // bytes a second) plus 30 s a patch. A rate of 0 becomes 5, written back.
  // The first result is kept until the next BEGIN or END PATCHSEQUENCE.
  float EstimateCostInSeconds(float& DownloadSpeedInKBperS);
  // One trimmed, non-empty line of the sequence block, its "BEGIN
  // PATCHSEQUENCE" and "END PATCHSEQUENCE" included.
  void ProcessInput(const QString& S);

  // The sequences of a GETPATCHES reply in reply order: every complete
  // block that holds at least one patch and, when SpecificVersion is not
  // empty, ends at exactly that version. A block without patches is dropped
  // here, so it is never listed, offered or counted.
  static QList<std::shared_ptr<PatchSequenceFromORVServer>> ReadSequencesFromReply(const QStringList& Lines,
                                                                                   const QString& SpecificVersion);

  // The hand-over file: the temporary folder and "VBPStemp.dat".
  static QString HandOverFilePath();

 private:
  std::vector<PatchFromORVServer> Patches;
  std::optional<PatchFromORVServer> CurrentPatch;
  float CachedCostSeconds = 0;
};
