// Signed patches. An installation whose machine settings hold the maker's
// Ed25519 public key (Settings\PatchPublicKey) runs only patch files the
// maker signed; without that setting patches run unverified, as they always
// did, and older servers that send no signatures keep working.
//
// A signature covers one canonical text (CanonicalText below), so that
// neither a changed file, changed arguments, a patch of another product
// group nor a relabelled version passes. A signed patch whose new version is
// not newer than the one installed is refused (rollback). All cryptography
// is OpenSSL's libcrypto.
//
// Text encodings: the public key is the standard base64 of its 32 raw bytes
// (44 characters), a signature the standard base64 of its 64 bytes (88
// characters), both with "=" padding and nothing else; anything that is not
// exactly that is malformed. The maker's private key is a PKCS#8 PEM file.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/ConstantsModule.h"
#include "platform/files/SafeFile.h"

class PatchFromORVServer;
class PatchSequenceFromORVServer;

namespace PatchSignature {

// Which file of a patch a signature is for; part of the signed text, so a
// database file's signature never lets that file run as the program.
enum class SignedPart { Program, Database };

// The text a signature covers, as UTF-8 bytes, each line ending in LF:
//   VKTSIG1
//   part=program            ("part=database" for the database file)
//   file-sha256=<64 lower-case hex digits of the file's SHA-256>
//   group=<product group, upper-cased over Windows-1252>
//   version=<new version, NormalizeVersionString with fill "0">
//   args=<the patch's arguments with the silent markers removed>
// In group, version and args a backslash is written "\\", a carriage return
// "\r" and a line feed "\n", so every field stays on its one line. The group
// is upper-cased because it names a registry key, whose names ignore case.
// The arguments are the record's CommandLineArgs: what the patch block left
// after removing /VKTSILENT and /VKTREDUCEDBASIC, which is also what the
// self-update copy reads back from the hand-over file. Both parts of a
// patch carry the same arguments.
QByteArray CanonicalText(SignedPart Part, const QByteArray& FileSha256Hex, const QString& Group, const QString& Version,
                         const QString& Args);

// Lower-case hex SHA-256 of the file's bytes (a Linux path); none when it
// is no regular file or cannot be read. The program's own files are hashed
// without following a link; the maker's tool follows one.
std::optional<QByteArray> FileSha256Hex(const QString& LinuxPath, SafeFile::Links How = SafeFile::Links::Refuse);

// Strict decoding of the two texts; none for anything malformed.
std::optional<QByteArray> DecodePublicKey(const QString& Text);
std::optional<QByteArray> DecodeSignature(const QString& Text);
QString EncodeBase64(const QByteArray& Bytes);

// Ed25519 verification of Text with a 32-byte raw public key and a 64-byte
// signature.
bool VerifyText(const QByteArray& PublicKey, const QByteArray& Text, const QByteArray& Signature);

// The installation setting with the maker's public key, read as text.
inline const QString PublicKeySettingPath =
    ConstantsModule::MachineBaseKey + QStringLiteral("Settings\\PatchPublicKey");

struct MakerKey {
  enum class State {
    NotSet,     // empty or absent setting: patches run unverified
    Valid,      // every patch must carry good signatures
    Malformed,  // set but unusable: every patch is refused
  };
  State state = State::NotSet;
  QByteArray Raw;  // the 32 bytes, when Valid
};
// Blanks around the text are ignored.
MakerKey ParseMakerKey(const QString& Text);
MakerKey GetMakerPublicKey();

// Versions compared part by part as numbers after NormalizeVersionString
// (fill "0"); a missing part counts 0 and an empty text is 0.0.0.0.0.
// Negative, zero or positive like a three-way comparison.
int CompareVersions(const QString& A, const QString& B);

// What a patch record holds for the arguments and version of a patch block,
// given the texts as the maker writes them on the server (COMMANDLINEARGS=
// and NEWVERSION= values): the maker's tool signs exactly these.
QString RecordArgsFromServerValue(const QString& ServerArgs);
QString RecordVersionFromServerValue(const QString& ServerVersion);

// The outcome of a check. Verified is True only when signatures were
// checked and passed; in unsigned mode Passed is True, Verified False and
// Message is the line for the log that the patches are unverified.
struct CheckResult {
  bool Passed = false;
  bool Verified = false;
  QString Message;
};

// One patch: each part the patch has (a URL in the record or a received
// file; the files are Windows paths) must carry its signature over that
// file, and the new version must be newer than InstalledVersion. A patch
// with neither part runs nothing and passes.
CheckResult CheckPatch(const MakerKey& Key, const PatchFromORVServer& Patch, const QString& ProgramFile,
                       const QString& DBFile, const QString& Group, const QString& InstalledVersion);

// Every patch of a sequence in order, each newer than the version before
// it (the first newer than InstalledVersion). ProgramFiles and DBFiles are
// the runner's slots, one per patch (a missing slot counts as empty).
CheckResult CheckSequence(const MakerKey& Key, const PatchSequenceFromORVServer& Sequence,
                          const QStringList& ProgramFiles, const QStringList& DBFiles, const QString& Group,
                          const QString& InstalledVersion);

// The patch runner's check after the downloads and before anything runs:
// the key from the setting; the group and installed version of the product
// (IsSelfUpdate False: ProductGroup) or of the utility itself (True:
// "VKTProductGroup"), read from "Installed Groups\<group>\VersionString".
// When the check fails every received file of the slots is deleted before
// it returns, so nothing refused is left to run.
CheckResult CheckDownloadedSequence(const PatchSequenceFromORVServer& Sequence, const QStringList& DownloadedFiles,
                                    const QStringList& DownloadedDBFiles, bool IsSelfUpdate);

// The maker's side (its tool and the tests). A new key pair: the private
// key as PKCS#8 PEM and the public key's raw 32 bytes.
struct KeyPair {
  QByteArray PrivatePem;
  QByteArray PublicRaw;
};
std::optional<KeyPair> GenerateKeyPair();
// The raw public key of a PEM private key; none unless it is Ed25519.
std::optional<QByteArray> PublicKeyOfPrivate(const QByteArray& PrivatePem);
// The 64-byte signature of Text; none for an unusable key.
std::optional<QByteArray> SignText(const QByteArray& PrivatePem, const QByteArray& Text);

}  // namespace PatchSignature
