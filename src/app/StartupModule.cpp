// The program start: which run the command line asks for, and the checks
// before it (rights, another copy, the stored location).
#include "app/StartupModule.h"

#include <QFileInfo>
#include <QLabel>
#include <QRandomGenerator>
#include <cstdio>
#include <memory>

#include "app/HeadlessMainWindow.h"
#include "core/CauseLog.h"
#include "core/CommandLineSwitches.h"
#include "core/ConstantsModule.h"
#include "core/GeneralFunctionsFiles.h"
#include "core/GlobalsModule.h"
#include "core/ProcessValues.h"
#include "core/RegistryModule.h"
#include "core/StatusFile.h"
#include "core/StringTable.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"
#include "core/WindowWatchingModule.h"
#include "core/WindowsHookingModule.h"
#include "engine/EngineView.h"
#include "engine/IniDefaults.h"
#include "engine/UpdateEngine.h"
#include "platform/CommandLine.h"
#include "platform/ProcessEnd.h"
#include "platform/Wait.h"
#include "platform/boxes/MessageBoxes.h"
#include "platform/files/InstanceLock.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/RegistryHive.h"
#include "platform/x11/ScreenPresence.h"
#include "platform/x11/WindowList.h"
#include "server/ServerSettingsModule.h"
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

MainWindowFactory g_factory;
std::function<bool()> g_personPresent;
// The window outlives Main: after a "show" it drives the process.
std::unique_ptr<MainWindow> g_window;

// A run with the window for the user: neither quiet nor automatic, or the
// return from the copy (whose line never carries those flags).
bool InteractiveStart() { return (!Quiet && !AutoRun) || ReturnCloneMode; }

bool PersonPresent() { return g_personPresent ? g_personPresent() : ScreenPresence::Available(); }

// Ends the run where it would wait for a person nobody can be; the decision
// before it has reported its status already.
[[noreturn]] void EndAsNobodyCanAnswer(const char* what) {
  std::fprintf(stderr, "VKT.exe: %s would wait for a person, and there is no display\n", what);
  std::fflush(stderr);
  WindowsHookingModule::UnhookAllWindows();
  ProcessEnd::EndNow(0);
}

[[noreturn]] void Quit() {
  WindowsHookingModule::UnhookAllWindows();
  ProcessEnd::EndNow(0);
}

[[noreturn]] void QuitWithStatus(qint32 Status) {
  StatusFile::WriteStatusToMessageFile(Status);
  Quit();
}

MainWindow& LoadMainWindow() {
  g_window = g_factory ? g_factory() : std::make_unique<HeadlessMainWindow>();
  return *g_window;
}

// "Show": the window is shown and brought to the front, and Main returns so
// that the window drives the process from then on.
void ShowMainWindow(MainWindow& Window) {
  if (!PersonPresent()) EndAsNobodyCanAnswer("the main window");
  Window.ShowOnTop();
}

// The critical messages as pop-up windows; the process ends when the last
// one is closed (at once when none is shown), and in any case here.
[[noreturn]] void ShowPopupsAndQuit(MainWindow& Window) {
  if (!PersonPresent()) EndAsNobodyCanAnswer("the pop-up messages");
  Window.View().ShowPopupMessages(false, false, nullptr);
  Quit();
}

bool PopupsAllowed(const UpdateEngine& Engine) {
  const bool allowPopups = ServerSettingsModule::GetServerSettingValue(
                               QStringLiteral("AllowPopups"), static_cast<int>(VarType::Boolean), Variant(false))
                               .AsBoolean();
  return allowPopups && Engine.GetUserSettingValueAsBool(QStringLiteral("popups"));
}

void InteractiveRun() {
  StartupModule::RequireAdminRightsOrQuit(true);
  StatusFile::WriteStatusToMessageFile(StatusFile::StatusCodeNone);
  CurrentID = CmdSerial;

  MainWindow& window = LoadMainWindow();
  window.Init();
  ShowMainWindow(window);
  UpdateEngine& engine = window.Engine();
  // A refresh that fails leaves the failure screen up and the flag unset;
  // the user then works with the window, which ends the process when closed.
  // That close is the end of this wait whatever the start-up meets.
  Wait::PumpUntil([&engine] { return engine.FinishedStartup || engine.RunEnded(); });
  if (engine.RunEnded()) Quit();
  if (!ReturnCloneMode) return;

  // Back from the copy: it is no longer needed, and the product's sequence
  // is next unless the copy's run did not finish.
  GeneralFunctions::DeleteMatchingFiles(ConstantsModule::GetProgramFolder() + QStringLiteral("clone*.exe"));
  if (CancelClone)
    window.View().ShowCancelMessage();
  else
    engine.DownloadPatches(false, UpToVersion);
}

