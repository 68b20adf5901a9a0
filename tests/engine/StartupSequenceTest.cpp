// The start-up tick's sequence: the ordinary start with its refresh and the
// check interval it keeps for the next run, the return from the copy, the
// copy's own run of the utility's patches and the restart line it hands
// back, an unreachable server, and the decisions of closing the utility.
#include <QTcpServer>

#include "core/GeneralFunctions.h"
#include "core/StatusFile.h"
#include "core/VbRuntime.h"
#include "doubles/ScriptedMessageBoxProvider.h"
#include "engine/StartupFixture.h"
#include "platform/ProcessEnd.h"
#include "support/ArgvChild.h"

namespace {

// Runs the start-up sequence and the closing of the utility, and judges them by the requests the
// server saw, the recorded screens, the status file and the arguments of started programs. The
// process exit is replaced by a throw of Ended, so a closing that would end the process comes back
// to the test instead. Two fixtures build on the common one: the copy's run, which starts the
// installed utility again, and the closing, which may restart the product. Both put a recording
// child program at the path to be started. Modes such as CloneMode have to be set before the call
// they steer.
struct Ended {
  int code;
};

class StartupSequenceTest : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    ProcessEnd::SetExitForTesting([](int code) { throw Ended{code}; });
  }
  void TearDown() override {
    ProcessEnd::SetExitForTesting({});
    ProcessEnd::ClearCallbacksForTesting();
    StartupFixture::TearDown();
  }
  QString StoredInterval() const { return ReadText(ProductValue(Serial, QStringLiteral("MinTimeBetweenChecks"))); }
  int Count(const QByteArray& path) const { return static_cast<int>(RequestsFor(path).size()); }
  int MessageQueries() const {
    int n = 0;
    for (const QByteArray& r : RequestsFor("cgi-bin/trlnquery.pl")) n += QueryOf(r).startsWith("OP=GETMSG&");
    return n;
  }
};

TEST_F(StartupSequenceTest, AnOrdinaryStartFetchesTheSettingsKeepsTheIntervalAndRefreshes) {
  ServeSettings({QStringLiteral("MinimumTimeBetweenChecks=0.5")});
  run->RunStartupSequence();
  EXPECT_EQ(Count("vktpatch/ConnectTest.txt"), 1);
  EXPECT_EQ(Count("cgi-bin/serversettings.pl"), 1);
  EXPECT_EQ(StoredInterval(), "0.5");
  EXPECT_EQ(MessageQueries(), 1);
  // No sequences were served, so the refresh ends with the screen for no offer.
  EXPECT_EQ(screens.Starting("ShowNoOffer").size(), 1);
  EXPECT_TRUE(run->FinishedStartup);
}

TEST_F(StartupSequenceTest, WithoutTheServersIntervalTheStoredOneIsKept) {
  Store(ProductValue(Serial, QStringLiteral("MinTimeBetweenChecks")), QStringLiteral("2.25"));
  run->RunStartupSequence();
  EXPECT_EQ(StoredInterval(), "2.25");
}

TEST_F(StartupSequenceTest, AnIntervalThatIsNoSaneNumberOfDaysIsNotTakenAndTheNextAutomaticRunAsks) {
  const struct {
    const char* served;
    const char* stored;  // what the next run finds
  } cases[] = {
      {"1e300", "0.25"}, {"1E+400", "0.25"}, {"-1", "0.25"},  {"-0.0001", "0.25"}, {"30.01", "0.25"},
      {"31", "0.25"},    {"NaN", "0.25"},    {"inf", "0.25"}, {"30", "30"},        {"0", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.served);
    Store(ProductValue(Serial, QStringLiteral("MinTimeBetweenChecks")), QStringLiteral("0.25"));
    ServeSettings({QStringLiteral("MinimumTimeBetweenChecks=") + QLatin1String(c.served)});
    UpdateEngine(*tool, screens).RunStartupSequence();
    EXPECT_EQ(StoredInterval(), QLatin1String(c.stored));

    // The next automatic run, seven hours after this run's check, goes on
    // to the server unless a sane interval said otherwise.
    Store(ProductValue(Serial, QStringLiteral("LastCheck")),
          GeneralFunctions::DateToString(Vb::Now().addSecs(-7 * 3600)));
    AutoRun = true;
    screens.Calls.clear();
    UpdateEngine next(*tool, screens);
    next.CheckIfMinTimePassed();
    EXPECT_EQ(next.RunEnded(), QLatin1String(c.stored) == QLatin1String("30"))
        << screens.Calls.join(u',').toStdString();
    AutoRun = false;
  }
}

