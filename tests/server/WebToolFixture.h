// The web client against the loopback test server: an installation prefix
// of its own whose settings name the test server as the server host and
// port, a program folder with its download folder, and helpers that drive
// the server's side of a transfer piece by piece.
#pragma once
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <memory>

#include "core/ConstantsModule.h"
#include "core/RegistryModule.h"
#include "platform/Wait.h"
#include "platform/files/VirtualDrive.h"
#include "server/ORVWebTool.h"
#include "server/ServerSettingsModule.h"
#include "support/CorePrefixTest.h"
#include "support/TestServer.h"

class WebToolFixture : public CorePrefixTest {
 protected:
  void SetUp() override {
    CorePrefixTest::SetUp();
    ServerSettingsModule::ResetForTesting();
    PlaceProgramIn(QStringLiteral("Vaskor/DownloadedPatches"));
    PlaceProgramIn(QStringLiteral("Vaskor"));
    ASSERT_TRUE(server.Listen());
    UseServerHost(QStringLiteral("127.0.0.1"));
    tool = std::make_unique<ORVWebTool>();
  }
  void TearDown() override {
    tool.reset();
    ServerSettingsModule::ResetForTesting();
    CorePrefixTest::TearDown();
  }

  // The installation's settings as an installer (or VKT.ini) leaves them.
  void UseServerHost(const QString& host) {
    RegistryModule::StoreStringInRegistry(ConstantsModule::MachineBaseKey + QStringLiteral("Settings\\ServerHost"),
                                          Variant(host), true, false);
    RegistryModule::StoreStringInRegistry(ConstantsModule::MachineBaseKey + QStringLiteral("Settings\\ServerPort"),
                                          Variant(QString::number(server.Port())), true, false);
  }

  QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1") + path; }
  static QString DownloadFolder() { return QStringLiteral("C:\\Vaskor\\DownloadedPatches\\"); }
  static QByteArray ReadFile(const QString& windowsPath) {
    QFile file(VirtualDrive::ToLinuxPath(windowsPath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  static bool FileExists(const QString& windowsPath) { return QFile::exists(VirtualDrive::ToLinuxPath(windowsPath)); }
  static void WriteFile(const QString& windowsPath, const QByteArray& bytes) {
    QFile file(VirtualDrive::ToLinuxPath(windowsPath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  // Sends each piece on the held connection only once the client has taken
  // the one before as a received piece of its own, so the pieces the client
  // records are exactly these; then closes. Runs from the event loop while
  // the client waits in a synchronous fetch.
  void FeedPiecesWhenAsked(const QList<QByteArray>& pieces) {
    auto sent = std::make_shared<int>(0);
    auto* timer = new QTimer(&server);
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, pieces, sent] {
      if (!server.HasHeldConnection()) return;
      if (tool->DataRecievedCount() < *sent) return;
      if (*sent == pieces.size()) {
        server.CloseHeld();
        timer->deleteLater();
        return;
      }
      server.SendHeld(pieces[*sent]);
      ++*sent;
    });
    timer->start();
  }

  QStringList Errors() const {
    QStringList errors;
    for (qint16 i = 1; i <= tool->ErrorsCount(); ++i) errors << tool->ErrorMessage(i);
    return errors;
  }

  TestServer server;
  std::unique_ptr<ORVWebTool> tool;
};
