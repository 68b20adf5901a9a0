// Which files would run rather than open as a document: the type of the
// name (Windows and Linux program and script types, in any case, and those
// of PATHEXT), a Linux program's first bytes, or an execute bit; and which
// files the desktop's opener may be given: only the document types, with
// no program, script or desktop entry inside.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QFile>
#include <QTemporaryDir>

#include "platform/batch/BatchInterpreter.h"
#include "support/CaseNames.h"
#include "support/ScopedEnv.h"

namespace {

struct FileCase {
  const char* name;
  QByteArray bytes;
  bool executable;
  bool expected;  // a program; for the documents: it opens
};

// The case's file in dir; empty when it could not be made.
QString Made(const QTemporaryDir& dir, const FileCase& c) {
  const QString path = dir.filePath(QString::fromUtf8(c.name));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(c.bytes) != c.bytes.size()) return QString();
  file.close();
  QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
  if (c.executable) permissions |= QFile::ExeOwner;
  return QFile::setPermissions(path, permissions) ? path : QString();
}

// The file's name ("." as "_", a blank as "blank"), its content and its
// execute bit: "notes_txt_binsh", "notes_pdf_blank_PDF_1_4".
std::string FileCaseName(const ::testing::TestParamInfo<FileCase>& info) {
  const FileCase& c = info.param;
  QByteArray name(c.name);
  name.replace(' ', "_blank_");
  return CaseName(name) + '_' + ContentName(c.bytes) + (c.executable ? "_executable" : "");
}

class ProgramOrScriptFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ProgramOrScriptFile, IsToldFromADocument) {
  const FileCase& c = GetParam();
  const ScopedEnv pathext("PATHEXT", ".COM;.EXE;.BAT;.VKX");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = Made(dir, c);
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(BatchInterpreter::IsProgramOrScriptFile(path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramOrScriptFile,
    ::testing::Values(FileCase{"notes.txt", "Release notes", false, false},
                      FileCase{"notes.pdf", "%PDF-1.4", false, false}, FileCase{"notes", "plain", false, false},
                      FileCase{"SETUP.EXE", "MZ", false, true}, FileCase{"run.cmd", "echo", false, true},
                      FileCase{"notes.js", "x", false, true}, FileCase{"notes.vkx", "x", false, true},
                      FileCase{"start.sh", "echo", false, true},
                      FileCase{"app.desktop", "[Desktop Entry]", false, true},
                      FileCase{"notes.pdf",
                               QByteArray("\x7f"
                                          "ELF\x02",
                                          5),
                               false, true},
                      FileCase{"notes.txt", "#!/bin/sh\n", false, true}, FileCase{"notes.txt", "text", true, true}),
    FileCaseName);

class OpenableDocument : public ::testing::TestWithParam<FileCase> {};

TEST_P(OpenableDocument, OnlyADocumentTypeWithNoProgramInsideOpens) {
  const FileCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = Made(dir, c);
  ASSERT_FALSE(path.isEmpty());
  QString why;
  EXPECT_EQ(BatchInterpreter::IsOpenableDocument(path, &why), c.expected) << why.toStdString();
  EXPECT_EQ(why.isEmpty(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpenableDocument,
    ::testing::Values(
        FileCase{"notes.txt", "Release notes", false, true}, FileCase{"notes.PDF", "%PDF-1.4", false, true},
        FileCase{"notes.pdf .", "%PDF-1.4", false, true}, FileCase{"picture.jpeg", "\xff\xd8\xff", false, true},
        FileCase{"sheet.xlsx", "PK\3\4", false, true}, FileCase{"note.exe.", "MZ", false, false},
        FileCase{"note.exe . ", "text", false, false}, FileCase{"note.desktop.", "[Desktop Entry]", false, false},
        FileCase{"note.kdelnk", "[KDE Desktop Entry]", false, false}, FileCase{"note.jnlp", "<jnlp/>", false, false},
        FileCase{"note.pyw", "x", false, false}, FileCase{"note.svg", "<svg/>", false, false},
        FileCase{"notes", "plain", false, false}, FileCase{"notes.txt", "MZ\x90", false, false},
        FileCase{"notes.txt",
                 QByteArray("\x7f"
                            "ELF\x02",
                            5),
                 false, false},
        FileCase{"notes.txt", "\xef\xbb\xbf #!/bin/sh\n", false, false},
        FileCase{"notes.txt", "# comment\n[desktop entry]\n", false, false},
        FileCase{"notes.txt", "text", true, false}),
    FileCaseName);

TEST(OpenableDocument, APipeIsNotReadAndDoesNotOpen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("notes.txt"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  QString why;
  EXPECT_FALSE(BatchInterpreter::IsOpenableDocument(path, &why));
  EXPECT_EQ(why, QStringLiteral("it is a FIFO (named pipe), not a regular file"));
}

}  // namespace
