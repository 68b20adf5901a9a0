// A whole update as a product starts it, on a private X server and the
// loopback test server: the fake product starts the installed utility in an
// automatic run; the server offers a two-patch sequence for the product and
// one patch for the utility; a person presses DOWNLOAD; the utility hands
// its own patch to the copy clone.exe, which runs it and starts the
// installed utility again, and that run patches the product and restarts it.
// The first case installs the real VKT.exe, whose window shows the offer on
// the X server, and the person clicks its DOWNLOAD button with the pointer.
// The others install vkt-scriptedutility (the whole program with a scripted
// person at a window without screens, who also cancels and records what the
// cancelled screen says); the patches are vkt-patch.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/RegistryModule.h"
#include "core/StatusFile.h"
#include "platform/Wait.h"
#include "platform/files/InstanceLock.h"
#include "server/PatchSignature.h"
#include "support/DemoInstallation.h"
#include "support/TestServer.h"
#include "support/XDisplayPerson.h"
#include "support/XvfbServer.h"

namespace {

const QString Bin = QStringLiteral(VASKOR_BIN_DIR);
const QString ProductGroup = QStringLiteral("CIRVANTA");
const QString UtilityGroup = QStringLiteral("VKTProductGroup");

struct OfferedPatch {
  QString File{};     // served as /vktpatch/<File>
  QString Group{};    // the group its arguments move
  QString Version{};  // and to which version; empty: it records nothing
  // Signatures: none (unsigned), or made over these arguments and this file.
  bool Signed = false;
  QString SignedArgs{};       // empty: the patch's own arguments
  bool ServeChanged = false;  // serve the file with one byte more than was signed
  bool Hang = false;          // it waits for the test's release file first
};

class UpdateEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo_.IsValid()) << demo_.Error().toStdString();
    ASSERT_TRUE(xvfb_.IsRunning()) << xvfb_.Error().toStdString();
    ASSERT_TRUE(server_.Listen());
    ASSERT_TRUE(demo_.WriteIni(
        {R"(Settings\ServerHost=127.0.0.1)", "Settings\\ServerPort=" + QString::number(server_.Port())}));
    // The installed utility with a person at its window.
    QFile::remove(demo_.UtilityPath());
    ASSERT_TRUE(QFile::copy(Bin + "/vkt-scriptedutility", demo_.UtilityPath()));
    ASSERT_TRUE(fixtures_.isValid());
    ASSERT_TRUE(DemoInstallation::CopyBaseServerFixtures(fixtures_.path()));
    server_.SetFixtureFolder(fixtures_.path());
  }

  QString PrefixFile(const QString& name) const { return demo_.PrefixFolder() + "/" + name; }
  QString DownloadFolder() const { return demo_.ProgramFolder() + "/DownloadedPatches"; }

  void WriteFixture(const QString& name, const QByteArray& bytes) {
    QFile file(fixtures_.path() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  static QString ArgsOf(const OfferedPatch& p) {
    return (p.Version.isEmpty() ? QStringLiteral("/s") : "/s /group=" + p.Group + " /version=" + p.Version) +
           (p.Hang ? QStringLiteral(" /hang") : QString());
  }

  // The sequence block of the patches, their files served, and, when they
  // are signed, their signature lines.
  QStringList Sequence(const QString& caption, const QList<OfferedPatch>& patches) {
    QStringList lines{"BEGIN PATCHSEQUENCE", "NORMALCAPTION=" + caption};
    const QByteArray program = [] {
      QFile file(Bin + "/vkt-patch");
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    for (const OfferedPatch& p : patches) {
      const QString version = p.Version.isEmpty() ? QStringLiteral("8.1.0.0.0") : p.Version;
      lines << "BEGIN PATCH"
            << "TITLE=Patch " + p.File << "FILEURL=http://127.0.0.1/vktpatch/" + p.File << "NEWVERSION=" + version
            << "FILESIZE=" + QString::number(program.size() / 1024) << "PRIORITY=0.5"
            << "COMMANDLINEARGS=" + ArgsOf(p);
      if (p.Signed) {
        const QString signedArgs = p.SignedArgs.isEmpty() ? ArgsOf(p) : p.SignedArgs;
        const QByteArray text = PatchSignature::CanonicalText(PatchSignature::SignedPart::Program,
                                                              QCryptographicHashHex(program), p.Group,
                                                              PatchSignature::RecordVersionFromServerValue(version),
                                                              PatchSignature::RecordArgsFromServerValue(signedArgs));
        lines << "PATCHSIG=" + PatchSignature::EncodeBase64(*PatchSignature::SignText(keys_->PrivatePem, text));
      }
      lines << "END PATCH";
      WriteFixture("vktpatch/" + p.File, p.ServeChanged ? program + QByteArray(1, '\0') : program);
    }
    lines << "END PATCHSEQUENCE";
    return lines;
  }
  static QByteArray QCryptographicHashHex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
  }
  static QByteArray Reply(const QStringList& lines) {
    return "<ORVVKT>\n" + (lines.isEmpty() ? QByteArray() : lines.join('\n').toUtf8() + '\n') + "</ORVVKT>\n";
  }

  // The server answers the patch queries by the version they send: the
  // utility at 1.0.0.0.0 gets its own patch, the product at 8.0.0.0.0 the
  // two-patch sequence, every later version nothing.
  void Offer(const QList<OfferedPatch>& product, const OfferedPatch& utility) {
    WriteFixture("cgi-bin/trlnquery.pl@VS=1.0.0.0.0", Reply(Sequence("Vaskor 1.1", {utility})));
    WriteFixture("cgi-bin/trlnquery.pl@VS=8.0.0.0.0", Reply(Sequence("Cirvanta 8.2", product)));
    for (const char* later : {"1.1.0.0.0", "8.1.0.0.0", "8.2.0.0.0"})
      WriteFixture(QString("cgi-bin/trlnquery.pl@VS=") + later, Reply({}));
  }
  void SetMakersKey() {
    keys_ = PatchSignature::GenerateKeyPair();
    ASSERT_TRUE(keys_.has_value());
    RegistryModule::StoreStringInRegistry(PatchSignature::PublicKeySettingPath,
                                          Variant(PatchSignature::EncodeBase64(keys_->PublicRaw)), true, true);
  }

  // The product starts the utility and waits for its message; then the
  // utility's chain goes on to its end, which `finished` tells. The person
  // looks at the screen now and then while the product waits.
  // With `trace` set, the whole chain runs under strace, which writes the
  // file syncs and renames of each process to `trace`.PID.
  FakeProductRun RunUpdate(const std::function<bool()>& finished, bool cancelDuringDownload = false,
                           const std::function<void()>& person = {}, const QString& trace = QString()) {
    QProcessEnvironment env = demo_.Environment();
    env.insert("DISPLAY", QString::fromLatin1(xvfb_.DisplayName()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("VKT_SCRIPT_RECORD", PrefixFile("script.txt"));
    env.insert("VKT_PATCH_RECORD", PrefixFile("patches.txt"));
    env.insert("VKT_PATCH_RELEASE", PrefixFile("release"));
    if (cancelDuringDownload) env.insert("VKT_SCRIPT_CANCEL", "1");
    // Output into files, not pipes: every program of the chain (the copy,
    // the return run, the restarted product) inherits them and writes there
    // long after the product's own end.
    QProcess product;
    product.setProcessEnvironment(env);
    product.setStandardOutputFile(PrefixFile("product.out"));
    product.setStandardErrorFile(PrefixFile("product.err"));
    QStringList command{DemoInstallation::FakeProductPath(),
                        "--prefix",
                        demo_.PrefixFolder(),
                        "--switches",
                        R"(\autorun)",
                        "--until",
                        "message",
                        "--timeout-ms",
                        "90000",
                        "--record",
                        PrefixFile("product.txt")};
    if (!trace.isEmpty())
      command =
          QStringList{
              "strace", "-ff", "-qq", "-y", "--seccomp-bpf", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
              "-o",     trace} +
          command;
    product.start(command.first(), command.mid(1));
    FakeProductRun run;
    if (product.waitForStarted(10000) &&
        Wait::PumpUntil(
            [&] {
              if (person) person();
              return product.state() == QProcess::NotRunning;
            },
            100000) &&
        product.exitStatus() == QProcess::NormalExit)
      run.ExitCode = product.exitCode();
    if (product.state() != QProcess::NotRunning) {
      product.kill();
      product.waitForFinished(5000);
    }
    run.Lines = Lines("product.out");
    EXPECT_TRUE(Wait::PumpUntil(finished, 60000)) << Lines("script.txt").join("\n").toStdString() << "\n"
                                                  << Lines("product.err").join("\n").toStdString();
    return run;
  }

  QStringList Lines(const QString& name) const {
    QFile file(PrefixFile(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  static QString Version(const QString& group) {
    return RegistryModule::GetValueFromRegistry(R"(HKLM\Software\Ostrevia\Vaskor\Installed Groups\)" + group +
                                                    R"(\VersionString)",
                                                VarType::String, false, Variant(QString()))
        .AsString();
  }
  bool ProductRestarted() const { return Lines("product.txt").contains("restarted"); }
  bool ReturnRunClosed() const {
    for (const QString& line : Lines("script.txt"))
      if (line.startsWith("return close")) return true;
    return false;
  }
  qsizetype UtilityQueries() const {
    qsizetype count = 0;
    for (const QByteArray& request : server_.Requests())
      if (request.contains("OP=GETPATCHES") && request.contains("&PC=VKT&")) ++count;
    return count;
  }
  QStringList PatchesRan() const {
    QStringList names;
    for (const QString& line : Lines("patches.txt")) names << line.section('|', 0, 0);
    return names;
  }

  void ExpectTheWholeUpdate(const FakeProductRun& run, bool scripted = true) {
    EXPECT_EQ(run.ExitCode, 0) << run.Lines.join("\n").toStdString() << run.StandardError.toStdString();
    // The automatic run reported updates; the copy and the return, which are
    // interactive runs, report 0.
    const QStringList statuses = run.All("status");
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.first(), "2 3200");
    for (const QString& later : statuses.mid(1)) EXPECT_EQ(later, "0 3000");
    // The product window was told, by the run that patched the product.
    EXPECT_EQ(run.All("message"), QStringList{QString("%1 %2 %3")
                                                  .arg(StatusFile::PatchStartingMessageNumber)
                                                  .arg(StatusFile::PatchStartingWordParameter)
                                                  .arg(StatusFile::NotificationMark)});

    EXPECT_EQ(Version(UtilityGroup), "1.1.0.0.0");
    EXPECT_EQ(Version(ProductGroup), "8.2.0.0.0");
    EXPECT_EQ(PatchesRan(), (QStringList{"ran vkt11.exe", "ran sp1.exe", "ran sp2.exe"}));
    EXPECT_TRUE(ProductRestarted());
    if (scripted) {
      EXPECT_EQ(
          Lines("script.txt"),
          (QStringList{"first shown", "first press DOWNLOAD", "clone shown", "clone state VKT Upgrade In Progress",
                       "clone state Update is Complete.", "clone close PATCHINPROGRESS=0 CANCELED=0", "return shown",
                       "return state Upgrade In Progress", "return state Update is Complete."}));
    }
    // The copy is gone, and so is every marker; the utility's own sequences
    // were asked for once, by the first run.
    EXPECT_FALSE(QFileInfo::exists(demo_.ProgramFolder() + "/clone.exe"));
    EXPECT_FALSE(QFileInfo::exists(DownloadFolder() + "/overalldonenotify.txt"));
    EXPECT_FALSE(QFileInfo::exists(DownloadFolder() + "/donenotify.txt"));
    EXPECT_EQ(UtilityQueries(), 1);
  }

  DemoInstallation demo_;
  XvfbServer xvfb_;
  TestServer server_;
  QTemporaryDir fixtures_;
  std::optional<PatchSignature::KeyPair> keys_;
};

TEST_F(UpdateEndToEndTest, TheRealUtilityShowsTheOfferAndAClickOnDownloadUpdatesEverything) {
  QFile::remove(demo_.UtilityPath());
  ASSERT_TRUE(QFile::copy(Bin + "/VKT.exe", demo_.UtilityPath()));
  Offer({{"sp1.exe", ProductGroup, "8.1.0.0.0"}, {"sp2.exe", ProductGroup, "8.2.0.0.0"}},
        {"vkt11.exe", UtilityGroup, "1.1.0.0.0"});
  XDisplayPerson person(xvfb_.DisplayName());
  ASSERT_TRUE(person.IsConnected());
  // The offer's DOWNLOAD face is green; the person clicks its middle once.
  bool pressed = false;
  QElapsedTimer sinceLook;
  sinceLook.start();
  const auto pressDownload = [&] {
    if (pressed || sinceLook.elapsed() < 100) return;
    sinceLook.restart();
    const quint32 window = person.ShownWindowTitled("ORV Vaskor Utility");
    if (window == 0) return;
    const QImage shown = person.Look(window);
    const QRect face = XDisplayPerson::Where(shown, QColor(0, 128, 0));
    if (face.width() < 20 || face.height() < 10) return;
    shown.save(QStringLiteral(VASKOR_BIN_DIR "/../screenshots/xvfb-automatic-offer.png"));
    pressed = person.Click(person.ScreenRect(window).topLeft() + face.center());
  };
  QDir().mkpath(QStringLiteral(VASKOR_BIN_DIR "/../screenshots"));
  const FakeProductRun run = RunUpdate([this] { return ProductRestarted(); }, false, pressDownload);
  EXPECT_TRUE(pressed);
  ExpectTheWholeUpdate(run, false);
}

TEST_F(UpdateEndToEndTest, AnAutomaticRunUpdatesTheUtilityThenTheProductAndRestartsIt) {
  Offer({{"sp1.exe", ProductGroup, "8.1.0.0.0"}, {"sp2.exe", ProductGroup, "8.2.0.0.0"}},
        {"vkt11.exe", UtilityGroup, "1.1.0.0.0"});
  ExpectTheWholeUpdate(RunUpdate([this] { return ProductRestarted(); }));
}

// The copy carries on the run's lock: a start while the copy runs the
// utility's own patch finds the utility running and ends with status 0,
// asking the server nothing, and the installed utility that the copy starts
// again still runs and patches the product.
TEST_F(UpdateEndToEndTest, TheCopyCarriesTheRunsLockAndTheReturnStillRuns) {
  Offer({{"sp1.exe", ProductGroup, "8.1.0.0.0"}, {"sp2.exe", ProductGroup, "8.2.0.0.0"}},
        {.File = "vkt11.exe", .Group = UtilityGroup, .Version = "1.1.0.0.0", .Hang = true});
  std::optional<FakeProductRun> during;
  const auto startDuringTheCopy = [&] {
    if (during || !Lines("script.txt").contains("clone state VKT Upgrade In Progress")) return;
    const auto messageQueries = [this] {
      qsizetype n = 0;
      for (const QByteArray& request : server_.Requests()) n += request.contains("OP=GETMSG");
      return n;
    };
    const qsizetype asked = messageQueries();
    during = demo_.RunFakeProduct({"--no-install", "--switches", R"(\quiet)", "--status-file",
                                   R"(C:\FakeProduct\during.dat)", "--no-window", "--timeout-ms", "20000"},
                                  demo_.Environment(), 30000);
    EXPECT_EQ(messageQueries(), asked);
    QFile release(PrefixFile("release"));
    EXPECT_TRUE(release.open(QIODevice::WriteOnly));
  };
  ExpectTheWholeUpdate(RunUpdate([this] { return ProductRestarted(); }, false, startDuringTheCopy));
  ASSERT_TRUE(during.has_value());
  EXPECT_EQ(during->Result(), "0") << during->Lines.join("\n").toStdString();
  EXPECT_TRUE(during->Lines.contains("utility-ended"));
  // With the chain's end the lock is free again.
  EXPECT_TRUE(Wait::PumpUntil([] { return !InstanceLock::HeldByAnotherProcess(); }, 10000));
}

TEST_F(UpdateEndToEndTest, APatchThatDoesNotMoveTheVersionEndsOnTheFailureScreen) {
  Offer({{"sp1.exe", ProductGroup, "8.1.0.0.0"}, {"sp2.exe", ProductGroup, QString()}},
        {"vkt11.exe", UtilityGroup, "1.1.0.0.0"});
  const FakeProductRun run = RunUpdate([this] { return ReturnRunClosed(); });
  EXPECT_EQ(run.ExitCode, 0) << run.Lines.join("\n").toStdString();
  EXPECT_EQ(run.All("message").size(), 1);
  EXPECT_EQ(Version(ProductGroup), "8.1.0.0.0");
  EXPECT_EQ(PatchesRan(), (QStringList{"ran vkt11.exe", "ran sp1.exe", "ran sp2.exe"}));
  const QStringList script = Lines("script.txt");
  EXPECT_TRUE(
      script.contains("return cancel-screen An error occured while executing patches: A patch failed to "
                      "install or was cancelled manually."))
      << script.join("\n").toStdString();
  EXPECT_EQ(script.last(), "return close PATCHINPROGRESS=0 CANCELED=1");
  EXPECT_FALSE(QFileInfo::exists(DownloadFolder() + "/overalldonenotify.txt"));
}

TEST_F(UpdateEndToEndTest, ACancelDuringADownloadLeavesNoMarker) {
  Offer({{"sp1.exe", ProductGroup, "8.1.0.0.0"}, {"sp2.exe", ProductGroup, "8.2.0.0.0"}},
        {"vkt11.exe", UtilityGroup, "1.1.0.0.0"});
  TestServer::Behaviour slow;
  slow.ChunkBytes = 4096;
  slow.ChunkDelayMs = 50;
  server_.SetFile("/vktpatch/sp1.exe", Bin + "/vkt-patch", slow);
  const FakeProductRun run = RunUpdate([this] { return ReturnRunClosed(); }, true);
  EXPECT_EQ(run.ExitCode, 0) << run.Lines.join("\n").toStdString();
  const QStringList script = Lines("script.txt");
  EXPECT_TRUE(script.contains("return press CANCEL")) << script.join("\n").toStdString();
  EXPECT_TRUE(script.contains("return cancel-screen"));
  EXPECT_EQ(script.last(), "return close PATCHINPROGRESS=0 CANCELED=1");
  EXPECT_FALSE(QFileInfo::exists(DownloadFolder() + "/overalldonenotify.txt"));
  EXPECT_FALSE(QFileInfo::exists(DownloadFolder() + "/sp1.exe"));
  EXPECT_EQ(PatchesRan(), QStringList{"ran vkt11.exe"});
  EXPECT_EQ(Version(ProductGroup), "8.0.0.0.0");
}

TEST_F(UpdateEndToEndTest, WithTheMakersKeyASignedSequenceUpdatesEverything) {
  SetMakersKey();
  Offer({{"sp1.exe", ProductGroup, "8.1.0.0.0", true}, {"sp2.exe", ProductGroup, "8.2.0.0.0", true}},
        {"vkt11.exe", UtilityGroup, "1.1.0.0.0", true});
  ExpectTheWholeUpdate(RunUpdate([this] { return ProductRestarted(); }));
}

TEST_F(UpdateEndToEndTest, WithTheMakersKeyAProductPatchThatFailsItsCheckRunsNothing) {
  const struct {
    const char* title;
    OfferedPatch second;
  } cases[] = {
      {"no signature", {"sp2.exe", ProductGroup, "8.2.0.0.0", false}},
      {"the file changed by one byte", {"sp2.exe", ProductGroup, "8.2.0.0.0", true, QString(), true}},
      {"other arguments", {"sp2.exe", ProductGroup, "8.2.0.0.0", true, "/s /group=CIRVANTA /version=9.9.0.0.0"}},
  };
  SetMakersKey();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The fake product installs the versions of the start anew each time.
    QFile::remove(PrefixFile("script.txt"));
    QFile::remove(PrefixFile("patches.txt"));
    Offer({{"sp1.exe", ProductGroup, "8.1.0.0.0", true}, c.second}, {"vkt11.exe", UtilityGroup, "1.1.0.0.0", true});
    const FakeProductRun run = RunUpdate([this] { return ReturnRunClosed(); });
    EXPECT_EQ(run.ExitCode, 0) << run.Lines.join("\n").toStdString();
    // The utility's own signed patch ran in the copy; of the product's none.
    EXPECT_EQ(PatchesRan(), QStringList{"ran vkt11.exe"});
    EXPECT_EQ(Version(ProductGroup), "8.0.0.0.0");
    EXPECT_TRUE(Lines("script.txt").contains("return cancel-screen")) << Lines("script.txt").join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(DownloadFolder() + "/sp1.exe"));
    EXPECT_FALSE(QFileInfo::exists(DownloadFolder() + "/sp2.exe"));
  }
}

// What the chain asks of the file system, as strace saw it: every file that
// must survive a crash (the hives, the hand-over file and its side file, the
// status file the product reads) is synced as a new file before it is
// renamed over its name, and its folder is synced after the rename.
TEST_F(UpdateEndToEndTest, EveryFileThatMustSurviveACrashIsSyncedBeforeItReplacesItsName) {
  if (QStandardPaths::findExecutable("strace").isEmpty()) GTEST_SKIP() << "strace is not installed";
  Offer({{"sp1.exe", ProductGroup, "8.1.0.0.0"}, {"sp2.exe", ProductGroup, "8.2.0.0.0"}},
        {"vkt11.exe", UtilityGroup, "1.1.0.0.0"});
  const QString trace = PrefixFile("syscalls.txt");
  ExpectTheWholeUpdate(RunUpdate([this] { return ProductRestarted(); }, false, {}, trace));

  // Per process, in its order: "fsync(FD</path>) = 0", "rename("from", "to")
  // = 0", renameat and renameat2 with a directory descriptor before each name.
  static const QRegularExpression sync(R"(^f(?:data)?sync\(\d+<(.*)>\) += 0$)");
  static const QRegularExpression rename(
      R"re(^rename(?:at2?)?\((?:[^"]*, )?"([^"]*)", (?:[^"]*, )?"([^"]*)"(?:, [A-Z_]+)?\) += 0$)re");
  const QStringList mustSync{"system.reg", "user.reg", "VBPStemp.dat", "VBPStemp.sig", "VKTStatus.dat"};
  QSet<QString> replaced;
  QStringList faults;
  const QFileInfo base(trace);
  const QStringList processes = base.dir().entryList({base.fileName() + ".*"}, QDir::Files);
  ASSERT_FALSE(processes.isEmpty()) << "strace wrote nothing";
  for (const QString& process : processes) {
    QFile file(base.dir().filePath(process));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QSet<QString> synced;        // paths synced so far
    QStringList awaitedFolders;  // folders a rename still awaits a sync of
    for (const QByteArray& raw : file.readAll().split('\n')) {
      const QString line = QString::fromUtf8(raw);
      if (const auto m = sync.match(line); m.hasMatch()) {
        synced.insert(m.captured(1));
        awaitedFolders.removeAll(m.captured(1));
        continue;
      }
      const auto m = rename.match(line);
      if (!m.hasMatch()) continue;
      const QFileInfo to(m.captured(2));
      if (!mustSync.contains(to.fileName())) continue;
      replaced.insert(to.fileName());
      // The descriptor's path is the name the file had when it was synced.
      if (!synced.contains(QFileInfo(m.captured(1)).absoluteFilePath()))
        faults << "not synced before it replaced its name: " + line;
      awaitedFolders << to.absolutePath();
    }
    for (const QString& folder : awaitedFolders) faults << process + " never synced the folder " + folder;
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
  EXPECT_EQ(replaced, QSet<QString>(mustSync.cbegin(), mustSync.cend())) << "every kind of file was written";
}

}  // namespace
