// The installed VKT.exe's windows under a real window manager: openbox on a
// private Xvfb, as a desktop has one. The manager maps, frames and places
// the windows on its own time, so the layering the utility asks for must
// hold after the manager has done so: the main window stays above another
// program's window that opens later, and of the critical pop-ups of a quiet
// run the first one ends on top.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include "platform/Wait.h"
#include "platform/x11/X11WindowList.h"
#include "support/OpenboxSession.h"
#include "support/UtilityOnDisplayTest.h"

namespace {

const QString WindowTitle = QStringLiteral("ORV Vaskor Utility");
const QString PopupTitle = QStringLiteral("Important Message from ORV");
// The message boxes' "/DEFAULT/" title, resource string 101.
const QString BoxTitle = QStringLiteral("Vaskor Utility");

class LayeringUnderWindowManagerTest : public UtilityOnDisplayTest {
 protected:
  void SetUp() override {
    if (!OpenboxSession::Installed()) GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    UtilityOnDisplayTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(windowManager.Start(xvfb.DisplayName())) << "openbox did not start";
  }
  void TearDown() override {
    // A patch left waiting ends, and the utility this test started must not
    // outlive its X server.
    if (!releasePatch.isEmpty()) {
      QFile release(releasePatch);
      if (release.open(QIODevice::WriteOnly)) release.close();
      // The released patch records its version and ends with its runner.
      Wait::PumpUntil([] { return false; }, 1000, 50);
    }
    UtilityOnDisplayTest::TearDown();
  }
  // Starts the utility through the product and returns once the product's
  // wait is over; the utility goes on with its windows.
  void StartUtility(const QStringList& productArguments) {
    const FakeProductRun run = demo->RunFakeProduct(productArguments, environment, 40000);
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    utility = UtilityPid(run);
    ASSERT_TRUE(ProcessStart::IsAlive(utility));
  }
  // The windows with this title on the screen, topmost first, as the
  // manager stacks them.
  QVector<quint32> Stacked(const QString& title) {
    QVector<quint32> windows;
    for (const TopLevelWindow& w : X11WindowList(xvfb.DisplayName()).TopLevelWindows())
      if (w.Title == title && !person.ScreenRect(w.Handle).isEmpty()) windows << w.Handle;
    return windows;
  }
  // The windows as the manager stacks them, for a failure's message.
  std::string DescribeStacking() {
    QStringList lines;
    for (const TopLevelWindow& w : X11WindowList(xvfb.DisplayName()).TopLevelWindows()) {
      const QRect r = person.ScreenRect(w.Handle);
      lines << QStringLiteral("%1 \"%2\" %3x%4+%5+%6")
                   .arg(w.Handle)
                   .arg(w.Title)
                   .arg(r.width())
                   .arg(r.height())
                   .arg(r.x())
                   .arg(r.y());
    }
    return ("topmost first:\n" + lines.join(u'\n')).toStdString();
  }
  // The condition holds now and still after the manager had time to act.
  static bool HoldsAndStays(const std::function<bool()>& condition) {
    if (!Wait::PumpUntil(condition, 20000, 50)) return false;
    Wait::PumpUntil([] { return false; }, 1500, 50);
    return condition();
  }

