// The download command and the self-update hand-off inside the process: the
// utility's own patches go to the copy clone.exe (here a stand-in program
// that records how it was started), the product's run, the restart after an
// automatic run, the copy's own run and the line it starts the installed
// utility again with.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "core/StatusFile.h"
#include "engine/PatchRunFixture.h"
#include "platform/Wait.h"
#include "platform/batch/ProcessStart.h"
#include "server/PatchSignatureFile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

class DownloadCommandTest : public PatchRunFixture {
 protected:
  void SetUp() override {
    PatchRunFixture::SetUp();
    // The installed utility: a stand-in that records its arguments.
    ASSERT_TRUE(QFile::copy(Bin + "/vkt-argv", ProgramFolder() + "/VKT.exe"));
    qputenv("VKT_ARGV_OUT", StartedFile().toUtf8());
    TargetProductPath = VirtualDrive::ToWindowsPath(Bin + "/vkt-argv") + " restarted";
  }
  void TearDown() override {
    qunsetenv("VKT_ARGV_OUT");
    PatchRunFixture::TearDown();
  }
  QString StartedFile() const { return PrefixPath() + "/started.jsonl"; }
  // The argument lists of the programs started so far, waiting (bounded)
  // until there are that many.
  QList<QStringList> Started(int atLeast) const {
    QList<QStringList> runs;
    Wait::PumpUntil(
        [&] {
          runs.clear();
          QFile file(StartedFile());
          if (!file.open(QIODevice::ReadOnly)) return false;
          for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            QStringList args;
            for (const auto& a : QJsonDocument::fromJson(line).object().value("args").toArray()) args << a.toString();
            runs << args;
          }
          return runs.size() >= atLeast;
        },
        10000);
    return runs;
  }
  static std::optional<UpdateEngine::PatchSequenceList> ListOf(std::shared_ptr<PatchSequenceFromORVServer> sequence) {
    UpdateEngine::PatchSequenceList list;
    if (sequence) list.Add(sequence);
    return list;
  }
  static std::shared_ptr<PatchSequenceFromORVServer> UtilitySequence(
      const QString& args = "/s /group=VKTProductGroup /version=2.2") {
    return MakeSequence({{"VKT 2.2", "/vktpatch/vkt22.exe", args, "2.2"}});
  }
  // Runs the command; true when it ended the process.
  bool Download(const QString& version = QString()) {
    try {
      engine->DownloadPatches(false, version);
    } catch (const ProcessEnded&) {
      return true;
    }
    return false;
  }
  // This process is the copy clone.exe, handed the utility's own sequence
  // by an automatic run.
  void BecomeTheCopy() {
    CloneMode = true;
    CloneReturnExePath = R"(C:\Vaskor\VKT.exe)";
    ClonePatchSequenceFile = R"(C:\Vaskor\Temp\VBPStemp.dat)";
    AutoRun = true;
    LastStatusCode = 2;
  }
  void HandOver(const std::shared_ptr<PatchSequenceFromORVServer>& sequence) {
    sequence->SaveToFile(ClonePatchSequenceFile);
    PatchSignatureFile::SaveSideFile(*sequence, ClonePatchSequenceFile, R"(C:\Vaskor\Temp\VBPStemp.sig)");
  }
  bool ServerWasAskedForTheUtilitysPatches() const {
    for (const QByteArray& request : server.Requests())
      if (request.contains("OP=GETPATCHES") && request.contains("PC=VKT&")) return true;
    return false;
  }
};

// With nothing to install the automatic run counts as successful: the window is hidden, the
// product is started and the process ends.
TEST_F(DownloadCommandTest, NothingOfferedAfterAnAutomaticStartRestartsTheProduct) {
  ReplyToQueries({});
  AutoRun = true;
  EXPECT_TRUE(Download());
  EXPECT_TRUE(engine->PATCHEDPRODUCTSUCCESSFULLY);
  EXPECT_TRUE(runView.Calls.contains("HideWindow"));
  EXPECT_EQ(Started(1), QList<QStringList>{QStringList{"restarted"}});
}

