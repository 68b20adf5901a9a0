// Signature checks of downloaded patches with libcrypto's Ed25519 and
// SHA-256. Every failure path refuses: an unreadable file, a malformed key
// or signature, a wrong signature and an old version all end in a failed
// check, and only an absent key means "unverified".
#include "server/PatchSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <QFile>
#include <algorithm>
#include <memory>

#include "core/GeneralFunctions.h"
#include "core/ProcessValues.h"
#include "core/RegistryModule.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "server/PatchFromORVServer.h"
#include "server/PatchSequenceFromORVServer.h"

namespace PatchSignature {
namespace {
// Decides whether downloaded patches may be used, by checking an Ed25519 signature for each
// received part against the maker's public key. The signature covers a fixed text built from the
// file's hash, the product group, the version and the arguments, so signer and checker must build
// that text in the same way. CheckDownloadedSequence reads the key and the installed version, has
// the patches checked in order and deletes the received files if the check fails. Inside the
// checks an empty reason text means success. Key generation and signing at the end produce what
// the checks consume.
constexpr int kPublicKeyBytes = 32;
constexpr int kSignatureBytes = 64;
const QString kUtilityGroup = QStringLiteral("VKTProductGroup");

// These deleters tie libcrypto objects to unique_ptr, so every early return in the functions below
// frees what was made so far.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// Keeps each value on one line of the signed text. Without it, arguments holding a line break
// followed by "version=9" would look like a separate field. The backslash is escaped as well, so
// that a typed "\n" of two characters stays different from a real line break.
QString EscapeField(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == u'\\')
      out += QStringLiteral("\\\\");
    else if (c == u'\r')
      out += QStringLiteral("\\r");
    else if (c == u'\n')
      out += QStringLiteral("\\n");
    else
      out += c;
  }
  return out;
}

// Standard base64 with padding, of exactly Size bytes, and nothing else:
// a text that decodes but is not the one encoding of its bytes (stray
// characters, missing padding, non-zero spare bits) is refused.
std::optional<QByteArray> DecodeExact(const QString& text, int size) {
  if (text.isEmpty()) return std::nullopt;
  // Restricting the text to ASCII keeps the Latin-1 conversion below free of loss, so the final
  // comparison is made against the text as it was given.
  for (QChar c : text)
    if (c.unicode() > 0x7f) return std::nullopt;
  const QByteArray ascii = text.toLatin1();
  auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != size) return std::nullopt;
  // Encoding the bytes again and comparing gives each key or signature a single accepted spelling.
  // For 32 bytes that is 44 characters with one "=", for 64 bytes 88 characters with two.
  if (decoded.decoded.toBase64() != ascii) return std::nullopt;
  return decoded.decoded;
}

Pkey ReadPrivateKey(const QByteArray& pem) {
  // The BIO only refers to the bytes of pem and does not copy them, so pem must stay alive until
  // the key has been read.
  Bio bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  // PEM can hold other kinds of key, such as RSA; those are turned away here, because the callers
  // rely on 32-byte public keys and 64-byte signatures.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

std::optional<QByteArray> RawPublicKey(EVP_PKEY* key) {
  QByteArray raw(kPublicKeyBytes, '\0');
  // The length goes in as the room available and comes back as the bytes written, which is why it
  // is checked again after the call.
  size_t length = static_cast<size_t>(raw.size());
  if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
      length != static_cast<size_t>(kPublicKeyBytes))
    return std::nullopt;
  return raw;
}

// The index is printed as it comes, counted from 0. The title is filled in last, so a "%1" inside
// it is not taken for a placeholder.
QString Describe(std::optional<int> index, const PatchFromORVServer& patch) {
  if (!index) return QStringLiteral("The patch \"%1\"").arg(patch.title);
  return QStringLiteral("Patch %1 (\"%2\")").arg(*index).arg(patch.title);
}

CheckResult Refused(const QString& why) { return CheckResult{false, false, why}; }

const QString kUnverified = QStringLiteral("No PatchPublicKey is set: the patches are unverified.");
const QString kMalformedKey =
    QStringLiteral("The PatchPublicKey setting is not an Ed25519 public key: every patch is refused.");

