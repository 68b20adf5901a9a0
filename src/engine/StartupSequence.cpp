// The server part of the start-up, which the window runs from its one-shot
// start-up timer so that start-up can show the window first and then wait
// for FinishedStartup; and the decisions of closing the utility, the one way
// in which it ends itself from its window.
#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>

#include "core/CauseLog.h"
#include "core/CommandLineSwitches.h"
#include "core/ConstantsModule.h"
#include "core/GeneralFunctionsFiles.h"
#include "core/GlobalsModule.h"
#include "core/NumberedError.h"
#include "core/ProcessValues.h"
#include "core/RegistryModule.h"
#include "core/StatusFile.h"
#include "core/StringTable.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"
#include "core/WindowsHookingModule.h"
#include "engine/EngineView.h"
#include "engine/PatchBatchFile.h"
#include "engine/PatchRunner.h"
#include "engine/UpdateEngine.h"
#include "platform/ProcessEnd.h"
#include "platform/Wait.h"
#include "platform/batch/BatchRunner.h"
#include "platform/boxes/MessageBoxes.h"
#include "platform/files/VirtualDrive.h"
#include "server/ORVWebTool.h"
#include "server/ServerSettingsModule.h"

void UpdateEngine::RunStartupSequence() {
  WaitForEarlierPatchRun();
  if (runEnded_) return;
  if (!ORVWebTool1.CheckIfConnectedToInternet(5.0f)) {
    view_.ShowConnectFailedScreen();
    return;
  }
  ReadInstalledProductInfo();
  if (runEnded_) return;

  if (CommandLineSwitches::IsCloneMode()) {
    // The copy clone.exe: the utility's own patches, then the installed
    // utility again with the return flag; the process ends there.
    GetServerSettingsFromServer();
    RunSelfUpdateCopy();
    return;
  }

  GetServerSettingsFromServer();
  StoreCheckInterval();
  if (ReturnCloneMode) {
    // The copy's patches may have changed what is installed.
    ReadInstalledProductInfo();
    if (runEnded_) return;
    FinishedStartup = true;
    return;
  }
  RefreshAllDataFromServer();
}

void UpdateEngine::WaitForEarlierPatchRun() {
  const QString folder = ConstantsModule::GetDownloadedPatchesFolder();
  const QString batchFile = folder + QLatin1String(PatchBatchFile::BatchFileName);
  if (BatchRunner::IsRunnerAlive(batchFile)) {
    if (AutoRun || Quiet) {
      // Nobody is there to wait for a patch that may never end, and the
      // versions it will leave are not known yet: the run cannot check, and
      // says so as a run whose server step failed does.
      CauseLog::Write(
          QStringLiteral("The patch run of an earlier start is still under way; this automatic or quiet "
                         "start cannot check for updates and ends with status 3."));
      EndRunThroughCloseUtility(StatusFile::StatusCodeFailed);
      return;
    }
    CauseLog::Write(
        QStringLiteral("The patch run of an earlier start is still under way; this start waits for it "
                       "until it ends or the window is closed."));
    // The window shows an upgrade in progress and treats it as one: its
    // close asks first, as during the start's own patch run.
    PATCHINPROGRESS = true;
    view_.SetPatchSequenceLabelCaption(StringTable::LoadedString(StrUpgradeInProgress));
    view_.SetProgressBarText(StringTable::LoadedString(StrRunningPatchesCaption));
    view_.SetProgressBarValueBackColour(PatchRunner::RunningBarColour);
    view_.SetProgressBarVisible(true);
    view_.SetProgressBarTimerEnabled(true);
    view_.MessagesDisplayBoxDeleteAll();
    view_.MessagesDisplayBoxAppend(StringTable::LoadedString(StrRunningPatchesEllipsis));
    view_.MessagesDisplayBoxRefresh();
    QElapsedTimer waiting;
    waiting.start();
    constexpr qint64 SweepMs = 3000;
    // No bound: a patch may wait for the person's clicks for as long as it
    // takes. The person ends the wait by closing the window (the question,
    // then the end), which leaves the earlier run to finish on its own.
    Wait::PumpUntil(
        [&] {
          float fraction = static_cast<float>(waiting.elapsed() % SweepMs) / SweepMs;
          view_.SetProgressBarFraction(fraction);
          return !BatchRunner::IsRunnerAlive(batchFile);
        },
        -1, 20);
    PATCHINPROGRESS = false;
    view_.SetProgressBarTimerEnabled(false);
    view_.SetProgressBarVisible(false);
    view_.MessagesDisplayBoxDeleteAll();
    view_.MessagesDisplayBoxRefresh();
    view_.SetPatchSequenceLabelCaption(QString());
  }
  // No runner is alive, so no run is under way: markers still there were
  // left by a run that was killed.
  for (const char* marker : {PatchBatchFile::PatchMarkerName, PatchBatchFile::RunMarkerName}) {
    const QString path = folder + QLatin1String(marker);
    if (QFileInfo(VirtualDrive::ToLinuxPath(path)).isFile()) GeneralFunctions::DeleteMatchingFiles(path);
  }
}

