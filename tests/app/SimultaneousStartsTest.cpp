// Starts of the installed VKT.exe that arrive at the same instant, as real
// processes against the test server on loopback: quiet ones without a
// display, interactive ones on a private X server. In each round every
// start is held at the machine hive's lock (a holder takes it first), and
// all are let go together once each waits for it; the server holds the
// settings query until the others have ended. Exactly one start runs (the
// server sees one settings query and one message query in the round); every
// other ends with status 0, as a second copy does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <memory>
#include <vector>

#include "platform/Wait.h"
#include "support/LockHolder.h"
#include "support/UtilityOnDisplayTest.h"

namespace {

constexpr int kStarts = 6;

class SimultaneousStartsTest : public UtilityOnDisplayTest {
 protected:
  void SetUp() override {
    UtilityOnDisplayTest::SetUp();
    if (!LockHolder::Available()) GTEST_SKIP() << "no flock tool";
    const FakeProductRun install = demo->RunFakeProduct({QStringLiteral("--install-only")});
    ASSERT_EQ(install.ExitCode, 0) << Describe(install);
    fixtures.Messages(ServerFixtures::Message("0.5"));
    fixtures.ProductSequences(ServerFixtures::Sequence("0.5"));
  }

  // The flocks on this file that the kernel lists now: those held, or
  // those that processes wait for.
  static int LocksOn(const QString& file, bool waiting) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return 0;
    const QByteArray inode = ':' + QByteArray::number(static_cast<qulonglong>(st.st_ino)) + ' ';
    int n = 0;
    for (const QByteArray& line : locks.readAll().split('\n'))
      n += line.contains("FLOCK") && line.contains(inode) && line.contains("->") == waiting;
    return n;
  }

  QString StatusFile(int round, int start) const {
    return demo->DriveC() + QStringLiteral("/FakeProduct/start-%1-%2.dat").arg(round).arg(start);
  }
  QByteArray Status(int round, int start) const {
    QFile file(StatusFile(round, start));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("none");
  }
  qsizetype Requests(const char* part) const {
    qsizetype n = 0;
    for (const QByteArray& request : server.Requests()) n += request.contains(part);
    return n;
  }

  // One round: kStarts starts with the switches, let go together. The one
  // that runs is left running, held at the server's settings reply; the
  // result is its index (-1: not exactly one runs).
  int Round(int round, const QString& switches, const QProcessEnvironment& env) {
    server.ClearRequests();
    server.SetFile(QStringLiteral("/cgi-bin/serversettings.pl"),
                   fixtures.Folder() + QStringLiteral("/cgi-bin/serversettings.pl"),
                   TestServer::Behaviour{.Held = true});
    QDir().mkpath(demo->DriveC() + QStringLiteral("/FakeProduct"));
    const QString hiveLock = demo->PrefixFolder() + QStringLiteral("/system.reg.lock");
    LockHolder gate;
    EXPECT_TRUE(gate.Start(hiveLock));
    EXPECT_TRUE(Wait::PumpUntil([&] { return LocksOn(hiveLock, false) == 1; }, 10000));
    starts.clear();
    for (int i = 0; i < kStarts; ++i) {
      QFile::remove(StatusFile(round, i));
      auto p = std::make_unique<QProcess>();
      p->setProcessEnvironment(env);
      p->setProcessChannelMode(QProcess::ForwardedChannels);
      const QString line =
          QStringLiteral("\\s{FAKE0001} \\c{0} \\m{C:%FakeProduct%start-%1-%2.dat}").arg(round).arg(i) +
          (switches.isEmpty() ? QString() : u' ' + switches);
      p->start(demo->UtilityPath(), {line});
      EXPECT_TRUE(p->waitForStarted(10000));
      starts.push_back(std::move(p));
    }
    // Every start waits at the hive's lock: then they go on together.
    EXPECT_TRUE(Wait::PumpUntil([&] { return LocksOn(hiveLock, true) == kStarts; }, 30000))
        << LocksOn(hiveLock, true) << " of " << kStarts << " wait";
    gate.End();
    // All but one end, and that one waits for the server's settings; a
    // second query for them means a second run.
    const auto ended = [&] {
      int n = 0;
      for (const auto& p : starts) n += p->state() == QProcess::NotRunning;
      return n;
    };
    EXPECT_TRUE(Wait::PumpUntil(
        [&] { return Requests("serversettings.pl") > 1 || (ended() == kStarts - 1 && server.HasHeldConnection()); },
        30000));
    EXPECT_EQ(Requests("serversettings.pl"), 1);
    int running = -1;
    for (int i = 0; i < kStarts; ++i) {
      if (starts[i]->state() != QProcess::NotRunning) {
        if (running >= 0) return -1;
        running = i;
        continue;
      }
      EXPECT_EQ(starts[i]->exitCode(), 0) << "start " << i;
      EXPECT_EQ(Status(round, i), QByteArray("0\0", 2)) << "start " << i;
    }
    return ended() == kStarts - 1 && Requests("serversettings.pl") == 1 ? running : -1;
  }

  void LetTheSettingsGo() {
    ASSERT_TRUE(server.HasHeldConnection());
    server.SendHeld(TestServer::HttpReply(200, "<ORVVKT>\r\n</ORVVKT>\r\n"));
    server.CloseHeld();
  }

  void TearDown() override {
    for (const auto& p : starts)
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    UtilityOnDisplayTest::TearDown();
  }

  std::vector<std::unique_ptr<QProcess>> starts;
};

TEST_F(SimultaneousStartsTest, OfQuietStartsAtTheSameInstantExactlyOneRuns) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int running = Round(round, QStringLiteral("\\quiet"), demo->EnvironmentWithoutDisplay());
    ASSERT_GE(running, 0);
    LetTheSettingsGo();
    QProcess& run = *starts[running];
    ASSERT_TRUE(Wait::PumpUntil([&] { return run.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(Status(round, running), QByteArray("0\0", 2));
    EXPECT_EQ(Requests("OP=GETMSG"), 1);
  }
}

TEST_F(SimultaneousStartsTest, OfInteractiveStartsAtTheSameInstantExactlyOneShowsItsWindow) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int running = Round(round, QString(), environment);
    ASSERT_GE(running, 0);
    EXPECT_EQ(Status(round, running), QByteArray("0\0", 2));
    LetTheSettingsGo();
    ASSERT_TRUE(server.WaitForRequestCount(4, 30000));
    quint32 window = 0;
    ASSERT_TRUE(Wait::PumpUntil(
        [&] { return (window = person.ShownWindowTitled(QStringLiteral("ORV Vaskor Utility"))) != 0; }, 30000));
    ASSERT_TRUE(Wait::PumpUntil([&] { return Requests("OP=GETPATCHES") >= 2; }, 30000));
    EXPECT_EQ(Requests("OP=GETMSG"), 1);
    QProcess& run = *starts[running];
    person.AskToClose(window);
    ASSERT_TRUE(Wait::PumpUntil([&] { return run.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(person.ShownWindowTitled(QStringLiteral("ORV Vaskor Utility")), 0u);
  }
}

}  // namespace