void BackgroundRun() {
  CurrentID = CmdSerial;
  MainWindow& window = LoadMainWindow();
  UpdateEngine& engine = window.Engine();
  // The product started this run; the user has not seen any message yet.
  engine.DontIncrementMessageViewedCounters = true;

  engine.CheckIfMinTimePassed();
  // Its CloseUtility ends the process; nothing of a throttled run goes on.
  if (engine.RunEnded()) Quit();
  StartupModule::RequireAdminRightsOrQuit(false);

  const qint16 threshold = engine.GetUserSettingValue(QStringLiteral("AutoRunThreshold"));
  if (AutoRun && threshold >= 30) QuitWithStatus(StatusFile::StatusCodeNone);

  window.Init();
  // Nobody can close a hidden window, so every step of the start-up ends by
  // itself: the reachability test and the queries by their time-outs, the
  // connecting screen's minimum by its timer; an earlier patch run still
  // under way or a failed server step ends the run with status 3.
  Wait::PumpUntil([&engine] { return engine.FinishedStartup || engine.RunEnded(); });
  if (engine.RunEnded()) Quit();
  if (engine.ShowErrorMessages()) QuitWithStatus(StatusFile::StatusCodeFailed);

  if (Quiet) {
    if (engine.CriticalPatchesExist() || !engine.CriticalMessagesExist()) QuitWithStatus(StatusFile::StatusCodeNone);
    StatusFile::WriteStatusToMessageFile(StatusFile::StatusCodeCriticalMessages);
    if (PopupsAllowed(engine)) ShowPopupsAndQuit(window);
    Quit();
  }

  // The automatic rules; the first matching row wins.
  const auto reportWaitAndShow = [&window](qint32 Status) {
    StatusFile::WriteStatusToMessageFile(Status);
    StatusFile::WaitForMessageFileConsumed();
    ShowMainWindow(window);
  };
  if (engine.CriticalPatchesExist() && threshold >= 20 && threshold < 30)
    return reportWaitAndShow(StatusFile::StatusCodeUpdatesAvailable);
  if (engine.PatchesExist() && threshold >= 10 && threshold < 20)
    return reportWaitAndShow(StatusFile::StatusCodeUpdatesAvailable);
  if (engine.PatchesOrMessagesExist() && threshold >= 0 && threshold < 10) {
    const bool patches = engine.PatchesExist();
    if (!patches && !engine.NewMessagesExist() && !engine.CriticalMessagesExist())
      QuitWithStatus(StatusFile::StatusCodeNone);
    StatusFile::WriteStatusToMessageFile(patches ? StatusFile::StatusCodeUpdatesAvailable : StatusFile::StatusCodeNone);
    StatusFile::WaitForMessageFileConsumed();
    if (!patches && PopupsAllowed(engine)) ShowPopupsAndQuit(window);
    ShowMainWindow(window);
    return;
  }
  const qint32 popupThreshold = ServerSettingsModule::GetServerSettingValue(QStringLiteral("AutorunThresholdForPopups"),
                                                                            static_cast<int>(VarType::Integer),
                                                                            Variant::Integer(10))
                                    .AsLong();
  if (popupThreshold > threshold && engine.CriticalMessagesExist() && PopupsAllowed(engine)) {
    StatusFile::WriteStatusToMessageFile(StatusFile::StatusCodeNone);
    StatusFile::WaitForMessageFileConsumed();
    ShowPopupsAndQuit(window);
  }
  QuitWithStatus(StatusFile::StatusCodeNone);
}

}  // namespace

