// The installed VKT.exe ended while it downloads a patch, on a private X
// server: the person presses DOWNLOAD, the test server sends the header and
// the first part of the file and then holds the rest, and the utility is
// ended in each way a desktop ends it: the close cross with the pointer and
// "Yes" (Return) in the question, SIGTERM (a log-out, also while the close's
// question is open), SIGHUP, SIGINT, and SIGKILL followed by a new start. None leaves its hidden partial file in
// DownloadedPatches (after SIGKILL, the new start removes it); the product
// read its status 0 at the start and no later status was written; the hives
// still read as before. A second start while a copy downloads leaves that
// copy's partial file alone. SIGTERM to the self-update copy clone.exe while
// it downloads the utility's own patch leaves nothing either, and SIGTERM
// during the patch run ends the utility while the patch runs on to its end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <csignal>

#include "core/RegistryModule.h"
#include "core/Variant.h"
#include "platform/Wait.h"
#include "platform/batch/ProcessStart.h"
#include "platform/files/SafeFile.h"
#include "support/UtilityOnDisplayTest.h"

namespace {

const QString WindowTitle = QStringLiteral("ORV Vaskor Utility");
// The boxes' "/DEFAULT/" title, resource string 101.
const QString BoxTitle = QStringLiteral("Vaskor Utility");
const QColor OfferGreen(0, 128, 0);
const QString VersionValue = QStringLiteral(R"(HKLM\Software\Ostrevia\Vaskor\Installed Groups\CIRVANTA\VersionString)");
constexpr quint32 KeyReturn = 0xff0d;
// The middle of the close cross's face (9225, 105, 285 x 285 twips).
const QPoint CrossMiddle((9225 * 2 + 285) / 30, (105 * 2 + 285) / 30);

class EndingDuringADownloadTest : public UtilityOnDisplayTest {
 protected:
  void SetUp() override {
    UtilityOnDisplayTest::SetUp();
    if (HasFatalFailure()) return;
    fixtures.ProductSequences(ServerFixtures::Sequence("0.5"));
    TestServer::Behaviour held;
    held.Held = true;
    server.SetFile(QStringLiteral("/vktpatch/p.exe"), QStringLiteral(VASKOR_BIN_DIR "/vkt-patch"), held);
  }
  void TearDown() override {
    // A patch left waiting ends with its runner.
    if (!release.isEmpty()) QFile(release).open(QIODevice::WriteOnly);
    UtilityOnDisplayTest::TearDown();
  }

  static QString Version() {
    return RegistryModule::GetValueFromRegistry(VersionValue, VarType::String, false, Variant(QString())).AsString();
  }
  QString DownloadFolder() const { return demo->ProgramFolder() + QStringLiteral("/DownloadedPatches"); }
  QString StatusFile() const { return demo->DriveC() + QStringLiteral("/FakeProduct/VKTStatus.dat"); }
  // The hidden temporaries of the safe-file layer in the download folder.
  QStringList Partials() const {
    QStringList found;
    for (const QString& name : QDir(DownloadFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System))
      if (SafeFile::IsReplacementTemporary(name)) found << name;
    return found;
  }

  // An interactive start by the product, which reads status 0 at once; the
  // connecting screen without its minimum time.
  qint64 StartInteractive() {
    const FakeProductRun run =
        demo->RunFakeProduct({QStringLiteral("--until"), QStringLiteral("status"), QStringLiteral("--timeout-ms"),
                              QStringLiteral("30000"), QStringLiteral("--switches"), QStringLiteral(R"(\noanim)")},
                             environment, 40000);
    EXPECT_EQ(run.ExitCode, 0) << Describe(run);
    EXPECT_EQ(run.Result(), QStringLiteral("0")) << Describe(run);
    return UtilityPid(run);
  }

  // The process whose program is this file; 0 if none.
  static qint64 ProcessOf(const QString& program) {
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      bool number = false;
      const qint64 pid = entry.toLongLong(&number);
      if (number && QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget() == wanted)
        return pid;
    }
    return 0;
  }

