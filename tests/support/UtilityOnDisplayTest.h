// The fixture base of tests that watch the installed VKT.exe's windows on a
// private X server: Xvfb, a person at it, the test server on loopback with a
// fixture folder of the test's own (product code CIR8), a demo installation
// whose VKT.ini names that server, and the environment that puts the
// utility on the display. The utility started last is ended with the test.
#pragma once
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "platform/batch/ProcessStart.h"
#include "support/DemoInstallation.h"
#include "support/ServerFixtures.h"
#include "support/TestServer.h"
#include "support/XDisplayPerson.h"
#include "support/XvfbServer.h"

class UtilityOnDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.IsRunning()) << xvfb.Error().toStdString();
    ASSERT_TRUE(person.IsConnected());
    ASSERT_TRUE(fixtures.IsValid());
    server.SetFixtureFolder(fixtures.Folder());
    ASSERT_TRUE(server.Listen());
    demo = std::make_unique<DemoInstallation>(DemoInstallation::LoopbackServerIni(server.Port()));
    ASSERT_TRUE(demo->IsValid()) << demo->Error().toStdString();
    environment = demo->EnvironmentOnDisplay(xvfb.DisplayName());
  }
  void TearDown() override {
    // A copy a failed test left open must not outlive its X server.
    if (utility != 0 && ProcessStart::IsAlive(utility)) {
      ::kill(static_cast<pid_t>(utility), SIGKILL);
      ProcessStart::WaitForEnd(utility, 5000);
    }
  }
  static std::string Describe(const FakeProductRun& run) {
    return (run.Lines.join(u'\n') + u'\n' + run.StandardError).toStdString();
  }
  static qint64 UtilityPid(const FakeProductRun& run) {
    return run.First(QStringLiteral("started")).section(u' ', 0, 0).toLongLong();
  }

  XvfbServer xvfb;
  XDisplayPerson person{xvfb.DisplayName()};
  ServerFixtures fixtures{QStringLiteral("CIR8")};
  TestServer server;
  std::unique_ptr<DemoInstallation> demo;
  QProcessEnvironment environment;
  qint64 utility = 0;
};