namespace StartupModule {

bool HasRegistryWriteAccess(QString* Cause) {
  const QString path = ConstantsModule::MachineBaseKey + QStringLiteral("PERMISTEST");
  const auto failed = [&](const QString& why) {
    if (Cause) *Cause = why.isEmpty() ? QStringLiteral("the value %1 could not be written").arg(path) : why;
    return false;
  };
  try {
    const float fraction = static_cast<float>(QRandomGenerator::global()->generateDouble());
    const QString test = Vb::Now().time().toString(QStringLiteral("HHmmss")) + Vb::FormatSingle(fraction);
    RegistryModule::StoreStringInRegistry(path, Variant(test), true, true);
    // The store does not report the value write's own failure; the hive
    // layer still knows it until the read below.
    const QString writeFailure = RegistryHive::LastWriteFailure();
    if (RegistryModule::GetValueFromRegistry(path, VarType::String, true, Variant(QString())).AsString() == test)
      return true;
    return failed(!writeFailure.isEmpty() ? writeFailure
                                          : QStringLiteral("the value %1 did not read back as written").arg(path));
  } catch (...) {
    return failed(RegistryHive::LastWriteFailure());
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
    // The person ends the wait by completing the location; without a
    // display the dialog is never shown (above).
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
    // Shows the maker's support what the product passed; the answer is not
    // used.
    if (PersonPresent())
      MessageBoxes::Current().ShowInputBox(QStringLiteral("startup"), ConstantsModule::ApplicationTitle,
                                           rawCommandLine);
  }

  StringTable::LoadStringTable();
  CommandLineSwitches::ParseCommandLine();
  GeneralFunctions::RemoveTemporariesOfDeadWriters();
  CheckAdminRightsForMode();
  // The copy and the run it starts again come while the other is still
  // ending; they must not take each other for a second copy. They carry on
  // the chain's lock instead, so that other starts still find it running.
  if (CloneMode || ReturnCloneMode)
    InstanceLock::TakeInChain();
  else
    ActivateRunningInstanceAndQuit();

  if (RegistryModule::QueryFromRegistry(QStringLiteral("HKLM\\SOFTWARE\\Ostrevia\\Vaskor\\Installed Products"), 1,
                                        false)
          .Count <= 0) {
    if (InteractiveStart()) {
      if (PersonPresent())
        GlobalsModule::ShowMessageBox(StringTable::LoadedString(StrNoCompatibleProductsInstalled),
                                      MessageBoxes::vbOKOnly, QStringLiteral("/DEFAULT/"));
      else
        std::fputs("VKT.exe: no product is installed\n", stderr);
    }
    QuitWithStatus(StatusFile::StatusCodeFailed);
  }

  if (InteractiveStart())
    InteractiveRun();
  else
    BackgroundRun();
}

void RequireAdminRightsOrQuit(bool ShowBox) {
  QString cause;
  if (HasRegistryWriteAccess(&cause)) return;
  // The box speaks only of rights; a full disk or a read-only prefix needs
  // another remedy.
  CauseLog::Write(QStringLiteral("the machine-wide settings cannot be written: ") + cause);
  StatusFile::WriteStatusToMessageFile(StatusFile::StatusCodeNone);
  if (ShowBox) {
    if (PersonPresent())
      MessageBoxes::Current().ShowMessageBox(StringTable::LoadedString(StrAdministratorRightsNeeded),
                                             MessageBoxes::vbCritical | MessageBoxes::vbOKOnly,
                                             ConstantsModule::ApplicationTitle);
    else
      std::fputs("VKT.exe: the machine-wide settings cannot be written (no administrator rights)\n", stderr);
  }
  Quit();
}

void CheckAdminRightsForMode() { RequireAdminRightsOrQuit(!Quiet && !AutoRun); }

void ActivateRunningInstanceAndQuit() {
  // The lock is taken here, without waiting, and taking it is the test: of
  // starts that arrive together exactly one holds it and goes on. It stays
  // held until the process ends, so a copy without a display is found too.
  const bool lockHeldByAnother = InstanceLock::Take() == InstanceLock::Claim::HeldByAnotherCopy;
  QString found;
  quint32 window = 0;
  // The window layer finds a copy's main window by its caption, shown or
  // hidden (the copy that holds the lock may not have one yet).
  const bool windowFound =
      WindowWatchingModule::FindRunningProducts(found, QStringLiteral("ORV Vaskor Utility|ME"), window);
  if (!lockHeldByAnother && !windowFound) return;
  StatusFile::WriteStatusToMessageFile(StatusFile::StatusCodeNone);
  WindowsHookingModule::UnhookAllWindows();
  if (window != 0) WindowList::Current().SetZOrder(window, ZOrder::Topmost);
  ProcessEnd::EndNow(0);
}

void SetMainWindowFactory(MainWindowFactory Factory) { g_factory = std::move(Factory); }

void SetPersonPresentCheck(std::function<bool()> Check) { g_personPresent = std::move(Check); }

MainWindow* LoadedMainWindow() { return g_window.get(); }

void ResetForTesting() {
  g_window.reset();
  g_factory = nullptr;
  g_personPresent = nullptr;
}

}  // namespace StartupModule
