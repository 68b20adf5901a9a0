// Signed patches: the signed text, Ed25519 verification of received files,
// the public-key setting, the rollback rule, the side file that carries the
// signatures to the self-update copy, and the maker's tool run as a process.
// Real files and hives in a temporary prefix.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "core/ConstantsModule.h"
#include "core/NumberedError.h"
#include "core/ProcessValues.h"
#include "core/RegistryModule.h"
#include "core/Variant.h"
#include "platform/files/VirtualDrive.h"
#include "server/PatchSequenceFromORVServer.h"
#include "server/PatchSignature.h"
#include "server/PatchSignatureFile.h"
#include "support/CorePrefixTest.h"

using namespace PatchSignature;

namespace {
// Both files really exist in the prefix, because signatures cover the hash of the bytes on disk
// and not the name.
const QString kProgram = QStringLiteral("C:\\Vaskor\\DownloadedPatches\\sp2.exe");
const QString kDatabase = QStringLiteral("C:\\Vaskor\\DownloadedPatches\\db.zip");
const QString kGroup = QStringLiteral("KelvaGroup");
// Arguments as the server sends them, marker included. The quotes and backslashes must come
// through the signed text unchanged in meaning.
const QString kServerArgs = QStringLiteral("/s /VKTSILENT -dir \"C:\\Prog Files\"");

// Holds two key pairs: the maker's, which signs, and a stranger's, which is well formed but must
// not be accepted in its place.
class PatchSignatureTest : public CorePrefixTest {
 protected:
  // Runs once for each suite, not for each test. The derived suite below inherits it and gets new
  // pairs, so signatures must not be kept from one suite to the next.
  static void SetUpTestSuite() {
    maker_ = *GenerateKeyPair();
    stranger_ = *GenerateKeyPair();
  }
  // Several tests call this again between their cases to put back files that the previous case
  // changed or deleted.
  void SetUp() override {
    CorePrefixTest::SetUp();
    // The hand-over and side files go to the program's Temp folder: it must
    // be this test's own, not the build's bin folder other test programs share.
    PlaceProgramIn(QStringLiteral("Vaskor"));
    // Signatures made in one case stay valid after another SetUp only because these bytes are the
    // same each time.
    WriteFile(kProgram, "MZ program bytes");
    WriteFile(kDatabase, "database bytes");
  }

