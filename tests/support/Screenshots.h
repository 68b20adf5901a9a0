// Where tests write pictures of what they showed, for a person to look at:
// the build folder's screenshots/, created on first use.
#pragma once
#include <QDir>
#include <QString>

inline QString ScreenshotPath(const QString& name) {
  QDir dir(QStringLiteral(VASKOR_BIN_DIR "/../screenshots"));
  dir.mkpath(QStringLiteral("."));
  return dir.absoluteFilePath(name);
}