  // Ends with the test, before its X server.
  OpenboxSession windowManager;
  QString releasePatch;
};

TEST_F(LayeringUnderWindowManagerTest, TheMainWindowStaysAboveAWindowThatOpensLater) {
  fixtures.Messages(ServerFixtures::Message("0.5"));
  fixtures.ProductSequences(ServerFixtures::Sequence("0.5"));
  StartUtility(
      {QStringLiteral("--until"), QStringLiteral("status"), QStringLiteral("--timeout-ms"), QStringLiteral("30000")});
  // Once the refresh is over (the offer's green DOWNLOAD face shows) the
  // window waits for the user.
  quint32 window = 0;
  ASSERT_TRUE(Wait::PumpUntil(
      [&] {
        const QVector<quint32> shown = Stacked(WindowTitle);
        window = shown.isEmpty() ? 0 : shown.first();
        return window != 0 && !XDisplayPerson::Where(person.Look(window), QColor(0, 128, 0)).isEmpty();
      },
      30000, 50));

  const quint32 other = xvfb.CreateWindow(QStringLiteral("Another program"));
  const auto aboveTheOther = [&] {
    const QVector<quint32> order = Stacked(WindowTitle) + Stacked(QStringLiteral("Another program"));
    QVector<quint32> all;
    for (const TopLevelWindow& w : X11WindowList(xvfb.DisplayName()).TopLevelWindows()) all << w.Handle;
    return order.size() == 2 && all.indexOf(window) >= 0 && all.indexOf(other) >= 0 &&
           all.indexOf(window) < all.indexOf(other);
  };
  EXPECT_TRUE(HoldsAndStays(aboveTheOther)) << "the waiting main window is in the topmost layer";
}

// While a patch runs, a close from the window manager asks first: the box
// stands above the main window, which has left the topmost layer for it.
TEST_F(LayeringUnderWindowManagerTest, TheQuestionBoxStandsAboveTheMainWindow) {
  fixtures.ProductSequences(
      {QStringLiteral("BEGIN PATCHSEQUENCE"), QStringLiteral("NORMALCAPTION=Version 9"), QStringLiteral("BEGIN PATCH"),
       QStringLiteral("TITLE=Patch"), QStringLiteral("FILEURL=http://127.0.0.1/vktpatch/p.exe"),
       QStringLiteral("NEWVERSION=9.0"), QStringLiteral("FILESIZE=10"), QStringLiteral("PRIORITY=0.5"),
       QStringLiteral("COMMANDLINEARGS=/s /hang /group=CIRVANTA /version=9.0.0.0.0"), QStringLiteral("END PATCH"),
       QStringLiteral("END PATCHSEQUENCE")});
  server.SetFile(QStringLiteral("/vktpatch/p.exe"), QStringLiteral(VASKOR_BIN_DIR "/vkt-patch"));
  releasePatch = demo->PrefixFolder() + QStringLiteral("/release-patch");
  environment.insert(QStringLiteral("VKT_PATCH_RELEASE"), releasePatch);
  StartUtility(
      {QStringLiteral("--until"), QStringLiteral("status"), QStringLiteral("--timeout-ms"), QStringLiteral("30000")});

  // DOWNLOAD, then the patch runs (and waits) with the bar in its green.
  quint32 window = 0;
  QRect face;
  ASSERT_TRUE(Wait::PumpUntil(
      [&] {
        const QVector<quint32> shown = Stacked(WindowTitle);
        window = shown.isEmpty() ? 0 : shown.first();
        face = window == 0 ? QRect() : XDisplayPerson::Where(person.Look(window), QColor(0, 128, 0));
        return face.width() >= 20 && face.height() >= 10;
      },
      30000, 50));
  ASSERT_TRUE(person.Click(person.ScreenRect(window).topLeft() + face.center()));
  ASSERT_TRUE(Wait::PumpUntil([&] { return !XDisplayPerson::Where(person.Look(window), QColor(0, 225, 0)).isEmpty(); },
                              30000, 50))
      << "the patch did not start";

  person.AskToClose(window);
  const auto boxOnTop = [&] {
    QVector<quint32> all;
    for (const TopLevelWindow& w : X11WindowList(xvfb.DisplayName()).TopLevelWindows()) all << w.Handle;
    const QVector<quint32> boxes = Stacked(BoxTitle);
    return boxes.size() == 1 && all.indexOf(boxes.first()) >= 0 && all.indexOf(window) >= 0 &&
           all.indexOf(boxes.first()) < all.indexOf(window);
  };
  EXPECT_TRUE(HoldsAndStays(boxOnTop)) << DescribeStacking();
}

TEST_F(LayeringUnderWindowManagerTest, TheFirstPopupOfTheCascadeEndsOnTop) {
  fixtures.Settings({QStringLiteral("AllowPopups=1")});
  QStringList messages;
  for (int id = 1; id <= 3; ++id)
    messages << QStringLiteral("BEGIN MESSAGE") << QStringLiteral("ID=%1").arg(id)
             << QStringLiteral("TITLE=Critical %1").arg(id) << QStringLiteral("CONTENTS=Message number %1").arg(id)
             << QStringLiteral("PRIORITY=1") << QStringLiteral("SORTORDER=%1").arg(id) << QStringLiteral("END MESSAGE");
  fixtures.Messages(messages);
  // A quiet run reports the critical messages (status 1) and shows them.
  StartUtility({QStringLiteral("--switches"), QStringLiteral("\\quiet"), QStringLiteral("--until"),
                QStringLiteral("status"), QStringLiteral("--timeout-ms"), QStringLiteral("30000")});

  // The cascade runs right and down from the first pop-up: the first one
  // stands furthest left.
  const auto firstOnTop = [&] {
    const QVector<quint32> popups = Stacked(PopupTitle);
    if (popups.size() != 3) return false;
    const int topX = person.ScreenRect(popups.first()).x();
    for (const quint32 p : popups)
      if (person.ScreenRect(p).x() < topX) return false;
    return true;
  };
  ASSERT_TRUE(Wait::PumpUntil([&] { return Stacked(PopupTitle).size() == 3; }, 30000, 50));
  EXPECT_TRUE(HoldsAndStays(firstOnTop));
}

}  // namespace
