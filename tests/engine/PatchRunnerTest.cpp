// The patch runner end to end inside the process: real downloads from the
// loopback server, real run.bat files run by the batch runner, real test
// patches that record the version through the registry tool. What the user
// sees is read from the recording view, what the patches did from the
// registry and from their record file.
#include <unistd.h>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "core/StringTable.h"
#include "engine/PatchBatchFile.h"
#include "engine/PatchRunFixture.h"
#include "engine/PatchRunner.h"
#include "platform/Wait.h"
#include "server/PatchSignature.h"

namespace {

class PatchRunnerTest : public PatchRunFixture {
 protected:
  QByteArray FileBytes(const QString& linuxPath) const {
    QFile file(linuxPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  bool InDownloadFolder(const QString& name) const { return QFileInfo::exists(DownloadFolder() + "/" + name); }
  bool RunMarkerLeft() const { return InDownloadFolder("overalldonenotify.txt"); }
  // The PATCHSIG line that signs the test patch as the program of a
  // PRODGROUP patch to 8.1 with these arguments.
  static QString SignatureLine(const QByteArray& privatePem, const QString& args) {
    const auto programHash = PatchSignature::FileSha256Hex(Bin + "/vkt-patch");
    if (!programHash) return QString();
    const QByteArray text = PatchSignature::CanonicalText(
        PatchSignature::SignedPart::Program, *programHash, "PRODGROUP",
        PatchSignature::RecordVersionFromServerValue("8.1"), PatchSignature::RecordArgsFromServerValue(args));
    return "PATCHSIG=" +
           PatchSignature::EncodeBase64(PatchSignature::SignText(privatePem, text).value_or(QByteArray()));
  }
  // Runs a code once the runner has begun its patches (the bar says so).
  void WhenRunningPatches(std::function<void()> action) {
    runView.OnFraction = [this, action, done = false]() mutable {
      if (done || !runView.Calls.contains("BarText|RUNNING PATCHES")) return;
      done = true;
      action();
    };
  }
};

TEST_F(PatchRunnerTest, RunsTwoPatchesInOrderAndEndsOnTheCompleteScreen) {
  OfferPatchFile("/vktpatch/sp1.exe");
  OfferPatchFile("/vktpatch/sp2.exe");
  MainWindowHandle = 42;
  desktop.AddOnTop(42, "ORV Vaskor Utility");
  QStringList displayWhileLastPatchRuns;
  runView.OnFraction = [&] { displayWhileLastPatchRuns = runView.Display; };

  engine->DownloadAndExecutePatchSequence(
      MakeSequence({ProductPatch("SP1", "sp1.exe", "8.1.0.0.0"), ProductPatch("SP2", "sp2.exe", "8.2.0.0.0")}), false);

  EXPECT_EQ(GroupVersion("PRODGROUP"), "8.2.0.0.0");
  EXPECT_EQ(PatchesRan(), (QStringList{"ran sp1.exe|/s|/group=PRODGROUP|/version=8.1.0.0.0",
                                       "ran sp2.exe|/s|/group=PRODGROUP|/version=8.2.0.0.0"}));
  EXPECT_TRUE(engine->FINISHEDUPDATE);
  EXPECT_TRUE(engine->PATCHEDPRODUCTSUCCESSFULLY);
  EXPECT_FALSE(engine->PATCHINPROGRESS);
  EXPECT_FALSE(engine->CANCELED);
  EXPECT_FALSE(engine->PATCHFAILEDTOUPGRADEVERSION);
  EXPECT_EQ(runView.Count("ShowCancelMessage"), 0);

  EXPECT_EQ(displayWhileLastPatchRuns,
            (QStringList{"Downloading...", "    Downloading Patch: SP1... Finished ",
                         "    Downloading Patch: SP2... Finished ", "Finished Downloading All Patches!", "",
                         "Running Patches...", "    Running Patch: SP1... Finished ", "    Running Patch: SP2"}));
  EXPECT_EQ(runView.Display, (QStringList{"", "Finished Executing All Patches"}));
  EXPECT_EQ(runView.Calls.first(), "CancelButton|1");
  EXPECT_TRUE(runView.Calls.contains("PatchSequenceLabel|Upgrade In Progress"));
  EXPECT_TRUE(runView.Calls.contains("BarText|RUNNING PATCHES"));
  EXPECT_EQ(runView.Calls.filter("PatchSequenceLabel").last(), "PatchSequenceLabel|Update is Complete.");
  EXPECT_EQ(runView.Calls.mid(runView.Calls.size() - 3),
            (QStringList{"CancelButton|0", "BarTimer|0", "ProgressBar|0"}));
  // Silent patches: no notice waits for anybody.
  EXPECT_TRUE(runView.Popups.isEmpty());

  // The last run.bat stays; both markers are gone.
  EXPECT_EQ(FileBytes(DownloadFolder() + "/run.bat"),
            QByteArray("C:\r\n\r\ncd\\\r\n\r\ncd C:\\Vaskor\\DownloadedPatches\\\r\n\r\n"
                       "\"sp2.exe\" /s /group=PRODGROUP /version=8.2.0.0.0\r\n\r\n"
                       "cd\\\r\n\r\ncd C:\\Vaskor\\DownloadedPatches\\\r\n\r\ndel donenotify.txt\r\n\r\n"));
  EXPECT_FALSE(InDownloadFolder("donenotify.txt"));
  EXPECT_FALSE(RunMarkerLeft());

  // The window leaves the topmost layer for the run, comes above the
  // ordinary windows for the patches, and is topmost again at the end.
  ASSERT_GE(desktop.Calls.size(), 4);
  const auto order = [&](int i) { return desktop.Calls[i].Order; };
  EXPECT_EQ(order(0), ZOrder::NotTopmost);
  EXPECT_EQ(order(1), ZOrder::NotTopmost);
  EXPECT_EQ(order(2), ZOrder::NotTopmost);
  EXPECT_EQ(order(3), ZOrder::Top);
  EXPECT_EQ(desktop.Calls.last().Order, ZOrder::Topmost);
}

TEST_F(PatchRunnerTest, APatchThatLeavesBothVersionsEndsOnTheFailureScreen) {
  const struct {
    const char* title;
    const char* args;
  } cases[] = {{"runs but records nothing", "/s"}, {"fails", "/s /fail /group=PRODGROUP /version=8.1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    QFile::remove(RecordFile());
    runView.Calls.clear();
    OfferPatchFile("/vktpatch/bad.exe");
    OfferPatchFile("/vktpatch/sp2.exe");
    engine->DownloadAndExecutePatchSequence(
        MakeSequence({{"Bad", "/vktpatch/bad.exe", c.args, "8.1.0.0.0"}, ProductPatch("SP2", "sp2.exe", "8.2.0.0.0")}),
        false);
    EXPECT_EQ(GroupVersion("PRODGROUP"), "v8.0");
    EXPECT_EQ(PatchesRan().size(), 1);
    EXPECT_TRUE(engine->PATCHFAILEDTOUPGRADEVERSION);
    EXPECT_TRUE(engine->CANCELED);
    EXPECT_FALSE(engine->PATCHEDPRODUCTSUCCESSFULLY);
    EXPECT_FALSE(engine->PATCHINPROGRESS);
    EXPECT_FALSE(engine->FINISHEDUPDATE);
    EXPECT_EQ(runView.Count("ShowCancelMessage"), 1);
    EXPECT_FALSE(RunMarkerLeft());
  }
}

TEST_F(PatchRunnerTest, ASelfUpdatePassesOnTheUtilitysGroupAlone) {
  OfferPatchFile("/vktpatch/vkt.exe");
  engine->PATCHEDPRODUCTSUCCESSFULLY = true;  // from an earlier run of this process
  engine->DownloadAndExecutePatchSequence(
      MakeSequence({{"VKT 2.2", "/vktpatch/vkt.exe", "/group=VKTProductGroup /version=2.2.0.0.0", "2.2.0.0.0"}}), true);
  EXPECT_EQ(GroupVersion("VKTProductGroup"), "2.2.0.0.0");
  EXPECT_EQ(GroupVersion("PRODGROUP"), "v8.0");
  EXPECT_TRUE(engine->FINISHEDUPDATE);
  EXPECT_FALSE(engine->CANCELED);
  EXPECT_TRUE(runView.Calls.contains("PatchSequenceLabel|VKT Upgrade In Progress"));
  // The bar says DOWNLOADING in both kinds of run; no notice for the utility.
  EXPECT_TRUE(runView.Calls.contains("BarText|DOWNLOADING"));
  EXPECT_TRUE(runView.Popups.isEmpty());
}

TEST_F(PatchRunnerTest, PatchesThatNeedTheUserGetThePrePatchNoticeFirst) {
  OfferPatchFile("/vktpatch/sp1.exe");
  OfferPatchFile("/vktpatch/sp2.exe");
  engine->BestPatchSequence = MakeSequence({{"SP1", "/vktpatch/sp1.exe", "/group=PRODGROUP /version=8.1", "8.1"},
                                            {"SP2", "/vktpatch/sp2.exe", "/group=PRODGROUP /version=8.2", "8.2"}});
  engine->PatchSequencesFromORVServer.emplace();
  engine->PatchSequencesFromORVServer->Add(engine->BestPatchSequence);
  engine->DownloadAndExecutePatchSequence(engine->BestPatchSequence, false);

  EXPECT_EQ(GroupVersion("PRODGROUP"), "8.2");
  ASSERT_EQ(runView.Popups.size(), 1);
  EXPECT_EQ(runView.Popups[0],
            "In order to upgrade Ostrevia Writer, a total of 2 patches need to be run.\r\nThis utility will run the "
            "following patches in sequence:\r\n\r\nPatch #1  - SP1\r\nPatch #2  - SP2\r\n\r\nYou will be required to "
            "press Next or Finish buttons on the dialog windows for all of these patches.");
  // Shown before the first patch runs, forced and returning.
  EXPECT_LT(runView.Calls.indexOf("ShowPopupMessages|1|1|1"), runView.Calls.indexOf("BarText|RUNNING PATCHES"));
}

TEST_F(PatchRunnerTest, CancelDuringADownloadLeavesNoMarkerAndNoFile) {
  TestServer::Behaviour slow;
  slow.ChunkBytes = 2048;
  slow.ChunkDelayMs = 50;
  server.SetFile("/vktpatch/sp1.exe", Bin + "/vkt-patch", slow);
  bool pressed = false;
  runView.OnFraction = [&] {
    if (!pressed && tool->BytesRecieved() > 0) {
      pressed = true;
      engine->CancelButton_Press();
    }
  };
  engine->DownloadAndExecutePatchSequence(MakeSequence({ProductPatch("SP1", "sp1.exe", "8.1")}), false);

  EXPECT_TRUE(pressed);
  EXPECT_TRUE(engine->CANCELED);
  EXPECT_FALSE(engine->PATCHINPROGRESS);
  EXPECT_FALSE(engine->PATCHEDPRODUCTSUCCESSFULLY);
  EXPECT_EQ(runView.Count("ShowCancelMessage"), 1);
  EXPECT_TRUE(runView.Calls.contains("CancelButton|0"));
  EXPECT_FALSE(RunMarkerLeft());
  EXPECT_TRUE(PatchesRan().isEmpty());
  // The transfer that was given up leaves nothing that could run later.
  ASSERT_TRUE(Wait::PumpUntil([&] { return tool->AsyncTransferDone(); }, 5000));
  EXPECT_FALSE(InDownloadFolder("sp1.exe"));
}

TEST_F(PatchRunnerTest, ADownloadTheServerRefusesEndsOnTheFailureScreen) {
  server.SetBody("/vktpatch/sp1.exe", "<html>Not Found</html>", 404);
  OfferPatchFile("/vktpatch/sp2.exe");
  engine->DownloadAndExecutePatchSequence(
      MakeSequence({ProductPatch("SP1", "sp1.exe", "8.1"), ProductPatch("SP2", "sp2.exe", "8.2")}), false);
  // The error is noticed once the transfer is over; the next part stops.
  EXPECT_EQ(runView.Count("ShowCancelMessage"), 1);
  EXPECT_TRUE(engine->CANCELED);
  EXPECT_FALSE(engine->PATCHINPROGRESS);
  EXPECT_FALSE(RunMarkerLeft());
  EXPECT_TRUE(PatchesRan().isEmpty());
  EXPECT_FALSE(InDownloadFolder("sp1.exe"));
  EXPECT_EQ(server.RequestCount(), 1);
}

TEST_F(PatchRunnerTest, CancelWhileAPatchHangsThenANewRunWaitsForTheOldRunner) {
  OfferPatchFile("/vktpatch/hang.exe");
  WhenRunningPatches([&] { QTimer::singleShot(100, [&] { engine->CancelButton_Press(); }); });
  engine->DownloadAndExecutePatchSequence(MakeSequence({{"Hang", "/vktpatch/hang.exe", "/s /hang", "8.1"}}), false);
  EXPECT_TRUE(engine->CANCELED);
  EXPECT_FALSE(engine->PATCHINPROGRESS);
  EXPECT_EQ(runView.Count("ShowCancelMessage"), 1);
  EXPECT_TRUE(BatchRunner::IsRunnerAlive(R"(C:\Vaskor\DownloadedPatches\run.bat)"));

  // The stuck patch ends while the next run starts: its batch file's last
  // line must not delete the new run's marker.
  QFile release(ReleaseFile());
  ASSERT_TRUE(release.open(QIODevice::WriteOnly));
  release.close();
  OfferPatchFile("/vktpatch/sp1.exe");
  engine->DownloadAndExecutePatchSequence(MakeSequence({ProductPatch("SP1", "sp1.exe", "8.1")}), false);
  EXPECT_TRUE(engine->FINISHEDUPDATE);
  EXPECT_FALSE(engine->CANCELED);
  EXPECT_EQ(GroupVersion("PRODGROUP"), "8.1");
}

TEST_F(PatchRunnerTest, ADatabaseOnlyPatchRecordsItsVersionOnlyWhenTheMergeToolRuns) {
  ASSERT_TRUE(QDir().mkpath(prefix.DriveC() + "/Prod"));
  QFile product(prefix.DriveC() + "/Prod/prod.exe");
  ASSERT_TRUE(product.open(QIODevice::WriteOnly));
  product.close();
  // The argument after the program name is deliberate: the folder of the merge tool must be worked
  // out from the path alone, giving C:\Prod\DB_MERGE.EXE.
  TargetProductPath = R"(C:\Prod\prod.exe /x)";
  server.SetBody("/vktpatch/data.mdb", "database bytes");
  // With no program address or arguments and only a database address, the part counts as
  // database-only.
  const Part dbOnly{"DB 8.1.27", QString(), QString(), "8.1.27", 1, "/vktpatch/data.mdb"};

  // No merge tool in the product's folder: nothing is recorded.
  engine->DownloadAndExecutePatchSequence(MakeSequence({dbOnly}), false);
  EXPECT_TRUE(engine->CANCELED);
  EXPECT_EQ(GroupVersion("PRODGROUP"), "v8.0");
  EXPECT_TRUE(PatchesRan().isEmpty());

  // The test patch stands in for the merge tool under its name, so its call shows up in the record
  // file like that of any other patch.
  ASSERT_TRUE(QFile::copy(Bin + "/vkt-patch", prefix.DriveC() + "/Prod/DB_MERGE.EXE"));
  engine->DownloadAndExecutePatchSequence(MakeSequence({dbOnly}), false);
  EXPECT_TRUE(engine->FINISHEDUPDATE);
  EXPECT_FALSE(engine->CANCELED);
  // The merge command carries no version, yet the group is brought up to date. The three-part
  // 8.1.27 is filled up with zeros to five parts.
  EXPECT_EQ(GroupVersion("PRODGROUP"), "8.1.27.0.0");
  EXPECT_EQ(PatchesRan(), QStringList{R"(ran DB_MERGE.EXE|C:\Vaskor\DownloadedPatches\data.mdb|1)"});
  EXPECT_EQ(FileBytes(DownloadFolder() + "/run.bat"),
            QByteArray("C:\r\n\r\n\"C:\\Prod\\DB_MERGE.EXE\" \"C:\\Vaskor\\DownloadedPatches\\data.mdb\" 1\r\n\r\n"
                       "cd\\\r\n\r\ncd C:\\Vaskor\\DownloadedPatches\\\r\n\r\ndel donenotify.txt\r\n\r\n"));
}

TEST_F(PatchRunnerTest, TwoPatchFilesOfTheSameNameKeepTheirOwnFiles) {
  OfferPatchFile("/a/sp.exe");
  OfferPatchFile("/b/SP.exe");
  engine->DownloadAndExecutePatchSequence(MakeSequence({{"A", "/a/sp.exe", "/group=PRODGROUP /version=8.1", "8.1"},
                                                        {"B", "/b/SP.exe", "/group=PRODGROUP /version=8.2", "8.2"}}),
                                          false);
  EXPECT_TRUE(engine->FINISHEDUPDATE);
  EXPECT_EQ(PatchesRan(),
            (QStringList{"ran sp.exe|/group=PRODGROUP|/version=8.1", "ran SP_2.exe|/group=PRODGROUP|/version=8.2"}));
  EXPECT_EQ(GroupVersion("PRODGROUP"), "8.2");
}

TEST_F(PatchRunnerTest, WaitsWhileADatabaseMergeWindowIsOpen) {
  OfferPatchFile("/vktpatch/sp1.exe");
  desktop.AddOnTop(77, "Database Merge");
  bool windowClosed = false;
  QTimer watcher;
  watcher.setInterval(20);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!runView.Calls.contains("BarText|RUNNING PATCHES") || InDownloadFolder("donenotify.txt")) return;
    watcher.stop();
    // Some time after the batch file is done the merge tool closes.
    QTimer::singleShot(300, [&] {
      desktop.Remove(77);
      windowClosed = true;
    });
  });
  watcher.start();
  engine->DownloadAndExecutePatchSequence(MakeSequence({ProductPatch("SP1", "sp1.exe", "8.1")}), false);
  EXPECT_TRUE(windowClosed);
  EXPECT_TRUE(engine->FINISHEDUPDATE);
}

TEST_F(PatchRunnerTest, NothingRunsWhenABatchLineCouldNotBeWrittenSafely) {
  const struct {
    const char* title;
    const char* urlPath;
    const char* fileName;
    QString args;
  } cases[] = {
      {"CR in the arguments", "/vktpatch/sp1.exe", "sp1.exe", "/s\rdel C:\\x"},
      {"LF in the arguments", "/vktpatch/sp1.exe", "sp1.exe", "/s\n\"other.exe\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    runView.Calls.clear();
    QFile::remove(DownloadFolder() + "/run.bat");
    OfferPatchFile(c.urlPath);
    engine->DownloadAndExecutePatchSequence(
        MakeSequence({{"P", c.urlPath, c.args + " /group=PRODGROUP /version=8.1", "8.1"}}), false);
    EXPECT_TRUE(InDownloadFolder(c.fileName));  // received, then refused
    EXPECT_TRUE(engine->CANCELED);
    EXPECT_EQ(runView.Count("ShowCancelMessage"), 1);
    EXPECT_FALSE(InDownloadFolder("run.bat"));
    EXPECT_FALSE(RunMarkerLeft());
    EXPECT_TRUE(PatchesRan().isEmpty());
    EXPECT_EQ(GroupVersion("PRODGROUP"), "v8.0");
  }
}

// A hostile server names its files as it likes, and someone may have planted
// files and links in the download folder beforehand (an earlier release-note
// download can leave any file there). Whatever the names, the program that
// runs is the very file this run saved (and, with the maker's key, checked),
// and nothing is written outside the folder. Both modes, unsigned and signed.
TEST_F(PatchRunnerTest, HostileNamesAndPlantedFilesNeverRunAnotherFileOrWriteElsewhere) {
  const auto keys = PatchSignature::GenerateKeyPair();
  ASSERT_TRUE(keys.has_value());
  const QString args = "/s /group=PRODGROUP /version=8.1";
  const QString signature = SignatureLine(keys->PrivatePem, args);
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString outsideFile = outside.path() + "/victim";
  const auto link = [](const QString& target, const QString& at) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
  };

  const struct {
    const char* title;
    const char* urlName;  // the last segment of the file's URL
    const char* savedAs;  // the plain name the run saves and runs
    const char* planted;  // a program planted in the folder beforehand, or a link's name
    bool plantedIsLink;   // planted: a link to the file outside instead
  } cases[] = {
      {"a drive-relative name beside a planted program", "C:cirvanta81.exe", "C_cirvanta81.exe", "cirvanta81.exe",
       false},
      {"a quote in the name", "a\"b.exe", "a_b.exe", "", false},
      {"a trailing dot", "sp1.exe.", "sp1.exe", "", false},
      {"a device name", "nul.exe", "_nul.exe", "nul.exe", false},
      {"a dangling link at the patch's own name", "sp1.exe", "sp1.exe", "sp1.exe", true},
      {"a dangling link at run.bat", "sp1.exe", "sp1.exe", "run.bat", true},
      {"a dangling link at the marker", "sp1.exe", "sp1.exe", "donenotify.txt", true},
      {"a link at the run's marker to a file outside", "sp1.exe", "sp1.exe", "overalldonenotify.txt", true},
  };
  for (const bool signedMode : {false, true}) {
    Store(PatchSignature::PublicKeySettingPath, signedMode ? PatchSignature::EncodeBase64(keys->PublicRaw) : QString());
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(signedMode ? "signed: " : "unsigned: ") + c.title);
      Store(GroupValue("PRODGROUP", "VersionString"), "v8.0");
      QFile::remove(RecordFile());
      QDir(DownloadFolder()).removeRecursively();
      ASSERT_TRUE(QDir().mkpath(DownloadFolder()));
      QFile::remove(outsideFile);
      const bool outsideExisted = QString(c.planted) == "overalldonenotify.txt";
      if (outsideExisted) {
        QFile victim(outsideFile);
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly) && victim.write("precious") == 8);
      }
      if (*c.planted && c.plantedIsLink) {
        ASSERT_TRUE(link(outsideFile, DownloadFolder() + "/" + c.planted));
      }
      if (*c.planted && !c.plantedIsLink) {
        ASSERT_TRUE(QFile::copy(Bin + "/vkt-patch", DownloadFolder() + "/" + c.planted));
      }

      const QString urlPath = QStringLiteral("/vktpatch/") + QString::fromUtf8(c.urlName);
      OfferPatchFile(urlPath);
      Part patch{"SP1", urlPath, args, "8.1"};
      if (signedMode) patch.More = {signature};
      engine->DownloadAndExecutePatchSequence(MakeSequence({patch}), false);

      EXPECT_TRUE(engine->FINISHEDUPDATE);
      EXPECT_FALSE(engine->CANCELED);
      EXPECT_EQ(PatchesRan(), QStringList{QStringLiteral("ran %1|/s|/group=PRODGROUP|/version=8.1").arg(c.savedAs)});
      EXPECT_EQ(GroupVersion("PRODGROUP"), "8.1");
      EXPECT_TRUE(InDownloadFolder(c.savedAs));
      if (outsideExisted) {
        EXPECT_EQ(FileBytes(outsideFile), "precious");
      } else {
        EXPECT_FALSE(QFileInfo::exists(outsideFile));
      }
    }
  }
}