  // Opening for writing empties the file first, so a shorter text leaves no tail of the old one to
  // alter the hash.
  static void WriteFile(const QString& windowsPath, const QByteArray& bytes) {
    const QString path = VirtualDrive::ToLinuxPath(windowsPath);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static bool Exists(const QString& windowsPath) { return QFileInfo::exists(VirtualDrive::ToLinuxPath(windowsPath)); }

  // The signature the maker makes for a file, as the tool does it.
  static QString Sign(SignedPart part, const QString& windowsPath, const QString& group, const QString& version,
                      const QString& serverArgs, const QByteArray& pem = maker_.PrivatePem) {
    const auto hash = FileSha256Hex(VirtualDrive::ToLinuxPath(windowsPath));
    // Not fatal: with a missing file the signing goes on with an empty hash and the test is still
    // marked as failed.
    EXPECT_TRUE(hash);
    // Signs the values in the form the record will hold, not as sent: the version is normalized
    // and the markers are taken out of the arguments. The verifier has only the record, so signing
    // the raw text would give signatures that do not match.
    const QByteArray text = CanonicalText(part, hash.value_or(QByteArray()), group,
                                          RecordVersionFromServerValue(version), RecordArgsFromServerValue(serverArgs));
    return EncodeBase64(*SignText(pem, text));
  }
  // A patch block as a signing server sends it.
  static QStringList SignedBlock(const QString& version = QStringLiteral("8.1"), const QString& args = kServerArgs) {
    // The signatures are made from the files as they are at this call. A test that alters a file
    // must do so afterwards, or it would sign the altered bytes.
    return {"BEGIN PATCH",
            "TITLE=Service Pack 2",
            "FILEURL=http://h/sp2.exe",
            "DBFILEURL=http://h/db.zip",
            "NEWVERSION=" + version,
            "COMMANDLINEARGS=" + args,
            "PATCHSIG=" + Sign(SignedPart::Program, kProgram, kGroup, version, args),
            "DBSIG=" + Sign(SignedPart::Database, kDatabase, kGroup, version, args),
            "END PATCH"};
  }
  // Feeds the lines to the parser, so the signatures and arguments under test have gone through
  // the same handling as a real reply.
  static PatchFromORVServer Record(const QStringList& block) {
    PatchFromORVServer p;
    for (const QString& l : block) p.ProcessInput(l);
    return p;
  }
  // Adds only the outer markers. Each block brings its own, which lets a test leave out an END
  // PATCH on purpose.
  static PatchSequenceFromORVServer SequenceOf(const QList<QStringList>& blocks) {
    PatchSequenceFromORVServer s;
    s.ProcessInput("BEGIN PATCHSEQUENCE");
    for (const QStringList& b : blocks)
      for (const QString& l : b) s.ProcessInput(l);
    s.ProcessInput("END PATCHSEQUENCE");
    return s;
  }
  // Goes through the base64 text, as the setting does, so the text parser takes part in every
  // check that uses this key.
  static MakerKey Key(const KeyPair& pair = maker_) { return ParseMakerKey(EncodeBase64(pair.PublicRaw)); }
  static void StoreSetting(const QString& path, const QString& value) {
    RegistryModule::StoreStringInRegistry(path, Variant(value), true, true);
  }
  // The rollback rule reads the installed version from below the group's own key, so two groups
  // can have different versions side by side.
  static void StoreInstalledVersion(const QString& group, const QString& version) {
    StoreSetting(ConstantsModule::MachineBaseKey + "Installed Groups\\" + group + "\\VersionString", version);
  }

  static inline KeyPair maker_;
  static inline KeyPair stranger_;
};
}  // namespace

TEST_F(PatchSignatureTest, CanonicalTextIsOneExactFormat) {
  // A SHA-256 in hex has 64 digits; the value itself does not matter here, only its place in the
  // text.
  const QByteArray hash(64, 'a');
  // The group is put in upper case, v8.01 becomes 8.1.0.0.0, the backslash is doubled, and CR and
  // LF become \r and \n, so each field stays on one line. Signer and verifier must both build
  // exactly these bytes.
  EXPECT_EQ(CanonicalText(SignedPart::Program, hash, "Kelva grüp", "v8.01", "/s \\x\r\n\"a b\""),
            QByteArray("VKTSIG1\npart=program\nfile-sha256=") + hash +
                "\ngroup=KELVA GRÜP\nversion=8.1.0.0.0\nargs=/s \\\\x\\r\\n\"a b\"\n");
  // A line break cannot move text from one field into the next.
  EXPECT_NE(CanonicalText(SignedPart::Program, hash, "g", "1", "x\nversion=2"),
            CanonicalText(SignedPart::Program, hash, "g\nargs=x", "1", "version=2"));
  // The part name is signed too, so a program's signature cannot stand for a database, even with
  // the same hash and fields.
  EXPECT_NE(CanonicalText(SignedPart::Program, hash, "g", "1", ""),
            CanonicalText(SignedPart::Database, hash, "g", "1", ""));
  // The same SHA-256 as the standard tools give for "abc".
  WriteFile("C:\\abc.txt", "abc");
  EXPECT_EQ(FileSha256Hex(VirtualDrive::ToLinuxPath("C:\\abc.txt")),
            QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  // A file that cannot be read gives no hash at all, not the hash of empty content.
  EXPECT_FALSE(FileSha256Hex(VirtualDrive::ToLinuxPath("C:\\missing.txt")));
}

TEST_F(PatchSignatureTest, SignatureKeysAreKeptByTheBlockAndUnknownKeysStayIgnored) {
  // SIGALGO is not a known key; the block must still keep the two signatures around it.
  const PatchFromORVServer p = Record({"BEGIN PATCH", "PATCHSIG=abc", "DBSIG=def", "SIGALGO=later", "END PATCH"});
  EXPECT_EQ(p.FileSignature, "abc");
  EXPECT_EQ(p.DBFileSignature, "def");
  // A new block starts without the signatures of an unfinished one.
  PatchSequenceFromORVServer s =
      SequenceOf({{"BEGIN PATCH", "PATCHSIG=lost", "DBSIG=lost"}, {"BEGIN PATCH", "TITLE=kept", "END PATCH"}});
  // The first block has no END PATCH, so it is discarded when the second one opens and only one
  // patch remains.
  ASSERT_EQ(s.NumPatches(), 1);
  EXPECT_EQ(s.Patch(0)->FileSignature, "");
  EXPECT_EQ(s.Patch(0)->DBFileSignature, "");
}

TEST_F(PatchSignatureTest, OnlyTheSignedPatchPasses) {
  const QStringList good = SignedBlock();
  // Changes one line and leaves the signatures as they were, so any signed field that is altered
  // no longer agrees with them.
  const auto replaced = [&](const QString& key, const QString& value) {
    QStringList b = good;
    for (QString& l : b)
      if (l.startsWith(key)) l = key + value;
    return b;
  };
  // An Ed25519 signature has 64 bytes, which make 88 base64 characters. The malformed case keeps
  // 87 and so loses one padding character.
  const QString programSig = Record(good).FileSignature;
  const QString dbSig = Record(good).DBFileSignature;
  // "change" runs after the files are restored and before the check; an empty function means the
  // files stay as signed.
  const struct {
    const char* what;
    bool passes;
    QStringList block;
    std::function<void()> change;
    MakerKey key;
    QString group;
  } cases[] = {
      {"the signed patch", true, good, {}, Key(), kGroup},
      {"the group in another case", true, good, {}, Key(), kGroup.toUpper()},
      // The markers are removed before the record exists, so they are not signed.
      {"the silent marker dropped",
       true,
       replaced("COMMANDLINEARGS=", "/s  -dir \"C:\\Prog Files\""),
       {},
       Key(),
       kGroup},
      {"the program changed by one byte", false, good, [] { WriteFile(kProgram, "MZ program bytez"); }, Key(), kGroup},
      {"the database changed by one byte", false, good, [] { WriteFile(kDatabase, "Database bytes"); }, Key(), kGroup},
      {"the program file missing", false, good, [] { QFile::remove(VirtualDrive::ToLinuxPath(kProgram)); }, Key(),
       kGroup},
      {"other arguments", false, replaced("COMMANDLINEARGS=", "/s /VKTSILENT -dir \"C:\\Other\""), {}, Key(), kGroup},
      {"another group", false, good, {}, Key(), "OtherGroup"},
      {"another version", false, replaced("NEWVERSION=", "8.2"), {}, Key(), kGroup},
      {"no program signature", false, replaced("PATCHSIG=", ""), {}, Key(), kGroup},
      {"no database signature", false, replaced("DBSIG=", ""), {}, Key(), kGroup},
      {"the database's signature as the program's", false, replaced("PATCHSIG=", dbSig), {}, Key(), kGroup},
      {"a malformed signature", false, replaced("PATCHSIG=", programSig.left(87)), {}, Key(), kGroup},
      {"another maker's key", false, good, {}, Key(stranger_), kGroup},
      {"a malformed key", false, good, {}, ParseMakerKey("not a key"), kGroup},
  };
  for (const auto& c : cases) {
    // Restores both files, since the case before may have altered or removed one and would make
    // this one fail for the wrong reason.
    SetUp();
    if (c.change) c.change();
    // The installed 8.0.9 is older than both 8.1 and 8.2, so a refusal here cannot come from the
    // rollback rule.
    const CheckResult r = CheckPatch(c.key, Record(c.block), kProgram, kDatabase, c.group, "8.0.9");
    EXPECT_EQ(r.Passed, c.passes) << c.what << ": " << r.Message.toStdString();
    // With a key set there is no state in between: a patch that passes has been verified, and one
    // that is not verified does not pass.
    EXPECT_EQ(r.Verified, c.passes) << c.what;
    EXPECT_FALSE(r.Message.isEmpty()) << c.what;
  }
}

TEST_F(PatchSignatureTest, WithoutAKeyPatchesRunUnverified) {
  // Nothing has stored the setting in this test, which must be told apart from a setting that is
  // present but unreadable.
  const MakerKey none = GetMakerPublicKey();
  ASSERT_EQ(none.state, MakerKey::State::NotSet);
  // The installed version 9.9 is newer than a patch that names no version at all, yet it passes:
  // without a key the rollback rule is not applied either.
  const CheckResult r = CheckPatch(none, Record({"BEGIN PATCH", "FILEURL=http://h/sp2.exe", "END PATCH"}), kProgram,
                                   QString(), kGroup, "9.9");
  EXPECT_TRUE(r.Passed);
  // Callers must read both flags. Passed alone only says that the patch may run, not that a
  // signature was checked.
  EXPECT_FALSE(r.Verified);
  EXPECT_TRUE(r.Message.contains("unverified")) << r.Message.toStdString();
}

TEST_F(PatchSignatureTest, PublicKeySetting) {
  // 32 key bytes give 44 base64 characters, the last one being padding, so left(43) below removes
  // just that.
  const QString text = EncodeBase64(maker_.PublicRaw);
  // Blanks around the text are accepted and a setting of blanks counts as not set, but a line
  // break inside is malformed. The 64-byte value is proper base64 and fails only by its length.
  const struct {
    QString stored;
    MakerKey::State state;
  } cases[] = {
      {"", MakerKey::State::NotSet},
      {"   ", MakerKey::State::NotSet},
      {"  " + text + " ", MakerKey::State::Valid},
      {text.left(43), MakerKey::State::Malformed},  // padding missing
      {text + "AAAA", MakerKey::State::Malformed},
      {QString(text).replace(0, 1, "*"), MakerKey::State::Malformed},
      {QString(text).insert(10, "\n"), MakerKey::State::Malformed},
      {EncodeBase64(QByteArray(64, 'x')), MakerKey::State::Malformed},
      {"not a key", MakerKey::State::Malformed},
  };
  for (const auto& c : cases) {
    StoreSetting(PublicKeySettingPath, c.stored);
    const MakerKey k = GetMakerPublicKey();
    // Malformed is a state of its own: a damaged key must not count as no key, because patches
    // would then run unverified.
    EXPECT_EQ(k.state, c.state) << c.stored.toStdString();
    if (c.state == MakerKey::State::Valid) {
      EXPECT_EQ(k.Raw, maker_.PublicRaw);
    }
  }
  // The last digit of 32 bytes carries two spare bits; a text with them set
  // decodes to the same bytes but is not the key's one encoding.
  const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  QByteArray spare = text.toLatin1();
  // The 43 digits carry 258 bits for 256 bits of key. Index 42 is the last digit, and flipping its
  // lowest bit changes only a spare one.
  spare[42] = alphabet[alphabet.indexOf(spare[42]) ^ 1];
  // Shows that the plain decoder does not notice the change, so the parser has to compare the text
  // with the one correct encoding.
  ASSERT_EQ(QByteArray::fromBase64(spare), maker_.PublicRaw);
  EXPECT_EQ(ParseMakerKey(QString::fromLatin1(spare)).state, MakerKey::State::Malformed);
}

TEST_F(PatchSignatureTest, VersionsCompareByNumberPartByPart) {
  // Parts count as numbers: 10 is more than 9, and 09 equals 9. Missing parts count as 0, so an
  // empty version equals "0", and a sixth part still decides when the first five are equal.
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"8.1", "8.0.9", 1},    {"8.1.0.0.0", "v8.1", 0},
      {"8.10", "8.9", 1},     {"8.09", "8.9", 0},
      {"v2", "1.99.99", 1},   {"", "0", 0},
      {"0.0.0.0.1", "", 1},   {"1.2.3.4.5.6", "1.2.3.4.5", 1},
      {"7.9.9.9.9", "8", -1},
  };
  for (const auto& c : cases) {
    const int r = CompareVersions(c.a, c.b);
    // Only the sign of the result is compared; the function is free to return any positive or
    // negative number.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST_F(PatchSignatureTest, RollbackIsRefused) {
  const PatchFromORVServer p = Record(SignedBlock("8.1"));
  EXPECT_TRUE(CheckPatch(Key(), p, kProgram, kDatabase, kGroup, "8.0.9.0.0").Passed);
  // No installed version compares as 0, so a first installation is not taken for a rollback.
  EXPECT_TRUE(CheckPatch(Key(), p, kProgram, kDatabase, kGroup, "").Passed);
  // The same version is refused too: the patch must be strictly newer, or an old signed patch
  // could be run again and again.
  EXPECT_FALSE(CheckPatch(Key(), p, kProgram, kDatabase, kGroup, "8.1.0.0.0").Passed);
  // 8.10 is newer than 8.1 because 10 is compared with 1 as a number; read as decimals the two
  // would be equal.
  EXPECT_FALSE(CheckPatch(Key(), p, kProgram, kDatabase, kGroup, "8.10").Passed);

  // In a sequence every patch must be newer than the one before it.
  const QStringList files{kProgram, kProgram};
  // The path lists run parallel to the patches, so index i holds the files for patch i.
  const QStringList dbs{kDatabase, kDatabase};
  EXPECT_TRUE(
      CheckSequence(Key(), SequenceOf({SignedBlock("8.1"), SignedBlock("8.2")}), files, dbs, kGroup, "8.0").Passed);
  const CheckResult back =
      CheckSequence(Key(), SequenceOf({SignedBlock("8.2"), SignedBlock("8.1")}), files, dbs, kGroup, "8.0");
  EXPECT_FALSE(back.Passed);
  // Patches are counted from 0 in the message. The 8.2 patch is newer than the installed 8.0 and
  // passes; the 8.1 after it is measured against 8.2 and fails.
  EXPECT_TRUE(back.Message.startsWith("Patch 1 ")) << back.Message.toStdString();
}

TEST_F(PatchSignatureTest, TheRunnersCheckDeletesRefusedFiles) {
  ProductGroup = kGroup;
  StoreInstalledVersion(kGroup, "8.0.0.0.0");
  // Gives the utility's own group a different version from the product's, so the last argument of
  // the check makes a visible difference below.
  StoreInstalledVersion("VKTProductGroup", "9.0");
  const PatchSequenceFromORVServer seq = SequenceOf({SignedBlock("8.1")});

  // No key: unverified, nothing deleted.
  CheckResult r = CheckDownloadedSequence(seq, {kProgram}, {kDatabase}, false);
  // Nothing is verified here, so nothing is refused, and both files are still there for the next
  // check.
  EXPECT_TRUE(r.Passed && !r.Verified);

  StoreSetting(PublicKeySettingPath, EncodeBase64(maker_.PublicRaw));
  r = CheckDownloadedSequence(seq, {kProgram}, {kDatabase}, false);
  EXPECT_TRUE(r.Passed && r.Verified) << r.Message.toStdString();
  EXPECT_TRUE(Exists(kProgram) && Exists(kDatabase));

  // The utility's own run checks against its own group and version.
  r = CheckDownloadedSequence(seq, {kProgram}, {kDatabase}, true);
  // With the flag set the group is VKTProductGroup and the installed version 9.0. The patch was
  // signed for the product's group and is 8.1, so it fits neither.
  EXPECT_FALSE(r.Passed);
  // Refused files are removed from the disk, so a later step cannot run them by mistake.
  EXPECT_FALSE(Exists(kProgram) || Exists(kDatabase));

  // A product patch that is not newer is refused, and its files go too.
  SetUp();
  ProductGroup = kGroup;
  // The patch is 8.1 as well. Its signature and group are right, so the equal version is what
  // refuses it.
  StoreInstalledVersion(kGroup, "8.1");
  r = CheckDownloadedSequence(seq, {kProgram}, {kDatabase}, false);
  EXPECT_FALSE(r.Passed);
  // The reason is checked as well, since a refusal for a bad signature would also leave Passed
  // false.
  EXPECT_TRUE(r.Message.contains("not newer")) << r.Message.toStdString();
  EXPECT_FALSE(Exists(kProgram) || Exists(kDatabase));
}

// Every test starts with a hand-over file and its side file already saved for three patches, the
// middle one unsigned.
class PatchSignatureFileTest : public PatchSignatureTest {
 protected:
  void SetUp() override {
    PatchSignatureTest::SetUp();
    // The paths are asked for only after the base SetUp, which places the program in the folder
    // they depend on.
    handOver_ = PatchSequenceFromORVServer::HandOverFilePath();
    side_ = PatchSignatureFile::SideFilePath();
    PatchSequenceFromORVServer seq =
        SequenceOf({SignedBlock("8.1"), {"BEGIN PATCH", "TITLE=unsigned", "END PATCH"}, SignedBlock("8.2")});
    seq.SaveToFile(handOver_);
    // Comes after the hand-over file is written because the side file is tied to that file's
    // content; saved the other way round it would not match.
    PatchSignatureFile::SaveSideFile(seq, handOver_, side_);
  }
  QByteArray SideBytes() const {
    QFile f(VirtualDrive::ToLinuxPath(side_));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
  // What the copy does: the sequence from the hand-over file, then the
  // signatures from beside it.
  bool LoadAsTheCopy(PatchSequenceFromORVServer& seq, QString* why = nullptr) const {
    // The sequence has to be loaded first: the side file holds only indexes and signatures, which
    // are attached to patches that already exist.
    seq.LoadFromFile(handOver_);
    return PatchSignatureFile::LoadSideFile(seq, handOver_, side_, why);
  }
  QString handOver_, side_;
};

TEST_F(PatchSignatureFileTest, RoundTripLetsTheCopyVerify) {
  EXPECT_TRUE(side_.endsWith("\\Temp\\VBPStemp.sig"));
  EXPECT_EQ(QFileInfo(VirtualDrive::ToLinuxPath(side_)).absolutePath(),
            QFileInfo(VirtualDrive::ToLinuxPath(handOver_)).absolutePath());
  const QList<QByteArray> lines = SideBytes().split('\n');
  // Three lines at the head, one for each of the three patches, and the empty piece after the last
  // line break make 7.
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines[0], "VKTSIGS1");
  EXPECT_EQ(lines[2], "patches=3");
  // The unsigned patch keeps its line, with a dash for each missing signature, so the indexes have
  // no gaps.
  EXPECT_EQ(lines[4], "1 - -");

