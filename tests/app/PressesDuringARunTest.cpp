// The installed VKT.exe on a private X server, updated by a person who keeps
// pressing while the update runs: DOWNLOAD starts the run, and while the
// patch file downloads (the test server holds the download until the
// presses are done) and again while the patch runs (it waits for a release
// file), the person presses REFRESH, where DOWNLOAD and the release-note
// links were, the history link, the message display, SETTINGS and its OK,
// and starts the utility a second time. None of it asks the server or
// starts a second run: the patch runs exactly once, the product ends at the
// offered version, and nothing runs after the run's end.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "core/RegistryModule.h"
#include "platform/Wait.h"
#include "platform/batch/BatchRunner.h"
#include "platform/batch/ProcessStart.h"
#include "support/UtilityOnDisplayTest.h"

namespace {

const QString WindowTitle = QStringLiteral("ORV Vaskor Utility");
// The DOWNLOAD pair's face of a normal offer, the bar while the files download
// and while patches run, the settings overlay's rows.
const QColor OfferGreen(0, 128, 0);
const QColor DownloadBarColour(0x56, 0xd0, 0xfe);
const QColor RunningGreen(0, 225, 0);
const QColor SettingRowGrey(239, 239, 239);
const QString RunBat = QStringLiteral(R"(C:\Program Files\Ostrevia\Vaskor\DownloadedPatches\run.bat)");
const QString PatchFile = QStringLiteral(VASKOR_BIN_DIR "/vkt-patch");

// Places in the window, in pixels (the window's twips / 15).
const QPoint RefreshFace(227, 458);
const QPoint SettingsFace(313, 458);
const QPoint SettingsOkFace(361, 459);  // on the settings overlay
const QPoint HistoryLink(327, 424);
const QPoint MessageDisplay(321, 306);
const QPoint ReleaseNotesLink(318, 155);
const QPoint SpecificVersionLink(552, 160);

class PressesDuringARunTest : public UtilityOnDisplayTest {
 protected:
  void SetUp() override {
    UtilityOnDisplayTest::SetUp();
    if (HasFatalFailure()) return;
    fixtures.Messages(ServerFixtures::Message("0.5"));
    const QString kbytes = QString::number(QFileInfo(PatchFile).size() / 1024);
    fixtures.ProductSequences({QStringLiteral("BEGIN PATCHSEQUENCE"), QStringLiteral("NORMALCAPTION=Version 9"),
                               QStringLiteral("BEGIN PATCH"), QStringLiteral("TITLE=Patch"),
                               QStringLiteral("FILEURL=http://127.0.0.1/vktpatch/p.exe"),
                               QStringLiteral("NEWVERSION=9.0"), QStringLiteral("FILESIZE=") + kbytes,
                               QStringLiteral("PRIORITY=0.5"),
                               QStringLiteral("COMMANDLINEARGS=/s /hang /group=CIRVANTA /version=9.0.0.0.0"),
                               QStringLiteral("END PATCH"), QStringLiteral("END PATCHSEQUENCE")});
    TestServer::Behaviour held;
    held.Held = true;
    server.SetFile(QStringLiteral("/vktpatch/p.exe"), PatchFile, held);
    record = demo->PrefixFolder() + QStringLiteral("/patches-ran.txt");
    release = demo->PrefixFolder() + QStringLiteral("/release-patch");
    environment.insert(QStringLiteral("VKT_PATCH_RECORD"), record);
    environment.insert(QStringLiteral("VKT_PATCH_RELEASE"), release);
  }
  void TearDown() override {
    ReleasePatch();
    BatchRunner::WaitForRunnerToEnd(RunBat, 10000);
    UtilityOnDisplayTest::TearDown();
  }
  void ReleasePatch() {
    QFile file(release);
    if (file.open(QIODevice::WriteOnly)) file.close();
  }
  QStringList PatchesRan() const {
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  static QString ProductVersion() {
    return RegistryModule::GetValueFromRegistry(
               QStringLiteral(R"(HKLM\Software\Ostrevia\Vaskor\Installed Groups\CIRVANTA\VersionString)"),
               VarType::String, false, Variant(QString()))
        .AsString();
  }
  QStringList RequestLines() const {
    QStringList lines;
    for (const QByteArray& request : server.Requests())
      lines << QString::fromLatin1(request.left(request.indexOf('\r')));
    return lines;
  }
  // A short pause with the test server answering.
  static void Settle(int ms) {
    Wait::PumpUntil([] { return false; }, ms, 20);
  }

  // Every press a person can make on the window, then a second start.
  void PressEverything(quint32 window, const QPoint& downloadFace) {
    const QPoint at = person.ScreenRect(window).topLeft();
    for (const QPoint& place :
         {RefreshFace, downloadFace, ReleaseNotesLink, SpecificVersionLink, HistoryLink, MessageDisplay, RefreshFace}) {
      ASSERT_TRUE(person.Click(at + place));
      Settle(150);
    }
    // The settings overlay opens (its light-grey rows show) and OK closes it.
    const auto settingsShown = [&] {
      const QImage look = person.Look(window);
      int grey = 0;
      for (int y = 0; y < look.height(); ++y)
        for (int x = 0; x < look.width(); ++x) grey += look.pixelColor(x, y) == SettingRowGrey;
      return grey > 10000;
    };
    ASSERT_TRUE(person.Click(at + SettingsFace));
    EXPECT_TRUE(Wait::PumpUntil(settingsShown, 5000, 20)) << "the press did not reach the window";
    ASSERT_TRUE(person.Click(at + SettingsOkFace));
    EXPECT_TRUE(Wait::PumpUntil([&] { return !settingsShown(); }, 5000, 20));

    // A second start brings this window forward and ends with status 0.
    const FakeProductRun second = demo->RunFakeProduct(
        {QStringLiteral("--no-install"), QStringLiteral("--timeout-ms"), QStringLiteral("20000")}, environment, 30000);
    EXPECT_EQ(second.ExitCode, 0) << Describe(second);
    EXPECT_EQ(second.Result(), QStringLiteral("0")) << Describe(second);
    EXPECT_TRUE(ProcessStart::IsAlive(utility));
    // Whatever the presses would have started has had time to ask the server.
    Settle(1000);
  }

  QString record;
  QString release;
};

TEST_F(PressesDuringARunTest, PressesDuringTheDownloadAndThePatchStartNothingAndThePatchRunsOnce) {
  const FakeProductRun first = demo->RunFakeProduct(
      {QStringLiteral("--until"), QStringLiteral("status"), QStringLiteral("--timeout-ms"), QStringLiteral("30000")},
      environment, 40000);
  ASSERT_EQ(first.ExitCode, 0) << Describe(first);
  utility = UtilityPid(first);
  ASSERT_TRUE(ProcessStart::IsAlive(utility));

  const XDisplayPerson::Sight offer = person.WaitToSee(WindowTitle, OfferGreen, QSize(20, 10), 30000);
  const quint32 window = offer.window;
  const QRect face = offer.where;
  ASSERT_NE(window, 0u) << "no offer on the screen";
  Settle(300);
  ASSERT_TRUE(person.Click(person.ScreenRect(window).topLeft() + face.center()));

  // The download is under way and held by the server.
  ASSERT_TRUE(Wait::PumpUntil([&] { return server.HasHeldConnection(); }, 15000, 20))
      << RequestLines().join(u'\n').toStdString();
  const QStringList beforePresses = RequestLines();
  ASSERT_TRUE(beforePresses.last().contains(QLatin1String("/vktpatch/p.exe")));
  const QByteArray body = [] {
    QFile file(PatchFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  const QByteArray reply = TestServer::HttpReply(200, body, "application/octet-stream");
  server.SendHeld(reply.left(reply.size() / 3));

  ASSERT_NO_FATAL_FAILURE(PressEverything(window, face.center()));
  EXPECT_EQ(RequestLines(), beforePresses) << "a press during the download asked the server";
  EXPECT_TRUE(PatchesRan().isEmpty());
  EXPECT_FALSE(XDisplayPerson::Where(person.Look(window), DownloadBarColour).isEmpty())
      << "the window no longer shows the download";

  // The rest of the file; the patch then starts and waits.
  server.SendHeld(reply.mid(reply.size() / 3));
  server.CloseHeld();
  ASSERT_TRUE(Wait::PumpUntil([&] { return !PatchesRan().isEmpty(); }, 20000, 20)) << "the patch did not start";
  ASSERT_TRUE(
      Wait::PumpUntil([&] { return !XDisplayPerson::Where(person.Look(window), RunningGreen).isEmpty(); }, 10000, 50))
      << "the window does not show the running patch";

  ASSERT_NO_FATAL_FAILURE(PressEverything(window, face.center()));
  EXPECT_EQ(RequestLines(), beforePresses) << "a press during the patch run asked the server";

  ReleasePatch();
  ASSERT_TRUE(Wait::PumpUntil([] { return ProductVersion() == QLatin1String("9.0.0.0.0"); }, 20000, 50));
  ASSERT_TRUE(BatchRunner::WaitForRunnerToEnd(RunBat, 10000));
  // No run resumes behind the finished one.
  Settle(2000);
  EXPECT_EQ(PatchesRan(), QStringList{QStringLiteral("ran p.exe|/s|/hang|/group=CIRVANTA|/version=9.0.0.0.0")});
  EXPECT_EQ(ProductVersion(), QStringLiteral("9.0.0.0.0"));
  EXPECT_EQ(RequestLines(), beforePresses);
  EXPECT_TRUE(ProcessStart::IsAlive(utility)) << "the window waits for the user after the run";
}

}  // namespace
