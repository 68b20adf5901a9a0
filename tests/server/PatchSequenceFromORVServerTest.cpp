// Patch-sequence and patch blocks of the GETPATCHES reply, the figures the
// best sequence is chosen by, the silent test, and the hand-over file that
// carries the utility's own update to its copy (real files in a prefix).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include "core/NumberedError.h"
#include "core/StringTable.h"
#include "platform/files/VirtualDrive.h"
#include "server/PatchSequenceFromORVServer.h"
#include "server/ServerSettingsModule.h"
#include "support/CorePrefixTest.h"

namespace {
// The two built-in lists serve SilentPatches, which passes them explicitly and then compares with
// the overload that finds its lists itself.
const QString kSilent = PatchFromORVServer::DefaultSilentCommandLineArgs;
const QString kReduced = PatchFromORVServer::DefaultReducedBasicCommandLineArgs;
// A Windows path. VirtualDrive maps it to a real file, so the tests can plant bytes there and then
// load them through the class.
const QString kHandOver = QStringLiteral("C:\\Program Files\\Vaskor\\Temp\\VBPStemp.dat");

// Fixture whose helpers build reply lines and feed them to the parser one at a time, the way a
// reply arrives.
class PatchSequenceTest : public CorePrefixTest {
 protected:
  void SetUp() override {
    CorePrefixTest::SetUp();
    // The argument lists for the silent test can come from server settings, so what another test
    // left there would change the results of the short IsSilent call.
    ServerSettingsModule::ResetForTesting();
  }
  // Adds no closing line of its own, so a test can pass an unfinished sequence and look at the
  // state it leaves.
  static PatchSequenceFromORVServer Read(const QStringList& lines) {
    PatchSequenceFromORVServer s;
    for (const QString& l : lines) s.ProcessInput(l);
    return s;
  }
  // An empty key list gives a block with nothing between its markers, which leaves every field at
  // its default.
  static QStringList Patch(const QStringList& keys) {
    return QStringList{"BEGIN PATCH"} + keys + QStringList{"END PATCH"};
  }
  static QStringList Sequence(const QStringList& inner) {
    return QStringList{"BEGIN PATCHSEQUENCE"} + inner + QStringList{"END PATCHSEQUENCE"};
  }
  // Parses one patch without a sequence around it; the patch gets its own BEGIN and END lines too.
  static PatchFromORVServer OnePatch(const QStringList& keys) {
    PatchFromORVServer p;
    for (const QString& l : Patch(keys)) p.ProcessInput(l);
    return p;
  }
  // Serializes into memory, giving the exact bytes that the layout, size and damage tests compare
  // with or cut up.
  static QByteArray Bytes(const PatchSequenceFromORVServer& s) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    s.SaveWithinFile(b);
    return b.data();
  }
  QString LinuxPath(const QString& windowsPath) const { return VirtualDrive::ToLinuxPath(windowsPath); }
  // The ASSERTs leave only this helper, not the calling test. The file is closed when f goes out
  // of scope, so the bytes are on disk before the caller loads them.
  void WriteRaw(const QString& windowsPath, const QByteArray& bytes) const {
    const QString path = LinuxPath(windowsPath);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A sequence of two patches with every field set, as a reply builds it.
  static PatchSequenceFromORVServer TwoPatches() {
    // The dash and the accented letter test the text encoding, the fractions are exact in single
    // precision, and each patch carries a different marker so that its loss on saving can be seen.
    return Read(Sequence(QStringList{"NORMALCAPTION=Update to 8.1 – Québec", "CRITICALCAPTION=Must have"} +
                         Patch({"TITLE=First", "FILEURL=http://h/p1.exe", "NEWVERSION=v8.0.5", "PRIORITY=0.5",
                                "FILESIZE=500", "COMMANDLINEARGS=/s /VKTSILENT"}) +
                         Patch({"TITLE=Second", "FILEURL=", "DBFILEURL=http://h/db.zip", "NEWVERSION=8.1", "PRIORITY=2",
                                "FILESIZE=0", "DBFILESIZE=1000.25", "COMMANDLINEARGS=/q /VKTREDUCEDBASIC"})));
  }
};
}  // namespace

