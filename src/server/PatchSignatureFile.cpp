// Writing and strict reading of the signature side file of the hand-over.
#include "server/PatchSignatureFile.h"

#include <vector>

#include "core/ConstantsModule.h"
#include "core/GeneralFunctionsFiles.h"
#include "core/NumberedError.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "server/PatchSequenceFromORVServer.h"
#include "server/PatchSignature.h"

namespace PatchSignatureFile {
namespace {
constexpr int kPathFileAccessError = 75;
// Far above what 32767 patches of two signatures need.
constexpr qint64 kLargestSideFile = 8 * 1024 * 1024;
const QByteArray kHeader = "VKTSIGS1";
// The hash stands right after the "=", with no blank; Parse compares the whole rest of the line
// with it, so even a trailing blank refuses the file.
const QByteArray kHashKey = "handover-sha256=";
const QByteArray kCountKey = "patches=";
// The standard base64 alphabet has no "-", so this mark can't be mistaken for signature text.
const QByteArray kNoSignature = "-";

// Never returns: SaveSideFile dereferences its hash right after a failed check would have ended
// here.
[[noreturn]] void CannotWrite(const QString& FName, const QString& why) {
  throw NumberedError(kPathFileAccessError, QStringLiteral("SaveSideFile"),
                      QStringLiteral("%1 cannot be written: %2").arg(FName, why));
}

// A signature the server sent malformed could not be read back by the
// copy; it is written as missing, which a signed installation refuses.
QByteArray Token(const QString& signature) {
  // Decoding serves only as the test; the text itself is written. An empty signature fails it too
  // and becomes "-". What passes is plain base64, so toLatin1 loses nothing.
  return PatchSignature::DecodeSignature(signature) ? signature.toLatin1() : kNoSignature;
}

// A whole number written plainly: digits only, no sign, no leading zero.
std::optional<int> PlainNumber(const QByteArray& text, int largest) {
  // Five digits keep value at 99999 or less, so the sum below can't overflow. "32768" gets through
  // to the last check and is refused there when largest is 32767.
  if (text.isEmpty() || text.size() > 5) return std::nullopt;
  // A lone "0" must pass, as it is the first patch's index; "00" or "01" is refused.
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > largest) return std::nullopt;
  return value;
}

// "-" is no signature; anything else must be a well-formed one.
std::optional<QString> SignatureToken(const QByteArray& token) {
  // Two kinds of nothing: an empty string means the patch has no signature here, while nullopt
  // means the token is bad and makes Parse refuse the file.
  if (token == kNoSignature) return QString();
  const QString text = QString::fromLatin1(token);
  if (!PatchSignature::DecodeSignature(text)) return std::nullopt;
  return text;
}

void ClearSignatures(PatchSequenceFromORVServer& sequence) {
  for (int i = 0; i < sequence.NumPatches(); ++i) {
    sequence.Patch(i)->FileSignature.clear();
    sequence.Patch(i)->DBFileSignature.clear();
  }
}

struct Signatures {
  QString program;
  QString database;
};

// Empty when the file is as SaveSideFile writes it for this hand-over.
QString Parse(const QByteArray& bytes, const QByteArray& handOverHash, int patchCount, std::vector<Signatures>& out) {
  // This guarantees that the last piece of the split is empty, so removing it below drops no
  // content.
  if (!bytes.endsWith('\n')) return QStringLiteral("it does not end with a line break");
  QList<QByteArray> lines = bytes.split('\n');
  lines.removeLast();  // what follows the last line break, which is empty
  if (lines.size() < 3) return QStringLiteral("it is cut short");
  if (lines[0] != kHeader) return QStringLiteral("its first line is not %1").arg(QLatin1String(kHeader));
  if (!lines[1].startsWith(kHashKey) || lines[1].mid(kHashKey.size()) != handOverHash)
    return QStringLiteral("it was not written for this hand-over file");
  if (!lines[2].startsWith(kCountKey)) return QStringLiteral("its patch count is missing");
  const auto count = PlainNumber(lines[2].mid(kCountKey.size()), 32767);
  if (!count) return QStringLiteral("its patch count is malformed");
  // Together with the loop below, this gives out one entry for each patch of the sequence, which
  // LoadSideFile relies on when it indexes by patch number.
  if (*count != patchCount)
    return QStringLiteral("it holds %1 patches, the hand-over file %2").arg(*count).arg(patchCount);
  // Keeps lines[3 + i] in range and refuses extra lines: two patches need exactly five lines.
  if (lines.size() != 3 + *count)
    return QStringLiteral("it holds %1 patch lines for %2 patches").arg(lines.size() - 3).arg(*count);
  out.clear();
  for (int i = 0; i < *count; ++i) {
    const QList<QByteArray> fields = lines[3 + i].split(' ');
    // The split is at every single blank, so a doubled or trailing blank gives a fourth field and
    // is refused.
    if (fields.size() != 3) return QStringLiteral("patch line %1 is malformed").arg(i);
    const auto index = PlainNumber(fields[0], 32767);
    // The index must equal the line's position, which rules out swapped, repeated and skipped
    // patches.
    if (!index || *index != i) return QStringLiteral("patch line %1 has the wrong index").arg(i);
    const auto program = SignatureToken(fields[1]);
    const auto database = SignatureToken(fields[2]);
    if (!program || !database) return QStringLiteral("patch line %1 holds a malformed signature").arg(i);
    out.push_back(Signatures{*program, *database});
  }
  return QString();
}
}  // namespace

