// The installed VKT.exe with its real main window on a private X server:
// the fake product starts it interactively (the server host and port preset
// through VKT.ini, a stored location, the test server on loopback), the
// window appears under its title, centred, with the server's message and
// offer; a second start brings that window to the front and ends with
// status 0; a close from the window system ends the first copy. The screen
// is written to the build folder's screenshots/ for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <csignal>
#include <functional>

#include "platform/Wait.h"
#include "platform/batch/ProcessStart.h"
#include "support/Screenshots.h"
#include "support/UtilityOnDisplayTest.h"

namespace {

const QString WindowTitle = QStringLiteral("ORV Vaskor Utility");
// The DOWNLOAD pair's face of a normal offer: green.
const QColor OfferGreen(0, 128, 0);
// The bar's frame and its filled part while it downloads.
const QColor BarBlue(18, 12, 122);
const QColor DownloadBar(86, 208, 254);

// Pixels of that colour inside the rectangle of the picture.
int CountOf(const QImage& picture, const QRect& inside, const QColor& colour) {
  int n = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) n += picture.pixelColor(x, y) == colour;
  return n;
}

class MainWindowOnXvfbTest : public UtilityOnDisplayTest {
 protected:
  void SetUp() override {
    UtilityOnDisplayTest::SetUp();
    fixtures.Messages(ServerFixtures::Message("0.5"));
    fixtures.ProductSequences(ServerFixtures::Sequence("0.5"));
  }
  // The product starts the utility for the user, which stays with its window.
  void StartInteractively() {
    const FakeProductRun run = demo->RunFakeProduct(
        {QStringLiteral("--until"), QStringLiteral("status"), QStringLiteral("--timeout-ms"), QStringLiteral("30000")},
        environment, 40000);
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    utility = UtilityPid(run);
  }
};

TEST_F(MainWindowOnXvfbTest, TheInteractiveStartShowsTheWindowAndASecondStartRaisesIt) {
  // The product starts the utility for the user; the utility reports 0 at
  // once and stays with its window.
  const FakeProductRun first = demo->RunFakeProduct(
      {QStringLiteral("--until"), QStringLiteral("status"), QStringLiteral("--timeout-ms"), QStringLiteral("30000")},
      environment, 40000);
  ASSERT_EQ(first.ExitCode, 0) << Describe(first);
  EXPECT_EQ(first.Result(), QStringLiteral("0")) << Describe(first);
  utility = UtilityPid(first);
  ASSERT_TRUE(ProcessStart::IsAlive(utility)) << Describe(first);

  // The window is listed under its title, and once the connecting screen's
  // minimum time is over the offer's green button is on the screen.
  quint32 window = 0;
  QImage shown;
  ASSERT_TRUE(Wait::PumpUntil(
      [&] {
        window = person.ShownWindowTitled(WindowTitle);
        if (window == 0) return false;
        shown = person.Look(window);
        return !XDisplayPerson::Where(shown, OfferGreen).isEmpty();
      },
      30000, 50))
      << "window " << window;
  // Its first paint after the offer: look again a moment later.
  Wait::PumpUntil([] { return false; }, 300, 20);
  shown = person.Look(window);
  EXPECT_TRUE(shown.save(ScreenshotPath(QStringLiteral("xvfb-main-window.png"))));
  // Frameless, 640 x 480, centred on the 1024 x 768 screen.
  EXPECT_EQ(person.ScreenRect(window), QRect(192, 144, 640, 480));
  EXPECT_EQ(shown.pixelColor(320, 40), QColor(18, 12, 122)) << "the header band";

  // Another program's window comes in front of it.
  const quint32 other = xvfb.CreateWindow(QStringLiteral("Another program"));
  ASSERT_EQ(xvfb.StackingBottomToTop().last(), other);

  // A second start finds the first copy, brings its window to the front and
  // ends, reporting 0.
  const FakeProductRun second = demo->RunFakeProduct(
      {QStringLiteral("--no-install"), QStringLiteral("--timeout-ms"), QStringLiteral("20000")}, environment, 30000);
  ASSERT_EQ(second.ExitCode, 0) << Describe(second);
  EXPECT_EQ(second.Result(), QStringLiteral("0")) << Describe(second);
  EXPECT_EQ(second.All(QStringLiteral("status")), QStringList{QStringLiteral("0 3000")});
  EXPECT_TRUE(second.Lines.contains(QStringLiteral("utility-ended")));
  EXPECT_NE(UtilityPid(second), utility);
  EXPECT_EQ(xvfb.StackingBottomToTop().last(), window) << "the first copy's window is in front";
  EXPECT_TRUE(ProcessStart::IsAlive(utility));
  EXPECT_EQ(person.ShownWindowTitled(WindowTitle), window);

  // Closed from the window system, the first copy ends.
  person.AskToClose(window);
  EXPECT_TRUE(ProcessStart::WaitForEnd(utility, 10000));
  EXPECT_EQ(person.ShownWindowTitled(WindowTitle), 0u);
}

