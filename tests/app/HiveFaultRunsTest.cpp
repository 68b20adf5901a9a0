// The installed utility on hives it cannot trust or cannot lock, as real
// processes started by the fake product, with the test server on loopback:
// - a machine hive cut off in the middle of its last value (a full disk, a
//   copy stopped half way) is damage: the run sends the server nothing of
//   it, names the hive on stderr and leaves the file as it is;
// - where no lock can be had (every flock fails, through an interposer
//   preloaded into the programs) no hive write goes on without its lock:
//   the run ends as one without the rights to write, naming the cause.
#include <gtest/gtest.h>

#include <QFile>

#include "support/DemoInstallation.h"
#include "support/ServerFixtures.h"
#include "support/TestServer.h"

namespace {

class HiveFaultRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixtures.IsValid());
    ASSERT_TRUE(server.Listen());
    server.SetFixtureFolder(fixtures.Folder());
    demo = std::make_unique<DemoInstallation>(DemoInstallation::LoopbackServerIni(server.Port()));
    ASSERT_TRUE(demo->IsValid()) << demo->Error().toStdString();
    const FakeProductRun install = demo->RunFakeProduct({QStringLiteral("--install-only")});
    ASSERT_EQ(install.ExitCode, 0) << Describe(install);
  }
  static std::string Describe(const FakeProductRun& run) {
    return (run.Lines.join(u'\n') + u'\n' + run.StandardError).toStdString();
  }
  QString MachineHive() const { return demo->PrefixFolder() + QStringLiteral("/system.reg"); }
  QByteArray Read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  FakeProductRun QuietStart(const QProcessEnvironment& env) const {
    return demo->RunFakeProduct({QStringLiteral("--no-install"), QStringLiteral("--switches"),
                                 QStringLiteral("\\quiet"), QStringLiteral("--timeout-ms"), QStringLiteral("30000")},
                                env, 40000);
  }

  ServerFixtures fixtures{QStringLiteral("CIR8")};
  TestServer server;
  std::unique_ptr<DemoInstallation> demo;
};

TEST_F(HiveFaultRunsTest, AMachineHiveCutInItsLastValueIsNotSentAndNotWrittenOver) {
  // The product's marketing variant is the hive's last line, cut after the
  // first digit of its last letter: read as far as it goes it would be
  // "STANDAR" and the byte 0x04.
  QByteArray hive = Read(MachineHive());
  const qsizetype at = hive.indexOf("\"MarketingVariant\"=");
  ASSERT_GE(at, 0) << hive.constData();
  const qsizetype end = hive.indexOf('\n', at);
  const QByteArray line = hive.mid(at, end - at + 1);
  ASSERT_TRUE(line.startsWith("\"MarketingVariant\"=hex(2):53,54,41,4e,44,41,52,44,00")) << line.constData();
  const qsizetype section = hive.lastIndexOf('[', at);
  const QByteArray key = hive.mid(section, hive.indexOf('\n', section) - section + 1);
  hive.remove(at, line.size());
  hive += key + "\"MarketingVariant\"=hex(2):53,54,41,4e,44,41,52,4";
  {
    QFile file(MachineHive());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(hive);
  }

  const FakeProductRun run = QuietStart(demo->Environment());
  ASSERT_EQ(run.ExitCode, 0) << Describe(run);
  EXPECT_EQ(run.Result(), QStringLiteral("0")) << Describe(run);
  for (const QByteArray& request : server.Requests())
    EXPECT_FALSE(request.contains("MV=STANDAR")) << request.constData();
  EXPECT_TRUE(run.StandardError.contains("The registry hive " + MachineHive() + " is damaged")) << Describe(run);
  EXPECT_EQ(Read(MachineHive()), hive);
}

TEST_F(HiveFaultRunsTest, WhereNoLockCanBeHadNoHiveIsWrittenAndTheCauseIsNamed) {
  const QString noLocks = QStringLiteral(VASKOR_BIN_DIR "/vkt-flockfails.so");
  ASSERT_TRUE(QFile::exists(noLocks));
  const QByteArray machine = Read(MachineHive());
  const QByteArray user = Read(demo->PrefixFolder() + QStringLiteral("/user.reg"));
  QProcessEnvironment env = demo->Environment();
  env.insert(QStringLiteral("LD_PRELOAD"), noLocks);

  const FakeProductRun run = QuietStart(env);
  ASSERT_EQ(run.ExitCode, 0) << Describe(run);
  EXPECT_EQ(run.Result(), QStringLiteral("0")) << Describe(run);
  EXPECT_TRUE(run.StandardError.contains("the machine-wide settings cannot be written: the registry hive " +
                                         MachineHive() + " cannot be written without its lock: " + MachineHive() +
                                         ".lock could not be locked (No locks available)"))
      << Describe(run);
  EXPECT_EQ(server.RequestCount(), 0);
  EXPECT_EQ(Read(MachineHive()), machine);
  EXPECT_EQ(Read(demo->PrefixFolder() + QStringLiteral("/user.reg")), user);
}

}  // namespace