  // Starts the utility and presses DOWNLOAD once the offer shows.
  void StartAndPressDownload() {
    utility = StartInteractive();
    ASSERT_TRUE(ProcessStart::IsAlive(utility));
    // The product's installer wrote the version before it started the utility.
    versionBefore = Version();
    const XDisplayPerson::Sight offer = person.WaitToSee(WindowTitle, OfferGreen, QSize(20, 10), 30000);
    window = offer.window;
    ASSERT_NE(window, 0u) << "the offer did not show";
    ASSERT_TRUE(person.Click(person.ScreenRect(window).topLeft() + offer.where.center()));
  }
  // Starts the utility, presses DOWNLOAD and returns once the first part of
  // the file stands in its hidden partial file, the rest held back.
  void StartADownload() {
    StartAndPressDownload();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Wait::PumpUntil([&] { return server.HasHeldConnection(); }, 30000, 20)) << "no download began";
    SendThePartialFile();
  }
  void SendThePartialFile() {
    server.SendHeld("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + QByteArray(64 * 1024, 'x'));
    ASSERT_TRUE(Wait::PumpUntil(
        [&] {
          const QStringList partial = Partials();
          return partial.size() == 1 && QFileInfo(DownloadFolder() + u'/' + partial.first()).size() > 0;
        },
        30000, 20))
        << "no partial file: "
        << QDir(DownloadFolder()).entryList(QDir::AllEntries | QDir::Hidden).join(u' ').toStdString();
  }

  // The close cross; returns once its question is on the screen.
  void AskByTheCross() {
    ASSERT_TRUE(person.Click(person.ScreenRect(window).topLeft() + CrossMiddle));
    ASSERT_TRUE(Wait::PumpUntil([&] { return (box = person.ShownWindowTitled(BoxTitle)) != 0; }, 30000, 20))
        << "the question did not show";
  }
  // The close cross, then Return on the question, whose default is "Yes".
  void CloseByTheCross() {
    AskByTheCross();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(person.MoveTo(person.ScreenRect(box).center()));
    Wait::PumpUntil([&] { return person.FocusedWindow() == box; }, 5000, 20);
    ASSERT_TRUE(person.PressKey(KeyReturn));
  }

  void ExpectEndedLeavingNothing(const char* how) { ExpectEndedLeavingNothingBut(how, QString()); }
  // The same where one download was whole: that file is the only one.
  void ExpectEndedLeavingNothingBut(const char* how, const QString& whole) {
    SCOPED_TRACE(how);
    EXPECT_TRUE(ProcessStart::WaitForEnd(utility, 20000)) << "the utility did not end";
    EXPECT_TRUE(Wait::PumpUntil([&] { return !server.HasHeldConnection(); }, 10000, 20));
    EXPECT_EQ(Partials(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(DownloadFolder() + QStringLiteral("/p.exe")));
    if (!whole.isEmpty()) {
      EXPECT_TRUE(QFileInfo::exists(DownloadFolder() + u'/' + whole));
    }
    EXPECT_FALSE(QFileInfo::exists(StatusFile())) << "a status was written after the start's 0";
    EXPECT_EQ(Version(), versionBefore);
    EXPECT_FALSE(versionBefore.isEmpty());
  }

  quint32 window = 0;
  quint32 box = 0;
  QString versionBefore;
  QString release;
};

TEST_F(EndingDuringADownloadTest, TheCloseCrossAndYesLeaveNoPartialFile) {
  StartADownload();
  if (HasFatalFailure()) return;
  CloseByTheCross();
  if (HasFatalFailure()) return;
  ExpectEndedLeavingNothing("the close cross");
}

TEST_F(EndingDuringADownloadTest, TerminationSignalsEndLikeTheCloseAndLeaveNoPartialFile) {
  const struct {
    const char* how;
    int signal;
    bool questionOpen;  // the close's question waits for an answer
  } cases[] = {{"SIGTERM", SIGTERM, false},
               {"SIGHUP", SIGHUP, false},
               {"SIGINT", SIGINT, false},
               {"SIGTERM with the close's question open", SIGTERM, true}};
  for (const auto& c : cases) {
    StartADownload();
    if (HasFatalFailure()) return;
    if (c.questionOpen) AskByTheCross();
    if (HasFatalFailure()) return;
    ASSERT_EQ(::kill(static_cast<pid_t>(utility), c.signal), 0);
    ExpectEndedLeavingNothing(c.how);
  }
}

TEST_F(EndingDuringADownloadTest, AKilledDownloadsPartialFileIsRemovedByTheNextStart) {
  StartADownload();
  if (HasFatalFailure()) return;
  ASSERT_EQ(::kill(static_cast<pid_t>(utility), SIGKILL), 0);
  ASSERT_TRUE(ProcessStart::WaitForEnd(utility, 20000));
  ASSERT_EQ(Partials().size(), 1) << "a kill cannot be handled: the partial file stays until the next start";

  // The next start: the product starts the utility quietly, as it does
  // after its own start.
  const FakeProductRun next = demo->RunFakeProduct(
      {QStringLiteral("--no-install"), QStringLiteral("--switches"), QStringLiteral(R"(\quiet)")}, environment, 40000);
  EXPECT_EQ(next.ExitCode, 0) << Describe(next);
  EXPECT_EQ(Partials(), QStringList()) << Describe(next);
  EXPECT_EQ(Version(), versionBefore);
}

TEST_F(EndingDuringADownloadTest, ASecondStartLeavesTheRunningCopysPartialFileAlone) {
  StartADownload();
  if (HasFatalFailure()) return;
  const QString partial = DownloadFolder() + u'/' + Partials().first();
  struct stat before {};
  ASSERT_EQ(::lstat(QFile::encodeName(partial).constData(), &before), 0);

  const FakeProductRun second = demo->RunFakeProduct(
      {QStringLiteral("--no-install"), QStringLiteral("--timeout-ms"), QStringLiteral("30000")}, environment, 40000);
  EXPECT_EQ(second.Result(), QStringLiteral("0")) << Describe(second);
  EXPECT_TRUE(ProcessStart::IsAlive(utility));
  struct stat after {};
  ASSERT_EQ(::lstat(QFile::encodeName(partial).constData(), &after), 0) << "the live download's file was removed";
  EXPECT_EQ(after.st_ino, before.st_ino);

  ASSERT_EQ(::kill(static_cast<pid_t>(utility), SIGTERM), 0);
  ExpectEndedLeavingNothing("SIGTERM after the second start");
}

TEST_F(EndingDuringADownloadTest, TheSelfUpdateCopyEndedBySIGTERMLeavesNoPartialFile) {
  fixtures.ProductSequences({});
  fixtures.OwnSequences({QStringLiteral("BEGIN PATCHSEQUENCE"), QStringLiteral("NORMALCAPTION=Vaskor 1.1"),
                         QStringLiteral("BEGIN PATCH"), QStringLiteral("TITLE=Vaskor"),
                         QStringLiteral("FILEURL=http://127.0.0.1/vktpatch/v.exe"), QStringLiteral("NEWVERSION=1.1"),
                         QStringLiteral("FILESIZE=10"), QStringLiteral("PRIORITY=0.5"), QStringLiteral("END PATCH"),
                         QStringLiteral("END PATCHSEQUENCE")});
  TestServer::Behaviour held;
  held.Held = true;
  server.SetFile(QStringLiteral("/vktpatch/v.exe"), QStringLiteral(VASKOR_BIN_DIR "/vkt-patch"), held);
  StartADownload();
  if (HasFatalFailure()) return;
  // The download is the copy's: the utility handed over to it and ended.
  const QString copy = demo->ProgramFolder() + QStringLiteral("/clone.exe");
  utility = ProcessOf(copy);
  ASSERT_NE(utility, 0) << "no clone.exe runs";
  ASSERT_EQ(::kill(static_cast<pid_t>(utility), SIGTERM), 0);
  ExpectEndedLeavingNothing("SIGTERM to the copy");
}

// The patch's own process is the batch runner's, not the utility's: the
// utility ends at once, and the patch runs on to its end.
TEST_F(EndingDuringADownloadTest, SIGTERMDuringThePatchRunEndsTheUtilityAndLeavesThePatchRunning) {
  fixtures.ProductSequences(
      {QStringLiteral("BEGIN PATCHSEQUENCE"), QStringLiteral("NORMALCAPTION=Version 9"), QStringLiteral("BEGIN PATCH"),
       QStringLiteral("TITLE=Patch"), QStringLiteral("FILEURL=http://127.0.0.1/vktpatch/q.exe"),
       QStringLiteral("NEWVERSION=9.0"), QStringLiteral("FILESIZE=10"), QStringLiteral("PRIORITY=0.5"),
       QStringLiteral("COMMANDLINEARGS=/s /hang /group=CIRVANTA /version=9.0.0.0.0"), QStringLiteral("END PATCH"),
       QStringLiteral("END PATCHSEQUENCE")});
  server.SetFile(QStringLiteral("/vktpatch/q.exe"), QStringLiteral(VASKOR_BIN_DIR "/vkt-patch"));
  const QString record = demo->PrefixFolder() + QStringLiteral("/patches.txt");
  release = demo->PrefixFolder() + QStringLiteral("/release");
  environment.insert(QStringLiteral("VKT_PATCH_RECORD"), record);
  environment.insert(QStringLiteral("VKT_PATCH_RELEASE"), release);
  StartAndPressDownload();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Wait::PumpUntil([&] { return QFileInfo(record).size() > 0; }, 30000, 20)) << "the patch did not start";

  ASSERT_EQ(::kill(static_cast<pid_t>(utility), SIGTERM), 0);
  ExpectEndedLeavingNothingBut("SIGTERM during the patch run", QStringLiteral("q.exe"));
  QFile(release).open(QIODevice::WriteOnly);
  EXPECT_TRUE(Wait::PumpUntil([&] { return Version() == QStringLiteral("9.0.0.0.0"); }, 30000, 50))
      << "the patch did not run to its end";
}

}  // namespace