TEST_F(StartupSequenceTest, TheReturnFromTheCopyOnlyPreparesAndReleasesTheStart) {
  ReturnCloneMode = true;
  ServeSettings({QStringLiteral("MinimumTimeBetweenChecks=3")});
  run->RunStartupSequence();
  EXPECT_EQ(Count("cgi-bin/serversettings.pl"), 1);
  EXPECT_EQ(StoredInterval(), "3");
  // The settings are fetched and the interval is kept as in an ordinary start, but the refresh
  // with its message query is left out.
  EXPECT_EQ(MessageQueries(), 0);
  EXPECT_TRUE(screens.Calls.isEmpty()) << screens.Calls.join(u',').toStdString();
  EXPECT_TRUE(run->FinishedStartup);
  EXPECT_EQ(run->ProductCode, "77PC");
}

TEST_F(StartupSequenceTest, AnUnreachableServerPutsUpTheFailureScreen) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  // Listening and closing again yields a port on which nothing answers, so the connection is
  // refused at once.
  closed.close();
  Store(Machine + QStringLiteral("Settings\\ServerPort"), QString::number(port));
  run->RunStartupSequence();
  EXPECT_EQ(screens.Calls, QStringList{"ShowConnectFailedScreen"});
  // The connection test comes before the product is read, so its code is still empty when the
  // start gives up.
  EXPECT_TRUE(run->ProductCode.isEmpty());
  EXPECT_FALSE(run->FinishedStartup);
}

TEST_F(StartupSequenceTest, TheThrottleEndsTheRunThroughCloseUtilityOnce) {
  // Too soon after the last check, and no product group either: the run
  // ends at the first of them, with its status.
  AutoRun = true;
  // The last check was an hour ago, which still lies within the stored interval of 1.
  Store(ProductValue(Serial, QStringLiteral("LastCheck")), GeneralFunctions::DateToString(Vb::Now().addSecs(-3600)));
  Store(ProductValue(Serial, QStringLiteral("MinTimeBetweenChecks")), QStringLiteral("1"));
  // On its own this would end the run with status 3, so the 0 in the file shows that the throttle
  // was met first.
  Store(ProductValue(Serial, QStringLiteral("MProductGroup")), QString());
  run->RunStartupSequence();
  EXPECT_EQ(screens.Calls, QStringList{"CloseUtility"});
  // The status is followed by a zero byte; the explicit length 2 keeps it in the comparison.
  EXPECT_EQ(StatusFileBytes(), QByteArray("0\0", 2));
  EXPECT_TRUE(run->RunEnded());
  EXPECT_EQ(Count("cgi-bin/serversettings.pl"), 0);
  // A later read of the state closes nothing again.
  run->ReadInstalledProductInfo();
  EXPECT_EQ(screens.Count("CloseUtility"), 1);
}

TEST_F(StartupSequenceTest, NoProductGroupEndsTheRunWithStatusThreeBeforeAnyServerStep) {
  Store(ProductValue(Serial, QStringLiteral("MProductGroup")), QString());
  run->RunStartupSequence();
  EXPECT_EQ(screens.Calls, QStringList{"CloseUtility"});
  EXPECT_EQ(StatusFileBytes(), QByteArray("3\0", 2));
  // The run ends before the settings are asked for, so a product without a group causes no such
  // request.
  EXPECT_EQ(Count("cgi-bin/serversettings.pl"), 0);
  EXPECT_FALSE(run->FinishedStartup);
}

