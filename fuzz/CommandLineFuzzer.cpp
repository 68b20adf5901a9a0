// The command line a product (or the utility's own copy) starts the
// utility with, and the two lines the utility composes from what it parsed
// for its copy and for the return to the installed program: the parser
// must read each composed line back to the values it was made from.
//
// Input: one byte of choices (bit 0: debug mode, bit 1: the return is
// cancelled), then the raw command line.
#include "core/CommandLineSwitches.h"
#include "core/ProcessValues.h"
#include "core/VbRuntime.h"
#include "support/FuzzEnvironment.h"

namespace {

struct Parsed {
  QString serial, target, upTo, cloneFile, cloneReturn;
  qint32 window = 0, status = 0;
  bool wasAutoRun = false, cancelClone = false, clone = false, returnClone = false;
};

Parsed Current() {
  return Parsed{CmdSerial,          TargetProductPath,  UpToVersion,    ClonePatchSequenceFile,
                CloneReturnExePath, CallerWindowHandle, LastStatusCode, WasAutoRun,
                CancelClone,        CloneMode,          ReturnCloneMode};
}

// The switches of a composed line, after its program path.
Parsed Reparse(const QString& line, const QString& program) {
  if (!line.startsWith(program)) FuzzEnvironment::Fail("a composed line lost its program", line);
  CommandLineSwitches::ResetForTesting();
  LastStatusCode = 0;
  if (!CommandLineSwitches::ParseCommandLineText(line.mid(program.size())))
    FuzzEnvironment::Fail("a composed line does not parse", line);
  return Current();
}

void Expect(bool same, const char* what, const QString& line) {
  if (!same) FuzzEnvironment::Fail(what, line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzEnvironment::Start(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CommandLineSwitches::ResetForTesting();
  ProcessValues::ResetForTesting();
  DebugMode = data[0] & 1u;
  const bool canceled = data[0] & 2u;

  if (!CommandLineSwitches::ParseCommandLineText(FuzzEnvironment::Text(data + 1, size - 1))) return 0;
  (void)CommandLineSwitches::IsCloneMode();
  CurrentID = CmdSerial;
  const Parsed given = Current();
  const bool autoRun = AutoRun || WasAutoRun;

  const QString programFolder = QStringLiteral("C:\\Vaskor");
  const QString clone =
      CommandLineSwitches::BuildCloneCommandLine(programFolder, QStringLiteral("C:\\Vaskor\\Temp\\"), UpToVersion);
  const QString restart = CommandLineSwitches::BuildRestartCommandLine(canceled);

  const Parsed c = Reparse(clone, programFolder + QStringLiteral("\\clone.exe"));
  Expect(c.serial == given.serial && c.window == given.window && c.target == given.target && c.status == given.status,
         "the copy's line changed the product's values", clone);
  Expect(c.clone && c.cloneFile == QLatin1String("C:\\Vaskor\\Temp\\VBPStemp.dat") &&
             c.cloneReturn == QLatin1String("C:\\Vaskor\\VKT.exe"),
         "the copy's line changed the hand-over", clone);
  Expect(c.wasAutoRun == autoRun && c.upTo == Vb::Trim(given.upTo), "the copy's line changed the run's flags", clone);

  const Parsed r = Reparse(restart, given.cloneReturn);
  Expect(r.serial == given.serial && r.window == given.window && r.target == given.target && r.status == given.status,
         "the return line changed the product's values", restart);
  Expect(r.returnClone && r.wasAutoRun == autoRun && r.cancelClone == (canceled || given.cancelClone) &&
             r.upTo == Vb::Trim(given.upTo),
         "the return line changed the run's flags", restart);
  return 0;
}