TEST_F(PatchSequenceTest, MinimalBlock) {
  PatchSequenceFromORVServer s = Read(Sequence(Patch({})));
  EXPECT_TRUE(s.done);
  ASSERT_EQ(s.NumPatches(), 1);
  EXPECT_EQ(s.Patch(0)->Priority, 1.0f);
  // 100 is the default program size; the database part adds nothing when the block names none.
  EXPECT_EQ(s.Patch(0)->Filesize(), 100.0f);
  EXPECT_EQ(s.Patch(0)->NewVersion, "");
  EXPECT_TRUE(s.Patch(0)->done);
  EXPECT_EQ(s.GetFinalVersion(), "");
  // Indexes outside 0 to NumPatches() - 1 give a null pointer, so callers must test the result or
  // check the count first.
  EXPECT_EQ(s.Patch(-1), nullptr);
  EXPECT_EQ(s.Patch(s.NumPatches()), nullptr);
}

TEST_F(PatchSequenceTest, Captions) {
  const PatchSequenceFromORVServer plain = Read(Sequence(Patch({})));
  // The critical caption defaults to string 146 and the normal one to 147.
  EXPECT_EQ(plain.CriticalCaption, StringTable::GetResourceString(146));
  EXPECT_EQ(plain.NormalCaption, StringTable::GetResourceString(147));
  // Without this check the two comparisons above would also hold if the string table gave the same
  // text, or none, for both numbers.
  EXPECT_NE(plain.CriticalCaption, plain.NormalCaption);
  const PatchSequenceFromORVServer own =
      Read(Sequence(QStringList{"CRITICALCAPTION=Fix now"} + Patch({"NORMALCAPTION=inside a patch too"})));
  EXPECT_EQ(own.CriticalCaption, "Fix now");
  // Caption keys belong to the sequence even when they arrive between a patch's markers, and they
  // do not disturb the patch being read.
  EXPECT_EQ(own.NormalCaption, "inside a patch too");
  EXPECT_EQ(own.NumPatches(), 1);
}

TEST_F(PatchSequenceTest, PatchKeys) {
  const PatchFromORVServer p = OnePatch({
      "TITLE=Service pack", "FILEURL=http://h/sp.exe", "DBFILEURL=http://h/db.zip", "NEWVERSION=v8.00.05",
      "PRIORITY=0.5x", "FILESIZE=512.5", "DBFILESIZE=20", "COMMANDLINEARGS=-x", "FOO=ignored", "title=ignored",
      "PRIORITY=much",  // no number: 0
  });
  // Key names are matched in exact case, so the later lower-case "title=" line does not replace
  // this value.
  EXPECT_EQ(p.title, "Service pack");
  EXPECT_EQ(p.FileURL, "http://h/sp.exe");
  EXPECT_EQ(p.DBFileURL, "http://h/db.zip");
  EXPECT_TRUE(p.HasDBPatch());
  // The version is brought to one form: the "v" goes, leading zeros go, and missing parts are
  // filled up to five, so v8.00.05 becomes 8.0.5.0.0.
  EXPECT_EQ(p.NewVersion, "8.0.5.0.0");
  // A repeated key overwrites the earlier value. The 0 comes from "much", which came after "0.5x".
  EXPECT_EQ(p.Priority, 0.0f);
  EXPECT_EQ(p.Filesize_, 512.5f);
  // Filesize() adds both parts, 512.5 + 20, while Filesize_ holds the program's share alone.
  EXPECT_EQ(p.Filesize(), 532.5f);
  EXPECT_EQ(p.CommandLineArgs, "-x");
  EXPECT_FALSE(OnePatch({}).HasDBPatch());
  // A value too large for a single leaves the field.
  EXPECT_EQ(OnePatch({"FILESIZE=1e40"}).Filesize_, 100.0f);
}

