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
#include <csignal>

#include "platform/ProcessStart.h"
#include "platform/Wait.h"
#include "support/Screenshots.h"
#include "support/UtilityOnDisplayTest.h"

namespace {

const QString WindowTitle = QStringLiteral("ORV Vaskor Utility");
// The DOWNLOAD pair's face of a normal offer: green.
const QColor OfferGreen(0, 128, 0);

class MainWindowOnXvfbTest : public UtilityOnDisplayTest {
 protected:
  void SetUp() override {
    UtilityOnDisplayTest::SetUp();
    fixtures.Messages(ServerFixtures::Message("0.5"));
    fixtures.ProductSequences(ServerFixtures::Sequence("0.5"));
  }
};

TEST_F(MainWindowOnXvfbTest, TheInteractiveStartShowsTheWindowAndASecondStartRaisesIt) {
  // The product starts the utility for the user; the utility reports 0 at
  // once and stays with its window.
  const FakeProductRun first =
      demo->RunFakeProduct({QStringLiteral("--until"), QStringLiteral("status"), QStringLiteral("--timeout-ms"),
                            QStringLiteral("30000")},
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
  const FakeProductRun second =
      demo->RunFakeProduct({QStringLiteral("--no-install"), QStringLiteral("--timeout-ms"), QStringLiteral("20000")},
                           environment, 30000);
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

}  // namespace