// One part's signature over the received file; empty when it passes.
QString CheckPart(const MakerKey& key, SignedPart part, const QString& signatureText, const QString& windowsPath,
                  const QString& group, const PatchFromORVServer& patch) {
  const QString name = part == SignedPart::Program ? QStringLiteral("program file") : QStringLiteral("database file");
  // The checks that need no file access come first, and the file is hashed only when there is a
  // well-formed signature to compare with.
  if (signatureText.isEmpty()) return QStringLiteral("the %1 carries no signature").arg(name);
  const auto signature = DecodeSignature(signatureText);
  if (!signature) return QStringLiteral("the %1's signature is malformed").arg(name);
  if (windowsPath.isEmpty()) return QStringLiteral("the %1 was not received").arg(name);
  const auto hash = FileSha256Hex(VirtualDrive::ToLinuxPath(windowsPath));
  if (!hash) return QStringLiteral("the %1 %2 cannot be read").arg(name, windowsPath);
  // The version and arguments come from the patch record and the hash from the file on disk, so a
  // change to any of them after signing makes the signature fail. The part name is included too,
  // so a program signature does not pass for a database file.
  const QByteArray text = CanonicalText(part, *hash, group, patch.NewVersion, patch.CommandLineArgs);
  if (!VerifyText(key.Raw, text, *signature)) return QStringLiteral("the %1's signature does not match").arg(name);
  return QString();
}

// Signatures and the rollback rule for one patch; empty when it passes.
QString CheckOnePatch(const MakerKey& key, const PatchFromORVServer& patch, const QString& programFile,
                      const QString& dbFile, const QString& group, const QString& previousVersion) {
  // Either a URL or a received file makes a part count. A file without a URL is therefore still
  // checked, and a URL without a file is refused as not received.
  const bool hasProgram = !patch.FileURL.isEmpty() || !programFile.isEmpty();
  const bool hasDB = !patch.DBFileURL.isEmpty() || !dbFile.isEmpty();
  // With no part to install there is nothing to verify, and the version rule is skipped as well.
  if (!hasProgram && !hasDB) return QString();
  if (hasProgram) {
    const QString why = CheckPart(key, SignedPart::Program, patch.FileSignature, programFile, group, patch);
    if (!why.isEmpty()) return why;
  }
  if (hasDB) {
    const QString why = CheckPart(key, SignedPart::Database, patch.DBFileSignature, dbFile, group, patch);
    if (!why.isEmpty()) return why;
  }
  // An equal version is refused too, so a correctly signed patch cannot be used to reinstall the
  // same version or go back to an older one.
  if (CompareVersions(patch.NewVersion, previousVersion) <= 0)
    return QStringLiteral("its version \"%1\" is not newer than \"%2\"").arg(patch.NewVersion, previousVersion);
  return QString();
}

QString InstalledVersionOf(const QString& group) {
  return RegistryModule::GetValueFromRegistry(ConstantsModule::MachineBaseKey + QStringLiteral("Installed Groups\\") +
                                                  group + QStringLiteral("\\VersionString"),
                                              VarType::String, false, Variant(QString()))
      .AsString();
}

// The lists hold one entry per patch, and an empty entry stands for a part that was not received.
void DeleteReceived(const QStringList& files) {
  for (const QString& f : files)
    if (!f.isEmpty()) QFile::remove(VirtualDrive::ToLinuxPath(f));
}
}  // namespace

// Builds the exact bytes that are signed. Hash case, group case and version spelling are evened
// out first, so "tools" and "TOOLS" give the same line, while the arguments are kept as they are
// apart from escaping. Any change to a label, the order or a line end makes signatures over the
// earlier text fail.
QByteArray CanonicalText(SignedPart Part, const QByteArray& FileSha256Hex, const QString& Group, const QString& Version,
                         const QString& Args) {
  QString text = QStringLiteral("VKTSIG1\n");
  text += Part == SignedPart::Program ? QStringLiteral("part=program\n") : QStringLiteral("part=database\n");
  text += QStringLiteral("file-sha256=") + QString::fromLatin1(FileSha256Hex.toLower()) + u'\n';
  text += QStringLiteral("group=") + EscapeField(Vb::UCase(Group)) + u'\n';
  text += QStringLiteral("version=") +
          EscapeField(GeneralFunctions::NormalizeVersionString(Version, QStringLiteral("0"))) + u'\n';
  text += QStringLiteral("args=") + EscapeField(Args) + u'\n';
  return text.toUtf8();
}

// Returns the hash as 64 lowercase hex digits. An empty file has a valid hash; no value means that
// the file could not be opened or read, or that libcrypto failed.
std::optional<QByteArray> FileSha256Hex(const QString& LinuxPath, SafeFile::Links How) {
  // A FIFO or a device at the name could stall or never end the hashing.
  SafeFile::RegularFile file(LinuxPath, How);
  if (!file.IsOpen()) return std::nullopt;
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  // The file is read in pieces of up to 65536 bytes, so memory use does not grow with the size of
  // the download.
  QByteArray chunk(1 << 16, '\0');
  for (;;) {
    const qint64 n = file.Read(chunk.data(), chunk.size());
    // A read error must not be taken for the end of the file, or the hash of only the first part
    // would be returned.
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), chunk.constData(), static_cast<size_t>(n)) != 1) return std::nullopt;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
  return QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex();
}

