// Runs of the installed utility that a crash, a hostile server or a broken
// installation make go wrong, each with its sound outcome:
// - the utility killed while its patch runs and started again at once: the
//   new interactive start waits for the earlier batch runner, reads the
//   versions the patch left, and the patch runs exactly once (unsigned and
//   signed);
// - a patch that never ends, its utility killed: quiet and automatic starts
//   of the installed VKT.exe end at once with status 3, and an interactive
//   one shows the running screen until the person closes it (the cross, the
//   question answered No and then Yes), while the earlier run goes on;
// - a server that gives a check interval of 1e300 days: the next automatic
//   run still asks the server;
// - a settings reply sent chunked: refused for its framing, its settings
//   still taken;
// - a prefix whose machine-wide settings cannot be written, and a patch
//   download the server cuts short: the screens stay as they are, and the
//   real cause is on stderr.
// The utility is vkt-scriptedutility (the whole program, with a person who
// presses DOWNLOAD at a window without screens) or the real VKT.exe, run
// without a display or on a private Xvfb; the patches are vkt-patch.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "core/GeneralFunctions.h"
#include "core/RegistryModule.h"
#include "core/VbRuntime.h"
#include "platform/Wait.h"
#include "server/PatchSignature.h"
#include "support/DemoInstallation.h"
#include "support/TestServer.h"
#include "support/XDisplayPerson.h"
#include "support/XvfbServer.h"