TEST_F(PatchSequenceTest, PatchBoundaries) {
  // firstTitle is looked at only when a patch is expected; in the first case there is no patch to
  // ask.
  const struct {
    QStringList inner;
    int patches;
    QString firstTitle;
  } cases[] = {
      // No END PATCH: the patch is never added.
      {{"BEGIN PATCH", "TITLE=unfinished"}, 0, ""},
      // A second opening line discards the unfinished patch.
      {{"BEGIN PATCH", "TITLE=lost", "BEGIN PATCH", "TITLE=kept", "END PATCH"}, 1, "kept"},
      // A closing line without a patch, and key lines outside one, do nothing.
      {{"END PATCH", "TITLE=outside", "BEGIN PATCH", "END PATCH"}, 1, ""},
      {Patch({"TITLE=a"}) + Patch({"TITLE=b"}), 2, "a"},
  };
  for (const auto& c : cases) {
    PatchSequenceFromORVServer s = Read(Sequence(c.inner));
    // Must be fatal: with a wrong count, Patch(0) below could be null and the test would crash
    // instead of reporting the case.
    ASSERT_EQ(s.NumPatches(), c.patches) << c.inner.join('|').toStdString();
    if (c.patches > 0) {
      EXPECT_EQ(s.Patch(0)->title, c.firstTitle) << c.inner.join('|').toStdString();
    }
  }
  // Lines after the sequence's end are ignored; without the end it is open.
  PatchSequenceFromORVServer closed = Read(Sequence(Patch({})) + Patch({}) + QStringList{"NORMALCAPTION=late"});
  // The sequence stops listening at its END line, so neither the second patch block nor the late
  // caption reaches it.
  EXPECT_EQ(closed.NumPatches(), 1);
  EXPECT_NE(closed.NormalCaption, "late");
  EXPECT_FALSE(Read(QStringList{"BEGIN PATCHSEQUENCE"} + Patch({})).done);
}

TEST_F(PatchSequenceTest, CostPriorityAndSize) {
  // At the default speed of 5 the patches cost 500 / 5 = 100 and 1000 / 5 = 200 seconds, each with
  // 30 seconds added.
  PatchSequenceFromORVServer s = Read(Sequence(Patch({"FILESIZE=500"}) + Patch({"FILESIZE=1000"})));
  float speed = 0;
  EXPECT_EQ(s.EstimateCostInSeconds(speed), 360.0f);  // 100 + 30 + 200 + 30
  // The speed is passed by reference: a zero is replaced by the default, and the caller sees the
  // figure that was used.
  EXPECT_EQ(speed, 5.0f);
  float faster = 50;
  // At speed 50 a new calculation would give 10 + 30 + 20 + 30 = 90. Getting 360 again shows that
  // the first result is stored and the argument then neither used nor changed.
  EXPECT_EQ(s.EstimateCostInSeconds(faster), 360.0f);  // kept until the next block line
  EXPECT_EQ(faster, 50.0f);
  EXPECT_EQ(s.TotalSize(), 1500.0);

  // Single precision after each patch: 1/3 s and 2/3 s do not add up in double.
  PatchSequenceFromORVServer thirds = Read(Sequence(Patch({"FILESIZE=1"}) + Patch({"FILESIZE=2"})));
  float three = 3;
  // Repeats the order of the additions in float: the first patch's time and its 30 seconds, then
  // the second's. Another grouping or a double sum could differ in the last bit, and EXPECT_EQ
  // allows no tolerance.
  const float expected = (0.0f + 1.0f / 3.0f + 30.0f) + 2.0f / 3.0f + 30.0f;
  EXPECT_EQ(thirds.EstimateCostInSeconds(three), expected);

  // The total is the largest priority, not the sum: 0.5, 2 and 1 give 2. It starts from 0, so
  // negative priorities or no patches at all give 0.
  const struct {
    QStringList priorities;
    float total;
  } cases[] = {{{"0.5", "2", "1"}, 2.0f}, {{"-1", "-3"}, 0.0f}, {{}, 0.0f}, {{"0.9999999"}, 0.9999999f}};
  for (const auto& c : cases) {
    QStringList inner;
    for (const QString& p : c.priorities) inner += Patch({"PRIORITY=" + p});
    EXPECT_EQ(Read(Sequence(inner)).GetTotalPriority(), c.total) << c.priorities.join(',').toStdString();
  }
}

