// Which files would run rather than open as a document: the type of the
// name (Windows and Linux program and script types, in any case, and those
// of PATHEXT), a Linux program's first bytes, or an execute bit.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/BatchInterpreter.h"
#include "support/ScopedEnv.h"

namespace {

struct FileCase {
  const char* name;
  QByteArray bytes;
  bool executable;
  bool program;
};

class ProgramOrScriptFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ProgramOrScriptFile, IsToldFromADocument) {
  const FileCase& c = GetParam();
  const ScopedEnv pathext("PATHEXT", ".COM;.EXE;.BAT;.VKX");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QString::fromUtf8(c.name));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(c.bytes);
  file.close();
  QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
  if (c.executable) permissions |= QFile::ExeOwner;
  ASSERT_TRUE(QFile::setPermissions(path, permissions));
  EXPECT_EQ(BatchInterpreter::IsProgramOrScriptFile(path), c.program);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramOrScriptFile,
    ::testing::Values(FileCase{"notes.txt", "Release notes", false, false},
                      FileCase{"notes.pdf", "%PDF-1.4", false, false}, FileCase{"notes", "plain", false, false},
                      FileCase{"SETUP.EXE", "MZ", false, true}, FileCase{"run.cmd", "echo", false, true},
                      FileCase{"notes.js", "x", false, true}, FileCase{"notes.vkx", "x", false, true},
                      FileCase{"start.sh", "echo", false, true}, FileCase{"app.desktop", "[Desktop Entry]", false, true},
                      FileCase{"notes.pdf", QByteArray("\x7f" "ELF\x02", 5), false, true},
                      FileCase{"notes.txt", "#!/bin/sh\n", false, true}, FileCase{"notes.txt", "text", true, true}));

}  // namespace
