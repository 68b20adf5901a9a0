// The utility installed the way an installer puts it, in a prefix of its own:
// VKT.exe with its pictures and its help file (demo/VKT.hlp), a VKT.ini of
// the given lines, the registry tool and the batch runner in
// C:\Program Files\Ostrevia\Vaskor. While the object
// lives, the prefix is this process's VASKOR_PREFIX too, so a test reads the
// same hives as the programs it starts. The fake product installs a product
// into it and starts the installed utility.
#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/TemporaryPrefix.h"

// What one run of the fake product reported (its report lines, see
// FakeProductProgram.cpp).
struct FakeProductRun {
  int ExitCode = -1;  // -1: it did not end by itself in time
  QStringList Lines;
  QString StandardError;
  // The text after "<keyword> " of the first / every line with that keyword.
  QString First(const QString& keyword) const;
  QStringList All(const QString& keyword) const;
  // The digit of the "result" line, "none" when no status was read.
  QString Result() const { return First(QStringLiteral("result")); }
};

class DemoInstallation {
 public:
  // iniLines: the lines of VKT.ini ("Settings\ServerHost=127.0.0.1"); none
  // writes no ini file.
  explicit DemoInstallation(const QStringList& iniLines = {});
  DemoInstallation(const DemoInstallation&) = delete;
  DemoInstallation& operator=(const DemoInstallation&) = delete;

  // Everything needed was copied; Error() says what failed.
  bool IsValid() const { return error_.isEmpty(); }
  QString Error() const { return error_; }

  // The Windows program folder, C:\Program Files\Ostrevia\Vaskor.
  static QString ProgramFolderWindows();
  // Linux paths.
  QString PrefixFolder() const { return prefixFolder_; }
  QString DriveC() const { return prefix_.DriveC(); }
  QString ProgramFolder() const;
  QString UtilityPath() const { return ProgramFolder() + QStringLiteral("/VKT.exe"); }
  QString IniPath() const { return ProgramFolder() + QStringLiteral("/VKT.ini"); }
  QString RegistryToolPath() const { return ProgramFolder() + QStringLiteral("/vkreg"); }
  // Empty when the batch runner was not built.
  QString BatchRunnerPath() const { return batchRunner_; }
  // The built fake product (it is not copied into the prefix: a product
  // lives elsewhere).
  static QString FakeProductPath();
  // Fills a test server's fixture folder with the replies of a server that
  // has nothing to offer yet (settings, usage report, messages, the
  // reachability file); the test adds its patch queries. True when copied.
  static bool CopyBaseServerFixtures(const QString& fixtureFolder);

  // Replaces VKT.ini: the lines in the ANSI code page, each ended by CR LF.
  bool WriteIni(const QStringList& lines);
  // The read-only mark of the prefix: the machine hive is then not writable,
  // also for root.
  bool MarkMachineHiveReadOnly(bool readOnly = true);

  // This process's environment with VASKOR_PREFIX set to the prefix and, when
  // no display is named, Qt's offscreen platform.
  QProcessEnvironment Environment() const;
  // The same with the utility on that X display through Qt's xcb platform.
  QProcessEnvironment EnvironmentOnDisplay(const QByteArray& displayName) const;
  // The same with nobody at a screen: no display, Qt's offscreen platform.
  QProcessEnvironment EnvironmentWithoutDisplay() const;
  // The VKT.ini lines that send the utility to a server on this machine.
  static QStringList LoopbackServerIni(quint16 port);
  // Runs the fake product with the prefix and the arguments and waits for
  // its end (at most timeoutMs).
  FakeProductRun RunFakeProduct(const QStringList& arguments, int timeoutMs = 60000) const;
  FakeProductRun RunFakeProduct(const QStringList& arguments, const QProcessEnvironment& environment,
                                int timeoutMs = 60000) const;
  // The same with the product's output in the files product.out and
  // product.err of the prefix, not in pipes: a chain of runs (the copy, the
  // installed utility it starts again) inherits them and writes there after
  // the product's end, which a closed pipe would not let it do.
  FakeProductRun RunFakeProductWithOutputFiles(const QStringList& arguments, const QProcessEnvironment& environment,
                                               int timeoutMs = 60000) const;

 private:
  TemporaryPrefix prefix_;
  QString prefixFolder_;
  QString batchRunner_;
  QString error_;
};
