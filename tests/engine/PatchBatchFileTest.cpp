// run.bat byte for byte, the escaping that keeps a patch line one program
// with its own arguments, what is refused before a patch runs, and where the
// product's merge tool is looked for.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "engine/PatchBatchFile.h"
#include "platform/batch/BatchText.h"
#include "platform/batch/ProcessStart.h"
#include "support/TemporaryPrefix.h"

namespace {

using PatchBatchFile::PatchCommands;

// A patch with a program but no database file or merge tool, so the composed file has a program
// line and no merge line. The folder keeps its final backslash.
PatchCommands Sp2(const QString& arguments = QStringLiteral("/s /qn")) {
  PatchCommands c;
  c.DownloadFolder = QStringLiteral(R"(C:\App\DownloadedPatches\)");
  c.ProgramFile = QStringLiteral(R"(C:\App\DownloadedPatches\sp2.exe)");
  c.Arguments = arguments;
  return c;
}

// The program line of a composed file (its fifth command).
QString ProgramLine(const PatchCommands& c) {
  // An empty line follows each command, so commands sit at the even positions: drive at 0, "cd\"
  // at 2, the folder at 4 and the program at 6. This holds without debug mode, whose first "pause"
  // moves the program to 8. value() gives an empty text if the file is shorter.
  const QStringList lines = QString::fromLatin1(PatchBatchFile::Compose(c)).split(QStringLiteral("\r\n"));
  return lines.value(6);
}

TEST(PatchBatchFileTest, ComposesTheExampleByteForByte) {
  // The program is called by its bare name, which works because the folder was entered just
  // before. Deleting donenotify.txt comes after the program line, so the marker's absence tells
  // that the patch's line is done.
  EXPECT_EQ(PatchBatchFile::Compose(Sp2()), QByteArray("C:\r\n\r\n"
                                                       "cd\\\r\n\r\n"
                                                       "cd C:\\App\\DownloadedPatches\\\r\n\r\n"
                                                       "\"sp2.exe\" /s /qn\r\n\r\n"
                                                       "cd\\\r\n\r\n"
                                                       "cd C:\\App\\DownloadedPatches\\\r\n\r\n"
                                                       "del donenotify.txt\r\n\r\n"));

  // Debug mode pauses first and last; empty arguments keep the blank.
  PatchCommands debug = Sp2(QString());
  debug.Debug = true;
  EXPECT_EQ(PatchBatchFile::Compose(debug),
            QByteArray("C:\r\n\r\npause\r\n\r\ncd\\\r\n\r\ncd C:\\App\\DownloadedPatches\\\r\n\r\n\"sp2.exe\" \r\n\r\n"
                       "cd\\\r\n\r\ncd C:\\App\\DownloadedPatches\\\r\n\r\ndel donenotify.txt\r\n\r\npause\r\n\r\n"));
}

TEST(PatchBatchFileTest, DatabaseFileGoesToTheMergeToolOnlyWhenOneWasFound) {
  // There is no program file here, so the program line and the change of folder before it are
  // missing. The first line's drive comes from the download folder, D: in this case.
  PatchCommands c;
  c.DownloadFolder = QStringLiteral(R"(D:\V\DownloadedPatches\)");
  c.DBFile = QStringLiteral(R"(D:\V\DownloadedPatches\data 50%.mdb)");
  c.MergeTool = QStringLiteral(R"(C:\Prod\DB_MERGE.EXE)");
  EXPECT_EQ(PatchBatchFile::Compose(c),
            QByteArray("D:\r\n\r\n"
                       "\"C:\\Prod\\DB_MERGE.EXE\" \"D:\\V\\DownloadedPatches\\data 50%%.mdb\" 1\r\n\r\n"
                       "cd\\\r\n\r\ncd D:\\V\\DownloadedPatches\\\r\n\r\ndel donenotify.txt\r\n\r\n"));
  // Without a tool the whole merge line goes, though a database file is still set. What remains
  // does no more than remove the marker.
  c.MergeTool.clear();
  EXPECT_EQ(PatchBatchFile::Compose(c),
            QByteArray("D:\r\n\r\ncd\\\r\n\r\ncd D:\\V\\DownloadedPatches\\\r\n\r\ndel donenotify.txt\r\n\r\n"));
}

TEST(PatchBatchFileTest, EscapesTheOperatorsOutsideQuotesAndPercentEverywhere) {
  // Outside quotes the characters & | < > ^ get a caret in front; inside quotes they stay as they
  // are. A percent sign is doubled in both places, since quotes do not stop the interpreter from
  // expanding it.
  const struct {
    const char* arguments;
    const char* line;
  } cases[] = {
      {"a&b", R"("sp2.exe" a^&b)"},
      {"a|b", R"("sp2.exe" a^|b)"},
      {"<in >out", R"("sp2.exe" ^<in ^>out)"},
      {"x^y", R"("sp2.exe" x^^y)"},
      {"50%", R"("sp2.exe" 50%%)"},
      {R"("a&b|c<d>e^f 5%")", R"("sp2.exe" "a&b|c<d>e^f 5%%")"},
      {R"(/x "q&r" s&t)", R"("sp2.exe" /x "q&r" s^&t)"},
      {"", R"("sp2.exe" )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const QString line = ProgramLine(Sp2(QString::fromLatin1(c.arguments)));
    EXPECT_EQ(line, QString::fromLatin1(c.line));
    // What the interpreter reads back is the program and exactly the
    // arguments the server gave.
    const auto read = BatchText::UndoEscapes(line);
    // Must be an ASSERT: the result is dereferenced next, and an empty optional has no value to
    // read.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, QStringLiteral(R"("sp2.exe" )") + QString::fromLatin1(c.arguments));
    // The first 10 characters are the quoted program name (9) and its blank. Comparing the split
    // lists shows that quoted arguments also keep their boundaries.
    EXPECT_EQ(ProcessStart::SplitArguments(read->mid(10)),
              ProcessStart::SplitArguments(QString::fromLatin1(c.arguments)));
  }

  // Inside the program's quotes only "%" is special; the folder of a "cd"
  // line is escaped like the arguments.
  PatchCommands c = Sp2(QString());
  c.DownloadFolder = QStringLiteral(R"(C:\R&D 100%\DownloadedPatches\)");
  c.ProgramFile = QStringLiteral(R"(C:\R&D 100%\DownloadedPatches\a&b 5%.exe)");
  const QStringList lines = QString::fromLatin1(PatchBatchFile::Compose(c)).split(QStringLiteral("\r\n"));
  // The folder stands unquoted on its line, so its "&" needs the caret that the one in the quoted
  // program name must not get.
  EXPECT_EQ(lines.value(4), R"(cd C:\R^&D 100%%\DownloadedPatches\)");
  EXPECT_EQ(lines.value(6), R"("a&b 5%%.exe" )");
  EXPECT_EQ(lines.value(10), R"(cd C:\R^&D 100%%\DownloadedPatches\)");
  EXPECT_EQ(lines.value(12), "del donenotify.txt");
}

TEST(PatchBatchFileTest, RefusesWhatEscapingCannotMakeSafe) {
  // Carriage return and line feed would end the line and turn the rest into a command of its own,
  // as "del x" here. A quote in a path would close the quotes around it. The last row's character
  // cannot be written in the batch file's code page.
  const struct {
    const char* title;
    void (*change)(PatchCommands&);
    bool refused;
  } cases[] = {
      {"ordinary", [](PatchCommands&) {}, false},
      {"operators and quotes in the arguments", [](PatchCommands& c) { c.Arguments = R"(a&b "c|d" ^ % <x>)"; }, false},
      {"CR in the arguments", [](PatchCommands& c) { c.Arguments = "/s\rdel x"; }, true},
      {"LF in the arguments", [](PatchCommands& c) { c.Arguments = "/s\ndel x"; }, true},
      {"tab in the arguments", [](PatchCommands& c) { c.Arguments = "/s\t/q"; }, true},
      {"quote in the file name", [](PatchCommands& c) { c.ProgramFile = R"(C:\App\DownloadedPatches\a" & x.exe)"; },
       true},
      {"control character in the file name", [](PatchCommands& c) { c.ProgramFile = "C:\\App\\a\x01.exe"; }, true},
      {"quote in the database path", [](PatchCommands& c) { c.DBFile = R"(C:\App\d".mdb)"; }, true},
      {"quote in the merge tool", [](PatchCommands& c) { c.MergeTool = R"(C:\P"\DB_MERGE.EXE)"; }, true},
      {"quote in the folder", [](PatchCommands& c) { c.DownloadFolder = R"(C:\A"\)"; }, true},
      {"outside the code page", [](PatchCommands& c) { c.Arguments = QStringLiteral("/name=\u4e2d"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    PatchCommands commands = Sp2();
    c.change(commands);
    // Refusal gives the reason as text, and an empty text means that the patch may run.
    EXPECT_EQ(!PatchBatchFile::Refusal(commands).isEmpty(), c.refused)
        << PatchBatchFile::Refusal(commands).toStdString();
  }
}

TEST(PatchBatchFileTest, LooksForTheMergeToolInTheProductsOwnFolderOnly) {
  TemporaryPrefix prefix;
  ASSERT_TRUE(QDir().mkpath(prefix.DriveC() + "/Program Files/Prod"));
  // An empty file is enough, as only its presence matters. It is the one program that exists here;
  // the other paths in the table are judged by their text.
  QFile program(prefix.DriveC() + "/Program Files/Prod/prod.exe");
  ASSERT_TRUE(program.open(QIODevice::WriteOnly));
  program.close();

  // An unquoted path with blanks is still cut after its program: "C:\Gone Folder\old.EXE -run"
  // gives C:\Gone Folder although nothing exists there. The result is empty for a program in the
  // drive's root, for one without a full path, and for one without the .exe ending.
  const struct {
    const char* command;
    const char* tool;
  } cases[] = {
      {R"(C:\Prod\prod.exe /x)", R"(C:\Prod\DB_MERGE.EXE)"},
      {R"(C:\PROD\PROD.EXE)", R"(C:\PROD\DB_MERGE.EXE)"},
      {R"(C:\Program Files\Prod\prod.exe /x y)", R"(C:\Program Files\Prod\DB_MERGE.EXE)"},
      {R"("C:\Program Files\Prod\prod.exe" /x)", R"(C:\Program Files\Prod\DB_MERGE.EXE)"},
      {R"(C:\Gone Folder\old.EXE -run)", R"(C:\Gone Folder\DB_MERGE.EXE)"},
      {R"(C:\prod.exe)", ""},
      {R"(prod.exe /x)", ""},
      {R"(C:\Prod\prod)", ""},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Only the path is worked out: no DB_MERGE.EXE was created, so a result here does not mean
    // that the tool is present.
    EXPECT_EQ(PatchBatchFile::MergeToolPath(QString::fromLatin1(c.command)), QString::fromLatin1(c.tool));
  }
}

}  // namespace
