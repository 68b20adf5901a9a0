// The fake product against an installation made as an installer makes it:
// what it writes into the registry, the line it starts the utility with, how
// it takes the status file, its own command as the restarted product, and,
// on a private X server, its window receiving the utility's message.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "core/StatusFile.h"
#include "platform/Wait.h"
#include "platform/batch/ProcessStart.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/RegistryHive.h"
#include "platform/x11/WindowMessages.h"
#include "support/DemoInstallation.h"
#include "support/ScopedEnv.h"
#include "support/StoredRegistryValue.h"
#include "support/XvfbServer.h"

namespace {

// Each test runs the fake product as a separate process against its own installation and judges it
// by its exit code, the lines it prints and the files left on drive C:. A shell script usually
// stands in for the utility: it saves the argument it got, may write a status file, and may linger
// so that ending it can be tested. The status path, the script and its saved argument all lie
// below demo_'s prefix folder, so a script must be written by StandInUtility before the run, and
// ReadArguments means something only after it.
class FakeProductTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on a half-made
  // installation.
  void SetUp() override { ASSERT_TRUE(demo_.IsValid()) << demo_.Error().toStdString(); }

  QString StatusFile() const { return demo_.DriveC() + "/FakeProduct/VKTStatus.dat"; }

  // A stand-in utility: keeps its one argument in a file, reports the digit
  // as the utility does (two bytes, put in place whole), then waits, bounded,
  // until the product has taken the file, or for stayMs.
  QString StandInUtility(const QByteArray& digit, int stayMs = 0) {
    // The name is fixed, so a second call in one test replaces the earlier script, as the loop
    // over cases does.
    const QString path = demo_.PrefixFolder() + "/standin.sh";
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray status = StatusFile().toUtf8();
    // "$#" goes in front of the argument so a test can tell one argument holding the whole line
    // from a line split at its blanks. There is no line end after it, which lets the tests compare
    // the file as a whole.
    script.write(
        "#!/bin/sh\n"
        "printf '%s' \"$#|$1\" > '" +
        ArgumentsFile().toUtf8() + "'\n");
    // An empty digit leaves this part out, and the script reports nothing. For "2" the shell's
    // printf writes the bytes 32 00 under a temporary name, and mv then renames it, so a reader
    // never meets a file with only one byte. The loop sleeps 1000 times 0.01 s, at least ten
    // seconds in all; a status file still there after that leaves the ".left" marker.
    if (!digit.isEmpty())
      script.write("printf '" + digit + "\\000' > '" + status + ".new' && mv '" + status + ".new' '" + status +
                   "'\n"
                   "i=0\nwhile [ -e '" +
                   status +
                   "' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                   "[ -e '" +
                   status + "' ] && echo left > '" + ArgumentsFile().toUtf8() + ".left'\n");
    // exec: the process the product ends is the one that waits.
    if (stayMs > 0) script.write("exec sleep " + QByteArray::number(stayMs / 1000.0) + "\n");
    // Closing writes out what is still buffered and gives up the write handle; Linux refuses to
    // execute a file that is open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }
  QString ArgumentsFile() const { return demo_.PrefixFolder() + "/standin.args"; }
  // A script that ran has written at least "0|", so "<not run>" cannot be confused with a start
  // without arguments.
  QString ReadArguments() const {
    QFile file(ArgumentsFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("<not run>");
  }

  // googletest builds a new fixture object for each test, so registry values, ini file and scripts
  // do not carry over from one test to the next.
  DemoInstallation demo_{{R"(Settings\ServerHost=127.0.0.1)", R"(Settings\ServerPort=9)"}};
};

TEST_F(FakeProductTest, TheInstallationHoldsTheUtilityAsAnInstallerPutsIt) {
  for (const char* name : {"VKT.exe", "vkreg", "Logo.png", "Bang.bmp"})
    EXPECT_TRUE(QFileInfo::exists(demo_.ProgramFolder() + "/" + name)) << name;
  EXPECT_TRUE(QFileInfo(demo_.UtilityPath()).isExecutable());
  QFile ini(demo_.IniPath());
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  // The bytes are compared whole: the order of the lines and the CR LF after each, the last one
  // included, are part of what is checked.
  EXPECT_EQ(ini.readAll(), QByteArray("Settings\\ServerHost=127.0.0.1\r\nSettings\\ServerPort=9\r\n"));
  // This reads the environment of the test process itself, so making the installation must set the
  // variable here and not just for the programs it starts.
  EXPECT_EQ(qgetenv("VASKOR_PREFIX"), demo_.PrefixFolder().toUtf8());
}

TEST_F(FakeProductTest, WritesTheInstallersValuesThroughTheRegistryTool) {
  const FakeProductRun run = demo_.RunFakeProduct({"--install-only",
                                                   "--serial",
                                                   "SN-42",
                                                   "--group",
                                                   "ATLAS",
                                                   "--version",
                                                   "v8.1",
                                                   "--utility-version",
                                                   "2.0.0.0.0",
                                                   "--product-name",
                                                   "Atlas Pro",
                                                   "--product-code",
                                                   "ATP",
                                                   "--marketing-variant",
                                                   "PRO",
                                                   "--development-variant",
                                                   "BETA",
                                                   "--country",
                                                   "Canada",
                                                   "--province",
                                                   "Qu\u00e9bec",
                                                   "--language",
                                                   "French"});
  ASSERT_EQ(run.ExitCode, 0) << run.Lines.join("\n").toStdString() << run.StandardError.toStdString();
  EXPECT_EQ(run.First("installed"), "SN-42");
  EXPECT_TRUE(run.All("started").isEmpty());

  using namespace RegistryHive;
  // The trailing backslash lets subkeys be appended directly: product becomes
  // Software\Ostrevia\Vaskor\Installed Products\SN-42. The rows for the Vaskor key itself spell
  // the path out without it.
  const QString base = R"(Software\Ostrevia\Vaskor\)";
  const QString product = base + R"(Installed Products\SN-42)";
  // Country, Province and Language are expected under both roots, the other values under the
  // machine root alone. The province goes in as Unicode and must be stored with é as the single
  // byte E9. Its literal is in two pieces because b, e and c are hex digits, which "\xe9bec" would
  // take into the escape.
  const struct {
    HKEY root;
    QString key;
    const char* name;
    QByteArray data;
  } expected[] = {
      {HKEY_LOCAL_MACHINE, product, "Serial", "SN-42"},
      {HKEY_LOCAL_MACHINE, product, "MProductGroup", "ATLAS"},
      {HKEY_LOCAL_MACHINE, product, "DevelopmentVariant", "BETA"},
      {HKEY_LOCAL_MACHINE, product, "MarketingVariant", "PRO"},
      {HKEY_LOCAL_MACHINE, product, "ProductCode", "ATP"},
      {HKEY_LOCAL_MACHINE, product, "ProductName", "Atlas Pro"},
      {HKEY_LOCAL_MACHINE, base + R"(Installed Groups\ATLAS)", "VersionString", "v8.1"},
      {HKEY_LOCAL_MACHINE, base + R"(Installed Groups\VKTProductGroup)", "VersionString", "2.0.0.0.0"},
      {HKEY_LOCAL_MACHINE, "Software\\Ostrevia\\Vaskor", "Country", "Canada"},
      {HKEY_LOCAL_MACHINE, "Software\\Ostrevia\\Vaskor", "Province",
       "Qu\xe9"
       "bec"},
      {HKEY_LOCAL_MACHINE, "Software\\Ostrevia\\Vaskor", "Language", "French"},
      {HKEY_CURRENT_USER, "Software\\Ostrevia\\Vaskor", "Country", "Canada"},
      {HKEY_CURRENT_USER, "Software\\Ostrevia\\Vaskor", "Province",
       "Qu\xe9"
       "bec"},
      {HKEY_CURRENT_USER, "Software\\Ostrevia\\Vaskor", "Language", "French"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const auto [type, data] = StoredRegistryValue(e.root, e.key, e.name);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    // The stored data includes the closing zero byte, so "SN-42" is six bytes long.
    EXPECT_EQ(data, e.data + QByteArray(1, '\0'));
  }
}

TEST_F(FakeProductTest, AFailingRegistryToolStopsBeforeTheUtilityStarts) {
  ASSERT_TRUE(demo_.MarkMachineHiveReadOnly());
  // Without --no-install the run writes its registry values first, and that is the step meant to
  // fail here.
  const FakeProductRun run = demo_.RunFakeProduct({"--utility", StandInUtility("0")});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_TRUE(run.First("error").contains("Serial")) << run.First("error").toStdString();
  EXPECT_TRUE(run.All("started").isEmpty());
  // The script's own file confirms that it never started, independently of what the product
  // printed.
  EXPECT_EQ(ReadArguments(), "<not run>");
}

TEST_F(FakeProductTest, TheUtilityEndsAtAnUnknownSwitchWithoutAStatusDigit) {
  // No --utility is given, so this run uses the installed utility and not the script.
  const FakeProductRun run = demo_.RunFakeProduct({"--switches", R"(\bogus)", "--timeout-ms", "30000"});
  ASSERT_EQ(run.ExitCode, 0) << run.Lines.join("\n").toStdString() << run.StandardError.toStdString();
  EXPECT_EQ(run.First("window"), "0");
  EXPECT_TRUE(run.First("started").endsWith(R"( \m{C:%FakeProduct%VKTStatus.dat} \bogus)"))
      << run.First("started").toStdString();
  EXPECT_EQ(run.All("utility-ended").size(), 1);
  EXPECT_TRUE(run.All("status").isEmpty());
  // The run still exits with 0: a utility that ends without a status is an outcome to report, not
  // an error of the product.
  EXPECT_EQ(run.Result(), "none");
  EXPECT_FALSE(QFile::exists(StatusFile()));
}

TEST_F(FakeProductTest, StartsTheUtilityWithAProductsLineAndTakesTheStatusFile) {
  const FakeProductRun run =
      demo_.RunFakeProduct({"--serial", "SN-7", "--utility", StandInUtility("2"), "--switches", R"(\autorun \quiet)"});
  ASSERT_EQ(run.ExitCode, 0) << run.Lines.join("\n").toStdString() << run.StandardError.toStdString();

  // One argument holding the whole line, as the utility's reader expects.
  const QString own = VirtualDrive::ToWindowsPath(DemoInstallation::FakeProductPath()).replace('\\', '%');
  EXPECT_EQ(ReadArguments(),
            "1|\\s{SN-7} \\c{0} \\t{" + own + " --restarted} \\m{C:%FakeProduct%VKTStatus.dat} \\autorun \\quiet");
  // The line gives the digit and then the file's bytes in hex: "2" is 32 and the zero byte after
  // it is 00.
  EXPECT_EQ(run.All("status"), QStringList{"2 3200"});
  EXPECT_EQ(run.Result(), "2");
  // Taken as a product takes it: the utility saw the file go away.
  EXPECT_FALSE(QFile::exists(StatusFile()));
  EXPECT_FALSE(QFile::exists(ArgumentsFile() + ".left"));
}

TEST_F(FakeProductTest, TheWaitEndsAsAskedAndNeverLeavesTheUtilityBehind) {
  const struct {
    const char* title;
    QStringList options;
    int exitCode;
    bool timedOut;
  } cases[] = {
      {"a status is enough", {"--until", "status", "--end-utility"}, 0, false},
      {"the bound passes first", {"--timeout-ms", "500"}, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // With 30000 the script ends in "sleep 30", far longer than either case waits, so it is gone
    // afterwards only if the product ended it.
    const FakeProductRun run =
        demo_.RunFakeProduct(QStringList{"--no-install", "--utility", StandInUtility("0", 30000)} + c.options);
    EXPECT_EQ(run.ExitCode, c.exitCode) << run.Lines.join("\n").toStdString();
    // In the timed-out case the 500 ms may pass before or after the digit is taken, so its result
    // is left open.
    if (!c.timedOut) {
      EXPECT_EQ(run.Result(), "0");
    }
    EXPECT_EQ(run.All("timeout").size(), c.timedOut ? 1 : 0);
    // The "started" line begins with the process id. A missing line converts to 0, which the next
    // check stops before IsAlive is asked about it.
    const qint64 pid = run.First("started").section(' ', 0, 0).toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(ProcessStart::IsAlive(pid));
  }
}

TEST_F(FakeProductTest, ItsOwnCommandStartsTheRestartedProduct) {
  const QString record = demo_.PrefixFolder() + "/record.txt";
  const FakeProductRun run =
      demo_.RunFakeProduct({"--no-install", "--utility", StandInUtility(""), "--record", record});
  ASSERT_EQ(run.ExitCode, 0);
  // The capture runs from "\t{" to the first closing brace, which leaves just the restart command.
  const QRegularExpressionMatch target = QRegularExpression(R"(\\t\{([^}]*)\})").match(ReadArguments());
  ASSERT_TRUE(target.hasMatch()) << ReadArguments().toStdString();

  // As the utility restarts a product: "%" back to "\", split the Windows way.
  const qint64 pid = ProcessStart::StartCommandLine(target.captured(1).replace('%', '\\'),
                                                    ProcessStart::WindowStyle::NormalFocus,
                                                    ProcessStart::ArgumentSplit::WindowsRules);
  ASSERT_GT(pid, 0);
  // The start returns a process id and not a result, so the record is read only once that process
  // has ended and written its last line.
  ASSERT_TRUE(ProcessStart::WaitForEnd(pid, 20000));
  QFile lines(record);
  ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
  const QStringList recorded = QString::fromUtf8(lines.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(recorded.isEmpty());
  EXPECT_EQ(recorded.first(), "window 0");
  EXPECT_EQ(recorded.last(), "restarted");
}

TEST_F(FakeProductTest, ItsWindowReceivesTheUtilitysMessage) {
  XvfbServer server;
  ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();
  QProcessEnvironment environment = demo_.Environment();
  environment.insert("DISPLAY", QString::fromLatin1(server.DisplayName()));
  environment.insert("QT_QPA_PLATFORM", "xcb");
  const QString record = demo_.PrefixFolder() + "/record.txt";

  QProcess product;
  product.setProcessEnvironment(environment);
  // The unknown switch makes the utility end by itself, while "--until message" keeps the product
  // waiting for the message that this test posts in the utility's place.
  product.start(DemoInstallation::FakeProductPath(),
                {"--prefix", demo_.PrefixFolder(), "--switches", R"(\bogus)", "--window-title", "Pemtrix Command Line",
                 "--until", "message", "--close-on-message", "--timeout-ms", "20000", "--record", record});
  ASSERT_TRUE(product.waitForStarted(10000));
  QByteArray output;
  quint32 window = 0;
  const bool announced = Wait::PumpUntil(
      [&] {
        // Output is collected over all passes and searched from its start each time, so a line
        // split between two reads is still found. A product that ends early stops the wait at
        // once, and the check after it then fails with the output shown.
        output += product.readAllStandardOutput();
        const QRegularExpressionMatch m = QRegularExpression(R"(^window (\d+)$)", QRegularExpression::MultilineOption)
                                              .match(QString::fromUtf8(output));
        if (m.hasMatch()) window = m.captured(1).toUInt();
        // The utility has come and gone; the product still waits.
        return (m.hasMatch() && output.contains("\nutility-ended\n")) || product.state() == QProcess::NotRunning;
      },
      15000);
  ASSERT_TRUE(announced && window != 0 && product.state() == QProcess::Running) << output.constData();

  {
    // The message is posted from the test process, which needs the private server's display too;
    // the block keeps that setting to this one call.
    ScopedEnv display("DISPLAY", server.DisplayName());
    EXPECT_TRUE(WindowMessages::PostMessage(window, StatusFile::PatchStartingMessageNumber,
                                            StatusFile::PatchStartingWordParameter, StatusFile::NotificationMark));
  }
  ASSERT_TRUE(Wait::PumpUntil([&] { return product.state() == QProcess::NotRunning; }, 20000));
  // Lines printed between the last pass of the first wait and the exit are still unread and must
  // be fetched before the output is judged.
  output += product.readAllStandardOutput();
  EXPECT_EQ(product.exitCode(), 0) << output.constData();
  // The numbers are written out although the message was posted through the named constants, so a
  // changed constant makes this test fail.
  const QString expected = QString("message 7641 105 %1").arg(StatusFile::NotificationMark);
  const QStringList lines = QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines.count(expected), 1) << output.constData();
  // The close must be the very next line after the message. If both lines are missing, -1 is
  // compared with 0 and the check fails as well.
  EXPECT_EQ(lines.indexOf("window-closed"), lines.indexOf(expected) + 1) << output.constData();
  QFile recorded(record);
  ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(recorded.readAll()).contains(expected + "\n"));
}

}  // namespace
