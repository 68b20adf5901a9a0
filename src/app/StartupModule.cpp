// Start-up and mode dispatch.
#include "app/StartupModule.h"

#include <QFileInfo>
#include <QLabel>
#include <QRandomGenerator>
#include <cstdio>
#include <memory>

#include "core/CommandLineSwitches.h"
#include "core/ConstantsModule.h"
#include "core/ProcessValues.h"
#include "core/RegistryModule.h"
#include "core/StatusFile.h"
#include "core/VbRuntime.h"
#include "engine/IniDefaults.h"
#include "platform/CommandLine.h"
#include "platform/ScreenPresence.h"
#include "platform/ProcessEnd.h"
#include "platform/VirtualDrive.h"
#include "platform/Wait.h"
#include "ui/LocationDialog.h"

namespace {

// Nobody can finish the location dialog without a display, and waiting
// for ever would hang the installer or the product that started us. What
// loading the dialog could complete by itself is saved already. The
// installer's call ends as it always does, without a status; any other
// start reports status 0 (nothing done), as a run without the rights to ask
// does, once the command line has named the status file.
[[noreturn]] void EndWithoutAPersonToAsk(bool installerCall) {
  std::fputs("VKT.exe: the location is not stored and there is no display to ask for it\n", stderr);
  if (!installerCall && CommandLineSwitches::ParseCommandLineText(CommandLine::Raw()))
    StatusFile::WriteStatusToMessageFile(StatusFile::StatusCodeNone);
  ProcessEnd::EndNow(0);
}

bool DebugMarkerExists() {
  // The marker's name is matched without case, as on Windows.
  return QFileInfo::exists(VirtualDrive::ToLinuxPath(VirtualDrive::ProgramFolder() + QStringLiteral("\\DEBUGVKT.txt")));
}

}  // namespace

namespace StartupModule {

bool HasRegistryWriteAccess() {
  try {
    const float fraction = static_cast<float>(QRandomGenerator::global()->generateDouble());
    const QString test = Vb::Now().time().toString(QStringLiteral("HHmmss")) + Vb::FormatSingle(fraction);
    const QString path = ConstantsModule::MachineBaseKey + QStringLiteral("PERMISTEST");
    RegistryModule::StoreStringInRegistry(path, Variant(test), true, true);
    return RegistryModule::GetValueFromRegistry(path, VarType::String, true, Variant(QString())).AsString() == test;
  } catch (...) {
    return false;
  }
}

void Main() {
  // Defaults from the installation come first, so that everything after
  // this sees them in the registry.
  IniDefaults::ImportIniDefaultsIntoRegistry();

  const QString rawCommandLine = CommandLine::Raw();
  const QString installerCall = Vb::UCase(Vb::Trim(rawCommandLine));

  // Location dialog: only where the machine-wide base key is writable, as
  // the dialog saves there too.
  if (HasRegistryWriteAccess()) {
    auto dialog = std::make_unique<LocationDialog>();
    if (installerCall != QStringLiteral("-INSTDLG")) dialog->Label5->setText(QStringLiteral("OK"));
    if (!dialog->quited) {
      if (installerCall == QStringLiteral("-INSTDLG") || dialog->allblank) {
        if (!ScreenPresence::Available()) EndWithoutAPersonToAsk(installerCall == QStringLiteral("-INSTDLG"));
        dialog->show();
      } else {
        dialog->quited = true;
      }
    }
    while (!dialog->quited) {
      for (int round = 0; round < 4; ++round) Wait::PumpOnce();
    }
    dialog.reset();
  }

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