void UpdateEngine::StoreCheckInterval() {
  const double days = ServerSettingsModule::GetServerSettingValue(QStringLiteral("MinimumTimeBetweenChecks"),
                                                                  static_cast<int>(VarType::Double),
                                                                  Variant::Double(MinTimeBetweenChecks))
                          .AsDouble();
  if (!IsSaneCheckInterval(days)) {
    CauseLog::Write(QStringLiteral("The server's check interval of %1 days is not used: it must be from 0 to %2 days.")
                        .arg(Vb::FormatDouble(days), Vb::FormatDouble(MaxCheckIntervalDays)));
    return;
  }
  try {
    RegistryModule::StoreStringInRegistry(InstallationValuePath(QStringLiteral("MinTimeBetweenChecks")),
                                          Variant(Vb::FormatDouble(days)), true, false);
  } catch (const NumberedError&) {
    // The next run then throttles by what was stored before.
  }
}

bool UpdateEngine::IsSaneCheckInterval(double Days) {
  return std::isfinite(Days) && Days >= 0 && Days <= MaxCheckIntervalDays;
}

void UpdateEngine::CloseUtility() {
  if (PATCHINPROGRESS &&
      GlobalsModule::ShowMessageBox(StringTable::LoadedString(StrClosingCancelsUpgradeQuestion), MessageBoxes::vbYesNo,
                                    QStringLiteral("/DEFAULT/")) == MessageBoxes::vbNo)
    return;

  WindowsHookingModule::UnhookAllWindows();
  view_.HideWindow();

  if (!CommandLineSwitches::IsCloneMode() && LastStatusCode == StatusFile::StatusCodeUpdatesAvailable && !WontClose) {
    // The product was told that updates are shown, and may have closed
    // itself for them.
    RestartProduct();
  } else if (FORCEDUSERTOCLOSEPRODUCT && !Vb::Trim(TargetProductPath).isEmpty()) {
    QString prompt = StringTable::LoadedString(StrRestartProductQuestion);
    prompt.replace(QLatin1String("<PRODUCTNAME>"), ProductName);
    if (MessageBoxes::Current().ShowMessageBox(prompt, MessageBoxes::vbYesNo, ConstantsModule::ApplicationTitle) ==
        MessageBoxes::vbYes)
      RestartProduct();
  }
  ProcessEnd::EndNow(0);
}

void UpdateEngine::EndBackgroundRunAfterConnectFailure() {
  if (!AutoRun && !Quiet) return;
  WindowsHookingModule::UnhookAllWindows();
  StatusFile::WriteStatusToMessageFile(StatusFile::StatusCodeFailed);
  view_.CloseUtility();
}