std::optional<QByteArray> DecodePublicKey(const QString& Text) { return DecodeExact(Text, kPublicKeyBytes); }
std::optional<QByteArray> DecodeSignature(const QString& Text) { return DecodeExact(Text, kSignatureBytes); }
QString EncodeBase64(const QByteArray& Bytes) { return QString::fromLatin1(Bytes.toBase64()); }

bool VerifyText(const QByteArray& PublicKey, const QByteArray& Text, const QByteArray& Signature) {
  // The sizes are checked first because the calls below receive raw pointers and lengths.
  if (PublicKey.size() != kPublicKeyBytes || Signature.size() != kSignatureBytes) return false;
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                       reinterpret_cast<const unsigned char*>(PublicKey.constData()),
                                       static_cast<size_t>(PublicKey.size())));
  if (!key) return false;
  MdCtx ctx(EVP_MD_CTX_new());
  // Ed25519 does its own hashing, so no digest is named, and libcrypto takes the whole text in one
  // call rather than in pieces.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // The comparison with 1 matters: a mismatch gives 0, but other errors can give a negative
  // number, which would count as true.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(Signature.constData()),
                          static_cast<size_t>(Signature.size()),
                          reinterpret_cast<const unsigned char*>(Text.constData()),
                          static_cast<size_t>(Text.size())) == 1;
}

// Blank and wrong settings must stay apart: the checks let patches through unverified when no key
// is set, but refuse every patch when the key is malformed.
MakerKey ParseMakerKey(const QString& Text) {
  const QString text = Vb::Trim(Text);
  if (text.isEmpty()) return MakerKey{};
  const auto raw = DecodePublicKey(text);
  if (!raw) return MakerKey{MakerKey::State::Malformed, {}};
  // A text of the right length may still be no point of the curve.
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                       reinterpret_cast<const unsigned char*>(raw->constData()),
                                       static_cast<size_t>(raw->size())));
  if (!key) return MakerKey{MakerKey::State::Malformed, {}};
  return MakerKey{MakerKey::State::Valid, *raw};
}

MakerKey GetMakerPublicKey() {
  QString text;
  try {
    text = RegistryModule::GetValueFromRegistry(PublicKeySettingPath, VarType::String, false, Variant(QString()))
               .AsString();
  } catch (...) {
    // A setting that is there but cannot be read must not turn checking off.
    return MakerKey{MakerKey::State::Malformed, {}};
  }
  return ParseMakerKey(text);
}

