// The installed utility against a hostile server and files planted in its
// folders beforehand, as one table per kind of run, in both signing modes
// (no PatchPublicKey; the maker's key with signed patches). A person at the
// window (the scripted utility, installed as VKT.exe, see
// ScriptedUtilityProgram.cpp) presses DOWNLOAD; the real batch runner runs
// run.bat.
//
// Patch runs: the server names its patch "C:cirvanta81.exe", which the batch
// runner would once have taken as cirvanta81.exe in drive C's current folder,
// and a program of that name was planted there, next to links at the names of
// run.bat and the markers that point outside the installation. The sound
// outcome: only the very file that was saved (and checked) runs, once; the
// product moves on; nothing outside the program's folders is written.
//
// The copy's runs: the copy is started on a hand-over file that is a FIFO, a
// link to a device, or a sequence without patches. The sound outcome: the
// copy does not hang or spin, runs nothing, and starts the installed utility
// again, which is told that the copy's run failed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "core/RegistryModule.h"
#include "platform/Wait.h"
#include "server/PatchSequenceFromORVServer.h"
#include "server/PatchSignature.h"
#include "support/DemoInstallation.h"
#include "support/TestServer.h"

namespace {

const QString Bin = QStringLiteral(VASKOR_BIN_DIR);
const QString ProductArgs = QStringLiteral("/s /group=CIRVANTA /version=8.1.0.0.0");

QByteArray Wrapped(const QStringList& lines) {
  QByteArray body = "<ORVVKT>\r\n";
  for (const QString& line : lines) body += line.toLatin1() + "\r\n";
  return body + "</ORVVKT>\r\n";
}

class PlantedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo_.IsValid()) << demo_.Error().toStdString();
    ASSERT_TRUE(outside_.isValid());
    ASSERT_TRUE(server_.Listen());
    ASSERT_TRUE(demo_.WriteIni(
        {R"(Settings\ServerHost=127.0.0.1)", "Settings\\ServerPort=" + QString::number(server_.Port())}));
    QFile::remove(demo_.UtilityPath());
    ASSERT_TRUE(QFile::copy(Bin + "/vkt-scriptedutility", demo_.UtilityPath()));
    QFile program(Bin + "/vkt-patch");
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    patch_ = program.readAll();
    keys_ = PatchSignature::GenerateKeyPair();
    ASSERT_TRUE(keys_.has_value());
  }

  QString PrefixFile(const QString& name) const { return demo_.PrefixFolder() + u'/' + name; }
  QString DownloadFolder() const { return demo_.ProgramFolder() + "/DownloadedPatches"; }
  QString TempFolder() const { return demo_.ProgramFolder() + "/Temp"; }

  void SetSigned(bool signedMode) {
    RegistryModule::StoreStringInRegistry(
        PatchSignature::PublicKeySettingPath,
        Variant(signedMode ? PatchSignature::EncodeBase64(keys_->PublicRaw) : QString()), true, true);
  }

  // The server: no messages, nothing for the utility itself, and for the
  // product either nothing or one patch under a hostile name.
  void Serve(const QString& patchUrlName, bool signedMode) {
    server_.ClearRoutes();
    const auto reply = [this](const QString& route, const QByteArray& body) {
      server_.SetReply(route, TestServer::HttpReply(200, body));
    };
    reply("/vktpatch/ConnectTest.txt", "OK\r\n");
    reply("/cgi-bin/serversettings.pl",
          Wrapped({"SupportedLanguageList=ENGLISH", "AllowPopups=0", "MinimumTimeBetweenChecks=0"}));
    reply("/cgi-bin/tracking.pl", Wrapped({}));
    reply("/cgi-bin/trlnquery.pl?OP=GETMSG", Wrapped({}));
    reply("/cgi-bin/trlnquery.pl?OP=GETPATCHES&PC=VKT", Wrapped({}));
    if (patchUrlName.isEmpty()) {
      reply("/cgi-bin/trlnquery.pl?OP=GETPATCHES&PC=CIR8", Wrapped({}));
      return;
    }
    QStringList block{"BEGIN PATCHSEQUENCE",
                      "NORMALCAPTION=Cirvanta 8.1",
                      "BEGIN PATCH",
                      "TITLE=Service Pack 1",
                      "FILEURL=http://127.0.0.1/vktpatch/" + patchUrlName,
                      "NEWVERSION=8.1.0.0.0",
                      "FILESIZE=" + QString::number(patch_.size() / 1024),
                      "PRIORITY=0.5",
                      "COMMANDLINEARGS=" + ProductArgs};
    if (signedMode) {
      const QByteArray text = PatchSignature::CanonicalText(
          PatchSignature::SignedPart::Program, QCryptographicHash::hash(patch_, QCryptographicHash::Sha256).toHex(),
          "CIRVANTA", PatchSignature::RecordVersionFromServerValue("8.1.0.0.0"),
          PatchSignature::RecordArgsFromServerValue(ProductArgs));
      block << "PATCHSIG=" + PatchSignature::EncodeBase64(*PatchSignature::SignText(keys_->PrivatePem, text));
    }
    block << "END PATCH"
          << "END PATCHSEQUENCE";
    reply("/cgi-bin/trlnquery.pl?OP=GETPATCHES&PC=CIR8", Wrapped(block));
    server_.SetFile("/vktpatch/" + patchUrlName, Bin + "/vkt-patch");
  }

  FakeProductRun Start(const QStringList& switches) {
    QProcessEnvironment env = demo_.EnvironmentWithoutDisplay();
    env.insert("VKT_PATCH_RECORD", PrefixFile("patches.txt"));
    env.insert("VKT_SCRIPT_RECORD", PrefixFile("script.txt"));
    QStringList args{"--no-window", "--until", "exit", "--timeout-ms", "30000"};
    if (!switches.isEmpty()) args << "--switches" << switches.join(u' ');
    // The copy starts the installed utility again after the product's end.
    return demo_.RunFakeProductWithOutputFiles(args, env, 40000);
  }

  QStringList Lines(const QString& name) const {
    QFile file(PrefixFile(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  static QString Version(const QString& group) {
    return RegistryModule::GetValueFromRegistry(R"(HKLM\Software\Ostrevia\Vaskor\Installed Groups\)" + group +
                                                    R"(\VersionString)",
                                                VarType::String, false, Variant(QString()))
        .AsString();
  }
  // Everything that stands outside the installation where the planted links
  // point.
  QStringList Outside() const {
    QStringList found;
    QDirIterator it(outside_.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) found << QDir(outside_.path()).relativeFilePath(it.next());
    return found;
  }
  bool PlantLink(const QString& at, const QString& outsideName) const {
    return ::symlink(QFile::encodeName(outside_.path() + u'/' + outsideName).constData(),
                     QFile::encodeName(at).constData()) == 0;
  }
  void ResetRecords() {
    QFile::remove(PrefixFile("patches.txt"));
    QFile::remove(PrefixFile("script.txt"));
  }

  DemoInstallation demo_;
  QTemporaryDir outside_;
  TestServer server_;
  QByteArray patch_;
  std::optional<PatchSignature::KeyPair> keys_;
};

TEST_F(PlantedFilesTest, APatchUnderADriveRelativeNameRunsOnlyTheFileThatWasSavedAndChecked) {
  for (const bool signedMode : {false, true}) {
    SCOPED_TRACE(signedMode ? "signed" : "unsigned");
    ResetRecords();
    QDir(DownloadFolder()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(DownloadFolder()));
    // An earlier download left a program under the name the drive-relative
    // one would reach, and links at the names the run writes.
    ASSERT_TRUE(QFile::copy(Bin + "/vkt-patch", DownloadFolder() + "/cirvanta81.exe"));
    ASSERT_TRUE(PlantLink(DownloadFolder() + "/run.bat", "run.bat"));
    ASSERT_TRUE(PlantLink(DownloadFolder() + "/donenotify.txt", "donenotify.txt"));
    ASSERT_TRUE(PlantLink(DownloadFolder() + "/overalldonenotify.txt", "overalldonenotify.txt"));
    Serve("C:cirvanta81.exe", signedMode);

    SetSigned(signedMode);
    // The fake product installs the product at 8.0 each time.
    const FakeProductRun run = Start({});
    const QStringList script = Lines("script.txt");
    const QString report = run.Lines.join("\n") + "\n" + run.StandardError + "\n" + script.join("\n");
    EXPECT_EQ(run.ExitCode, 0) << report.toStdString();
    EXPECT_TRUE(script.contains("first press DOWNLOAD")) << report.toStdString();
    EXPECT_TRUE(script.contains("first state Update is Complete.")) << report.toStdString();
    EXPECT_EQ(Lines("patches.txt"), QStringList{"ran C_cirvanta81.exe|" + ProductArgs.split(u' ').join(u'|')})
        << report.toStdString();
    EXPECT_EQ(Version("CIRVANTA"), "8.1.0.0.0");
    EXPECT_EQ(Outside(), QStringList()) << report.toStdString();
    if (signedMode) {
      EXPECT_TRUE(run.StandardError.contains("The patch signatures are verified")) << report.toStdString();
    }
    QDir(outside_.path()).removeRecursively();
    QDir().mkpath(outside_.path());
  }
}

TEST_F(PlantedFilesTest, TheCopyOnAHandOverFileThatIsNoPlainSequenceRunsNothingAndHandsBackAFailure) {
  enum class HandOver { Fifo, LinkToADevice, NoPatches };
  const struct {
    const char* title;
    HandOver handOver;
  } rows[] = {
      {"a FIFO", HandOver::Fifo},
      {"a link to a device", HandOver::LinkToADevice},
      {"a sequence without patches", HandOver::NoPatches},
  };
  const QString handOver = TempFolder() + "/VBPStemp.dat";
  const QString program = QStringLiteral(R"(C:%Program Files%Ostrevia%Vaskor%)");
  const QString clone = "\\noanim \\clone{" + program + "Temp%VBPStemp.dat|" + program + "VKT.exe}";
  for (const bool signedMode : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(signedMode ? "signed: " : "unsigned: ") + row.title);
      ResetRecords();
      Serve(QString(), signedMode);
      ASSERT_TRUE(QDir().mkpath(TempFolder()));
      QFile::remove(handOver);
      switch (row.handOver) {
        case HandOver::Fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(handOver).constData(), 0644), 0); break;
        case HandOver::LinkToADevice:
          ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(handOver).constData()), 0);
          break;
        case HandOver::NoPatches:
          PatchSequenceFromORVServer().SaveToFile(R"(C:\Program Files\Ostrevia\Vaskor\Temp\VBPStemp.dat)");
          break;
      }
      QElapsedTimer clock;
      SetSigned(signedMode);
      clock.start();
      const FakeProductRun run = Start({clone});
      // The installed utility, started again by the copy, ends by itself.
      EXPECT_TRUE(Wait::PumpUntil(
          [&] {
            for (const QString& line : Lines("script.txt"))
              if (line.startsWith("return close")) return true;
            return false;
          },
          30000))
          << Lines("script.txt").join("\n").toStdString();
      const QStringList script = Lines("script.txt");
      const QString report = run.Lines.join("\n") + "\n" + run.StandardError + "\n" + script.join("\n");
      EXPECT_EQ(run.ExitCode, 0) << report.toStdString();
      EXPECT_LT(clock.elapsed(), 30000);
      EXPECT_TRUE(run.StandardError.contains("The hand-over file could not be read")) << report.toStdString();
      EXPECT_TRUE(script.contains("clone cancel-screen")) << report.toStdString();
      EXPECT_TRUE(script.contains("clone close PATCHINPROGRESS=0 CANCELED=1")) << report.toStdString();
      EXPECT_FALSE(script.contains("clone state Update is Complete.")) << report.toStdString();
      EXPECT_TRUE(Lines("patches.txt").isEmpty());
      EXPECT_EQ(Version("VKTProductGroup"), "1.0.0.0.0");
      QFile::remove(handOver);
    }
  }
}

}  // namespace
