// An installation prefix of its own for one test: a temporary folder named by
// VASKOR_PREFIX (so drive C:, the hives and the program folder live there),
// removed with everything in it when the test ends. PrefixTest is the
// fixture base of tests that each run in such a prefix; CorePrefixTest.h
// adds the reset of the core's process-wide state.
#pragma once
#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

#include "platform/files/VirtualDrive.h"

class TemporaryPrefix {
 public:
  TemporaryPrefix() : previous_(qgetenv("VASKOR_PREFIX")), hadPrevious_(qEnvironmentVariableIsSet("VASKOR_PREFIX")) {
    if (dir_.isValid()) qputenv("VASKOR_PREFIX", dir_.path().toUtf8());
  }
  // An enclosing prefix is in force again afterwards.
  ~TemporaryPrefix() {
    VirtualDrive::SetProgramFolderForTesting(QString());
    if (hadPrevious_)
      qputenv("VASKOR_PREFIX", previous_);
    else
      qunsetenv("VASKOR_PREFIX");
  }
  TemporaryPrefix(const TemporaryPrefix&) = delete;
  TemporaryPrefix& operator=(const TemporaryPrefix&) = delete;

  bool IsValid() const { return dir_.isValid(); }
  // The prefix folder itself (where the hives are).
  QString Path() const { return dir_.path(); }
  // The Linux folder of drive C:.
  QString DriveC() const { return dir_.path() + QStringLiteral("/drive_c"); }
  // Creates C:\<relative> and makes it the program folder.
  void PlaceProgramIn(const QString& relativeLinuxPath) {
    QDir().mkpath(DriveC() + u'/' + relativeLinuxPath);
    QString windows = relativeLinuxPath;
    VirtualDrive::SetProgramFolderForTesting(QStringLiteral("C:\\") + windows.replace(u'/', u'\\'));
  }

 private:
  QByteArray previous_;
  bool hadPrevious_;
  QTemporaryDir dir_;
};

// The prefix is in force from the fixture's construction to its end, and
// the one before it (or none) with the built programs' folder afterwards. A
// derived SetUp calls PrefixTest::SetUp() first.
class PrefixTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(prefix_.IsValid()); }

  QString Path() const { return prefix_.Path(); }
  QString DriveC() const { return prefix_.DriveC(); }
  void PlaceProgramIn(const QString& relativeLinuxPath) { prefix_.PlaceProgramIn(relativeLinuxPath); }

 private:
  TemporaryPrefix prefix_;
};
