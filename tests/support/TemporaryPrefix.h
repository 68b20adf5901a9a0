// An installation prefix of its own for one test: a temporary folder named by
// VASKOR_PREFIX (so drive C:, the hives and the program folder live there),
// removed with everything in it when the test ends.
#pragma once
#include <QDir>
#include <QTemporaryDir>

#include "platform/VirtualDrive.h"

class TemporaryPrefix {
 public:
  TemporaryPrefix() : previous_(qgetenv("VASKOR_PREFIX")), hadPrevious_(qEnvironmentVariableIsSet("VASKOR_PREFIX")) {
    if (dir_.isValid()) qputenv("VASKOR_PREFIX", dir_.path().toUtf8());
  }
  // An enclosing prefix is in force again afterwards.
  ~TemporaryPrefix() {
    VirtualDrive::SetProgramFolderForTesting(QString());
    if (hadPrevious_) qputenv("VASKOR_PREFIX", previous_);
    else qunsetenv("VASKOR_PREFIX");
  }
  TemporaryPrefix(const TemporaryPrefix&) = delete;
  TemporaryPrefix& operator=(const TemporaryPrefix&) = delete;

  bool IsValid() const { return dir_.isValid(); }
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
