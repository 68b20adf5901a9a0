// The start-up and refresh steps of the engine against the loopback test
// server answering from a fixture folder of the test's own, so that the
// messages, the utility's own sequences (PC=VKT) and the product's
// sequences (PC=77PC) each get their reply. A view records the screens.
#pragma once
#include "doubles/FakeMachine.h"
#include "engine/EngineFixture.h"
#include "platform/SystemInfo.h"
#include "support/ServerFixtures.h"

class StartupFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_TRUE(fixtures.IsValid());
    InstallProduct();
    server.SetFixtureFolder(fixtures.Folder());
    SystemInfo::SetMachineProviderForTesting(&machine);
    run = std::make_unique<UpdateEngine>(*tool, screens);
  }
  void TearDown() override {
    run.reset();
    SystemInfo::SetMachineProviderForTesting(nullptr);
    EngineFixture::TearDown();
  }

  static FakeMachine Machine486() {
    FakeMachine machine;
    machine.CentralProcessor = {QStringLiteral("x86 Family 4 Model 8 Stepping 0"), 100, QStringLiteral("GenuineIntel")};
    machine.ProductName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    machine.Version = {6, 1, 0, QStringLiteral("#1 SMP Debian 6.1.55-1")};
    machine.MemoryBytes = 8ull * 1024 * 1024 * 1024;
    return machine;
  }

  void ServeSettings(const QStringList& lines) { ASSERT_TRUE(fixtures.Settings(lines)); }
  void ServeOwnSequences(const QStringList& lines) { ASSERT_TRUE(fixtures.OwnSequences(lines)); }
  void ServeProductSequences(const QStringList& lines) { ASSERT_TRUE(fixtures.ProductSequences(lines)); }
  void ServeMessages(const QStringList& lines) { ASSERT_TRUE(fixtures.Messages(lines)); }

  // The requests for one script (or file) path, oldest first.
  QList<QByteArray> RequestsFor(const QByteArray& path) const {
    QList<QByteArray> found;
    for (const QByteArray& request : server.Requests())
      if (request.startsWith("GET /" + path + "?") || request.startsWith("GET /" + path + " ")) found << request;
    return found;
  }
  // The query of a request line as it went on the wire.
  static QByteArray QueryOf(const QByteArray& request) {
    const QByteArray line = request.left(request.indexOf("\r\n"));
    const qsizetype start = line.indexOf('?');
    return start < 0 ? QByteArray() : line.mid(start + 1, line.lastIndexOf(' ') - start - 1);
  }

  ServerFixtures fixtures{QStringLiteral("77PC")};
  FakeMachine machine = Machine486();
  RecordingView screens;
  std::unique_ptr<UpdateEngine> run;
};