// The server resets the connection half way through the patch: the window
// turns to a failure screen (connect-failed when the run sees the error
// before the transfer's end, else the cancelled one), and the bar that stood
// over the download is gone with it instead of standing frozen at its last
// remaining time.
TEST_F(MainWindowOnXvfbTest, AConnectionResetDuringTheDownloadLeavesNoBarOnTheFailureScreen) {
  const TestServer::Behaviour reset{.ChunkBytes = 16384, .ChunkDelayMs = 60, .CutMidBody = true, .ResetAtCut = true};
  const QString patch = QStringLiteral(VASKOR_BIN_DIR "/vkt-patch");
  server.SetFile(QStringLiteral("/vktpatch/p.exe"), patch, reset);
  // The patch's true size, so the bar grows until the reset and the screen
  // holds still only after it.
  QStringList offer = ServerFixtures::Sequence("0.5");
  offer.replaceInStrings(QStringLiteral("FILESIZE=10"),
                         QStringLiteral("FILESIZE=") + QString::number(QFileInfo(patch).size() / 1024));
  fixtures.ProductSequences(offer);
  ASSERT_NO_FATAL_FAILURE(StartInteractively());

  quint32 window = 0;
  QImage shown;
  const auto lookUntil = [&](const std::function<bool()>& condition) {
    return Wait::PumpUntil(
        [&] {
          window = person.ShownWindowTitled(WindowTitle);
          if (window == 0) return false;
          shown = person.Look(window);
          return !shown.isNull() && condition();
        },
        30000, 40);
  };
  ASSERT_TRUE(lookUntil([&] { return XDisplayPerson::Where(shown, OfferGreen).width() >= 20; }));
  Wait::PumpUntil([] { return false; }, 300, 20);
  shown = person.Look(window);
  const QRect face = XDisplayPerson::Where(shown, OfferGreen);
  ASSERT_TRUE(person.Click(person.ScreenRect(window).topLeft() + face.center()));

  // The bar while the patch comes: frame and filled part.
  ASSERT_TRUE(lookUntil([&] { return !XDisplayPerson::Where(shown, DownloadBar).isEmpty(); })) << "no download bar";
  const QRect bar = XDisplayPerson::Where(shown, DownloadBar).adjusted(-4, -4, 40, 4);
  EXPECT_GT(CountOf(shown, bar, BarBlue), 0) << "the bar's frame while it downloads";

  // The end: the screen holds still for a moment.
  QImage still;
  QElapsedTimer stillFor;
  ASSERT_TRUE(lookUntil([&] {
    if (shown != still) {
      still = shown;
      stillFor.start();
      return false;
    }
    return stillFor.elapsed() >= 1000;
  }));
  EXPECT_TRUE(shown.save(ScreenshotPath(QStringLiteral("xvfb-download-reset.png"))));
  EXPECT_EQ(CountOf(shown, bar, DownloadBar), 0) << "the filled part still stands";
  EXPECT_EQ(CountOf(shown, bar, BarBlue), 0) << "the bar still stands";
}

// HELP on the demo installation opens its help file through the desktop's
// opener (a stand-in on PATH here that notes what it was given), as with a
// real installation, instead of saying that there is none.
TEST_F(MainWindowOnXvfbTest, HelpOnTheDemoInstallationOpensItsHelpFile) {
  const QString help = demo->ProgramFolder() + QStringLiteral("/VKT.hlp");
  ASSERT_TRUE(QFileInfo(help).isFile()) << "the demo installation ships its help file";
  const QString bin = demo->PrefixFolder() + QStringLiteral("/opener-bin");
  const QString noted = demo->PrefixFolder() + QStringLiteral("/opened.txt");
  ASSERT_TRUE(QDir().mkpath(bin));
  QFile opener(bin + QStringLiteral("/xdg-open"));
  ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
  opener.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >\"$0.tmp\" && mv \"$0.tmp\" '" + noted.toUtf8() + "'\n");
  opener.close();
  opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  environment.insert(QStringLiteral("PATH"), bin + u':' + environment.value(QStringLiteral("PATH")));

  ASSERT_NO_FATAL_FAILURE(StartInteractively());
  quint32 window = 0;
  ASSERT_TRUE(Wait::PumpUntil(
      [&] {
        window = person.ShownWindowTitled(WindowTitle);
        return window != 0 && !XDisplayPerson::Where(person.Look(window), OfferGreen).isEmpty();
      },
      30000, 50));
  // The HELP face: 1545, 6675 twips, 1125 x 390, in the window.
  ASSERT_TRUE(person.Click(person.ScreenRect(window).topLeft() + QPoint(140, 458)));
  ASSERT_TRUE(Wait::PumpUntil([&] { return QFile::exists(noted); }, 10000)) << "the opener was never started";
  QFile result(noted);
  ASSERT_TRUE(result.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(result.readAll()).trimmed(), help);
  EXPECT_TRUE(ProcessStart::IsAlive(utility));
}

}  // namespace
