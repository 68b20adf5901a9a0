// The installed VKT.exe's windows under a real window manager: openbox on a
// private Xvfb, as a desktop has one. The manager maps, frames and places
// the windows on its own time, so the layering the utility asks for must
// hold after the manager has done so: the main window stays above another
// program's window that opens later, and of the critical pop-ups of a quiet
// run the first one ends on top.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>

#include "platform/ProcessStart.h"
#include "platform/Wait.h"
#include "platform/X11WindowList.h"
#include "support/DemoInstallation.h"
#include "support/ServerFixtures.h"
#include "support/TestServer.h"
#include "support/XDisplayPerson.h"
#include "support/XvfbServer.h"

namespace {

const QString WindowTitle = QStringLiteral("ORV Vaskor Utility");
const QString PopupTitle = QStringLiteral("Important Message from ORV");

class LayeringUnderWindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
      GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    ASSERT_TRUE(xvfb.IsRunning()) << xvfb.Error().toStdString();
    ASSERT_TRUE(person.IsConnected());
    QProcessEnvironment wmEnvironment = QProcessEnvironment::systemEnvironment();
    wmEnvironment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb.DisplayName()));
    windowManager.setProcessEnvironment(wmEnvironment);
    windowManager.setStandardOutputFile(QProcess::nullDevice());
    windowManager.setStandardErrorFile(QProcess::nullDevice());
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(windowManager.waitForStarted(10000));
    X11WindowList list(xvfb.DisplayName());
    ASSERT_TRUE(Wait::PumpUntil([&] { return list.WindowManagerRunning(); }, 15000, 50)) << "openbox did not start";

    ASSERT_TRUE(fixtures.IsValid());
    server.SetFixtureFolder(fixtures.Folder());
    ASSERT_TRUE(server.Listen());
    demo = std::make_unique<DemoInstallation>(
        QStringList{QStringLiteral("Settings\\ServerHost=127.0.0.1"),
                    QStringLiteral("Settings\\ServerPort=%1").arg(server.Port())});
    ASSERT_TRUE(demo->IsValid()) << demo->Error().toStdString();
    environment = demo->Environment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb.DisplayName()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  }
  void TearDown() override {
    // The utility this test started must not outlive its X server.
    if (utility != 0 && ProcessStart::IsAlive(utility)) {
      ::kill(static_cast<pid_t>(utility), SIGKILL);
      ProcessStart::WaitForEnd(utility, 5000);
    }
    if (windowManager.state() != QProcess::NotRunning) {
      windowManager.terminate();
      if (!windowManager.waitForFinished(5000)) {
        windowManager.kill();
        windowManager.waitForFinished(5000);
      }
    }
  }
  // Starts the utility through the product and returns once the product's
  // wait is over; the utility goes on with its windows.
  void StartUtility(const QStringList& productArguments) {
    const FakeProductRun run = demo->RunFakeProduct(productArguments, environment, 40000);
    ASSERT_EQ(run.ExitCode, 0) << (run.Lines.join(u'\n') + u'\n' + run.StandardError).toStdString();
    utility = run.First(QStringLiteral("started")).section(u' ', 0, 0).toLongLong();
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
  // The condition holds now and still after the manager had time to act.
  static bool HoldsAndStays(const std::function<bool()>& condition) {
    if (!Wait::PumpUntil(condition, 20000, 50)) return false;
    Wait::PumpUntil([] { return false; }, 1500, 50);
    return condition();
  }

  XvfbServer xvfb;
  XDisplayPerson person{xvfb.DisplayName()};
  QProcess windowManager;
  ServerFixtures fixtures{QStringLiteral("CIR8")};
  TestServer server;
  std::unique_ptr<DemoInstallation> demo;
  QProcessEnvironment environment;
  qint64 utility = 0;
};

TEST_F(LayeringUnderWindowManagerTest, TheMainWindowStaysAboveAWindowThatOpensLater) {
  fixtures.Messages(ServerFixtures::Message("0.5"));
  fixtures.ProductSequences(ServerFixtures::Sequence("0.5"));
  StartUtility({QStringLiteral("--until"), QStringLiteral("status"), QStringLiteral("--timeout-ms"),
                QStringLiteral("30000")});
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
