// The patch block and the patch's record of the hand-over file. A key line
// that cannot be handled has no effect; the block never fails.
#include "server/PatchFromORVServer.h"

#include <optional>

#include "core/GeneralFunctions.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"
#include "server/PatchSequenceFile.h"
#include "server/ReplyBlockLine.h"
#include "server/ServerSettingsModule.h"

namespace {
// Builds one patch from the lines of a reply block or from a binary record, and decides whether it
// can install without questions. Lines fill the fields one at a time until END PATCH closes the
// object. Marker switches found in the argument text are cut out and kept as private flags, which
// the silence test reads together with the remaining text. The binary save and load go through the
// same fields in the same order, and the two file methods wrap them for a record that has a file
// to itself.
const QString kSilentMarker = QStringLiteral("/VKTSILENT");
const QString kReducedBasicMarker = QStringLiteral("/VKTREDUCEDBASIC");

bool TakeValue(const QString& line, const char* key, QString& value) {
  return ReplyBlockLine::TakeKeyValue(line, QLatin1String(key), value);
}

// The number at the start of the value with "." as decimal point, 0 when
// there is none; none when a single cannot hold it.
std::optional<float> LeadingSingle(const QString& value) { return Variant(Vb::Val(value)).ToSingle(); }
}  // namespace

void PatchFromORVServer::ProcessInput(const QString& S) {
  // Once the block is closed even a new BEGIN PATCH is ignored, so each patch block needs its own
  // object.
  if (done) return;
  if (S == QLatin1String("BEGIN PATCH")) {
    title.clear();
    FileURL.clear();
    DBFileURL.clear();
    NewVersion.clear();
    // A block without PRIORITY= or FILESIZE= ends up with 1 and 100 here, not with the zeros of a
    // newly built object.
    Priority = 1;
    Filesize_ = 100;
    Filesize_DB = 0;
    done = false;
    HasSilentSwitch = false;
    HasReducedBasicSwitch = false;
    FileSignature.clear();
    DBFileSignature.clear();
    return;
  }
  if (S == QLatin1String("END PATCH")) {
    done = true;
    return;
  }

  QString value;
  if (TakeValue(S, "TITLE=", value)) {
    title = value;
  } else if (TakeValue(S, "FILEURL=", value)) {
    FileURL = value;
  } else if (TakeValue(S, "DBFILEURL=", value)) {
    DBFileURL = value;
  } else if (TakeValue(S, "NEWVERSION=", value)) {
    NewVersion = GeneralFunctions::NormalizeVersionString(value, QStringLiteral("0"));
  } else if (TakeValue(S, "PRIORITY=", value)) {
    // A number too large for a single leaves the earlier value in place, while a text with no
    // leading number gives 0 and replaces it. The two size lines follow the same rule.
    if (auto v = LeadingSingle(value)) Priority = *v;
  } else if (TakeValue(S, "FILESIZE=", value)) {
    if (auto v = LeadingSingle(value)) Filesize_ = *v;
  } else if (TakeValue(S, "DBFILESIZE=", value)) {
    if (auto v = LeadingSingle(value)) Filesize_DB = *v;
  } else if (TakeValue(S, "COMMANDLINEARGS=", value)) {
    // The markers are matched in exact case and cut out, and the blanks around them stay:
    // "/norestart /VKTSILENT" sets the flag and leaves "/norestart " with its trailing blank.
    if (value.contains(kSilentMarker, Qt::CaseSensitive)) {
      HasSilentSwitch = true;
      value.remove(kSilentMarker, Qt::CaseSensitive);
    }
    if (value.contains(kReducedBasicMarker, Qt::CaseSensitive)) {
      HasReducedBasicSwitch = true;
      value.remove(kReducedBasicMarker, Qt::CaseSensitive);
    }
    CommandLineArgs = value;
  } else if (TakeValue(S, "PATCHSIG=", value)) {
    FileSignature = value;
  } else if (TakeValue(S, "DBSIG=", value)) {
    DBFileSignature = value;
  }
}