TEST_F(PatchRunnerTest, OperatorsAndPercentSignsReachThePatchAsWritten) {
  OfferPatchFile("/vktpatch/sp1.exe");
  engine->DownloadAndExecutePatchSequence(
      MakeSequence(
          {{"SP1", "/vktpatch/sp1.exe", R"(/group=PRODGROUP /version=8.1 a&b "c&d|e" 50% x^y <z> %PATH%)", "8.1"}}),
      false);
  EXPECT_TRUE(engine->FINISHEDUPDATE);
  EXPECT_EQ(PatchesRan(), QStringList{"ran sp1.exe|/group=PRODGROUP|/version=8.1|a&b|c&d|e|50%|x^y|<z>|%PATH%"});
}

TEST_F(PatchRunnerTest, WithTheMakersKeySetOnlyCorrectlySignedPatchesRun) {
  const auto keys = PatchSignature::GenerateKeyPair();
  ASSERT_TRUE(keys.has_value());
  // Storing a public key is what turns the signature check on; the other tests store none and
  // their unsigned patches run.
  Store(PatchSignature::PublicKeySettingPath, PatchSignature::EncodeBase64(keys->PublicRaw));
  const auto programHash = PatchSignature::FileSha256Hex(Bin + "/vkt-patch");
  ASSERT_TRUE(programHash.has_value());
  const QString args = "/s /group=PRODGROUP /version=8.1";
  // The signed text binds the kind of part, the hash of the file, the group, the version and the
  // arguments. A signature made for one set of arguments therefore fails for another, as the
  // second case shows with /extra.
  const auto signatureFor = [&](const QString& signedArgs) {
    const QByteArray text = PatchSignature::CanonicalText(
        PatchSignature::SignedPart::Program, *programHash, "PRODGROUP",
        PatchSignature::RecordVersionFromServerValue("8.1"), PatchSignature::RecordArgsFromServerValue(signedArgs));
    return "PATCHSIG=" + PatchSignature::EncodeBase64(*PatchSignature::SignText(keys->PrivatePem, text));
  };

  const struct {
    const char* title;
    QStringList more;
    bool runs;
  } cases[] = {
      {"no signature", {}, false},
      {"signed for other arguments", {signatureFor("/s /group=PRODGROUP /version=8.1 /extra")}, false},
      {"signed", {signatureFor(args)}, true},
  };
  OfferPatchFile("/vktpatch/sp1.exe");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Part patch = ProductPatch("SP1", "sp1.exe", "8.1");
    patch.Args = args;
    patch.More = c.more;
    engine->DownloadAndExecutePatchSequence(MakeSequence({patch}), false);
    EXPECT_EQ(engine->FINISHEDUPDATE, c.runs);
    EXPECT_EQ(engine->CANCELED, !c.runs);
    // The record file is not cleared between the cases, so the one that runs must stay last;
    // placed earlier, its line would break the zero expected for the refused ones.
    EXPECT_EQ(PatchesRan().size(), c.runs ? 1 : 0);
    // A refused file is not left to run later.
    EXPECT_EQ(InDownloadFolder("sp1.exe"), c.runs);
  }
  EXPECT_EQ(GroupVersion("PRODGROUP"), "8.1");
}