// WontClose outweighs AutoRun: the run still counts as successful, but neither a restart nor the
// end of the process follows.
TEST_F(DownloadCommandTest, NothingOfferedWithTheStayOpenSwitchKeepsTheWindow) {
  ReplyToQueries({});
  AutoRun = true;
  WontClose = true;
  EXPECT_FALSE(Download());
  EXPECT_TRUE(engine->PATCHEDPRODUCTSUCCESSFULLY);
  EXPECT_FALSE(engine->PATCHINPROGRESS);
  EXPECT_FALSE(QFile::exists(StartedFile()));
}

TEST_F(DownloadCommandTest, TheUtilitysOwnPatchesAreHandedToTheCopyFirst) {
  engine->VKTPatchSequencesFromORVServer = ListOf(UtilitySequence());
  engine->PatchSequencesFromORVServer = ListOf(MakeSequence({ProductPatch("SP1", "sp1.exe", "8.1")}));
  LastStatusCode = 2;
  WasAutoRun = true;
  EXPECT_TRUE(Download());

  PatchSequenceFromORVServer saved;
  saved.LoadFromFile(R"(C:\Vaskor\Temp\VBPStemp.dat)");
  ASSERT_EQ(saved.NumPatches(), 1);
  EXPECT_EQ(saved.Patch(0)->title, "VKT 2.2");
  EXPECT_EQ(saved.Patch(0)->CommandLineArgs, "/s /group=VKTProductGroup /version=2.2");
  EXPECT_TRUE(
      PatchSignatureFile::LoadSideFile(saved, R"(C:\Vaskor\Temp\VBPStemp.dat)", R"(C:\Vaskor\Temp\VBPStemp.sig)"));

  QFile original(ProgramFolder() + "/VKT.exe");
  QFile copy(ProgramFolder() + "/clone.exe");
  ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), original.readAll());
  // The copy gets the switches of the clone line as its one argument.
  const QString line = CommandLineSwitches::BuildCloneCommandLine(R"(C:\Vaskor)", R"(C:\Vaskor\Temp\)", QString());
  ASSERT_TRUE(line.startsWith(R"(C:\Vaskor\clone.exe \s{)"));
  EXPECT_EQ(Started(1), QList<QStringList>{QStringList{ProcessStart::SplitCommandLine(line).Rest}});
  // Nothing of the product's happened.
  EXPECT_EQ(server.RequestCount(), 0);
  EXPECT_TRUE(PatchesRan().isEmpty());
}

// Links planted at the names the hand-over writes (the copy, the hand-over
// file, its side file) are replaced; nothing is written where they point, and
// the copy is a program of the utility's own permissions.
TEST_F(DownloadCommandTest, TheHandOverReplacesLinksAtItsNamesAndWritesNothingThroughThem) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  QDir().mkpath(ProgramFolder() + "/Temp");
  for (const char* name : {"clone.exe", "Temp/VBPStemp.dat", "Temp/VBPStemp.sig"})
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path() + "/" + QFileInfo(name).fileName()).constData(),
                        QFile::encodeName(ProgramFolder() + "/" + name).constData()),
              0)
        << name;
  engine->VKTPatchSequencesFromORVServer = ListOf(UtilitySequence());
  engine->PatchSequencesFromORVServer = ListOf(nullptr);
  EXPECT_TRUE(Download());
  EXPECT_TRUE(QDir(outside.path()).isEmpty()) << QDir(outside.path()).entryList().join(" ").toStdString();
  for (const char* name : {"clone.exe", "Temp/VBPStemp.dat", "Temp/VBPStemp.sig"}) {
    const QFileInfo info(ProgramFolder() + "/" + name);
    EXPECT_TRUE(info.isFile() && !info.isSymLink()) << name;
  }
  EXPECT_EQ(QFileInfo(ProgramFolder() + "/clone.exe").permissions(),
            QFileInfo(ProgramFolder() + "/VKT.exe").permissions());
  EXPECT_EQ(Started(1).size(), 1);
}