TEST_F(PatchSequenceTest, SilentPatches) {
  // The marker is cut out of the arguments and remembered apart from them; the space in front of
  // it stays.
  const PatchFromORVServer marked = OnePatch({"COMMANDLINEARGS=/s /VKTSILENT"});
  EXPECT_EQ(marked.CommandLineArgs, "/s ");
  // The lists "none" and "" match nothing in these arguments, so the remembered marker alone
  // decides.
  EXPECT_TRUE(marked.IsSilent(false, "none", ""));
  EXPECT_TRUE(marked.IsSilent(true, "none", ""));

  const PatchFromORVServer reduced = OnePatch({"COMMANDLINEARGS= /VKTREDUCEDBASIC -go"});
  // Only the marker itself is removed, so the spaces on both of its sides remain next to each
  // other.
  EXPECT_EQ(reduced.CommandLineArgs, "  -go");
  // The reduced marker makes a patch silent only when the caller counts reduced interfaces as
  // silent.
  EXPECT_FALSE(reduced.IsSilent(false, "none", ""));
  EXPECT_TRUE(reduced.IsSilent(true, "none", ""));

  // A list holds fragments separated by "|", and one fragment found anywhere in the arguments is
  // enough. The empty fragment in "/s|" therefore matches "/x", but empty arguments are never
  // silent, whatever the list.
  const struct {
    QString args;
    bool counting;
    QString silentList;
    bool silent;
  } cases[] = {
      {"/S", false, kSilent, false},  // exact case
      {"/s", false, kSilent, true},  {"-x /qn", false, kSilent, true}, {"/qb", false, kSilent, false},
      {"/qb", true, kSilent, true},  {"/x", true, kSilent, false},     {"/x", false, "/s|", true},  // an empty fragment
      {"", false, "/s|", false},     {"", true, kSilent, false},
  };
  for (const auto& c : cases) {
    const PatchFromORVServer p = OnePatch({"COMMANDLINEARGS=" + c.args});
    // Without server settings the built-in lists hold.
    if (c.silentList == kSilent) {
      // The short overload can be compared only where the case uses the built-in list, because it
      // takes no list of its own.
      EXPECT_EQ(p.IsSilent(c.counting), c.silent) << c.args.toStdString();
    }
    EXPECT_EQ(p.IsSilent(c.counting, c.silentList, kReduced), c.silent)
        << c.args.toStdString() << " " << c.counting << " " << c.silentList.toStdString();
  }
}

TEST_F(PatchSequenceTest, ReplyKeepsOnlySequencesWithPatches) {
  // Starts with a closing line that has nothing to close and pads an opening line with blanks,
  // which are ignored. The sequence without patches must not appear in the result.
  const QStringList reply =
      QStringList{"END PATCHSEQUENCE", "  BEGIN PATCHSEQUENCE  ", "NORMALCAPTION=empty", "END PATCHSEQUENCE", ""} +
      Sequence(Patch({"NEWVERSION=8.0.1"})) +
      QStringList{"BEGIN PATCHSEQUENCE", "BEGIN PATCH", "END PATCH"} +  // unfinished
      Sequence(Patch({"NEWVERSION=8.0.1"}) + Patch({"NEWVERSION=8.2"}));
  const auto all = PatchSequenceFromORVServer::ReadSequencesFromReply(reply, QString());
  ASSERT_EQ(all.size(), 2);
  EXPECT_EQ(all[0]->GetFinalVersion(), "8.0.1.0.0");
  // Two, not three: the patch of the unfinished sequence before it is dropped by the new opening
  // line and not carried over.
  EXPECT_EQ(all[1]->NumPatches(), 2);
  // The filter looks at the final version, that of the last patch. The second sequence also
  // contains 8.0.1 but ends at 8.2, so it is left out.
  const auto wanted = PatchSequenceFromORVServer::ReadSequencesFromReply(reply, "8.0.1.0.0");
  ASSERT_EQ(wanted.size(), 1);
  EXPECT_EQ(wanted[0]->NumPatches(), 1);
  // The wanted version is compared as text in its five-part form; a short "8.0.1" is not expanded
  // and finds nothing.
  EXPECT_TRUE(PatchSequenceFromORVServer::ReadSequencesFromReply(reply, "8.0.1").isEmpty());
  EXPECT_TRUE(PatchSequenceFromORVServer::ReadSequencesFromReply({}, QString()).isEmpty());
}