// A maker's key that is there but no key never turns the check off: the
// runner refuses every patch, signed or not.
TEST_F(PatchRunnerTest, AMalformedMakersKeyRefusesEveryPatch) {
  const auto keys = PatchSignature::GenerateKeyPair();
  ASSERT_TRUE(keys.has_value());
  const QString key = PatchSignature::EncodeBase64(keys->PublicRaw);
  const auto programHash = PatchSignature::FileSha256Hex(Bin + "/vkt-patch");
  ASSERT_TRUE(programHash.has_value());
  const QString args = "/s /group=PRODGROUP /version=8.1";
  const QByteArray text = PatchSignature::CanonicalText(PatchSignature::SignedPart::Program, *programHash, "PRODGROUP",
                                                        PatchSignature::RecordVersionFromServerValue("8.1"),
                                                        PatchSignature::RecordArgsFromServerValue(args));
  const QString signature =
      "PATCHSIG=" + PatchSignature::EncodeBase64(*PatchSignature::SignText(keys->PrivatePem, text));
  OfferPatchFile("/vktpatch/sp1.exe");
  const struct {
    const char* title;
    QString storedKey;
  } cases[] = {
      {"not base64", "not a key at all!"},
      {"one character short", key.left(key.size() - 1)},
      {"the key twice", key + key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Store(PatchSignature::PublicKeySettingPath, c.storedKey);
    ASSERT_EQ(PatchSignature::GetMakerPublicKey().state, PatchSignature::MakerKey::State::Malformed);
    Part patch = ProductPatch("SP1", "sp1.exe", "8.1");
    patch.Args = args;
    patch.More = {signature};
    engine->DownloadAndExecutePatchSequence(MakeSequence({patch}), false);
    EXPECT_FALSE(engine->FINISHEDUPDATE);
    EXPECT_TRUE(engine->CANCELED);
    EXPECT_TRUE(PatchesRan().isEmpty());
    EXPECT_FALSE(InDownloadFolder("sp1.exe"));
    EXPECT_EQ(GroupVersion("PRODGROUP"), "v8.0");
  }
}

// A server that sends a patch without its length (CGI output to an HTTP/1.0
// client) could have stopped half way: nothing tells the end from a cut.
// Unsigned, the run goes on and says once on stderr that the file could not
// be checked whole; signed, the signature checks it; with a length, the
// length does.
TEST_F(PatchRunnerTest, APatchWithoutALengthInUnsignedModeSaysOnceItCouldNotBeCheckedWhole) {
  const auto keys = PatchSignature::GenerateKeyPair();
  ASSERT_TRUE(keys.has_value());
  const QString args = "/s /group=PRODGROUP /version=8.1";
  const QString signature = SignatureLine(keys->PrivatePem, args);
  const std::string line = "VKT: The download of http://127.0.0.1/vktpatch/sp1.exe came without a length";
  const struct {
    const char* title;
    bool signedMode;
    bool lengthSent;
    int lines;
  } cases[] = {
      {"unsigned, no length", false, false, 1},
      {"signed, no length", true, false, 0},
      {"unsigned, with its length", false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Store(PatchSignature::PublicKeySettingPath,
          c.signedMode ? PatchSignature::EncodeBase64(keys->PublicRaw) : QString());
    Store(GroupValue("PRODGROUP", "VersionString"), "v8.0");
    QFile::remove(RecordFile());
    if (c.lengthSent)
      OfferPatchFile("/vktpatch/sp1.exe");
    else
      server.SetFile("/vktpatch/sp1.exe", Bin + "/vkt-patch", TestServer::Behaviour{.NoContentLength = true});
    Part patch{"SP1", "/vktpatch/sp1.exe", args, "8.1"};
    if (c.signedMode) patch.More = {signature};
    testing::internal::CaptureStderr();
    engine->DownloadAndExecutePatchSequence(MakeSequence({patch}), false);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(engine->FINISHEDUPDATE);
    EXPECT_EQ(PatchesRan().size(), 1);
    EXPECT_EQ(GroupVersion("PRODGROUP"), "8.1");
    int found = 0;
    for (std::size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++found;
    EXPECT_EQ(found, c.lines) << said;
  }
}

TEST_F(PatchRunnerTest, ASequenceWithNothingToDownloadStillEndsWell) {
  // The first sequence has no patches at all, the second has one patch without any address. Both
  // count as finished, not as failed.
  for (const auto& sequence :
       {std::make_shared<PatchSequenceFromORVServer>(), MakeSequence({{"Empty", QString(), QString(), "8.1"}})}) {
    // The first pass leaves this flag true, so it is cleared to make the second pass set it
    // itself.
    engine->FINISHEDUPDATE = false;
    engine->DownloadAndExecutePatchSequence(sequence, false);
    EXPECT_TRUE(engine->FINISHEDUPDATE);
    EXPECT_FALSE(engine->CANCELED);
    EXPECT_FALSE(engine->PATCHINPROGRESS);
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_FALSE(runView.Display.join("|").contains("Downloading Patch"));
  }
}

// The network licence-server products get a pause between one patch's end
// and the next patch's start: never shorter than 1.5 s, whatever the wall
// clock's second stood at, and not a second longer either.
TEST_F(PatchRunnerTest, TheLicenceServerProductsPauseOneAndAHalfSecondsAfterEachPatch) {
  for (const char* name : {"sp1.exe", "sp2.exe", "sp3.exe"}) OfferPatchFile(QStringLiteral("/vktpatch/") + name);
  const struct {
    const char* code;
    qint64 atLeastMs;
    qint64 belowMs;
  } cases[] = {{"KVD", 1500, 2500}, {"KVDS", 1500, 2500}, {"77PC", 0, 1000}};
  // The lower bound is what a clock of whole seconds misses; the upper ones
  // leave room for a loaded machine.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Store(GroupValue("PRODGROUP", "VersionString"), "v8.0");
    engine->ProductCode = QLatin1String(c.code);
    // From the "... Finished " after a patch's run to the next patch's
    // "Running Patch" line.
    QElapsedTimer clock;
    clock.start();
    qint64 patchEnded = -1;
    bool patchRunning = false;
    QList<qint64> pauses;
    runView.OnAppend = [&](const QString& text) {
      if (text.startsWith(QLatin1String("    Running Patch"))) {
        if (patchEnded >= 0) pauses << clock.elapsed() - patchEnded;
        patchRunning = true;
      } else if (patchRunning && text == StringTable::LoadedString(132)) {
        patchEnded = clock.elapsed();
        patchRunning = false;
      }
    };
    engine->DownloadAndExecutePatchSequence(
        MakeSequence({ProductPatch("SP1", "sp1.exe", "8.1"), ProductPatch("SP2", "sp2.exe", "8.2"),
                      ProductPatch("SP3", "sp3.exe", "8.3")}),
        false);
    runView.OnAppend = nullptr;
    EXPECT_TRUE(engine->FINISHEDUPDATE);
    ASSERT_EQ(pauses.size(), 2);
    for (const qint64 pause : pauses) {
      EXPECT_GE(pause, c.atLeastMs);
      EXPECT_LT(pause, c.belowMs);
    }
  }
}

TEST_F(PatchRunnerTest, TotalBytesAndTheRemainingTimeText) {
  auto sequence = PatchSequenceFromORVServer::ReadSequencesFromReply(
      {"BEGIN PATCHSEQUENCE", "BEGIN PATCH", "NEWVERSION=1", "FILESIZE=100", "END PATCH", "BEGIN PATCH", "NEWVERSION=2",
       "FILESIZE=50", "END PATCH", "END PATCHSEQUENCE"},
      QString());
  ASSERT_EQ(sequence.size(), 1);
  EXPECT_EQ(PatchRunner::TotalBytes(*sequence.first()), 153603.0);

  const struct {
    double remainingSeconds;
    const char* ending;
  } cases[] = {{29.4, "29 seconds"}, {30, "30 seconds"},    {31, "01 minutes"},
               {90, "02 minutes"},   {7500, "125 minutes"}, {0, "00 seconds"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remainingSeconds);
    // 1 kilobyte a second: every second left is 1000 bytes still to come.
    const auto text = PatchRunner::RemainingTimeText(1000 + c.remainingSeconds * 1000, 1000, 1.0f);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, QString("DOWNLOADING   Est. Time Remaining: ") + c.ending);
  }
  // More bytes received than expected counts as none left.
  EXPECT_EQ(PatchRunner::RemainingTimeText(100, 5000, 2.0f), "DOWNLOADING   Est. Time Remaining: 00 seconds");
  // Minutes beyond the screen's count leave the last text.
  EXPECT_FALSE(PatchRunner::RemainingTimeText(1e12, 0, 0.001f).has_value());
}

}  // namespace