// The copy clone.exe: the hand-over file's run, then the installed utility
// started again with the restart line as its one argument.
class CopyRunTest : public StartupSequenceTest {
 protected:
  void SetUp() override {
    StartupSequenceTest::SetUp();
    ASSERT_TRUE(ArgvChild::InstallAt(InstalledUtility));
    CloneMode = true;
    ClonePatchSequenceFile = HandOverFile;
    CloneReturnExePath = InstalledUtility;
    // These values come back in the restart line: the handle as \c{77}, the product path as
    // \t{...} with each backslash written as %, and the status as \l{2}.
    CallerWindowHandle = 77;
    TargetProductPath = QStringLiteral("C:\\Product\\prod.exe -x");
    LastStatusCode = 2;
  }
  // Writes the bytes as they are, without SaveToFile, so that a damaged file can be laid down. The
  // folder is created first because the file cannot be opened without it.
  void WriteHandOver(const QByteArray& bytes) {
    const QString path = VirtualDrive::ToLinuxPath(HandOverFile);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  void SaveHandOver(const QStringList& block) {
    PatchSequenceFromORVServer sequence;
    // Goes through the sequence's own line parser, so the file holds what a parsed sequence would
    // save.
    for (const QString& line : block) sequence.ProcessInput(line);
    sequence.SaveToFile(HandOverFile);
  }
  // The one argument the installed utility got.
  QString RestartLine() {
    // A missing start or a wrong number of arguments comes back as text, so the comparison fails
    // with a readable value and first() is not called on an empty list.
    if (!child.WaitForRecords(1)) return QStringLiteral("<not started>");
    const QStringList args = child.Records().first().Args;
    return args.size() == 1 ? args.first() : QStringLiteral("<%1 arguments>").arg(args.size());
  }
  static inline const QString HandOverFile = QStringLiteral("C:\\Vaskor\\Temp\\VBPStemp.dat");
  static inline const QString InstalledUtility = QStringLiteral("C:\\Installed\\VKT.exe");
  ArgvChild child;
};

TEST_F(CopyRunTest, AHandOverFileThatCannotBeReadIsAFailedRun) {
  const struct {
    const char* title;
    QByteArray bytes;  // empty: no file
  } cases[] = {{"no file", QByteArray()}, {"damaged", QByteArray("\x05\x00\x00\x00ab", 6)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    QFile::remove(VirtualDrive::ToLinuxPath(HandOverFile));
    QFile::remove(child.RecordFile());
    if (!c.bytes.isEmpty()) WriteHandOver(c.bytes);
    RecordingView view;
    UpdateEngine copy(*tool, view);
    copy.RunStartupSequence();
    EXPECT_EQ(view.Calls, (QStringList{"ShowCancelMessage", "CloseUtility"}));
    EXPECT_TRUE(copy.CANCELED);
    EXPECT_FALSE(copy.PATCHINPROGRESS);
    EXPECT_EQ(RestartLine(),
              "\\s{VK1234-5678-90} \\c{77} \\t{C:%Product%prod.exe -x} \\returnclone \\noanim "
              " \\cancelclone  \\l{2}");
  }
}

TEST_F(CopyRunTest, OnlyARunThatFinishedIsHandedBackAsDone) {
  const struct {
    const char* title;
    QStringList block;
    const char* tail;
  } cases[] = {
      // The utility's patch installed: the run reaches its end.
      {"finished",
       {"BEGIN PATCHSEQUENCE", "BEGIN PATCH", "TITLE=Utility 2.2", "FILEURL=http://127.0.0.1/vktpatch/vkt22.exe",
        "NEWVERSION=2.2", "FILESIZE=10", "PRIORITY=1", "COMMANDLINEARGS=/s /group=VKTProductGroup /version=2.2",
        "END PATCH", "END PATCHSEQUENCE"},
       " \\wasautorun  \\l{2}"},
      // A hand-over always carries patches: one without any is damaged, and
      // running nothing is no finished update.
      {"no patches", {"BEGIN PATCHSEQUENCE", "END PATCHSEQUENCE"}, " \\wasautorun  \\cancelclone  \\l{2}"},
      // The patch file is missing on the server: nothing was installed.
      {"failed",
       {"BEGIN PATCHSEQUENCE", "BEGIN PATCH", "TITLE=Utility 2.2", "FILEURL=http://127.0.0.1/vktpatch/missing.exe",
        "NEWVERSION=2.2", "FILESIZE=10", "PRIORITY=1", "END PATCH", "END PATCHSEQUENCE"},
       " \\wasautorun  \\cancelclone  \\l{2}"},
  };
  WasAutoRun = true;
  server.SetFile(QStringLiteral("/vktpatch/vkt22.exe"), QStringLiteral(VASKOR_BIN_DIR "/vkt-patch"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    QFile::remove(child.RecordFile());
    Store(GroupValue(QStringLiteral("VKTProductGroup"), QStringLiteral("VersionString")), QStringLiteral("2.1"));
    SaveHandOver(c.block);
    RecordingView view;
    UpdateEngine copy(*tool, view);
    copy.RunStartupSequence();
    EXPECT_FALSE(copy.PATCHINPROGRESS);
    EXPECT_EQ(view.Count("CloseUtility"), 1);
    EXPECT_EQ(RestartLine().toStdString(),
              (QStringLiteral("\\s{VK1234-5678-90} \\c{77} \\t{C:%Product%prod.exe -x} \\returnclone \\noanim ") +
               QLatin1String(c.tail))
                  .toStdString());
  }
  // The copy asked for the server settings before its run.
  EXPECT_EQ(Count("cgi-bin/serversettings.pl"), 3);
}

// CloseUtility's questions and the restart of the calling product.
class CloseUtilityTest : public StartupSequenceTest {
 protected:
  void SetUp() override {
    StartupSequenceTest::SetUp();
    ASSERT_TRUE(ArgvChild::InstallAt(QStringLiteral("C:\\Product\\prod.exe")));
    // Program and arguments share one string; they are split when the product is started.
    TargetProductPath = QStringLiteral("C:\\Product\\prod.exe --restarted");
    run->ProductName = QStringLiteral("Cirvanta 8");
  }
  // Closes; true when the process ended.
  bool Close() {
    // False means that CloseUtility returned normally and the utility goes on running.
    try {
      run->CloseUtility();
    } catch (const Ended&) {
      return true;
    }
    return false;
  }
  ScriptedMessageBoxProvider boxes;
  ArgvChild child;
};

TEST_F(CloseUtilityTest, DecliningToCancelARunningUpgradeChangesNothing) {
  run->PATCHINPROGRESS = true;
  boxes.Answers.enqueue(MessageBoxes::vbNo);
  EXPECT_FALSE(Close());
  ASSERT_EQ(boxes.Shown.size(), 1);
  EXPECT_EQ(boxes.Shown[0].Prompt, StringTable::LoadedString(192));
  EXPECT_EQ(boxes.Shown[0].Buttons, MessageBoxes::vbYesNo);
  // The question comes before the window is hidden, so a No leaves the screen untouched.
  EXPECT_TRUE(screens.Calls.isEmpty());

  boxes.Answers.enqueue(MessageBoxes::vbYes);
  // The upgrade is still marked as running, so the question is asked again, and Yes ends the
  // process.
  EXPECT_TRUE(Close());
  EXPECT_EQ(screens.Calls, QStringList{"HideWindow"});
}

struct RestartCase {
  const char* title;
  qint32 status;
  bool clone;
  bool wontClose;
  bool forced;
  int answer;  // 0: no question expected
  bool restarted;
};

TEST_F(CloseUtilityTest, TheProductIsRestartedAsTheRuleSays) {
  // In these cases status 2 restarts the product unasked, except in the copy or when it was told
  // to stay open. If the user was forced to close the product, a question is asked and its answer
  // decides.
  const RestartCase cases[] = {
      {"status 2: at once", 2, false, false, false, 0, true},
      {"status 2 in the copy: not", 2, true, false, false, 0, false},
      {"status 2 but told to stay open, not forced: not", 2, false, true, false, 0, false},
      {"told to stay open, forced to close, yes", 2, false, true, true, MessageBoxes::vbYes, true},
      {"forced to close, no", 0, false, false, true, MessageBoxes::vbNo, false},
      {"nothing reported: not", -1, false, false, false, 0, false},
  };
  // Each case restarts the product with its own argument; a last restart
  // that surely happens tells when the earlier ones had their chance.
  QStringList expected;
  int index = 0;
  for (const RestartCase& c : cases) {
    SCOPED_TRACE(c.title);
    // The number also advances for cases without a restart, so the expected arguments are --case0,
    // --case3 and finally --last.
    const QString argument = QStringLiteral("--case%1").arg(index++);
    TargetProductPath = QStringLiteral("C:\\Product\\prod.exe ") + argument;
    boxes.Shown.clear();
    LastStatusCode = c.status;
    CloneMode = c.clone;
    WontClose = c.wontClose;
    run->FORCEDUSERTOCLOSEPRODUCT = c.forced;
    // An answer is queued only where a question is expected; the count of shown boxes below
    // catches one that should not have come.
    if (c.answer) boxes.Answers.enqueue(c.answer);
    EXPECT_TRUE(Close());
    ASSERT_EQ(boxes.Shown.size(), c.answer ? 1 : 0);
    if (c.answer) {
      EXPECT_EQ(boxes.Shown[0].Prompt, "Would you like to restart Cirvanta 8?");
      EXPECT_EQ(boxes.Shown[0].Title, ConstantsModule::ApplicationTitle);
    }
    if (c.restarted) expected << argument;
  }
  TargetProductPath = QStringLiteral("C:\\Product\\prod.exe --last");
  LastStatusCode = 2;
  // Clears both modes, because either would hold back the final restart.
  CloneMode = WontClose = false;
  EXPECT_TRUE(Close());
  expected << QStringLiteral("--last");
  ASSERT_TRUE(child.WaitForRecords(static_cast<int>(expected.size())));
  QStringList started;
  // The children run on their own and may write their records in any order, so the test waits up
  // to ten seconds for the last one to appear.
  ASSERT_TRUE(Wait::PumpUntil(
      [&] {
        // Each poll reads all records anew; without clearing, the same starts would be listed
        // several times.
        started.clear();
        for (const ArgvChild::Record& r : child.Records()) started << r.Args.join(u' ');
        return started.contains(QStringLiteral("--last"));
      },
      10000));
  started.sort();
  expected.sort();
  // Comparing the whole sorted lists also catches a restart that should not have happened, not
  // only a missing one.
  EXPECT_EQ(started, expected);
}

TEST_F(CloseUtilityTest, AFailedConnectionEndsOnlyABackgroundRunWithStatusThree) {
  run->EndBackgroundRunAfterConnectFailure();
  EXPECT_TRUE(screens.Calls.isEmpty());
  // Without Quiet the call neither closes the utility nor writes a status; "<missing>" stands for
  // the absent file.
  EXPECT_EQ(StatusFileBytes(), QByteArray("<missing>"));
  Quiet = true;
  run->EndBackgroundRunAfterConnectFailure();
  EXPECT_EQ(screens.Calls, QStringList{"CloseUtility"});
  EXPECT_EQ(StatusFileBytes(), QByteArray("3\0", 2));
}

}  // namespace