TEST_F(PatchSequenceTest, FileLayout) {
  const PatchSequenceFromORVServer s =
      Read(Sequence(QStringList{"NORMALCAPTION=N", "CRITICALCAPTION=Cé"} +
                    Patch({"NEWVERSION=1", "FILEURL=u", "TITLE=t", "PRIORITY=1", "FILESIZE=2", "COMMANDLINEARGS=a",
                           "DBFILEURL=d", "DBFILESIZE=0.5"})));
  // Each text is preceded by its byte count in four bytes, lowest byte first; the patch count
  // takes two bytes and the sizes and priority are singles. "Cé" counts 2 because Windows-1252
  // needs one byte for each character, where UTF-8 would need three in all.
  const QByteArray expected = QByteArray::fromHex(
      "01000000"
      "4e"  // NormalCaption "N"
      "02000000"
      "43e9"  // CriticalCaption "Cé" in Windows-1252
      "0100"  // one patch
      "09000000"
      "312e302e302e302e30"  // NewVersion "1.0.0.0.0"
      "01000000"
      "75"  // FileURL
      "01000000"
      "74"        // title
      "0000803f"  // Priority 1.0
      "00000040"  // Filesize_ 2.0
      "01000000"
      "61"  // CommandLineArgs
      "01000000"
      "64"          // DBFileURL
      "0000003f");  // Filesize_DB 0.5
  // Compared as hex so that a failure shows readable digits instead of raw bytes.
  EXPECT_EQ(Bytes(s).toHex(), expected.toHex());
}

TEST_F(PatchSequenceTest, HandOverFileRoundTrip) {
  const PatchSequenceFromORVServer original = TwoPatches();
  WriteRaw(kHandOver,
           "an older hand-over file that is longer than the new one ............................"
           "..................................................................................");
  original.SaveToFile(kHandOver);
  // The file is as long as the stream from SaveWithinFile, with nothing added around it.
  EXPECT_EQ(QFileInfo(LinuxPath(kHandOver)).size(), Bytes(original).size());

  PatchSequenceFromORVServer loaded;
  loaded.LoadFromFile(kHandOver);
  // Loading does not close the sequence as an END line would, although each loaded patch below
  // counts as done.
  EXPECT_FALSE(loaded.done);
  EXPECT_EQ(loaded.NormalCaption, original.NormalCaption);  // Windows-1252 holds "–" and "é"
  EXPECT_EQ(loaded.CriticalCaption, "Must have");
  ASSERT_EQ(loaded.NumPatches(), 2);
  for (int i = 0; i < 2; ++i) {
    // The references are valid because the count of two was asserted first; Patch() gives null for
    // a missing index.
    const PatchFromORVServer& a = *original.Patch(i);
    const PatchFromORVServer& b = *loaded.Patch(i);
    EXPECT_EQ(b.NewVersion, a.NewVersion);
    EXPECT_EQ(b.FileURL, a.FileURL);
    EXPECT_EQ(b.DBFileURL, a.DBFileURL);
    EXPECT_EQ(b.title, a.title);
    EXPECT_EQ(b.Priority, a.Priority);
    EXPECT_EQ(b.Filesize_, a.Filesize_);
    EXPECT_EQ(b.Filesize_DB, a.Filesize_DB);
    EXPECT_EQ(b.CommandLineArgs, a.CommandLineArgs);
    EXPECT_TRUE(b.done);
    // The markers are not carried: after loading only the argument lists decide.
    EXPECT_TRUE(a.IsSilent(true, "none", ""));
    EXPECT_FALSE(b.IsSilent(true, "none", ""));
  }
  float speed = 0;
  // The estimate stores its result, so it runs on a copy of the const original. Either call may be
  // evaluated first: one turns the 0 into the default speed and the other then uses that same
  // figure.
  EXPECT_EQ(loaded.EstimateCostInSeconds(speed), PatchSequenceFromORVServer(original).EstimateCostInSeconds(speed));
  EXPECT_EQ(loaded.GetFinalVersion(), "8.1.0.0.0");
}