QString SideFilePath() { return ConstantsModule::GetTempFolder() + QStringLiteral("VBPStemp.sig"); }

void SaveSideFile(const PatchSequenceFromORVServer& Sequence, const QString& HandOverFile, const QString& SideFile) {
  // The hash is of the file on disk, so the hand-over file must be saved in full before this call;
  // any later change to it makes LoadSideFile refuse.
  const auto hash = PatchSignature::FileSha256Hex(VirtualDrive::ToLinuxPath(HandOverFile));
  if (!hash) CannotWrite(SideFile, QStringLiteral("%1 cannot be read").arg(HandOverFile));
  QByteArray text = kHeader + '\n';
  text += kHashKey + *hash + '\n';
  text += kCountKey + QByteArray::number(Sequence.NumPatches()) + '\n';
  for (int i = 0; i < Sequence.NumPatches(); ++i) {
    const PatchFromORVServer& p = *Sequence.Patch(i);
    // A patch 0 with only a program signature gives "0 <88 characters> -".
    text += QByteArray::number(i) + ' ' + Token(p.FileSignature) + ' ' + Token(p.DBFileSignature) + '\n';
  }
  try {
    GeneralFunctions::CreateFolderPath(SideFile, true);
  } catch (const NumberedError& e) {
    // A folder error is thrown again as error 75 naming the side file, so callers meet one number
    // for both failures.
    CannotWrite(SideFile, e.Description);
  }
  QString why;
  if (!SafeFile::Replace(VirtualDrive::ToLinuxPath(SideFile), text, &why, SafeFile::WriteOptions{std::nullopt, true}))
    CannotWrite(SideFile, why);
}

bool LoadSideFile(PatchSequenceFromORVServer& Sequence, const QString& HandOverFile, const QString& SideFile,
                  QString* Why) {
  // Clears first, so signatures the sequence already held don't outlive a refusal.
  auto refuse = [&](const QString& why) {
    ClearSignatures(Sequence);
    if (Why) *Why = QStringLiteral("%1 is refused: %2.").arg(SideFile, why);
    return false;
  };
  const auto hash = PatchSignature::FileSha256Hex(VirtualDrive::ToLinuxPath(HandOverFile));
  if (!hash) return refuse(QStringLiteral("%1 cannot be read").arg(HandOverFile));
  QString unread;
  const std::optional<QByteArray> bytes = SafeFile::ReadRegularFile(VirtualDrive::ToLinuxPath(SideFile),
                                                                    kLargestSideFile, SafeFile::Links::Refuse, &unread);
  if (!bytes) return refuse(QStringLiteral("it cannot be read: %1").arg(unread));
  std::vector<Signatures> signatures;
  // Parse fills a local list; the sequence is touched only once the whole file has passed, so it
  // never holds a mix of old and new signatures.
  const QString why = Parse(*bytes, *hash, Sequence.NumPatches(), signatures);
  if (!why.isEmpty()) return refuse(why);
  for (int i = 0; i < Sequence.NumPatches(); ++i) {
    Sequence.Patch(i)->FileSignature = signatures[static_cast<size_t>(i)].program;
    Sequence.Patch(i)->DBFileSignature = signatures[static_cast<size_t>(i)].database;
  }
  if (Why) Why->clear();
  return true;
}

}  // namespace PatchSignatureFile
