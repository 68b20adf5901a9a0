// The fixture base of tests that run the utility's code against the
// loopback test server: a prefix of its own with real hives and the program
// folder C:\Vaskor, the process-wide state of core and server as a new
// process has it, and the server's host and port stored as an installer
// leaves them. Header-only because the test support library links only the
// platform layer; the test programs that include it link server.
#pragma once
#include <gtest/gtest.h>
#include <QFile>
#include <QString>

#include "core/CommandLineSwitches.h"
#include "core/ConstantsModule.h"
#include "core/ProcessValues.h"
#include "core/RegistryModule.h"
#include "core/StringTable.h"
#include "platform/files/VirtualDrive.h"
#include "server/ServerSettingsModule.h"
#include "support/TemporaryPrefix.h"
#include "support/TestServer.h"

class ServerPrefixTest : public ::testing::Test {
 protected:
  static inline const QString Machine = ConstantsModule::MachineBaseKey;
  static inline const QString User = ConstantsModule::UserBaseKey;
  static inline const QString Serial = QStringLiteral("VK1234-5678-90");
  static inline const QString StatusFileWindowsPath = QStringLiteral("C:\\status.dat");

  // The fixture's SetUp runs these two with ASSERT_NO_FATAL_FAILURE, the
  // first before anything is stored and the second once the server's
  // replies are in place (it starts listening).
  void PreparePrefix() {
    ASSERT_TRUE(prefix.IsValid());
    ResetProcess();
    prefix.PlaceProgramIn(QStringLiteral("Vaskor"));
  }
  // The utility then runs as started for the product Serial, with its
  // status file at StatusFileWindowsPath.
  void ListenAndStoreServer() {
    ASSERT_TRUE(server.Listen());
    Store(Machine + QStringLiteral("Settings\\ServerHost"), QStringLiteral("127.0.0.1"));
    Store(Machine + QStringLiteral("Settings\\ServerPort"), QString::number(server.Port()));
    CurrentID = Serial;
    MessageFilePath = StatusFileWindowsPath;
  }

  static void ResetProcess() {
    ConstantsModule::ResetForTesting();
    StringTable::ResetForTesting();
    ServerSettingsModule::ResetForTesting();
    ProcessValues::ResetForTesting();
    CommandLineSwitches::ResetForTesting();
  }

  static void Store(const QString& path, const Variant& value) {
    RegistryModule::StoreStringInRegistry(path, value, true, true);
  }

  QByteArray StatusFileBytes() const {
    QFile file(VirtualDrive::ToLinuxPath(StatusFileWindowsPath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  TemporaryPrefix prefix;
  TestServer server;
};