TEST_F(PatchSequenceTest, DamagedHandOverFileLoadsNothing) {
  const QByteArray good = Bytes(TwoPatches());
  // A one-patch file whose count claims 32767 patches, and one claiming -2.
  const PatchSequenceFromORVServer one = Read(Sequence(Patch({})));
  // Offset of the patch count: two four-byte lengths and the two captions lie before it.
  // Characters can be counted as bytes since the captions are stored in a single-byte encoding.
  const int countAt = 4 + one.NormalCaption.size() + 4 + one.CriticalCaption.size();
  QByteArray hugeCount = Bytes(one);
  // Lowest byte first, FF 7F reads as 32767; FE FF below reads as -2 in a signed 16-bit count.
  hugeCount[countAt] = '\xff';
  hugeCount[countAt + 1] = '\x7f';
  QByteArray negativeCount = Bytes(one);
  negativeCount[countAt] = '\xfe';
  negativeCount[countAt + 1] = '\xff';
  QByteArray hugeText = good;
  hugeText[0] = '\x00';
  hugeText[1] = '\x00';
  hugeText[2] = '\x00';
  hugeText[3] = '\x70';  // a caption of 1.8 GB

  QList<QByteArray> damaged{hugeCount, negativeCount, hugeText};
  // From the empty file up to one byte short. The whole file is left out since it would load.
  for (int cut = 0; cut < good.size(); ++cut) damaged.append(good.left(cut));  // every truncation

  for (const QByteArray& bytes : damaged) {
    WriteRaw(kHandOver, bytes);
    // Begins with one patch in place, so the zero count at the end shows that a failed load clears
    // the old content as well.
    PatchSequenceFromORVServer s = Read(Sequence(Patch({})));  // patches from before are dropped too
    try {
      s.LoadFromFile(kHandOver);
      ADD_FAILURE() << "loaded " << bytes.size() << " bytes";
    } catch (const NumberedError& e) {
      // The error must name the failing method and the file, because the caller has nothing else
      // to report.
      EXPECT_EQ(e.Source, "LoadFromFile");
      EXPECT_TRUE(e.Description.contains("VBPStemp.dat")) << e.Description.toStdString();
    }
    EXPECT_EQ(s.NumPatches(), 0) << bytes.size();
  }
}

TEST_F(PatchSequenceTest, FileFailuresReachTheCaller) {
  PatchSequenceFromORVServer s;
  try {
    s.LoadFromFile("C:\\nowhere\\VBPStemp.dat");
    ADD_FAILURE() << "a missing file loaded";
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.Number, 53);
  }
  // A file where a folder should be: the save cannot make its folder.
  WriteRaw("C:\\blocker", "x");
  // "blocker" is a file, so no Temp folder can be made below it, and the failure must come out as
  // a numbered error instead of a silent return.
  try {
    TwoPatches().SaveToFile("C:\\blocker\\Temp\\VBPStemp.dat");
    ADD_FAILURE() << "saved below a file";
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.Number, 75);
  }
  // Only the end of the path is compared; the part before it depends on where the program is
  // placed.
  EXPECT_TRUE(PatchSequenceFromORVServer::HandOverFilePath().endsWith("\\Temp\\VBPStemp.dat"));
}

TEST_F(PatchSequenceTest, SinglePatchFile) {
  const PatchFromORVServer p = OnePatch({"TITLE=x", "NEWVERSION=2", "FILESIZE=7"});
  p.SaveToFile("C:\\New\\Deeper\\p.dat");  // folders made on the way
  PatchFromORVServer q;
  q.LoadFromFile("C:\\New\\Deeper\\p.dat");
  EXPECT_EQ(q.title, "x");
  EXPECT_EQ(q.NewVersion, "2.0.0.0.0");
  EXPECT_EQ(q.Filesize_, 7.0f);
  // A patch loaded on its own is marked done, although it never saw an END PATCH line.
  EXPECT_TRUE(q.done);
}