  PatchSequenceFromORVServer copy;
  QString why;
  // Fatal, because the loop below reads three patches and a refused load may not have them.
  ASSERT_TRUE(LoadAsTheCopy(copy, &why)) << why.toStdString();
  // Signing the same text again is a fair comparison because Ed25519 is deterministic: equal key
  // and text give equal signatures.
  const PatchSequenceFromORVServer sent =
      SequenceOf({SignedBlock("8.1"), {"BEGIN PATCH", "TITLE=unsigned", "END PATCH"}, SignedBlock("8.2")});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.Patch(i)->FileSignature, sent.Patch(i)->FileSignature);
    EXPECT_EQ(copy.Patch(i)->DBFileSignature, sent.Patch(i)->DBFileSignature);
  }
  // The copy's records lost the silent markers but kept the arguments the
  // maker signed, so its patches verify.
  EXPECT_TRUE(CheckSequence(Key(), copy, {kProgram, "", kProgram}, {kDatabase, "", kDatabase}, kGroup, "8").Passed);
}

TEST_F(PatchSignatureFileTest, DamagedSideFileIsRefused) {
  const QByteArray good = SideBytes();
  QList<QByteArray> lines = good.split('\n');
  const auto joined = [](QList<QByteArray> l) { return l.join('\n'); };
  // Replaces one line and joins the rest as it was. The last element is empty, so the final line
  // break is kept.
  const auto with = [&](int i, const QByteArray& line) {
    QList<QByteArray> l = lines;
    l[i] = line;
    return joined(l);
  };
  // The format has a single accepted spelling: one blank between fields, plain line feeds, no
  // leading zeros and indexes in order. Each case departs from it, or from the hand-over file, in
  // one point.
  const struct {
    const char* what;
    std::optional<QByteArray> bytes;  // none: no side file
    bool changeHandOver = false;
  } cases[] = {
      {"no side file", std::nullopt},
      {"empty", QByteArray()},
      {"another header", with(0, "VKTSIGS2")},
      {"another hand-over file", good, true},
      {"a count that is not the sequence's", with(2, "patches=2")},
      {"a count with a leading zero", with(2, "patches=03")},
      {"a patch line missing", joined(lines.mid(0, 5) + lines.mid(6))},
      {"an extra line", good + "3 - -\n"},
      {"indexes out of order", with(3, "2" + lines[3].mid(1))},
      {"a malformed signature", with(4, "1 abc -")},
      {"an extra field", with(4, "1 - - -")},
      {"two blanks", with(4, "1  - -")},
      {"CR LF line ends", QByteArray(good).replace("\n", "\r\n")},
      {"no final line break", good.chopped(1)},
  };
  for (const auto& c : cases) {
    // Writes both files anew. The hand-over file comes out with the same bytes, so the content
    // saved in "good" still belongs to it.
    SetUp();
    if (c.bytes) {
      QFile f(VirtualDrive::ToLinuxPath(side_));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(*c.bytes);
    } else {
      QFile::remove(VirtualDrive::ToLinuxPath(side_));
    }
    // The same count of patches, one title changed.
    if (c.changeHandOver)
      SequenceOf({SignedBlock("8.1"), {"BEGIN PATCH", "TITLE=changed", "END PATCH"}, SignedBlock("8.2")})
          .SaveToFile(handOver_);
    // In the changed case only the hand-over file was saved again, so the side file is well formed
    // but describes other content.
    PatchSequenceFromORVServer copy;
    QString why;
    EXPECT_FALSE(LoadAsTheCopy(copy, &why)) << c.what;
    EXPECT_FALSE(why.isEmpty()) << c.what;
    for (int i = 0; i < copy.NumPatches(); ++i) {
      // Signatures are taken over all together or not at all: good lines ahead of the damaged one
      // must not leave theirs behind.
      EXPECT_TRUE(copy.Patch(i)->FileSignature.isEmpty() && copy.Patch(i)->DBFileSignature.isEmpty()) << c.what;
    }
    // With a key set, patches without signatures cannot pass, so losing the side file cannot turn
    // into an unverified run.
    EXPECT_FALSE(CheckSequence(Key(), copy, {kProgram}, {kDatabase}, kGroup, "8").Passed) << c.what;
  }
}