// Gives -1, 0 or 1 by comparing the parts as numbers from left to right. So 1.10 is newer than
// 1.9, because 10 is greater than 9, although as text it would sort first. A missing part, or one
// that is not a number, counts as 0.
int CompareVersions(const QString& A, const QString& B) {
  const QString zero = QStringLiteral("0");
  const QStringList a = GeneralFunctions::NormalizeVersionString(A, zero).split(u'.', Qt::SkipEmptyParts);
  const QStringList b = GeneralFunctions::NormalizeVersionString(B, zero).split(u'.', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    const qlonglong x = i < a.size() ? a[i].toLongLong() : 0;
    const qlonglong y = i < b.size() ? b[i].toLongLong() : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Passes the raw server value through the real block reader, so that a signer gets the same
// argument text that CheckPart later takes from the patch. For "/VKTSILENT /q" that is " /q", with
// the marker gone and the blank kept. Signing the raw value instead would give a signature that
// does not match.
QString RecordArgsFromServerValue(const QString& ServerArgs) {
  PatchFromORVServer record;
  record.ProcessInput(QStringLiteral("BEGIN PATCH"));
  // The reply reader trims every line before the block sees it.
  record.ProcessInput(Vb::Trim(QStringLiteral("COMMANDLINEARGS=") + ServerArgs));
  return record.CommandLineArgs;
}

// Does the same for the version, so a signer works with the form in which the patch record stores
// it.
QString RecordVersionFromServerValue(const QString& ServerVersion) {
  PatchFromORVServer record;
  record.ProcessInput(QStringLiteral("BEGIN PATCH"));
  record.ProcessInput(Vb::Trim(QStringLiteral("NEWVERSION=") + ServerVersion));
  return record.NewVersion;
}

// Checks a single patch against the installed version. Without a key it passes with the second
// flag false, so a caller can tell an unverified result from a verified one.
CheckResult CheckPatch(const MakerKey& Key, const PatchFromORVServer& Patch, const QString& ProgramFile,
                       const QString& DBFile, const QString& Group, const QString& InstalledVersion) {
  if (Key.state == MakerKey::State::NotSet) return CheckResult{true, false, kUnverified};
  if (Key.state == MakerKey::State::Malformed) return Refused(kMalformedKey);
  const QString why = CheckOnePatch(Key, Patch, ProgramFile, DBFile, Group, InstalledVersion);
  // Both texts are filled in by one arg call, so a "%2" in a patch title is not replaced by the
  // reason.
  if (!why.isEmpty()) return Refused(QStringLiteral("%1 is refused: %2.").arg(Describe(std::nullopt, Patch), why));
  return CheckResult{true, true, QStringLiteral("The patch signatures are verified.")};
}

CheckResult CheckSequence(const MakerKey& Key, const PatchSequenceFromORVServer& Sequence,
                          const QStringList& ProgramFiles, const QStringList& DBFiles, const QString& Group,
                          const QString& InstalledVersion) {
  if (Key.state == MakerKey::State::NotSet) return CheckResult{true, false, kUnverified};
  if (Key.state == MakerKey::State::Malformed) return Refused(kMalformedKey);
  // Each patch must be newer than the one before it, not just newer than what is installed. From
  // 1.0, the order 1.1 then 1.2 passes, while 1.2 then 1.1 is refused at the second patch.
  QString previous = InstalledVersion;
  for (int i = 0; i < Sequence.NumPatches(); ++i) {
    const PatchFromORVServer& patch = *Sequence.Patch(i);
    // value() gives an empty text past the end of the list, so a list that is too short reads as a
    // part not received.
    const QString program = ProgramFiles.value(i);
    const QString db = DBFiles.value(i);
    const QString why = CheckOnePatch(Key, patch, program, db, Group, previous);
    if (!why.isEmpty()) return Refused(QStringLiteral("%1 is refused: %2.").arg(Describe(i, patch), why));
    // Only a patch with something to install moves the version forward, since CheckOnePatch does
    // not test the version of an empty one.
    if (!patch.FileURL.isEmpty() || !program.isEmpty() || !patch.DBFileURL.isEmpty() || !db.isEmpty())
      previous = patch.NewVersion;
  }
  return CheckResult{true, true, QStringLiteral("The patch signatures are verified.")};
}

CheckResult CheckDownloadedSequence(const PatchSequenceFromORVServer& Sequence, const QStringList& DownloadedFiles,
                                    const QStringList& DownloadedDBFiles, bool IsSelfUpdate) {
  CheckResult result;
  try {
    const MakerKey key = GetMakerPublicKey();
    const QString group = IsSelfUpdate ? kUtilityGroup : ProductGroup;
    // The installed version is looked up only for a valid key, as the other two states are decided
    // without it.
    const QString installed = key.state == MakerKey::State::Valid ? InstalledVersionOf(group) : QString();
    result = CheckSequence(key, Sequence, DownloadedFiles, DownloadedDBFiles, group, installed);
  } catch (...) {
    // Any exception becomes a refusal here, so the deletion below runs in that case too.
    result = Refused(QStringLiteral("The patch signatures could not be checked."));
  }
  // Files that failed the check are removed so that no later step can install them. Files let
  // through unverified are kept.
  if (!result.Passed) {
    DeleteReceived(DownloadedFiles);
    DeleteReceived(DownloadedDBFiles);
  }
  return result;
}

std::optional<KeyPair> GenerateKeyPair() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) return std::nullopt;
  Bio bio(BIO_new(BIO_s_mem()));
  // The key is written without a cipher, which fits ReadPrivateKey, as that supplies no
  // passphrase.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return std::nullopt;
  char* data = nullptr;
  // The pointer refers to memory owned by the BIO, so the bytes are copied into the result before
  // the BIO is freed on return.
  const long length = BIO_get_mem_data(bio.get(), &data);
  if (length <= 0) return std::nullopt;
  auto raw = RawPublicKey(key.get());
  if (!raw) return std::nullopt;
  return KeyPair{QByteArray(data, static_cast<int>(length)), *raw};
}

// Derives the public half from a private key, and gives no value for a PEM text that is unreadable
// or holds another kind of key.
std::optional<QByteArray> PublicKeyOfPrivate(const QByteArray& PrivatePem) {
  Pkey key = ReadPrivateKey(PrivatePem);
  if (!key) return std::nullopt;
  return RawPublicKey(key.get());
}

// The counterpart of VerifyText: the bytes signed here must be the ones passed there, normally the
// result of CanonicalText. Ed25519 uses no random input when signing, so the same key and text
// give the same signature each time.
std::optional<QByteArray> SignText(const QByteArray& PrivatePem, const QByteArray& Text) {
  Pkey key = ReadPrivateKey(PrivatePem);
  if (!key) return std::nullopt;
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return std::nullopt;
  QByteArray signature(kSignatureBytes, '\0');
  size_t length = static_cast<size_t>(signature.size());
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(Text.constData()), static_cast<size_t>(Text.size())) != 1 ||
      length != static_cast<size_t>(kSignatureBytes))
    return std::nullopt;
  return signature;
}

}  // namespace PatchSignature