// With a hand-over file named, this process is itself the copy, and it must not make another one
// although a sequence of the utility is waiting. The product's list is present but empty, so there
// is no query and no run either.
TEST_F(DownloadCommandTest, TheCopyWithOnlyTheUtilitysSequencesStartsNoRun) {
  ClonePatchSequenceFile = R"(C:\Vaskor\Temp\VBPStemp.dat)";
  CloneReturnExePath = R"(C:\Vaskor\VKT.exe)";
  engine->VKTPatchSequencesFromORVServer = ListOf(UtilitySequence());
  engine->PatchSequencesFromORVServer = ListOf(nullptr);
  EXPECT_FALSE(Download());
  EXPECT_FALSE(engine->PATCHINPROGRESS);
  EXPECT_FALSE(QFile::exists(ProgramFolder() + "/clone.exe"));
  EXPECT_EQ(server.RequestCount(), 0);
  EXPECT_TRUE(runView.Calls.isEmpty());
}

TEST_F(DownloadCommandTest, AnAutomaticProductRunRestartsTheProductOnlyWhenItSucceeded) {
  const struct {
    const char* title;
    bool serveFile;
    bool ends;
  } cases[] = {{"cancelled by a failed download", false, false}, {"patched", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    server.ClearRoutes();
    tool->Reset();  // as the refresh after a failed run does
    if (c.serveFile)
      OfferPatchFile("/vktpatch/sp1.exe");
    else
      server.SetBody("/vktpatch/sp1.exe", "gone", 404);
    AutoRun = true;
    engine->VKTPatchSequencesFromORVServer = ListOf(nullptr);
    engine->PatchSequencesFromORVServer = ListOf(MakeSequence({ProductPatch("SP1", "sp1.exe", "8.1")}));
    engine->BestPatchSequence.reset();
    EXPECT_EQ(Download(), c.ends);
    EXPECT_EQ(engine->CANCELED, !c.ends);
    EXPECT_EQ(GroupVersion("PRODGROUP"), c.ends ? "8.1" : "v8.0");
    if (!c.ends) {
      EXPECT_FALSE(engine->PATCHINPROGRESS);
    }
  }
  EXPECT_EQ(Started(1), QList<QStringList>{QStringList{"restarted"}});
}

TEST_F(DownloadCommandTest, AReturningRunTakesTheUtilitysSequencesAsEmpty) {
  // The utility's query gets an empty reply, the product's an offer.
  QTemporaryDir fixtures;
  ASSERT_TRUE(QDir().mkpath(fixtures.path() + "/cgi-bin"));
  const auto write = [&](const QString& name, const QStringList& lines) {
    QFile file(fixtures.path() + "/cgi-bin/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Reply(lines));
  };
  // The part behind the @ picks this reply for queries with the utility's product code. The plain
  // name answers the others.
  write("trlnquery.pl@PC=VKT", {});
  QStringList offer = SequenceLines({ProductPatch("SP1", "sp1.exe", "8.1")});
  write("trlnquery.pl", offer);
  server.ClearRoutes();
  server.SetFixtureFolder(fixtures.path());
  // Set after ClearRoutes, which would have removed it.
  OfferPatchFile("/vktpatch/sp1.exe");

  const struct {
    const char* title;
    bool cancelClone;
    bool asks;
  } cases[] = {{"after the copy's run", false, false}, {"after a cancelled copy", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    server.ClearRequests();
    // The first pass raises the version to 8.1. Without this the second would begin with nothing
    // left to patch.
    Store(GroupValue("PRODGROUP", "VersionString"), "v8.0");
    // Unset, not empty, so that each pass has to decide anew whether to ask.
    engine->PatchSequencesFromORVServer.reset();
    engine->VKTPatchSequencesFromORVServer.reset();
    ReturnCloneMode = true;
    CancelClone = c.cancelClone;
    EXPECT_FALSE(Download());
    // The server offers the utility nothing in both cases, so the recorded requests are the only
    // sign of the difference. After a finished copy the engine skips the question and cannot start
    // another copy; after a cancelled one it asks again.
    EXPECT_EQ(ServerWasAskedForTheUtilitysPatches(), c.asks);
    EXPECT_EQ(GroupVersion("PRODGROUP"), "8.1");
    EXPECT_FALSE(QFile::exists(ProgramFolder() + "/clone.exe"));
  }
}

// The copy's download stopped by the server (it went silent): the run
// neither failed nor finished, and the installed utility must not take it
// for a finished update of itself.
TEST_F(DownloadCommandTest, TheCopyHandsARunTheServerStoppedBackAsNotDone) {
  BecomeTheCopy();
  Store(GroupValue("VKTProductGroup", "VersionString"), "2.1");
  HandOver(UtilitySequence());
  server.SetBody("/vktpatch/vkt22.exe", "never sent", 200, TestServer::Behaviour{.Silent = true});
  tool->SetTimeoutSeconds(1);
  // While the bar of the running download is drawn, the silence lasts until
  // the client gives up.
  runView.OnFraction = [this] {
    if (tool->Status() != ORVWebTool::StatusIdle) Wait::PumpUntil([this] { return tool->ErrorsCount() > 0; }, 10000);
  };
  engine->RunSelfUpdateCopy();
  runView.OnFraction = nullptr;

  EXPECT_FALSE(engine->CANCELED) << "a server-error stop, not the failure ending";
  EXPECT_FALSE(engine->FINISHEDUPDATE);
  EXPECT_FALSE(engine->PATCHINPROGRESS);
  EXPECT_EQ(GroupVersion("VKTProductGroup"), "2.1");
  EXPECT_EQ(runView.Count("CloseUtility"), 1);
  const QList<QStringList> started = Started(1);
  ASSERT_EQ(started.size(), 1);
  EXPECT_EQ(started.first(),
            QStringList{ProcessStart::SplitCommandLine(CommandLineSwitches::BuildRestartCommandLine(true)).Rest});
  EXPECT_TRUE(started.first().first().contains("\\cancelclone"));
}

// A returning automatic run whose queries all fail has two empty lists that
// say nothing: it stays on the failure screen and restarts nothing.
TEST_F(DownloadCommandTest, AReturningAutomaticRunWhoseQueriesFailIsNoUpdate) {
  FailQueries();
  ReturnCloneMode = true;
  WasAutoRun = true;
  EXPECT_FALSE(Download());
  EXPECT_FALSE(engine->PATCHEDPRODUCTSUCCESSFULLY);
  EXPECT_FALSE(engine->PATCHINPROGRESS);
  EXPECT_GE(runView.Count("ShowConnectFailedScreen"), 1);
  EXPECT_FALSE(runView.Calls.contains("HideWindow"));
  EXPECT_TRUE(PatchesRan().isEmpty());

  // Once the server answers again, an empty offer is an up-to-date product.
  ReplyToQueries({});
  tool->Reset();  // as the user's REFRESH after the failure screen does
  engine->PatchSequencesFromORVServer.reset();
  EXPECT_TRUE(Download());
  EXPECT_TRUE(engine->PATCHEDPRODUCTSUCCESSFULLY);
  EXPECT_EQ(Started(1), QList<QStringList>{QStringList{"restarted"}});
}

TEST_F(DownloadCommandTest, RestartProductNeedsACommand) {
  TargetProductPath = "   ";
  engine->RestartProduct();
  TargetProductPath = VirtualDrive::ToWindowsPath(Bin + "/vkt-argv") + " second";
  engine->RestartProduct();
  // The blank command of the first call started nothing, or its entry would be in the list too.
  EXPECT_EQ(Started(1), QList<QStringList>{QStringList{"second"}});
}

TEST_F(DownloadCommandTest, TheCopyRunsTheHandedOverSequenceAndStartsTheInstalledUtilityAgain) {
  // What stands at the hand-over file's name when the copy starts. Anything
  // but the plain file the installed utility saved is a damaged hand-over:
  // the copy neither blocks on it nor reads it, runs nothing and hands back a
  // failed run.
  enum class Planted { Saved, Missing, Fifo, LinkToADevice, LinkToASavedFile, Folder, NoPatches };
  const struct {
    const char* title;
    Planted handOver;
    const char* args;
    bool canceled;
    const char* utilityVersion;
  } cases[] = {
      {"patched", Planted::Saved, "/s /group=VKTProductGroup /version=2.2", false, "2.2"},
      {"the patch failed", Planted::Saved, "/s /fail", true, "2.1"},
      {"no hand-over file", Planted::Missing, "", true, "2.1"},
      {"a FIFO", Planted::Fifo, "", true, "2.1"},
      {"a link to a device", Planted::LinkToADevice, "", true, "2.1"},
      {"a link to a good hand-over file", Planted::LinkToASavedFile, "/s /group=VKTProductGroup /version=2.2", true,
       "2.1"},
      {"a folder", Planted::Folder, "", true, "2.1"},
      {"a sequence without patches", Planted::NoPatches, "", true, "2.1"},
  };
  BecomeTheCopy();
  const QString handOver = ProgramFolder() + "/Temp/VBPStemp.dat";
  const QString elsewhere = PrefixPath() + "/elsewhere.dat";
  OfferPatchFile("/vktpatch/vkt22.exe");
  const auto link = [](const QString& target, const QString& at) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Store(GroupValue("VKTProductGroup", "VersionString"), "2.1");
    QDir(handOver).removeRecursively();
    QFile::remove(handOver);
    QDir().mkpath(ProgramFolder() + "/Temp");
    switch (c.handOver) {
      case Planted::Saved: HandOver(UtilitySequence(c.args)); break;
      case Planted::Missing: break;
      case Planted::Fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(handOver).constData(), 0644), 0); break;
      case Planted::LinkToADevice: ASSERT_TRUE(link("/dev/zero", handOver)); break;
      case Planted::LinkToASavedFile:
        HandOver(UtilitySequence(c.args));
        QFile::remove(elsewhere);
        ASSERT_TRUE(QFile::rename(handOver, elsewhere));
        ASSERT_TRUE(link(elsewhere, handOver));
        break;
      case Planted::Folder: ASSERT_TRUE(QDir().mkpath(handOver)); break;
      case Planted::NoPatches: HandOver(std::make_shared<PatchSequenceFromORVServer>()); break;
    }
    runView.Calls.clear();
    QElapsedTimer clock;
    clock.start();
    engine->RunSelfUpdateCopy();
    EXPECT_LT(clock.elapsed(), 20000);
    ++run;
    EXPECT_EQ(GroupVersion("VKTProductGroup"), c.utilityVersion);
    EXPECT_EQ(engine->CANCELED, c.canceled);
    EXPECT_FALSE(engine->PATCHINPROGRESS);
    EXPECT_EQ(runView.Count("CloseUtility"), 1);
    const QList<QStringList> started = Started(run);
    ASSERT_EQ(started.size(), run);
    const QString line = CommandLineSwitches::BuildRestartCommandLine(c.canceled);
    ASSERT_TRUE(line.startsWith(R"(C:\Vaskor\VKT.exe \s{)"));
    EXPECT_EQ(started.last(), QStringList{ProcessStart::SplitCommandLine(line).Rest});
    EXPECT_TRUE(started.last().first().contains("\\returnclone"));
    EXPECT_EQ(started.last().first().contains("\\cancelclone"), c.canceled);
  }
}

}  // namespace