// Files planted at the names of the hand-over and its side file: the copy
// neither blocks on nor follows them, and saving writes through no link.
TEST_F(PatchSignatureFileTest, PlantedFilesAtTheHandOverNamesAreRefusedAndNeverWrittenThrough) {
  const QString side = VirtualDrive::ToLinuxPath(side_);
  const QString handOver = VirtualDrive::ToLinuxPath(handOver_);
  // One folder above Temp, so it is clear that a file reached through the link is not the one at
  // the expected name.
  const QString elsewhere = QFileInfo(side).absolutePath() + "/../elsewhere.sig";
  const auto link = [](const QString& target, const QString& at) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
  };
  // "reason" must appear in the refusal text, which shows that the file was turned down for its
  // kind and not for its content.
  const struct {
    const char* what;
    std::function<void()> plant;
    const char* reason;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(side).constData(), 0644), 0); }, "FIFO"},
      {"a link to a device", [&] { ASSERT_TRUE(link("/dev/zero", side)); }, "symbolic link"},
      {"a link to the good side file",
       [&] {
         ASSERT_TRUE(QFile::rename(side, elsewhere));
         // The link leads to a perfectly good side file, so only the refusal to follow links can
         // make this load fail.
         ASSERT_TRUE(link(elsewhere, side));
       },
       "symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // QFile::rename does not overwrite, so a file left here would make the third case fail while
    // planting.
    QFile::remove(elsewhere);
    // mkfifo and symlink need a free name. The third case is left out because it first has to move
    // the good file away.
    if (std::string(c.what) != "a link to the good side file") QFile::remove(side);
    c.plant();
    PatchSequenceFromORVServer copy;
    QString why;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(LoadAsTheCopy(copy, &why));
    // Opening a FIFO with no writer would wait without end, and /dev/zero never reaches an end of
    // file. The time limit tells a quick refusal from either of these.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
    // Takes away the planted entry itself; for a link that is the link and not its target.
    QFile::remove(side);
  }

  // The hand-over file itself: a FIFO or a device at its name is no file,
  // and hashing it for the side file ends at once.
  for (const bool device : {false, true}) {
    QFile::remove(handOver);
    if (device) {
      ASSERT_TRUE(link("/dev/zero", handOver));
    } else {
      ASSERT_EQ(::mkfifo(QFile::encodeName(handOver).constData(), 0644), 0);
    }
    QElapsedTimer clock;
    clock.start();
    PatchSequenceFromORVServer copy;
    // A sequence cannot be loaded from something that is not a regular file, and the caller gets
    // the usual numbered error.
    EXPECT_THROW(copy.LoadFromFile(handOver_), NumberedError);
    QString why;
    EXPECT_FALSE(PatchSignatureFile::LoadSideFile(copy, handOver_, side_, &why));
    EXPECT_LT(clock.elapsed(), 2000);
  }

  // Saving over dangling links creates nothing where they point.
  const QString target = QFileInfo(side).absolutePath() + "/../planted-target";
  QFile::remove(handOver);
  QFile::remove(side);
  // The targets do not exist, so a save that followed the links would create them, which the
  // checks below would see.
  ASSERT_TRUE(link(target + ".dat", handOver));
  ASSERT_TRUE(link(target + ".sig", side));
  PatchSequenceFromORVServer seq = SequenceOf({SignedBlock("8.1")});
  seq.SaveToFile(handOver_);
  PatchSignatureFile::SaveSideFile(seq, handOver_, side_);
  EXPECT_FALSE(QFileInfo::exists(target + ".dat"));
  EXPECT_FALSE(QFileInfo::exists(target + ".sig"));
  // The link is gone and an ordinary file stands at the name, so the save replaced the entry
  // instead of writing through it.
  EXPECT_FALSE(QFileInfo(handOver).isSymLink());
  EXPECT_FALSE(QFileInfo(side).isSymLink());
  PatchSequenceFromORVServer copy;
  // The files saved over the links must still belong together and load as usual.
  EXPECT_TRUE(LoadAsTheCopy(copy));
  EXPECT_EQ(copy.NumPatches(), 1);
}

