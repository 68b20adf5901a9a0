// The built VKT.exe, installed into a temporary prefix the way an installer
// puts it, started as a product starts it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "core/RegistryModule.h"
#include "support/InstalledUtilityTest.h"

namespace {

const QString MachineCountry = QStringLiteral(R"(HKLM\Software\Ostrevia\Vaskor\Country)");
const QString UserCountry = QStringLiteral(R"(HKCU\Software\Ostrevia\Vaskor\Country)");

class StartupProcessTest : public InstalledUtilityTest {
 protected:
  // The text replaces the whole file, and the file is closed on return, so the program started
  // next reads it complete.
  void WriteIni(const QByteArray& text) {
    QFile ini(InstallFolder() + "/VKT.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(text);
  }
  // Points the program at the temporary prefix, so it works on the same hives that the test reads.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VASKOR_PREFIX", prefix_.Path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
  }
  // Runs the installed program with the arguments; the exit code, or -1
  // when it did not end by itself in time.
  int Run(const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess vkt;
    vkt.setProcessEnvironment(env);
    vkt.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    vkt.start(InstallFolder() + "/VKT.exe", arguments);
    // The failures are negative because a normal exit status here is 0 to 255: -2 is a failed
    // start, -1 a timeout and -3 a crash.
    if (!vkt.waitForStarted(10000)) return -2;
    if (!vkt.waitForFinished(30000)) {
      vkt.kill();
      // Waits for the killed process to be gone before the QProcess is destroyed.
      vkt.waitForFinished(5000);
      return -1;
    }
    return vkt.exitStatus() == QProcess::NormalExit ? vkt.exitCode() : -3;
  }
  int Run(const QStringList& arguments) { return Run(arguments, Environment()); }

  static QString Country(const QString& path) {
    return RegistryModule::GetValueFromRegistry(path, VarType::String, false, Variant(QStringLiteral("<none>")))
        .AsString();
  }
};

TEST_F(StartupProcessTest, LinesThatEndTheRunAtOnceWriteNoStatus) {
  const QString statusFile = prefix_.Path() + "/drive_c/status.txt";
  // Four of the lines are refused or empty although some name a status file, and exit code 0 alone
  // would not show that nothing was written. In the second, \S{1} is the unknown switch: the
  // capital makes it a different one from \s{1}.
  const struct {
    const char* title;
    QStringList arguments;
  } cases[] = {
      {"an unknown switch after the status file", {R"(\s{1} \m{C:%status.txt} \bogus)"}},
      {"an unknown switch, arguments split by blanks", {R"(\m{C:%status.txt})", R"(\S{1})"}},
      {"a word before the switches", {"hello", R"(\m{C:%status.txt})"}},
      {"an empty command line", {}},
      {"the installer's call", {"  -instdlg "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(Run(c.arguments), 0);
    EXPECT_FALSE(QFile::exists(statusFile));
  }
}

TEST_F(StartupProcessTest, RunsWithoutADisplayOrAChosenPlatform) {
  QProcessEnvironment env = Environment();
  // With the platform and both displays removed, the program has to manage without help from its
  // surroundings.
  env.remove("QT_QPA_PLATFORM");
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  EXPECT_EQ(Run({R"(\s{1} \bogus)"}, env), 0);
}

TEST_F(StartupProcessTest, IniPresetsReachBothHivesOnceAndNeverOverride) {
  WriteIni("Country=Canada\r\n");
  // The unknown switch ends the run at once, yet the presets are already stored by then.
  ASSERT_EQ(Run({R"(\s{1} \bogus)"}), 0);
  EXPECT_EQ(Country(MachineCountry), "Canada");
  EXPECT_EQ(Country(UserCountry), "Canada");

  // Changes the user's value only. After the run with Peru the machine still has Canada and the
  // user Mexico, so a preset fills neither value again.
  RegistryModule::StoreStringInRegistry(UserCountry, Variant(QStringLiteral("Mexico")), true, true);
  WriteIni("Country=Peru\r\n");
  ASSERT_EQ(Run({}), 0);
  EXPECT_EQ(Country(MachineCountry), "Canada");
  EXPECT_EQ(Country(UserCountry), "Mexico");
}

}  // namespace