bool PatchFromORVServer::IsSilent(bool CountReducedBasicAsSilent) const {
  using ServerSettingsModule::GetServerSettingValue;
  const QString silent =
      GetServerSettingValue(QStringLiteral("SilentCommandLineArgs"), 8, Variant(DefaultSilentCommandLineArgs))
          .AsString();
  const QString reduced = GetServerSettingValue(QStringLiteral("ReducedBasicCommandLineArgs"), 8,
                                                Variant(DefaultReducedBasicCommandLineArgs))
                              .AsString();
  return IsSilent(CountReducedBasicAsSilent, silent, reduced);
}

bool PatchFromORVServer::IsSilent(bool CountReducedBasicAsSilent, const QString& SilentCommandLineArgs,
                                  const QString& ReducedBasicCommandLineArgs) const {
  if (HasSilentSwitch || (CountReducedBasicAsSilent && HasReducedBasicSwitch)) return true;
  QString list = SilentCommandLineArgs;
  if (CountReducedBasicAsSilent) {
    // The lists are joined with no separator, so the second has to bring its own leading "|":
    // "/s|/qn" and "|/qb" give "/s|/qn|/qb".
    list += ReducedBasicCommandLineArgs;
    // A first list that ends in "|" would leave an empty fragment at the seam, and that would
    // match every non-empty argument text.
    list.replace(QStringLiteral("||"), QStringLiteral("|"));
  }
  // Fragments are searched for anywhere in the text, not as whole switches, so "/s" is also found
  // in "/silent".
  for (const QString& item : list.split(u'|')) {
    // An empty fragment occurs in every non-empty argument text.
    if (item.isEmpty() ? !CommandLineArgs.isEmpty() : CommandLineArgs.contains(item, Qt::CaseSensitive)) return true;
  }
  return false;
}

// The order and types here are the file format and must stay in step with LoadFromWithinFile.
// Adding or dropping an item also changes MinimumPatchRecordSize.
void PatchFromORVServer::SaveWithinFile(QIODevice& FF) const {
  using namespace PatchSequenceFile;
  GeneralFunctions::WriteLengthPrefixedString(FF, NewVersion);
  GeneralFunctions::WriteLengthPrefixedString(FF, FileURL);
  GeneralFunctions::WriteLengthPrefixedString(FF, title);
  WriteSingle(FF, Priority);
  WriteSingle(FF, Filesize_);
  GeneralFunctions::WriteLengthPrefixedString(FF, CommandLineArgs);
  GeneralFunctions::WriteLengthPrefixedString(FF, DBFileURL);
  WriteSingle(FF, Filesize_DB);
}

void PatchFromORVServer::LoadFromWithinFile(QIODevice& FF) {
  using namespace PatchSequenceFile;
  // Everything is read into a temporary first, because a read can throw halfway and this object
  // must then keep its old values.
  PatchFromORVServer read;
  read.NewVersion = GeneralFunctions::ReadLengthPrefixedString(FF);
  read.FileURL = GeneralFunctions::ReadLengthPrefixedString(FF);
  read.title = GeneralFunctions::ReadLengthPrefixedString(FF);
  read.Priority = ReadSingle(FF);
  read.Filesize_ = ReadSingle(FF);
  read.CommandLineArgs = GeneralFunctions::ReadLengthPrefixedString(FF);
  read.DBFileURL = GeneralFunctions::ReadLengthPrefixedString(FF);
  read.Filesize_DB = ReadSingle(FF);
  // The marker flags are not in the file and keep their values.
  NewVersion = read.NewVersion;
  FileURL = read.FileURL;
  title = read.title;
  Priority = read.Priority;
  Filesize_ = read.Filesize_;
  CommandLineArgs = read.CommandLineArgs;
  DBFileURL = read.DBFileURL;
  Filesize_DB = read.Filesize_DB;
  // A loaded patch counts as complete, so later ProcessInput calls cannot alter it.
  done = true;
}

void PatchFromORVServer::SaveToFile(const QString& FName) const {
  PatchSequenceFile::SaveFile(FName, [this](QIODevice& FF) { SaveWithinFile(FF); });
}

void PatchFromORVServer::LoadFromFile(const QString& FName) {
  PatchSequenceFile::LoadFile(FName, [this](QIODevice& FF) { LoadFromWithinFile(FF); });
}
