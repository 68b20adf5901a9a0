// A fresh installation prefix for one test: its own hives and drive_c in a
// temporary folder, and no string table or folder state from earlier tests.
#pragma once
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/ConstantsModule.h"
#include "core/StringTable.h"

class ServerTestPrefix : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefix_.isValid());
    qputenv("VASKOR_PREFIX", prefix_.path().toUtf8());
    ConstantsModule::ResetForTesting();
    StringTable::ResetForTesting();
  }
  void TearDown() override {
    ConstantsModule::ResetForTesting();
    StringTable::ResetForTesting();
    qunsetenv("VASKOR_PREFIX");
  }
  QString Prefix() const { return prefix_.path(); }

 private:
  QTemporaryDir prefix_;
};