namespace {
// The status is the exit code, or -1 if the tool did not start, did not finish in time or crashed,
// so it cannot be confused with the tool's own 1 and 2.
struct ToolRun {
  int status;
  QString out;
  QString err;
};
ToolRun RunTool(const QStringList& args) {
  QProcess p;
  // The arguments go as a list without a shell, so quotes, blanks and "&" reach the tool
  // unchanged.
  p.start(QStringLiteral(VASKOR_BIN_DIR "/vkt-sign"), args);
  if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) return {-1, {}, {}};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}
}  // namespace

TEST_F(PatchSignatureTest, MakersToolSignsWhatTheVerifierAccepts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // In a folder of its own, removed with the test, because keygen needs a name that is still free.
  const QString keyFile = dir.filePath("maker.pem");
  const ToolRun gen = RunTool({"keygen", keyFile});
  ASSERT_EQ(gen.status, 0) << gen.err.toStdString();
  // Read and write for the owner alone. Qt reports these rights twice, once for the owner and once
  // for the current user, who is the same here.
  EXPECT_EQ(QFileInfo(keyFile).permissions(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
  const QStringList genLines = gen.out.split('\n', Qt::SkipEmptyParts);
  // The output is just the public key, so it can be copied into the setting as it is.
  ASSERT_EQ(genLines.size(), 1);
  EXPECT_FALSE(gen.out.contains("PRIVATE"));
  const MakerKey key = ParseMakerKey(genLines[0]);
  ASSERT_EQ(key.state, MakerKey::State::Valid);

  // An existing key file is never overwritten.
  QFile f(keyFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray pem = f.readAll();
  f.close();
  // Failing is not enough by itself: the bytes are read again below to show that the attempt did
  // not touch the key.
  EXPECT_EQ(RunTool({"keygen", keyFile}).status, 1);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), pem);

  // Marker, quotes, "&" and a letter outside ASCII: each could come out differently in the tool
  // and in the verifier if their handling of text did not agree.
  const QString args = "/s /VKTSILENT -x \"a & b\" ü";
  // Signs for "v8.1" while the block below says "8.1". Both become 8.1.0.0.0 in the signed text,
  // so the signature fits.
  const ToolRun signing =
      RunTool({"sign", keyFile, "--file", VirtualDrive::ToLinuxPath(kProgram), "--db",
               VirtualDrive::ToLinuxPath(kDatabase), "--group", kGroup, "--version", "v8.1", "--args", args});
  ASSERT_EQ(signing.status, 0) << signing.err.toStdString();
  EXPECT_FALSE(signing.out.contains("PRIVATE"));
  const QStringList sigLines = signing.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(sigLines.size(), 2);
  EXPECT_TRUE(sigLines[0].startsWith("PATCHSIG="));
  EXPECT_TRUE(sigLines[1].startsWith("DBSIG="));
  // The tool's two lines go into the block unchanged, which proves that its output is ready for a
  // server's reply.
  const PatchFromORVServer p =
      Record(QStringList{"BEGIN PATCH", "FILEURL=http://h/sp2.exe", "DBFILEURL=http://h/db.zip", "NEWVERSION=8.1",
                         "COMMANDLINEARGS=" + args} +
             sigLines + QStringList{"END PATCH"});
  const CheckResult r = CheckPatch(key, p, kProgram, kDatabase, kGroup, "8.0");
  EXPECT_TRUE(r.Passed && r.Verified) << r.Message.toStdString();
  // Key() is the fixture's pair, not the one the tool made, so the same patch must fail here.
  EXPECT_FALSE(CheckPatch(Key(), p, kProgram, kDatabase, kGroup, "8.0").Passed);

  // Only the database: one line.
  const ToolRun dbOnly =
      RunTool({"sign", keyFile, "--db", VirtualDrive::ToLinuxPath(kDatabase), "--group", kGroup, "--version", "8.1"});
  ASSERT_EQ(dbOnly.status, 0) << dbOnly.err.toStdString();
  EXPECT_TRUE(dbOnly.out.startsWith("DBSIG=") && dbOnly.out.count('\n') == 1);

  // Wrong usage and unusable input.
  const struct {
    QStringList args;
    int status;
  } bad[] = {
      {{}, 2},
      {{"sign", keyFile, "--group", kGroup, "--version", "8.1"}, 2},                              // no file
      {{"sign", keyFile, "--file", VirtualDrive::ToLinuxPath(kProgram), "--version", "8.1"}, 2},  // no group
      {{"sign", keyFile, "--file", VirtualDrive::ToLinuxPath(kProgram), "--group", kGroup, "--version", ""}, 2},
      {{"sign", keyFile, "--file", VirtualDrive::ToLinuxPath(kProgram), "--group", kGroup, "--version", "1", "--x",
        "y"},
       2},
      {{"sign", dir.filePath("none.pem"), "--file", VirtualDrive::ToLinuxPath(kProgram), "--group", kGroup, "--version",
        "1"},
       1},
      {{"sign", VirtualDrive::ToLinuxPath(kProgram), "--file", VirtualDrive::ToLinuxPath(kProgram), "--group", kGroup,
        "--version", "1"},
       1},  // not a key
      {{"sign", keyFile, "--file", dir.filePath("none.exe"), "--group", kGroup, "--version", "1"}, 1},
  };
  for (const auto& c : bad) {
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.join(' ').toStdString();
    // Nothing is printed to standard output on failure, so a script that collects the lines cannot
    // pick up a partial result.
    EXPECT_TRUE(run.out.isEmpty()) << c.args.join(' ').toStdString();
  }
}
