// The switch grammar and the two command lines the utility composes for its
// copies. Each case compares every command-line value, so a switch that
// sets more than it should shows up too.
#include <gtest/gtest.h>

#include <functional>

#include "core/CommandLineSwitches.h"
#include "core/ProcessValues.h"

namespace {

struct Values {
  QString CmdSerial, CmdHWSignature, TargetProductPath, MessageFilePath, UpToVersion, ClonePatchSequenceFile,
      CloneReturnExePath;
  qint32 CallerWindowHandle = 0, LastStatusCode = -1;
  bool WontClose = false, WasAutoRun = false, CancelClone = false, AutoRun = false, NoAnimation = false, Quiet = false,
       CloneMode = false, ReturnCloneMode = false;
  // The defaulted comparison covers the members one by one, so a newly added field takes part
  // without a change here.
  bool operator==(const Values&) const = default;
};

// Copies the process-wide globals into a Values. A new field must be filled in here too: left out,
// it would stay at its initial value, and a switch that set the global by mistake would go
// unnoticed.
Values Current() {
  Values v;
  v.CmdSerial = CmdSerial;
  v.CmdHWSignature = CmdHWSignature;
  v.TargetProductPath = TargetProductPath;
  v.MessageFilePath = MessageFilePath;
  v.UpToVersion = UpToVersion;
  v.ClonePatchSequenceFile = ClonePatchSequenceFile;
  v.CloneReturnExePath = CloneReturnExePath;
  v.CallerWindowHandle = CallerWindowHandle;
  v.LastStatusCode = LastStatusCode;
  v.WontClose = WontClose;
  v.WasAutoRun = WasAutoRun;
  v.CancelClone = CancelClone;
  v.AutoRun = AutoRun;
  v.NoAnimation = NoAnimation;
  v.Quiet = Quiet;
  v.CloneMode = CloneMode;
  v.ReturnCloneMode = ReturnCloneMode;
  return v;
}

// GoogleTest finds this operator through the namespace of Values and uses it to print both sides
// of a failed comparison. A field missing here is still compared, but the failure text would not
// show the difference.
std::ostream& operator<<(std::ostream& os, const Values& v) {
  return os << "s=" << v.CmdSerial.toStdString() << " HW=" << v.CmdHWSignature.toStdString()
            << " t=" << v.TargetProductPath.toStdString() << " m=" << v.MessageFilePath.toStdString()
            << " up=" << v.UpToVersion.toStdString() << " clone=" << v.ClonePatchSequenceFile.toStdString() << "|"
            << v.CloneReturnExePath.toStdString() << " c=" << v.CallerWindowHandle << " l=" << v.LastStatusCode
            << " wontclose=" << v.WontClose << " wasautorun=" << v.WasAutoRun << " cancelclone=" << v.CancelClone
            << " autorun=" << v.AutoRun << " noanim=" << v.NoAnimation << " quiet=" << v.Quiet
            << " clonemode=" << v.CloneMode << " returnclone=" << v.ReturnCloneMode;
}

class CommandLineSwitchesTest : public ::testing::Test {
 protected:
  // The values under test are globals that outlive a test, so both modules are put back to their
  // start state. The table-driven tests also call this between cases.
  void SetUp() override {
    ProcessValues::ResetForTesting();
    CommandLineSwitches::ResetForTesting();
  }
  // Resets once more so that later tests in the same program do not inherit values parsed here.
  void TearDown() override { SetUp(); }
};

// One command line with its expected outcome. The return value and the resulting values are
// checked separately, because a refused line may still have set something.
struct ParseCase {
  const char* line;
  bool accepted;
  std::function<void(Values&)> expect;  // applied to the start values
};

TEST_F(CommandLineSwitchesTest, ParsesEverySwitchByItsRules) {
  const ParseCase cases[] = {
      {R"(\s{123} \autorun)", true,
       [](Values& v) {
         v.CmdSerial = "123";
         v.AutoRun = v.NoAnimation = true;
       }},
      {R"(s{123} \autorun)", true,
       [](Values& v) {
         v.CmdSerial = "123";
         v.AutoRun = v.NoAnimation = true;
       }},
      {R"(\AUTORUN)", true, [](Values& v) { v.AutoRun = v.NoAnimation = true; }},
      {R"(\autorun2)", true, [](Values& v) { v.AutoRun = v.NoAnimation = true; }},
      {R"(\quietly)", true, [](Values& v) { v.Quiet = v.NoAnimation = true; }},
      {R"(\NoAnim)", true, [](Values& v) { v.NoAnimation = true; }},
      {R"(\WasAutoRun \CANCELCLONE)", true, [](Values& v) { v.WasAutoRun = v.CancelClone = true; }},
      {R"(\returnclone)", true, [](Values& v) { v.ReturnCloneMode = v.NoAnimation = true; }},
      {R"(\wontclose \r{anything})", true, [](Values& v) { v.WontClose = true; }},
      // Case is kept for these switches.
      {R"(\S{123})", false, [](Values&) {}},
      {R"(\ReturnClone)", false, [](Values&) {}},
      {R"(\WontClose)", false, [](Values&) {}},
      {R"(\hw{ab12})", false, [](Values&) {}},
      // Values: only HW{ is trimmed inside; the head is trimmed as a whole.
      {R"(\HW{ ab12 })", true, [](Values& v) { v.CmdHWSignature = "ab12"; }},
      {R"(\s{ 12 }   )", true, [](Values& v) { v.CmdSerial = " 12 "; }},
      {R"(\s{12}})", true, [](Values& v) { v.CmdSerial = "12}"; }},
      {R"(\s{12)", true, [](Values& v) { v.CmdSerial = "12"; }},
      {R"(\t{C:%Program Files%Prod%prod.exe -x})", true,
       [](Values& v) { v.TargetProductPath = R"(C:\Program Files\Prod\prod.exe -x)"; }},
      {R"(\m{C:%Temp%status.txt})", true, [](Values& v) { v.MessageFilePath = R"(C:\Temp\status.txt)"; }},
      // "%" is a backslash only in t{, m{ and clone.
      {R"(\s{50%})", true, [](Values& v) { v.CmdSerial = "50%"; }},
      {R"(\uptoversion{8.0.1})", true, [](Values& v) { v.UpToVersion = "8.0.1"; }},
      {R"(\UpToVersion{8.0.1})", true, [](Values& v) { v.UpToVersion = "8.0.1"; }},
      {R"(\uptoversion{)", true, [](Values& v) { v.UpToVersion = ""; }},
      {R"(\uptoversion{8} \uptoversion)", true, [](Values& v) { v.UpToVersion = "8"; }},
      {R"(\clone{C:%T%x.dat|C:%P%y.exe})", true,
       [](Values& v) {
         v.ClonePatchSequenceFile = R"(C:\T\x.dat)";
         v.CloneReturnExePath = R"(C:\P\y.exe)";
         v.CloneMode = true;
       }},
      {R"(\clone{C:%T%x.dat})", true,
       [](Values& v) {
         v.ClonePatchSequenceFile = R"(C:\T\x.dat)";
         v.CloneMode = true;
       }},
      // Too short to hold its name and brace: nothing changes.
      {R"(\clone)", true, [](Values&) {}},
      // Window handle and carried status: the number at the start, rounded
      // half to even; out of the 32-bit range leaves the value alone.
      {R"(\c{0})", true, [](Values&) {}},
      {R"(\c{4567})", true, [](Values& v) { v.CallerWindowHandle = 4567; }},
      {R"(\c{12abc})", true, [](Values& v) { v.CallerWindowHandle = 12; }},
      {R"(\c{2.5} \l{3.5})", true,
       [](Values& v) {
         v.CallerWindowHandle = 2;
         v.LastStatusCode = 4;
       }},
      {R"(\c{x})", true, [](Values&) {}},
      {R"(\c{7} \c{99999999999})", true, [](Values& v) { v.CallerWindowHandle = 7; }},
      {R"(\l{-1})", true, [](Values& v) { v.LastStatusCode = -1; }},
      {R"(\l{2})", true, [](Values& v) { v.LastStatusCode = 2; }},
      {R"(\l{2} \l{-2147483649})", true, [](Values& v) { v.LastStatusCode = 2; }},
      // Empty heads are skipped; later values replace earlier ones.
      {R"(\\s{1}\\\  \\autorun\)", true,
       [](Values& v) {
         v.CmdSerial = "1";
         v.AutoRun = v.NoAnimation = true;
       }},
      {R"(\s{1} \s{2})", true, [](Values& v) { v.CmdSerial = "2"; }},
      // Text before the first switch is a head too; parsing stops at the
      // first unknown head, with what came before it already set.
      {R"(word \s{1})", false, [](Values&) {}},
      {R"(\s{1} \bogus \s{2})", false, [](Values& v) { v.CmdSerial = "1"; }},
      {R"(-INSTDLG)", false, [](Values&) {}},
      {"   ", false, [](Values&) {}},
      {"", false, [](Values&) {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    Values expected;
    c.expect(expected);
    EXPECT_EQ(CommandLineSwitches::ParseCommandLineText(QString::fromUtf8(c.line)), c.accepted);
    EXPECT_EQ(Current(), expected);
  }
}

// A blank line is refused in the table above, but in debug mode it must give the same values as
// parsing the built-in line explicitly.
TEST_F(CommandLineSwitchesTest, EmptyLineInDebugModeRunsTheBuiltInLine) {
  DebugMode = true;
  EXPECT_TRUE(CommandLineSwitches::ParseCommandLineText("  "));
  // Taken before the reset below, which would wipe the result of the first parse.
  const Values fromEmptyLine = Current();
  SetUp();
  // Set again after the reset so that both parses run in the same mode.
  DebugMode = true;
  ASSERT_TRUE(CommandLineSwitches::ParseCommandLineText(CommandLineSwitches::DebugTestCommandLine()));
  EXPECT_EQ(Current().CallerWindowHandle, 0);
  EXPECT_TRUE(Current().MessageFilePath.isEmpty());
  EXPECT_TRUE(Current().TargetProductPath.isEmpty());
  // Makes sure the built-in line sets something; otherwise two untouched snapshots would compare
  // equal and prove nothing.
  EXPECT_FALSE(Current().CmdSerial.isEmpty());
  EXPECT_EQ(Current(), fromEmptyLine);
}

TEST_F(CommandLineSwitchesTest, IsCloneModeFollowsTheCloneSwitch) {
  EXPECT_FALSE(CommandLineSwitches::IsCloneMode());
  ASSERT_TRUE(CommandLineSwitches::ParseCommandLineText(R"(\clone{a|b})"));
  EXPECT_TRUE(CommandLineSwitches::IsCloneMode());
}

// What the composed lines are built from, and what the receiving process
// must read back after its program path is split off.
struct ComposedCase {
  const char* name;
  // Sets the sender's globals; runs after the reset and before build, which reads them.
  std::function<void()> arrange;
  std::function<QString()> build;
  // The path expected at the very front of the line; its length decides where the switches begin.
  const char* program;
  // The full text including the program path, compared exactly, so doubled spaces between switches
  // matter.
  const char* expectedLine;
  std::function<void(Values&)> readBack;
};

TEST_F(CommandLineSwitchesTest, ComposedLinesReadBackThroughTheParser) {
  const ComposedCase cases[] = {
      {"clone line, automatic, specific version",
       [] {
         CurrentID = "SER1";
         CallerWindowHandle = 4242;
         TargetProductPath = R"(C:\Program Files\Prod\prod.exe -x)";
         AutoRun = true;
         LastStatusCode = 2;
       },
       [] {
         return CommandLineSwitches::BuildCloneCommandLine(R"(C:\Program Files\Ostrevia\Vaskor)",
                                                           R"(C:\Program Files\Ostrevia\Vaskor\Temp\)", " 8.0.1.0.0 ");
       },
       R"(C:\Program Files\Ostrevia\Vaskor\clone.exe)",
       R"(C:\Program Files\Ostrevia\Vaskor\clone.exe \s{SER1} \c{4242} \t{C:%Program Files%Prod%prod.exe -x} \noanim )"
       R"(\clone{C:%Program Files%Ostrevia%Vaskor%Temp%VBPStemp.dat|C:%Program Files%Ostrevia%Vaskor%VKT.exe} )"
       R"(\wasautorun  \uptoversion{8.0.1.0.0} \l{2})",
       [](Values& v) {
         v.CmdSerial = "SER1";
         v.CallerWindowHandle = 4242;
         v.TargetProductPath = R"(C:\Program Files\Prod\prod.exe -x)";
         v.NoAnimation = v.WasAutoRun = v.CloneMode = true;
         v.ClonePatchSequenceFile = R"(C:\Program Files\Ostrevia\Vaskor\Temp\VBPStemp.dat)";
         v.CloneReturnExePath = R"(C:\Program Files\Ostrevia\Vaskor\VKT.exe)";
         v.UpToVersion = "8.0.1.0.0";
         v.LastStatusCode = 2;
       }},
      {"clone line, interactive, latest version", [] { CurrentID = "SER2"; },
       [] { return CommandLineSwitches::BuildCloneCommandLine(R"(C:\)", R"(C:\\Temp\)", ""); }, R"(C:\\clone.exe)",
       R"(C:\\clone.exe \s{SER2} \c{0} \t{} \noanim \clone{C:%%Temp%VBPStemp.dat|C:%%VKT.exe} \l{-1})",
       [](Values& v) {
         v.CmdSerial = "SER2";
         v.NoAnimation = v.CloneMode = true;
         v.ClonePatchSequenceFile = R"(C:\\Temp\VBPStemp.dat)";
         v.CloneReturnExePath = R"(C:\\VKT.exe)";
       }},
      {"restart line, cancelled, carried version",
       [] {
         CurrentID = "SER1";
         CallerWindowHandle = 77;
         TargetProductPath = R"(C:\P\p.exe)";
         WasAutoRun = true;
         UpToVersion = " 9.1 ";
         CloneReturnExePath = R"(C:\Program Files\Ostrevia\Vaskor\VKT.exe)";
         LastStatusCode = 0;
       },
       [] { return CommandLineSwitches::BuildRestartCommandLine(true); }, R"(C:\Program Files\Ostrevia\Vaskor\VKT.exe)",
       R"(C:\Program Files\Ostrevia\Vaskor\VKT.exe \s{SER1} \c{77} \t{C:%P%p.exe} \returnclone \noanim  )"
       R"(\wasautorun  \cancelclone  \uptoversion{9.1} \l{0})",
       [](Values& v) {
         v.CmdSerial = "SER1";
         v.CallerWindowHandle = 77;
         v.TargetProductPath = R"(C:\P\p.exe)";
         v.ReturnCloneMode = v.NoAnimation = v.WasAutoRun = v.CancelClone = true;
         v.UpToVersion = "9.1";
         v.LastStatusCode = 0;
       }},
      {"restart line, carried cancel, no version",
       [] {
         CurrentID = "SER3";
         CancelClone = true;
         CloneReturnExePath = R"(C:\V\VKT.exe)";
       },
       [] { return CommandLineSwitches::BuildRestartCommandLine(false); }, R"(C:\V\VKT.exe)",
       R"(C:\V\VKT.exe \s{SER3} \c{0} \t{} \returnclone \noanim  \cancelclone  \l{-1})",
       [](Values& v) {
         v.CmdSerial = "SER3";
         v.ReturnCloneMode = v.NoAnimation = v.CancelClone = true;
       }},
      {"restart line, plain",
       [] {
         CurrentID = "SER4";
         CloneReturnExePath = R"(C:\V\VKT.exe)";
         LastStatusCode = 2;
       },
       [] { return CommandLineSwitches::BuildRestartCommandLine(false); }, R"(C:\V\VKT.exe)",
       R"(C:\V\VKT.exe \s{SER4} \c{0} \t{} \returnclone \noanim  \l{2})",
       [](Values& v) {
         v.CmdSerial = "SER4";
         v.ReturnCloneMode = v.NoAnimation = true;
         v.LastStatusCode = 2;
       }},
  };
  for (const ComposedCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.arrange();
    const QString line = c.build();
    EXPECT_EQ(line, QString::fromUtf8(c.expectedLine));
    // The receiving process: fresh values, its own LastStatusCode of -1.
    ASSERT_TRUE(line.startsWith(QString::fromUtf8(c.program)));
    SetUp();
    EXPECT_TRUE(CommandLineSwitches::ParseCommandLineText(line.mid(qsizetype(strlen(c.program)))));
    Values expected;
    c.readBack(expected);
    EXPECT_EQ(Current(), expected);
  }
}

}  // namespace
