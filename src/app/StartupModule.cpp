// Start-up and mode dispatch.
#include "app/StartupModule.h"

#include <QFileInfo>

#include "core/CommandLineSwitches.h"
#include "core/ProcessValues.h"
#include "core/VbRuntime.h"
#include "engine/IniDefaults.h"
#include "platform/CommandLine.h"
#include "platform/ProcessEnd.h"
#include "platform/VirtualDrive.h"

namespace {

bool DebugMarkerExists() {
  // The marker's name is matched without case, as on Windows.
  return QFileInfo::exists(VirtualDrive::ToLinuxPath(VirtualDrive::ProgramFolder() + QStringLiteral("\\DEBUGVKT.txt")));
}

}  // namespace

namespace StartupModule {

void Main() {
  // Defaults from the installation come first, so that everything after
  // this sees them in the registry.
  IniDefaults::ImportIniDefaultsIntoRegistry();

  const QString rawCommandLine = CommandLine::Raw();
  const QString installerCall = Vb::UCase(Vb::Trim(rawCommandLine));

  // Location dialog: shown on the first run and for the installer's call
  // when the machine-wide base key is writable (to come with the dialog).

  // The installer's call ends here, with or without the dialog, and
  // reports nothing.
  if (installerCall == QStringLiteral("-INSTDLG")) ProcessEnd::EndNow(0);

  LastStatusCode = -1;

  if (DebugMarkerExists()) {
    DisableWindowHooking = true;
    DebugMode = true;
    // The "startup" input box that shows the raw command line in debug
    // mode comes with the input box interface.
  }

  // The string table is loaded here (to come with the string table).

  CommandLineSwitches::ParseCommandLine();

  // To come: the rights check for the mode, the single-instance test, the
  // count of installed products, and the interactive or background run.
}

}  // namespace StartupModule
