// The batch runner on real files in a temporary prefix: the patch runner's
// run.bat and the release notes' rnote.bat carried out line by line, real
// child programs receiving their arguments, the marker's "del" reached
// whatever happens before it, and every other command refused.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "platform/batch/BatchInterpreter.h"
#include "platform/batch/BatchRunner.h"
#include "platform/batch/BatchText.h"
#include "platform/batch/ProcessStart.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/Windows1252.h"
#include "support/ArgvChild.h"
#include "support/TemporaryPrefix.h"

namespace {

using BatchText::EscapeQuotedProgram;
using BatchText::EscapeUnquoted;

// The trailing backslash lets file names be appended directly. The two constants below are built
// from this one, and globals of one source file are initialised in the order written, so it has to
// stay first.
const QString kPatches = QStringLiteral(R"(C:\App\DownloadedPatches\)");
const QString kRunBat = kPatches + QStringLiteral("run.bat");
const QString kMarker = kPatches + QStringLiteral("donenotify.txt");

QString Linux(const QString& windowsPath) { return VirtualDrive::ToLinuxPath(windowsPath); }

// Creates the parent folders, replaces old content and is true only if every byte was taken. The
// file closes when f goes out of scope, so a batch file is complete before a runner reads it.
bool WriteFile(const QString& windowsPath, const QByteArray& bytes) {
  const QString path = Linux(windowsPath);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Each command as the patch runner writes it: its text, CR LF, and the empty
// line after it.
QByteArray BatchBytes(const QStringList& commands) {
  QByteArray bytes;
  // The text becomes one byte per character, so an é is written as the single byte E9 and not as
  // UTF-8.
  for (const QString& c : commands) bytes += Windows1252::FromUnicode(c) + "\r\n\r\n";
  return bytes;
}

// The commands of one patch with a program file, escaped as the writer does.
QStringList PatchCommands(const QString& folder, const QString& file, const QString& args) {
  // The order matters to callers: the program line is element 3, which one test replaces by index.
  // The program is named without its folder, so the "cd" before it decides which file is found. In
  // the same way the last "del" finds kMarker only because the line before it goes back to
  // kPatches.
  return {"C:",
          R"(cd\)",
          "cd " + EscapeUnquoted(folder),
          '"' + EscapeQuotedProgram(file) + "\" " + EscapeUnquoted(args),
          R"(cd\)",
          "cd " + EscapeUnquoted(kPatches),
          "del donenotify.txt"};
}

// Run interprets a batch file inside the test process, child_ collects what the started programs
// were given, and log_ collects what the interpreter reports. Both keep growing over several runs
// in one test, so a loop that needs the messages of one run clears log_ first.
class BatchRunnerTest : public PrefixTest {
 protected:
  // The base class goes first because the marker is written through a C: path, which needs the
  // prefix. A failed ASSERT here makes GoogleTest skip the test body.
  void SetUp() override {
    PrefixTest::SetUp();
    ASSERT_TRUE(QFile::exists(ArgvChild::Program())) << "build the vkt-argv target first";
    ASSERT_TRUE(WriteFile(kMarker, "delete when finished\r\n"));
  }

  int Run(const QByteArray& bytes, const QString& batch = kRunBat) {
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns int.
    EXPECT_TRUE(WriteFile(batch, bytes));
    BatchInterpreter::Settings settings;
    settings.Opener = opener_;
    settings.Log = [this](const QString& line) { log_ << line; };
    // The tests rely on 0 when every line was carried out and 1 when a line was refused or a "cd"
    // failed, even if later lines still ran.
    return BatchInterpreter(settings).RunFile(Linux(batch));
  }
  int Run(const QStringList& commands) { return Run(BatchBytes(commands)); }

  static bool MarkerGone() { return !QFileInfo::exists(Linux(kMarker)); }
  bool Logged(const QString& part) const {
    for (const QString& l : log_)
      if (l.contains(part)) return true;
    return false;
  }
  std::string LogText() const { return log_.join(u'\n').toStdString(); }

  ArgvChild child_;
  QStringList log_;
  // Empty unless a derived fixture sets it; Run copies it into the settings at each call, so it
  // must be set before Run.
  QString opener_;
};

TEST_F(BatchRunnerTest, PatchLineRunsTheDownloadedProgramInItsFolder) {
  // Just downloaded: no execute bit yet.
  ASSERT_TRUE(ArgvChild::InstallAt(kPatches + "sp2.exe", false));
  EXPECT_EQ(Run(PatchCommands(kPatches, "sp2.exe", "/s /qn")), 0) << LogText();
  ASSERT_EQ(child_.Records().size(), 1);
  EXPECT_EQ(child_.Records()[0].Args, (QStringList{"/s", "/qn"}));
  // Both sides need links resolved, since the temporary folder may itself be reached through one.
  EXPECT_EQ(child_.Records()[0].Cwd, QFileInfo(Linux(kPatches)).canonicalFilePath());
  // The file was installed without the execute bit, so the run itself must have set it.
  EXPECT_TRUE(QFileInfo(Linux(kPatches + "sp2.exe")).isExecutable());
  EXPECT_TRUE(MarkerGone());
  // A run without trouble logs nothing at all.
  EXPECT_TRUE(log_.isEmpty()) << LogText();
}

TEST_F(BatchRunnerTest, MarkerIsDeletedWhateverThePatchLineDoes) {
  ASSERT_TRUE(ArgvChild::InstallAt(R"(C:\App\Other\fail.exe)"));
  // The size is given because the data holds zero bytes; without it the array would end after the
  // third byte.
  ASSERT_TRUE(WriteFile(R"(C:\App\Other\windows.exe)", QByteArray("MZ\x90\0\3\0\0\0", 8)));
  const struct {
    const char* name;
    const char* file;
  } cases[] = {{"failing program", "fail.exe"},
               {"missing program", "gone.exe"},
               {"Windows program", "windows.exe"},
               {"script type", "setup.vbs"}};
  // Holds for the following starts of the recording child, here fail.exe, and is the number looked
  // for in the log below.
  child_.ExitWith(3);
  for (const auto& c : cases) {
    // The previous case deleted the marker, so without a new one MarkerGone would be true before
    // the run began.
    ASSERT_TRUE(WriteFile(kMarker, "delete when finished\r\n"));
    ASSERT_TRUE(WriteFile(R"(C:\App\Other\setup.vbs)", "WScript.Echo 1\r\n"));
    // The result is left unchecked on purpose: whatever the program line does, the "del" at the
    // end has to be reached.
    Run(PatchCommands(R"(C:\App\Other\)", c.file, "/s"));
    EXPECT_TRUE(MarkerGone()) << c.name << "\n" << LogText();
  }
  // Records add up over all four runs, so one record means that the missing file, the Windows
  // program and the script started no child.
  EXPECT_EQ(child_.Records().size(), 1);  // only the failing one was a program to run
  EXPECT_TRUE(Logged("exit code 3")) << LogText();
  EXPECT_TRUE(QFile::exists(Linux(R"(C:\App\Other\setup.vbs)")));
}

TEST_F(BatchRunnerTest, RefusesEveryOtherCommand) {
  ASSERT_TRUE(ArgvChild::InstallAt(kPatches + "sp2.exe"));
  ASSERT_TRUE(WriteFile(kPatches + "keep.txt", "x"));
  const char* refused[] = {"echo hi",
                           "@echo off",
                           R"(rd /s /q C:\App)",
                           "start sp2.exe",
                           "set X=1",
                           "call other.bat",
                           "cd",
                           "cd..",
                           R"(cd /d C:\App)",
                           "del *.txt",
                           "del /q keep.txt",
                           "del keep.txt donenotify.txt",
                           "del",
                           R"(del C:\App\DownloadedPatches)",
                           "sp2.exe /s",
                           "pause & del keep.txt",
                           "pause > keep.txt",
                           "cd ^",
                           "cd \r del keep.txt",
                           "echo\x01"};
  for (const char* line : refused) {
    log_.clear();
    ASSERT_TRUE(WriteFile(kMarker, "delete when finished\r\n"));
    EXPECT_EQ(
        Run(QStringList{"C:", "cd " + kPatches, QString::fromLatin1(line), "\"sp2.exe\" after", "del donenotify.txt"}),
        1)
        << line;
    EXPECT_TRUE(Logged("refused")) << line << "\n" << LogText();
    EXPECT_TRUE(MarkerGone()) << line;
    EXPECT_TRUE(QFile::exists(Linux(kPatches + "keep.txt"))) << line;
    EXPECT_TRUE(QDir(Linux(kPatches)).exists()) << line;
  }
  // A line that was not understood stops the programs after it.
  EXPECT_TRUE(child_.Records().isEmpty());
}

// "C:x.exe" means x.exe in whatever folder drive C last had: a program line
// naming it would run another file than the one the batch file's writer
// saved and checked, so no command takes a drive without its root.
TEST_F(BatchRunnerTest, APathWithADriveButWithoutItsRootIsRefusedInEveryCommand) {
  ASSERT_TRUE(ArgvChild::InstallAt(kPatches + "cirvanta81.exe"));
  ASSERT_TRUE(WriteFile(kPatches + "keep.txt", "x"));
  const char* lines[] = {R"("C:cirvanta81.exe" /s)", R"("c:cirvanta81.exe")", "cd C:DownloadedPatches",
                         "cd C:", "del C:keep.txt"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    log_.clear();
    ASSERT_TRUE(WriteFile(kMarker, "delete when finished\r\n"));
    EXPECT_EQ(Run(QStringList{"C:", "cd " + kPatches, QString::fromLatin1(line), "del donenotify.txt"}), 1);
    EXPECT_TRUE(Logged("names a drive without its root folder")) << LogText();
    EXPECT_TRUE(MarkerGone());
    EXPECT_TRUE(QFile::exists(Linux(kPatches + "keep.txt")));
  }
  EXPECT_TRUE(child_.Records().isEmpty());
  // The same program named with its whole path runs.
  EXPECT_EQ(Run(QStringList{"C:", R"(cd\)", R"("C:\App\DownloadedPatches\cirvanta81.exe" /s)"}), 0) << LogText();
  EXPECT_EQ(child_.Records().size(), 1);
}

// A downloaded program gets its execute bit; a link planted at its name does
// not pass that change on to the file it points to.
TEST_F(BatchRunnerTest, NoExecuteBitIsGivenThroughALink) {
  ASSERT_TRUE(ArgvChild::InstallAt(R"(C:\Elsewhere\target.exe)", false));
  const QString target = Linux(R"(C:\Elsewhere\target.exe)");
  ASSERT_EQ(
      ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(Linux(kPatches + "sp2.exe")).constData()), 0);
  EXPECT_EQ(Run(PatchCommands(kPatches, "sp2.exe", "/s")), 1);
  EXPECT_TRUE(child_.Records().isEmpty());
  EXPECT_FALSE(QFileInfo(target).permissions() & QFile::ExeOwner);
  EXPECT_TRUE(Logged("is a link to a file that is not executable")) << LogText();
  EXPECT_TRUE(MarkerGone());
}

// Unlike an unknown command, a refused line that starts with a quoted program blocks only itself.
// The lines with a, b and c are refused for their bare & and >, and d still runs, but the result
// stays 1.
TEST_F(BatchRunnerTest, ARefusedProgramLineDoesNotStopTheNextOne) {
  ASSERT_TRUE(ArgvChild::InstallAt(kPatches + "sp2.exe"));
  EXPECT_EQ(Run(QStringList{"C:", "cd " + kPatches, R"("sp2.exe" a & "sp2.exe" b)", R"("sp2.exe" c > out.txt)",
                            R"("sp2.exe" d)", "del donenotify.txt"}),
            1);
  ASSERT_EQ(child_.Records().size(), 1) << LogText();
  EXPECT_EQ(child_.Records()[0].Args, QStringList{"d"});
  // The > was not carried out as a redirection either.
  EXPECT_FALSE(QFile::exists(Linux(kPatches + "out.txt")));
  EXPECT_TRUE(MarkerGone());
}

TEST_F(BatchRunnerTest, EscapingTable) {
  const struct {
    const char* text;
    const char* program;   // inside the quotes of a program name
    const char* unquoted;  // a cd folder or arguments
  } cases[] = {
      {"50%", "50%%", "50%%"},
      {"%%", "%%%%", "%%%%"},
      {"a&b|c<d>e^f", "a&b|c<d>e^f", "a^&b^|c^<d^>e^^f"},
      {R"("a&b|c<d>e^f%")", R"("a&b|c<d>e^f%%")", R"("a&b|c<d>e^f%%")"},
      {R"(x "in & q" out&)", R"(x "in & q" out&)", R"(x "in & q" out^&)"},
      {R"(odd " & rest)", R"(odd " & rest)", R"(odd " & rest)"},
      {R"(C:\A&B ^100%\)", R"(C:\A&B ^100%%\)", R"(C:\A^&B ^^100%%\)"},
      {"plain /s", "plain /s", "plain /s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeQuotedProgram(QString::fromUtf8(c.text)), QString::fromUtf8(c.program)) << c.text;
    EXPECT_EQ(EscapeUnquoted(QString::fromUtf8(c.text)), QString::fromUtf8(c.unquoted)) << c.text;
    EXPECT_EQ(BatchText::UndoEscapes(QString::fromUtf8(c.unquoted)), QString::fromUtf8(c.text)) << c.text;
  }
  // What the interpreter would take for another command or a redirection.
  for (const char* line : {"a&b", "a | b", "x<y", "x>y", "trailing^", R"("q" & x)"})
    EXPECT_FALSE(BatchText::UndoEscapes(QString::fromUtf8(line)).has_value()) << line;
  // An escaped quote opens no quoted stretch.
  EXPECT_EQ(BatchText::UndoEscapes(R"(^"a ^& b)"), R"("a & b)");
  EXPECT_FALSE(BatchText::UndoEscapes(R"(^"a & b)").has_value());
  EXPECT_EQ(BatchText::UndoEscapes("100% lone"), "100% lone");  // no variables are expanded
}

TEST_F(BatchRunnerTest, EscapedFoldersNamesAndArgumentsRoundTripThroughARun) {
  const QString folder = QStringLiteral(R"(C:\App\A&B ^100%\)");
  const QString file = QStringLiteral("sp 2%.exe");
  ASSERT_TRUE(ArgvChild::InstallAt(folder + file, false));
  const QString args = QStringLiteral(R"(/s "x & y|z<>^ 5%" a&b c^d 50% 100%% <in> |p| q>r ^^ "a\"b" é)");
  const QStringList expected{"/s",   "x & y|z<>^ 5%", "a&b", "c^d", "50%",    "100%%",
                             "<in>", "|p|",           "q>r", "^^",  R"(a"b)", "é"};
  EXPECT_EQ(Run(PatchCommands(folder, file, args)), 0) << LogText();
  ASSERT_EQ(child_.Records().size(), 1) << LogText();
  EXPECT_EQ(child_.Records()[0].Args, expected);
  EXPECT_EQ(child_.Records()[0].Cwd, QFileInfo(Linux(folder)).canonicalFilePath());
  EXPECT_TRUE(MarkerGone());
  // Unescaped, the same arguments are refused rather than split into commands.
  ASSERT_TRUE(WriteFile(kMarker, "delete when finished\r\n"));
  QStringList raw = PatchCommands(folder, file, args);
  raw[3] = '"' + file + "\" " + args;
  EXPECT_EQ(Run(raw), 1);
  EXPECT_EQ(child_.Records().size(), 1);
  EXPECT_TRUE(MarkerGone());
}

TEST_F(BatchRunnerTest, DrivesKeepTheirOwnCurrentFolders) {
  QTemporaryDir d;
  ASSERT_TRUE(d.isValid());
  QFile drives(VirtualDrive::PrefixFolder() + "/drives");
  ASSERT_TRUE(drives.open(QIODevice::WriteOnly));
  drives.write(("D:=" + d.path() + "\n").toUtf8());
  drives.close();
  ASSERT_TRUE(ArgvChild::InstallAt(R"(C:\root.exe)"));
  ASSERT_TRUE(ArgvChild::InstallAt(R"(D:\work\sub\d.exe)"));
  // LF line ends are read too.
  const QByteArray text =
      "C:\ncd\\\ncd D:\\work\n\"root.exe\" one\nD:\ncd sub\n\"d.exe\" two\ncd ..\\missing\n"
      "\"d.exe\" three\nC:\ncd App\\DownloadedPatches\ndel donenotify.txt\n";
  EXPECT_EQ(Run(text), 1);
  const auto records = child_.Records();
  ASSERT_EQ(records.size(), 2) << LogText();
  EXPECT_EQ(records[0].Args, QStringList{"one"});
  EXPECT_EQ(records[0].Cwd, QFileInfo(DriveC()).canonicalFilePath());
  EXPECT_EQ(records[1].Args, QStringList{"two"});
  EXPECT_EQ(records[1].Cwd, QFileInfo(d.path() + "/work/sub").canonicalFilePath());
  EXPECT_TRUE(Logged("cannot find the path")) << LogText();
  EXPECT_TRUE(Logged("not run")) << LogText();
  EXPECT_TRUE(MarkerGone());
}

TEST_F(BatchRunnerTest, WindowsCodePageTextReachesTheProgram) {
  ASSERT_TRUE(ArgvChild::InstallAt(kPatches + "sp2.exe"));
  const QByteArray text =
      "C:\r\ncd " + Windows1252::FromUnicode(kPatches) + "\r\n\"sp2.exe\" caf\xe9 \x80 \"na\xefve x\"\r\n";
  EXPECT_EQ(Run(text), 0) << LogText();
  ASSERT_EQ(child_.Records().size(), 1);
  EXPECT_EQ(child_.Records()[0].Args, (QStringList{"café", "€", "naïve x"}));
}

class ReleaseNoteTest : public BatchRunnerTest {
 protected:
  // The script lives in dir_, outside the prefix. It appends each argument as a line of its own to
  // a log named after its own path, which Opened reads.
  void SetUp() override {
    BatchRunnerTest::SetUp();
    // A stand-in for the desktop's opener that records what it was given.
    opener_ = dir_.path() + "/opener";
    QFile script(opener_);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.log\"\n");
    // Closed before use so that its text is on disk, and because Linux may refuse to execute a
    // file that is still open for writing.
    script.close();
    ASSERT_TRUE(QFile::setPermissions(opener_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  QStringList Opened() const {
    QFile f(opener_ + ".log");
    // No log yet means that the opener has not run, so callers can poll this function.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  // rnote.bat: the one quoted line of the release notes.
  int RunNote(const QString& windowsFile) {
    return Run(Windows1252::FromUnicode('"' + windowsFile + '"') + "\r\n", R"(C:\Temp\rnote.bat)");
  }
  QTemporaryDir dir_;
};

TEST_F(ReleaseNoteTest, ADocumentOpensWithTheDesktopsOpener) {
  ASSERT_TRUE(WriteFile(kPatches + "notes 7.pdf", "%PDF-1.4\n"));
  EXPECT_EQ(RunNote(kPatches + "notes 7.pdf"), 0) << LogText();
  // Run does not wait for the opener as it does for a program, so its log may appear only after
  // the result is back.
  ASSERT_TRUE(Wait::PumpUntil([&] { return !Opened().isEmpty(); }, 20000));
  EXPECT_EQ(Opened(), QStringList{Linux(kPatches + "notes 7.pdf")});
}

TEST_F(ReleaseNoteTest, ProgramsAndScriptsAreNeverHandedToTheOpener) {
  ASSERT_TRUE(WriteFile(kPatches + "setup.sh", "echo\n"));
  ASSERT_TRUE(WriteFile(kPatches + "app.desktop", "[Desktop Entry]\nExec=x\n"));
  ASSERT_TRUE(WriteFile(kPatches + "Setup.BAT", "echo\r\n"));
  ASSERT_TRUE(WriteFile(kPatches + "elf.pdf", QByteArray("\x7f"
                                                         "ELF\2\1\1",
                                                         7)));
  ASSERT_TRUE(WriteFile(kPatches + "script.txt", "#!/bin/sh\necho\n"));
  ASSERT_TRUE(WriteFile(kPatches + "marked.txt", "text"));
  QFile::setPermissions(Linux(kPatches + "marked.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  for (const char* name : {"setup.sh", "app.desktop", "Setup.BAT", "elf.pdf", "script.txt", "marked.txt"}) {
    log_.clear();
    EXPECT_EQ(RunNote(kPatches + name), 1) << name;
    EXPECT_TRUE(Logged("refused")) << name << "\n" << LogText();
  }
  // A document with arguments is not a release note either.
  ASSERT_TRUE(WriteFile(kPatches + "last.txt", "x"));
  EXPECT_EQ(Run(Windows1252::FromUnicode('"' + kPatches + "last.txt\" x") + "\r\n", R"(C:\Temp\rnote.bat)"), 1);
  // The last document that opens is the only one.
  EXPECT_EQ(RunNote(kPatches + "last.txt"), 0);
  ASSERT_TRUE(Wait::PumpUntil([&] { return !Opened().isEmpty(); }, 20000));
  EXPECT_EQ(Opened(), QStringList{Linux(kPatches + "last.txt")});
}

TEST_F(ReleaseNoteTest, OnlyDocumentTypesReachTheOpener) {
  ASSERT_TRUE(WriteFile(kPatches + "note.exe.", "MZ\x90"));
  ASSERT_TRUE(WriteFile(kPatches + "note.kdelnk", "[KDE Desktop Entry]\nExec=x\n"));
  ASSERT_TRUE(WriteFile(kPatches + "note.jnlp", "<jnlp/>"));
  ASSERT_TRUE(WriteFile(kPatches + "note.txt", "MZ\x90"));
  for (const char* name : {"note.exe.", "note.kdelnk", "note.jnlp", "note.txt"}) {
    log_.clear();
    EXPECT_EQ(RunNote(kPatches + name), 1) << name;
    EXPECT_TRUE(Logged("is not opened")) << name << "\n" << LogText();
  }
  Wait::PumpUntil([] { return false; }, 200);
  EXPECT_TRUE(Opened().isEmpty());
}

TEST_F(ReleaseNoteTest, AProgramAloneOnTheLineRuns) {
  ASSERT_TRUE(ArgvChild::InstallAt(kPatches + "viewer.exe", false));
  EXPECT_EQ(RunNote(kPatches + "viewer.exe"), 0) << LogText();
  ASSERT_EQ(child_.Records().size(), 1);
  EXPECT_TRUE(child_.Records()[0].Args.isEmpty());
  EXPECT_TRUE(Opened().isEmpty());
}

// The runner as the utility starts it: a process of its own, detached, with
// no terminal.
class DetachedRunnerTest : public BatchRunnerTest {
 protected:
  void SetUp() override {
    BatchRunnerTest::SetUp();
    // An empty path means that no runner program was found, and these tests cannot start one in
    // that case.
    ASSERT_FALSE(BatchRunner::RunnerProgram().isEmpty()) << "build the vkt-batch target first";
    ASSERT_TRUE(ArgvChild::InstallAt(kPatches + "sp2.exe", false));
  }
};

TEST_F(DetachedRunnerTest, PauseWithoutATerminalReturns) {
  ASSERT_TRUE(WriteFile(kRunBat, BatchBytes(QStringList{"C:", "pause"} + PatchCommands(kPatches, "sp2.exe", "/s") +
                                            QStringList{"pause"})));
  const qint64 pid = ProcessStart::StartCommandLine('"' + kRunBat + '"', ProcessStart::WindowStyle::Hide,
                                                    ProcessStart::ArgumentSplit::WindowsRules);
  ASSERT_GT(pid, 0);
  // A "pause" that waited for a key would keep the runner alive until this times out, and the
  // marker would remain.
  EXPECT_TRUE(BatchRunner::WaitForRunnerToEnd(kRunBat, 20000));
  EXPECT_TRUE(MarkerGone());
  ASSERT_EQ(child_.Records().size(), 1);
  EXPECT_EQ(child_.Records()[0].Args, QStringList{"/s"});
}

TEST_F(DetachedRunnerTest, NoSecondRunWhileTheFirstRunnerLives) {
  ASSERT_TRUE(WriteFile(kRunBat, BatchBytes(PatchCommands(kPatches, "sp2.exe", "first"))));
  // Set before the start, so that the program blocks and keeps its runner alive on the program
  // line for the checks below.
  child_.HoldUntilReleased();
  QString error;
  ASSERT_GT(BatchRunner::Start(kRunBat, ProcessStart::WindowStyle::Hide, &error), 0) << error.toStdString();
  ASSERT_TRUE(child_.WaitForRecords(1));
  EXPECT_TRUE(BatchRunner::IsRunnerAlive(kRunBat));
  // Another spelling of the same file is the same batch file.
  EXPECT_TRUE(BatchRunner::IsRunnerAlive(R"(c:\APP\downloadedpatches\RUN.BAT)"));
  EXPECT_FALSE(BatchRunner::IsRunnerAlive(R"(C:\Temp\rnote.bat)"));
  // While the first runner lives, a second start gives 0 instead of a process id and fills in the
  // error text.
  EXPECT_EQ(BatchRunner::Start(kRunBat, ProcessStart::WindowStyle::Hide, &error), 0);
  EXPECT_FALSE(error.isEmpty());
  // The short wait must run out: the runner is still held by its program, and the "del" after that
  // program has not been reached.
  EXPECT_FALSE(BatchRunner::WaitForRunnerToEnd(kRunBat, 50));
  EXPECT_FALSE(MarkerGone());
  child_.Release();
  EXPECT_TRUE(BatchRunner::WaitForRunnerToEnd(kRunBat, 20000));
  EXPECT_TRUE(MarkerGone());
  EXPECT_FALSE(BatchRunner::IsRunnerAlive(kRunBat));
}

TEST_F(DetachedRunnerTest, ARunnerStartedElsewhereIsSeenByItsLock) {
  ASSERT_TRUE(WriteFile(kRunBat, BatchBytes(PatchCommands(kPatches, "sp2.exe", "x"))));
  child_.HoldUntilReleased();
  QProcess runner;
  // Started directly and not through BatchRunner::Start, so this process has no record of the
  // runner and can learn of it only from the lock.
  runner.start(BatchRunner::RunnerProgram(), {kRunBat});
  ASSERT_TRUE(runner.waitForStarted());
  // The runner takes its lock before its first line, so once the program
  // runs the lock is held.
  ASSERT_TRUE(child_.WaitForRecords(1));
  EXPECT_TRUE(BatchRunner::IsRunnerAlive(kRunBat));
  child_.Release();
  ASSERT_TRUE(runner.waitForFinished(20000));
  EXPECT_EQ(runner.exitCode(), 0) << runner.readAllStandardError().toStdString();
  EXPECT_FALSE(BatchRunner::IsRunnerAlive(kRunBat));
  EXPECT_TRUE(MarkerGone());
}

TEST_F(DetachedRunnerTest, TheRunnerIsFoundBesideTheProgramFirst) {
  const QString built = BatchRunner::RunnerProgram();
  EXPECT_EQ(QFileInfo(built).absolutePath(), QStringLiteral(VASKOR_BIN_DIR));
  PlaceProgramIn("Program Files/Vaskor");
  const QString beside = DriveC() + "/Program Files/Vaskor/vkt-batch";
  // QFile::copy carries the permissions over, so the copy is executable like the built runner.
  ASSERT_TRUE(QFile::copy(built, beside));
  // The built runner still exists, so this shows which of the two places wins.
  EXPECT_EQ(BatchRunner::RunnerProgram(), beside);
}

}  // namespace
