// Starting programs detached: composed Windows command lines split into the
// program and its arguments, and arguments reaching a real child exactly.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "platform/batch/ProcessStart.h"
#include "platform/files/VirtualDrive.h"
#include "support/ArgvChild.h"
#include "support/TemporaryPrefix.h"

namespace {

using ProcessStart::ArgumentSplit;
using ProcessStart::WindowStyle;

// Makes an empty file together with its parent folders. It has no execute bit, which is enough
// where only the file's existence counts.
void MakeFile(const QString& windowsPath) {
  const QString path = VirtualDrive::ToLinuxPath(windowsPath);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Backslashes are special only in front of a quote. Each pair there gives one backslash, and an
// odd one left over makes the quote literal: three backslashes and a quote give one backslash and
// a quote. That is why a quoted folder ending in a single backslash swallows the text after it,
// while a doubled one closes properly. Inside quotes, a doubled quote gives one quote and the
// quoting goes on.
TEST(ProcessStart, SplitsArgumentsByTheWindowsRuntimeRules) {
  const struct {
    const char* text;
    QStringList args;
  } cases[] = {
      {R"(a b  c)", {"a", "b", "c"}},
      {"tab\tseparated", {"tab", "separated"}},
      {"   ", {}},
      {R"("a b" c)", {"a b", "c"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"("unterminated arg)", {"unterminated arg"}},
      {R"("" x "")", {"", "x", ""}},
      {R"(a\b c\\d \\server\share\)", {R"(a\b)", R"(c\\d)", R"(\\server\share\)"}},
      {R"(a\"b)", {R"(a"b)"}},
      {R"(a\\"b c")", {R"(a\b c)"}},
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"("C:\Program Files\" next)", {R"(C:\Program Files" next)"}},
      {R"("C:\Program Files\\" next)", {R"(C:\Program Files\)", "next"}},
      {R"("a""b" c)", {R"(a"b)", "c"}},
      {R"("say \"hi\"")", {R"(say "hi")"}},
      {R"(/s /qn)", {"/s", "/qn"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ProcessStart::SplitArguments(QString::fromUtf8(c.text)), c.args) << c.text;
}

// An unquoted line is ambiguous when the path has blanks, so each blank is a possible end of the
// program, and the longest part that is an existing file wins. If none exists, the text up to the
// first blank is taken and Exists is false. A quoted program ends at its closing quote, even where
// a longer path would exist.
TEST(ProcessStart, TakesTheLongestLeadingPartThatNamesAFile) {
  TemporaryPrefix prefix;
  ASSERT_TRUE(prefix.IsValid());
  MakeFile(R"(C:\Program Files\Prod\prod.exe)");
  // Stopping at the first blank would find this file, so the cases prove that the longer path is
  // preferred.
  MakeFile(R"(C:\Program)");  // a shorter prefix that exists as well
  const struct {
    const char* line;
    const char* program;
    const char* rest;
    bool exists;
  } cases[] = {
      {R"(C:\Program Files\Prod\prod.exe -x)", R"(C:\Program Files\Prod\prod.exe)", "-x", true},
      {R"(C:\Program Files\Prod\prod.exe)", R"(C:\Program Files\Prod\prod.exe)", "", true},
      {R"(  C:\Program Files\Prod\prod.exe   -x "a b" )", R"(C:\Program Files\Prod\prod.exe)", R"(-x "a b" )", true},
      {R"(c:\PROGRAM FILES\prod\PROD.EXE /y)", R"(c:\PROGRAM FILES\prod\PROD.EXE)", "/y", true},
      {R"(C:\Program Files\Prod -x)", R"(C:\Program)", R"(Files\Prod -x)", true},  // a folder is no program
      {R"("C:\Program Files\Prod\prod.exe"-x)", R"(C:\Program Files\Prod\prod.exe)", "-x", true},
      {R"("C:\Program" Files\Prod\prod.exe)", R"(C:\Program)", R"(Files\Prod\prod.exe)", true},
      {R"(C:\Missing Dir\p.exe -x)", R"(C:\Missing)", R"(Dir\p.exe -x)", false},
      {"", "", "", false},
  };
  for (const auto& c : cases) {
    const auto parts = ProcessStart::SplitCommandLine(QString::fromUtf8(c.line));
    // Program keeps the spelling of the line, even where the file on disk differs in case. Rest
    // loses its leading blanks but keeps its quotes and trailing blanks, ready to be split later.
    EXPECT_EQ(parts.Program, QString::fromUtf8(c.program)) << c.line;
    EXPECT_EQ(parts.Rest, QString::fromUtf8(c.rest)) << c.line;
    EXPECT_EQ(parts.Exists, c.exists) << c.line;
  }
  // The path that is really run lies below the prefix's drive folder.
  EXPECT_EQ(ProcessStart::SplitCommandLine(R"(C:\Program Files\Prod\prod.exe -x)").LinuxProgram,
            prefix.DriveC() + "/Program Files/Prod/prod.exe");
}

class ProcessStartChild : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    // A missing helper program would otherwise show up only as a failed start or as a wait that
    // runs out.
    ASSERT_TRUE(QFile::exists(ArgvChild::Program())) << "build the vkt-argv target first";
  }
  ArgvChild child_;
};

TEST_F(ProcessStartChild, ArgumentsReachTheChildExactly) {
  // Blanks, quotes, backslashes, an empty argument, non-ASCII letters and shell characters: any
  // shell or rejoined command line between parent and child would alter at least one of them.
  const QStringList args{"plain",      "with blank", R"(with "quotes")", R"(back\slash\)", "", R"(trailing\\")",
                         "  padded  ", "é ü",        "&|<>^%",           "$HOME `x` *"};
  QString error;
  const qint64 pid =
      ProcessStart::StartDetached(ArgvChild::Program(), args, WindowStyle::Hide, QDir::tempPath(), &error);
  ASSERT_GT(pid, 0) << error.toStdString();
  ASSERT_TRUE(child_.WaitForRecords(1));
  EXPECT_EQ(child_.Records()[0].Args, args);
  // Compared in canonical form, because the temporary folder may be reached through a symbolic
  // link while a process sees its real path.
  EXPECT_EQ(child_.Records()[0].Cwd, QDir(QDir::tempPath()).canonicalPath());
  // The wait has to come first, since the child may still be running after it has written its
  // record.
  EXPECT_TRUE(ProcessStart::WaitForEnd(pid, 20000));
  EXPECT_FALSE(ProcessStart::IsAlive(pid));
}

TEST_F(ProcessStartChild, OwnProgramGetsTheSwitchTextAsOneArgument) {
  ASSERT_TRUE(ArgvChild::InstallAt(R"(C:\Program Files\Vaskor\clone.exe)"));
  // The runs of blanks, inside the quotes and before the last switch, are the point: splitting and
  // joining again would shrink the outer run and drop the quotes.
  const QString switches = R"(\s{123} \c{0} \t{C:%Program Files%Prod%prod.exe "q  a"} \noanim   \l{2})";
  // The program path is unquoted and has a blank in it, so it is found by looking for the file
  // installed above. Everything after it goes over as one argument, untouched.
  const qint64 pid = ProcessStart::StartCommandLine(R"(C:\Program Files\Vaskor\clone.exe )" + switches,
                                                    WindowStyle::NormalFocus, ArgumentSplit::OneArgument);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(child_.WaitForRecords(1));
  EXPECT_EQ(child_.Records()[0].Args, QStringList{switches});
  // Joined with single blanks, as the utility reads its command line, the
  // arguments give the switch text back exactly.
  EXPECT_EQ(child_.Records()[0].Args.join(u' '), switches);
}

TEST_F(ProcessStartChild, ProductCommandIsSplitByTheWindowsRules) {
  ASSERT_TRUE(ArgvChild::InstallAt(R"(C:\Program Files\Prod\prod.exe)"));
  // The quoted part arrives as one argument without its quotes, and the escaped quote arrives as a
  // plain one.
  ASSERT_GT(ProcessStart::StartCommandLine(R"(C:\Program Files\Prod\prod.exe -x "a b" c\"d)",
                                           WindowStyle::NormalNoFocus, ArgumentSplit::WindowsRules),
            0);
  // A quoted program with nothing after it gets an empty argument list, not one empty argument.
  ASSERT_GT(ProcessStart::StartCommandLine(R"("C:\Program Files\Prod\prod.exe")", WindowStyle::NormalNoFocus,
                                           ArgumentSplit::WindowsRules),
            0);
  ASSERT_TRUE(child_.WaitForRecords(2));
  // The two children run independently and may record in either order, so the test looks for each
  // list instead of fixing a position.
  QList<QStringList> seen{child_.Records()[0].Args, child_.Records()[1].Args};
  EXPECT_TRUE(seen.contains(QStringList{"-x", "a b", R"(c"d)"}));
  EXPECT_TRUE(seen.contains(QStringList{}));
}

// A failed start returns 0, never a process id, and gives its reason through the optional error
// text.
TEST_F(ProcessStartChild, ReportsWhatCannotStart) {
  QString error;
  EXPECT_EQ(ProcessStart::StartCommandLine(R"(C:\Nowhere\prod.exe -x)", WindowStyle::NormalFocus,
                                           ArgumentSplit::WindowsRules, &error),
            0);
  EXPECT_FALSE(error.isEmpty());
  // Blanks alone name no program. The error argument is left out here, so failing must work
  // without one.
  EXPECT_EQ(ProcessStart::StartCommandLine("   ", WindowStyle::NormalFocus, ArgumentSplit::WindowsRules), 0);
  // A file that the system cannot run as a program.
  MakeFile(R"(C:\Prod\notes.exe)");
  // Emptied so that the text checked below can only come from the second failure. This file
  // exists, so the failure comes from running it and not from finding it.
  error.clear();
  EXPECT_EQ(ProcessStart::StartCommandLine(R"(C:\Prod\notes.exe)", WindowStyle::NormalFocus,
                                           ArgumentSplit::WindowsRules, &error),
            0);
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(ProcessStartChild, TellsWhetherAProcessIsAlive) {
  EXPECT_TRUE(ProcessStart::IsAlive(QCoreApplication::applicationPid()));
  // For the system's kill call, 0 means the caller's process group and -1 every process it may
  // signal, so a bare probe with either could succeed. Both must count as not alive.
  EXPECT_FALSE(ProcessStart::IsAlive(0));
  EXPECT_FALSE(ProcessStart::IsAlive(-1));
  // The hold is set up before the start, so that the child cannot run to its end before it is
  // checked.
  const QString release = child_.HoldUntilReleased();
  const qint64 pid = ProcessStart::StartDetached(ArgvChild::Program(), {}, WindowStyle::Hide);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(child_.WaitForRecords(1));
  EXPECT_TRUE(ProcessStart::IsAlive(pid));
  // A wait that runs out returns false and leaves the child running; the same wait succeeds once
  // the child is released.
  EXPECT_FALSE(ProcessStart::WaitForEnd(pid, 50));
  child_.Release();
  EXPECT_TRUE(ProcessStart::WaitForEnd(pid, 20000));
  // A child of our own that ended but was not yet collected is not alive.
  const pid_t zombie = ::fork();
  // The child leaves through _exit, so it does not run the test program's exit handlers or flush
  // its copied output buffers.
  if (zombie == 0) ::_exit(0);
  ASSERT_GT(zombie, 0);
  // An uncollected child keeps its process id and still answers a signal probe, so its state has
  // to be looked at. It is collected only after this check; sooner, the id would be gone and the
  // case would prove nothing.
  EXPECT_TRUE(Wait::PumpUntil([&] { return !ProcessStart::IsAlive(zombie); }, 20000));
  ::waitpid(zombie, nullptr, 0);
}

}  // namespace