namespace {

const QString Bin = QStringLiteral(VASKOR_BIN_DIR);
const QString ProductKey = QStringLiteral(R"(HKLM\Software\Ostrevia\Vaskor\Installed Products\FAKE0001\)");

class HostileRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo_.IsValid()) << demo_.Error().toStdString();
    ASSERT_TRUE(server_.Listen());
    ASSERT_TRUE(demo_.WriteIni(
        {R"(Settings\ServerHost=127.0.0.1)", "Settings\\ServerPort=" + QString::number(server_.Port())}));
    ASSERT_TRUE(fixtures_.isValid());
    ASSERT_TRUE(DemoInstallation::CopyBaseServerFixtures(fixtures_.path()));
    server_.SetFixtureFolder(fixtures_.path());
  }

  void TearDown() override {
    // A patch a failed test left waiting ends with its runner.
    if (!hangingPatch_) return;
    QFile release(PrefixFile("release"));
    if (release.open(QIODevice::WriteOnly)) release.close();
    Wait::PumpUntil([this] { return Version() == "8.1.0.0.0"; }, 10000);
  }

  void InstallUtility(const QString& program) {
    QFile::remove(demo_.UtilityPath());
    ASSERT_TRUE(QFile::copy(Bin + "/" + program, demo_.UtilityPath()));
  }
  void InstallScriptedUtility() { InstallUtility("vkt-scriptedutility"); }
  void WriteFixture(const QString& name, const QByteArray& bytes) {
    QFile file(fixtures_.path() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  static QByteArray Reply(const QStringList& lines) {
    return "<ORVVKT>\n" + (lines.isEmpty() ? QByteArray() : lines.join('\n').toUtf8() + '\n') + "</ORVVKT>\n";
  }
  // Cirvanta at 8.0.0.0.0 is offered sp1.exe to 8.1.0.0.0 with these extra
  // arguments; nothing is offered at any later version, nor to the utility.
  // With the maker's key the patch carries its signature, and the
  // installation holds the key, so that only signed patches run.
  void OfferOnePatch(const QString& extraArgs, const std::optional<PatchSignature::KeyPair>& makersKey = std::nullopt) {
    QFile file(Bin + "/vkt-patch");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray program = file.readAll();
    WriteFixture("vktpatch/sp1.exe", program);
    const QString args = "/s " + extraArgs + " /group=CIRVANTA /version=8.1.0.0.0";
    QStringList patch{"BEGIN PATCH",
                      "TITLE=Patch sp1.exe",
                      "FILEURL=http://127.0.0.1/vktpatch/sp1.exe",
                      "NEWVERSION=8.1.0.0.0",
                      "FILESIZE=" + QString::number(program.size() / 1024),
                      "PRIORITY=0.5",
                      "COMMANDLINEARGS=" + args};
    if (makersKey) {
      const QByteArray text = PatchSignature::CanonicalText(
          PatchSignature::SignedPart::Program, QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex(),
          "CIRVANTA", PatchSignature::RecordVersionFromServerValue("8.1.0.0.0"),
          PatchSignature::RecordArgsFromServerValue(args));
      patch << "PATCHSIG=" + PatchSignature::EncodeBase64(*PatchSignature::SignText(makersKey->PrivatePem, text));
      RegistryModule::StoreStringInRegistry(PatchSignature::PublicKeySettingPath,
                                            Variant(PatchSignature::EncodeBase64(makersKey->PublicRaw)), true, true);
    }
    WriteFixture("cgi-bin/trlnquery.pl@VS=8.0.0.0.0",
                 Reply(QStringList{"BEGIN PATCHSEQUENCE", "NORMALCAPTION=Cirvanta 8.1"} + patch +
                       QStringList{"END PATCH", "END PATCHSEQUENCE"}));
    for (const char* quiet : {"1.0.0.0.0", "8.1.0.0.0"})
      WriteFixture(QString("cgi-bin/trlnquery.pl@VS=") + quiet, Reply({}));
  }

  QString PrefixFile(const QString& name) const { return demo_.PrefixFolder() + "/" + name; }
  QString DownloadFolder() const { return demo_.ProgramFolder() + "/DownloadedPatches"; }
  QStringList Lines(const QString& name) const {
    QFile file(PrefixFile(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  qsizetype LinesWith(const QString& name, const QString& part) const {
    qsizetype n = 0;
    for (const QString& line : Lines(name)) n += line.contains(part);
    return n;
  }

  // The fake product starts the installed utility with its line and the
  // switches; its output and the utility's, which inherits it, go to files
  // named after the run.
  void StartProduct(QProcess& product, const QString& run, const QStringList& options,
                    const QByteArray& display = QByteArray()) {
    QProcessEnvironment env = display.isEmpty() ? demo_.EnvironmentWithoutDisplay()
                                                : demo_.EnvironmentOnDisplay(display);
    env.insert("VKT_SCRIPT_RECORD", PrefixFile("script.txt"));
    env.insert("VKT_PATCH_RECORD", PrefixFile("patches.txt"));
    env.insert("VKT_PATCH_RELEASE", PrefixFile("release"));
    product.setProcessEnvironment(env);
    product.setStandardOutputFile(PrefixFile(run + ".out"));
    product.setStandardErrorFile(PrefixFile(run + ".err"));
    product.start(DemoInstallation::FakeProductPath(), QStringList{"--prefix", demo_.PrefixFolder(), "--timeout-ms",
                                                                   "60000", "--record", PrefixFile(run + ".txt")} +
                                                           options);
    ASSERT_TRUE(product.waitForStarted(10000));
  }
  bool Ended(QProcess& product, int timeoutMs = 60000) {
    return Wait::PumpUntil([&] { return product.state() == QProcess::NotRunning; }, timeoutMs);
  }
  // The first run's patch starts and waits, and the utility is killed
  // during it: its batch runner and the patch go on.
  void KillTheUtilityWhileThePatchRuns() {
    for (const char* name : {"script.txt", "patches.txt", "release", "first.txt", "first.err"})
      QFile::remove(PrefixFile(name));
    hangingPatch_ = true;
    QProcess first;
    StartProduct(first, "first", {});
    ASSERT_TRUE(Wait::PumpUntil([&] { return LinesWith("patches.txt", "ran sp1.exe") == 1; }, 60000))
        << Err("first").toStdString();
    const qint64 pid = UtilityPid("first");
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(Ended(first));
  }
  QStringList Statuses(const QString& run) const {
    QStringList statuses;
    for (const QString& line : Lines(run + ".txt"))
      if (line.startsWith("status ")) statuses << line.mid(7);
    return statuses;
  }
  qint64 UtilityPid(const QString& run) const {
    for (const QString& line : Lines(run + ".txt"))
      if (line.startsWith("started ")) return line.section(' ', 1, 1).toLongLong();
    return 0;
  }
  QString Err(const QString& run) const {
    QFile file(PrefixFile(run + ".err"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  static QString Version() {
    return RegistryModule::GetValueFromRegistry(
               R"(HKLM\Software\Ostrevia\Vaskor\Installed Groups\CIRVANTA\VersionString)", VarType::String, false,
               Variant(QString()))
        .AsString();
  }
  qsizetype PatchQueries() const {
    qsizetype n = 0;
    for (const QByteArray& request : server_.Requests()) n += request.contains("OP=GETPATCHES");
    return n;
  }

  DemoInstallation demo_;
  TestServer server_;
  QTemporaryDir fixtures_;
  bool hangingPatch_ = false;
};

TEST_F(HostileRunsTest, AStartAfterAKillWhileThePatchRunsWaitsForItAndRunsThePatchOnce) {
  InstallScriptedUtility();
  const struct {
    const char* title;
    bool signedPatch;
  } cases[] = {{"unsigned", false}, {"signed", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::optional<PatchSignature::KeyPair> makersKey;
    if (c.signedPatch) {
      makersKey = PatchSignature::GenerateKeyPair();
      ASSERT_TRUE(makersKey.has_value());
    }
    OfferOnePatch("/hang", makersKey);
    for (const char* name : {"again.txt", "again.err"}) QFile::remove(PrefixFile(name));
    KillTheUtilityWhileThePatchRuns();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Err("first").contains("VKT: The patch signatures are verified."), c.signedPatch);

    // At once again, the patch still running under the batch runner: the
    // new interactive start waits until the patch is let go.
    QProcess again;
    StartProduct(again, "again", {"--no-install"});
    ASSERT_TRUE(Wait::PumpUntil([&] { return LinesWith("again.err", "still under way") == 1; }, 30000))
        << Err("again").toStdString();
    EXPECT_EQ(Version(), "8.0.0.0.0");
    {
      QFile release(PrefixFile("release"));
      ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(Ended(again)) << Err("again").toStdString();

    EXPECT_EQ(LinesWith("patches.txt", "ran sp1.exe"), 1) << Lines("patches.txt").join("\n").toStdString();
    EXPECT_EQ(Version(), "8.1.0.0.0");
    const QString script = Lines("script.txt").join("\n");
    // The killed run's running screen and the waiting start's.
    EXPECT_EQ(LinesWith("script.txt", "state Upgrade In Progress"), 2) << script.toStdString();
    EXPECT_EQ(LinesWith("script.txt", "cancel-screen"), 0) << script.toStdString();
    EXPECT_EQ(LinesWith("script.txt", "Update is Complete."), 0) << "the second start had nothing to run";
    EXPECT_FALSE(QFileInfo::exists(DownloadFolder() + "/donenotify.txt"));
    EXPECT_FALSE(QFileInfo::exists(DownloadFolder() + "/overalldonenotify.txt"));
  }
}

TEST_F(HostileRunsTest, APatchThatNeverEndsHoldsUpNoLaterStart) {
  InstallScriptedUtility();
  OfferOnePatch("/hang");
  KillTheUtilityWhileThePatchRuns();
  if (HasFatalFailure()) return;
  InstallUtility("VKT.exe");
  const qsizetype asked = PatchQueries();

  // Nobody waits in front of a quiet or automatic start: it cannot check,
  // and tells the product so at once, as a run whose server step failed does.
  const struct {
    const char* run;
    const char* switches;
  } starts[] = {{"quiet", R"(\quiet)"}, {"automatic", R"(\autorun)"}, {"automatic-quiet", R"(\autorun \quiet)"}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.run);
    const QString run = start.run;
    QProcess background;
    StartProduct(background, run, {"--no-install", "--switches", start.switches});
    ASSERT_TRUE(Ended(background)) << Err(run).toStdString();
    EXPECT_EQ(background.exitCode(), 0) << Lines(run + ".txt").join("\n").toStdString();
    EXPECT_EQ(Statuses(run), QStringList{"3 3300"}) << Lines(run + ".txt").join("\n").toStdString();
    EXPECT_TRUE(Err(run).contains("VKT: The patch run of an earlier start is still under way"))
        << Err(run).toStdString();
  }
  EXPECT_EQ(PatchQueries(), asked) << "only the killed run asked the server";

  // In front of an interactive start a person sees the running screen, and
  // the window's close cross ends the wait once the question is answered Yes.
  XvfbServer xvfb;
  ASSERT_TRUE(xvfb.IsRunning()) << xvfb.Error().toStdString();
  XDisplayPerson person(xvfb.DisplayName());
  ASSERT_TRUE(person.IsConnected());
  QProcess interactive;
  StartProduct(interactive, "interactive", {"--no-install"}, xvfb.DisplayName());
  quint32 window = 0;
  ASSERT_TRUE(Wait::PumpUntil(
      [&] {
        window = person.ShownWindowTitled("ORV Vaskor Utility");
        // The running screen's bar, in its green.
        return window != 0 && !XDisplayPerson::Where(person.Look(window), QColor(0, 225, 0)).isEmpty();
      },
      30000, 50))
      << Err("interactive").toStdString();
  EXPECT_TRUE(Err("interactive").contains("VKT: The patch run of an earlier start is still under way"));
  // The close cross stands at 615, 7 in the window, 19 pixels wide and high.
  const QPoint cross = person.ScreenRect(window).topLeft() + QPoint(624, 16);
  const auto answerTheQuestion = [&](quint32 key) {
    quint32 box = 0;
    ASSERT_TRUE(Wait::PumpUntil([&] { return (box = person.ShownWindowTitled("Vaskor Utility")) != 0; }, 20000, 50))
        << "no question after the close cross";
    // Keys go to the box once the toolkit has given it the keyboard.
    ASSERT_TRUE(person.MoveTo(person.ScreenRect(box).center()));
    ASSERT_TRUE(Wait::PumpUntil([&] { return person.FocusedWindow() == box; }, 10000, 20));
    ASSERT_TRUE(person.PressKey(key));
    ASSERT_TRUE(Wait::PumpUntil([&] { return !person.IsShown(box); }, 10000, 50)) << "the box stayed";
  };

  // No: the start keeps waiting, its window still there.
  ASSERT_TRUE(person.Click(cross));
  answerTheQuestion('n');
  if (HasFatalFailure()) return;
  Wait::PumpUntil([] { return false; }, 500, 50);
  EXPECT_EQ(interactive.state(), QProcess::Running);
  EXPECT_EQ(person.ShownWindowTitled("ORV Vaskor Utility"), window);

  // Yes (the default answer): the start ends, with the status it wrote first.
  ASSERT_TRUE(person.Click(cross));
  answerTheQuestion(0xff0d);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Ended(interactive)) << Err("interactive").toStdString();
  EXPECT_EQ(Statuses("interactive"), QStringList{"0 3000"}) << Lines("interactive.txt").join("\n").toStdString();
  EXPECT_TRUE(Lines("interactive.txt").contains("utility-ended"));

  // None of these starts touched the earlier run: its patch ran once, and
  // once let go it ends and records its version.
  EXPECT_EQ(LinesWith("patches.txt", "ran sp1.exe"), 1) << Lines("patches.txt").join("\n").toStdString();
  EXPECT_EQ(Version(), "8.0.0.0.0");
  {
    QFile release(PrefixFile("release"));
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
  }
  EXPECT_TRUE(Wait::PumpUntil([] { return Version() == "8.1.0.0.0"; }, 30000));
}

TEST_F(HostileRunsTest, AnEndlessCheckIntervalFromTheServerIsNotKeptAndTheNextAutomaticRunAsks) {
  InstallScriptedUtility();
  WriteFixture("cgi-bin/trlnquery.pl@OP=GETPATCHES", Reply({}));
  WriteFixture("cgi-bin/serversettings.pl", Reply({"MinimumTimeBetweenChecks=1e300"}));
  const FakeProductRun interactive = demo_.RunFakeProduct({});
  EXPECT_EQ(interactive.Result(), "0") << interactive.Lines.join("\n").toStdString();
  const qsizetype asked = PatchQueries();
  ASSERT_GT(asked, 0);

  const FakeProductRun automatic = demo_.RunFakeProduct({"--no-install", "--switches", R"(\autorun)"});
  EXPECT_EQ(automatic.Result(), "0") << automatic.Lines.join("\n").toStdString();
  EXPECT_GT(PatchQueries(), asked) << "the automatic run ended at the interval test";
  EXPECT_NE(RegistryModule::GetValueFromRegistry(ProductKey + "MinTimeBetweenChecks", VarType::String, false,
                                                 Variant(QString()))
                .AsString(),
            "1E+300");
}

// A server (or a proxy before it) that sends the settings chunked: the
// query fails for its framing, and the settings it carried are still taken,
// never a line of the chunk framing.
TEST_F(HostileRunsTest, ACheckIntervalInAChunkedSettingsReplyIsStillTaken) {
  WriteFixture("cgi-bin/trlnquery.pl@OP=GETPATCHES", Reply({}));
  const QByteArray payload = "<ORVVKT>\r\nMinimumTimeBetweenChecks=0.5\r\n</ORVVKT>\r\n";
  const auto chunk = [](const QByteArray& data) {
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
  };
  server_.SetReply("/cgi-bin/serversettings.pl", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                                     chunk(payload.left(25)) + chunk(payload.mid(25)) + "0\r\n\r\n");
  const FakeProductRun run = demo_.RunFakeProduct({"--switches", R"(\quiet)"});
  EXPECT_EQ(run.ExitCode, 0) << run.Lines.join("\n").toStdString() << run.StandardError.toStdString();
  EXPECT_EQ(RegistryModule::GetValueFromRegistry(ProductKey + "MinTimeBetweenChecks", VarType::String, false,
                                                 Variant(QString()))
                .AsString()
                .toStdString(),
            "0.5")
      << run.StandardError.toStdString();
}

TEST_F(HostileRunsTest, SettingsThatCannotBeWrittenNameTheirCauseOnStderr) {
  const FakeProductRun installed = demo_.RunFakeProduct({"--install-only"});
  ASSERT_EQ(installed.ExitCode, 0);
  ASSERT_TRUE(demo_.MarkMachineHiveReadOnly());
  QProcess product;
  StartProduct(product, "rights", {"--no-install"});
  ASSERT_TRUE(Ended(product));
  EXPECT_TRUE(Err("rights").contains("VKT: the machine-wide settings cannot be written: the prefix " +
                                     demo_.PrefixFolder() + " is marked read-only"))
      << Err("rights").toStdString();
}

TEST_F(HostileRunsTest, ADownloadTheServerCutsShortEndsCancelledWithTheTransferErrorOnStderr) {
  InstallScriptedUtility();
  OfferOnePatch(QString());
  TestServer::Behaviour cut;
  cut.CutAfterBytes = 1000;
  server_.SetFile("/vktpatch/sp1.exe", Bin + "/vkt-patch", cut);
  QProcess product;
  StartProduct(product, "cut", {});
  ASSERT_TRUE(Ended(product));
  EXPECT_EQ(LinesWith("script.txt", "first cancel-screen"), 1) << Lines("script.txt").join("\n").toStdString();
  EXPECT_TRUE(Err("cut").contains("VKT: The download of http://127.0.0.1/vktpatch/sp1.exe failed: "))
      << Err("cut").toStdString();
  EXPECT_EQ(Version(), "8.0.0.0.0");
}

}  // namespace
