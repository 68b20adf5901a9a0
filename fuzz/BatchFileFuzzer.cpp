// The batch runner's reading of a batch file: the escapes the writer of
// run.bat puts in (which the reader must undo to exactly the text that was
// escaped), the split of a program line's arguments, and whole files run by
// the interpreter.
//
// The interpreter really carries the lines out, so it runs in a sandbox:
// every drive letter of the prefix's drive table points into the prefix
// (Z: too, which is otherwise the root), "pause" finds no terminal, the
// desktop opener is /bin/true, and no Linux program exists below the drives
// for a program line to start. What a "del" line may reach is the few files
// made here, put back before each input.
//
// Input: the batch file (Windows-1252 bytes).
#include <QDir>
#include <QFile>
#include <cstdio>

#include "platform/batch/BatchInterpreter.h"
#include "platform/batch/BatchText.h"
#include "platform/batch/ProcessStart.h"
#include "support/FuzzEnvironment.h"

namespace {

const char* const kFiles[] = {"drive_c/Vaskor/DownloadedPatches/notes.txt",
                              "drive_c/Vaskor/DownloadedPatches/patch1.exe", "drive_c/Vaskor/Temp/donenotify.txt",
                              "drive_z/readme.doc"};

void PutFilesBack() {
  for (const char* name : kFiles) {
    const QString path = FuzzEnvironment::PrefixFolder() + u'/' + QLatin1String(name);
    if (QFile::exists(path)) continue;
    QFile file(path);
    // Not a program: no ELF or "#!" start, no execute bit.
    if (!file.open(QIODevice::WriteOnly) || file.write("MZ not a program here\r\n") < 0)
      FuzzEnvironment::Fail("cannot make a sandbox file", path);
  }
}

bool HasControlCharacter(const QString& text) {
  for (QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzEnvironment::Start(argc, argv);
  const QString prefix = FuzzEnvironment::PrefixFolder();
  QFile drives(prefix + QStringLiteral("/drives"));
  if (!drives.open(QIODevice::WriteOnly)) FuzzEnvironment::Fail("cannot write the drive table");
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter == 'C') continue;
    QDir().mkpath(prefix + QStringLiteral("/drive_") + QChar(letter).toLower());
    drives.write(QByteArray(1, letter) + ":=" + QFile::encodeName(prefix) + "/drive_" + char(letter - 'A' + 'a') +
                 '\n');
  }
  drives.close();
  PutFilesBack();
  // No terminal for "pause". (The current folder lies on no drive of the
  // table, so the interpreter starts in C:\.)
  if (!std::freopen("/dev/null", "r", stdin)) FuzzEnvironment::Fail("cannot set up the sandbox");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = FuzzEnvironment::Text(data, size);

  for (QString line : text.split(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    if (const auto read = BatchText::UndoEscapes(line)) (void)ProcessStart::SplitArguments(*read);
    if (HasControlCharacter(line)) continue;
    // What the writer escapes, the reader gives back unchanged.
    const auto unquoted = BatchText::UndoEscapes(BatchText::EscapeUnquoted(line));
    if (!unquoted || *unquoted != line) FuzzEnvironment::Fail("an escaped text reads back differently", line);
    if (!line.contains(u'"')) {
      const QString program = u'"' + BatchText::EscapeQuotedProgram(line) + u'"';
      const auto quoted = BatchText::UndoEscapes(program);
      if (!quoted || *quoted != u'"' + line + u'"')
        FuzzEnvironment::Fail("an escaped program name reads back differently", line);
    }
  }

  PutFilesBack();
  BatchInterpreter::Settings settings;
  settings.Opener = QStringLiteral("/bin/true");
  settings.Log = [](const QString&) {};
  BatchInterpreter interpreter(settings);
  (void)interpreter.RunText(bytes);
  return 0;
}
