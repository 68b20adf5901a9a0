// The fixture base of tests that start the built VKT.exe as a real process:
// a prefix of its own (TemporaryPrefix, so VASKOR_PREFIX names it for this
// process and for every program started with its environment) with only
// VKT.exe copied into the folder an installer puts it in. What the run needs
// beyond that (VKT.ini, hives, the environment's display) each test adds.
#pragma once
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QString>

#include "support/TemporaryPrefix.h"

class InstalledUtilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefix_.IsValid());
    ASSERT_TRUE(QDir().mkpath(InstallFolder()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VASKOR_BIN_DIR "/VKT.exe"), InstallFolder() + "/VKT.exe"));
  }

  // Linux path of C:\Program Files\Ostrevia\Vaskor in the prefix.
  QString InstallFolder() const { return prefix_.DriveC() + "/Program Files/Ostrevia/Vaskor"; }

  TemporaryPrefix prefix_;
};
