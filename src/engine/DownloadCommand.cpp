// The download command and the self-update hand-off. The utility's own
// patches come first: when the server offers any, the sequence is saved to
// the hand-over file, the utility copies itself to clone.exe and starts the
// copy, which runs them (RunSelfUpdateCopy) and starts the installed utility
// again with the return flag; that run resumes with the product's sequence.
// After an automatic run that patched the product, the product is started
// again and the process ends.
#include <cstdio>

#include "core/CauseLog.h"
#include "core/CommandLineSwitches.h"
#include "core/ConstantsModule.h"
#include "core/GeneralFunctionsFiles.h"
#include "core/GlobalsModule.h"
#include "core/NumberedError.h"
#include "core/ProcessValues.h"
#include "core/StatusFile.h"
#include "core/StringTable.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"
#include "core/WindowsHookingModule.h"
#include "engine/EngineView.h"
#include "engine/UpdateEngine.h"
#include "platform/ProcessEnd.h"
#include "platform/batch/ProcessStart.h"
#include "platform/files/InstanceLock.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "platform/x11/WindowList.h"
#include "server/ORVWebTool.h"
#include "server/PatchSignatureFile.h"
#include "server/ServerSettingsModule.h"

namespace {

constexpr float DefaultCriticalPriority = 0.9999999f;
const QString SideFileName = QStringLiteral("VBPStemp.sig");

void Log(const QString& Line) { CauseLog::Write(Line); }

bool IsCritical(const PatchSequenceFromORVServer& Sequence) {
  const float threshold =
      static_cast<float>(ServerSettingsModule::GetServerSettingValue(QStringLiteral("PatchCriticalPriorityValue"),
                                                                     static_cast<int>(VarType::Single),
                                                                     Variant::Single(DefaultCriticalPriority))
                             .AsDouble());
  return Sequence.GetTotalPriority() >= threshold;
}

template <typename List>
bool IsEmpty(const std::optional<List>& list) {
  return !list || list->Count() == 0;
}

// The side file with the patches' signatures lives beside the hand-over file.
QString SideFileBeside(const QString& HandOverFile) {
  QString folder;
  QString file;
  GeneralFunctions::SplitPathIntoFolderAndFile(HandOverFile, folder, file);
  return folder + SideFileName;
}

// Saves the hand-over files, makes the copy and starts it; the reason when
// any of it failed.
QString HandOver(const PatchSequenceFromORVServer& Candidate, const QString& SpecificVersion) {
  const QString handOverFile = PatchSequenceFromORVServer::HandOverFilePath();
  try {
    Candidate.SaveToFile(handOverFile);
    PatchSignatureFile::SaveSideFile(Candidate, handOverFile, SideFileBeside(handOverFile));
  } catch (const NumberedError& error) {
    return QStringLiteral("the hand-over file could not be saved (%1)").arg(error.Description);
  }

  const QString programFolder = VirtualDrive::ProgramFolder();
  const QString source = VirtualDrive::ToLinuxPath(programFolder + QStringLiteral("\\VKT.exe"));
  const QString copy = VirtualDrive::ToLinuxPath(programFolder + QStringLiteral("\\clone.exe"));
  QString why;
  if (!SafeFile::ReplaceWithCopy(source, copy, &why))
    return QStringLiteral("VKT.exe could not be copied to clone.exe (%1)").arg(why);

  const QString line = CommandLineSwitches::BuildCloneCommandLine(programFolder, ConstantsModule::GetTempFolder(),
                                                                  Vb::Trim(SpecificVersion));
  QString error;
  // The copy carries on this run: it holds the lock from here on.
  const InstanceLock::PassedOn lockToTheCopy;
  if (ProcessStart::StartCommandLine(line, ProcessStart::WindowStyle::NormalFocus,
                                     ProcessStart::ArgumentSplit::OneArgument, &error) == 0)
    return QStringLiteral("clone.exe could not be started (%1)").arg(error);
  return QString();
}

}  // namespace

void UpdateEngine::DownloadPatches(bool OnlyIfCritial, QString SpecificVersion) {
  if (ShowErrorMessages()) return;
  // Also over the refresh of step 5, which runs with PATCHINPROGRESS off.
  const WorkScope work = BeginWork();
  PATCHINPROGRESS = true;

  if (!PatchSequencesFromORVServer) GetPatchSequencesFromServer(SpecificVersion, false);
  if (!VKTPatchSequencesFromORVServer) {
    // The copy has just run the utility's own patches: asking again could
    // hand over to a copy a second time.
    if (ReturnCloneMode && !CancelClone && !CANCELED)
      VKTPatchSequencesFromORVServer.emplace();
    else
      GetPatchSequencesFromServer(QString(), true);
  }

  if (!SpecificVersion.isEmpty()) {
    if (DebugMode) SetMainWindowZOrder(ZOrder::NotTopmost);
    GetPatchSequencesFromServer(SpecificVersion, false);
  }

  bool restartCheck = false;
  if (IsEmpty(PatchSequencesFromORVServer) && IsEmpty(VKTPatchSequencesFromORVServer)) {
    if (!SpecificVersion.isEmpty())
      GlobalsModule::ShowMessageBox(StringTable::LoadedString(StrNoSequenceToThisVersion), MessageBoxes::vbOKOnly,
                                    QStringLiteral("/DEFAULT/"));
    PATCHINPROGRESS = false;
    RefreshAllDataFromServer();
    // Lists a failed query left empty say nothing of the product: the run
    // stays on the failure screen and the product is not restarted as updated.
    if (ORVWebTool1.ErrorsCount() > 0)
      PATCHEDPRODUCTSUCCESSFULLY = false;
    else if (IsEmpty(PatchSequencesFromORVServer) && IsEmpty(VKTPatchSequencesFromORVServer))
      PATCHEDPRODUCTSUCCESSFULLY = true;
    restartCheck = true;
  }

  if (!restartCheck) {
    if (!IsEmpty(VKTPatchSequencesFromORVServer)) {
      float speed = 5;
      std::shared_ptr<PatchSequenceFromORVServer> candidate = GetBestPatchSequence(speed, true);
      if (!candidate) candidate = VKTPatchSequencesFromORVServer->Item(1);
      const bool isCopy = !ClonePatchSequenceFile.isEmpty() || !CloneReturnExePath.isEmpty();
      if (candidate && (!OnlyIfCritial || IsCritical(*candidate)) && !isCopy) {
        const QString failure = HandOver(*candidate, SpecificVersion);
        if (failure.isEmpty()) {
          WindowsHookingModule::UnhookAllWindows();
          ProcessEnd::EndNow(0);
        }
        // The utility's own patches come first; without the copy the run
        // stops here, on the cancelled screen.
        Log(QStringLiteral("The utility's own update could not be handed over: ") + failure + u'.');
        view_.ShowCancelMessage();
        CANCELED = true;
        PATCHINPROGRESS = false;
        return;
      }
      if (IsEmpty(PatchSequencesFromORVServer)) {
        PATCHINPROGRESS = false;
        return;
      }
    }

    if (!BestPatchSequence) {
      if (IsEmpty(PatchSequencesFromORVServer)) GetPatchSequencesFromServer(SpecificVersion, false);
      float speed = 0;
      BestPatchSequence = GetBestPatchSequence(speed, false);
    }
    if (!BestPatchSequence) {
      if (IsEmpty(PatchSequencesFromORVServer)) {
        view_.MessagesDisplayBoxAppend(StringTable::LoadedString(StrNoPatchSequenceDetected));
        CANCELED = true;
        FINISHEDUPDATE = true;
        PATCHINPROGRESS = false;
        return;
      }
      BestPatchSequence = PatchSequencesFromORVServer->Item(1);
    }
    if (OnlyIfCritial && !IsCritical(*BestPatchSequence)) {
      PATCHINPROGRESS = false;
      return;
    }

    StatusFile::NotifyCallingProduct();
    DownloadAndExecutePatchSequence(BestPatchSequence, false);
  }

  if (!CANCELED && (AutoRun || WasAutoRun) && !WontClose && PATCHEDPRODUCTSUCCESSFULLY) {
    WindowsHookingModule::UnhookAllWindows();
    view_.HideWindow();
    RestartProduct();
    ProcessEnd::EndNow(0);
  }
  PATCHINPROGRESS = false;
}

void UpdateEngine::RestartProduct() {
  if (Vb::Trim(TargetProductPath).isEmpty()) return;
  ProcessStart::StartCommandLine(TargetProductPath, ProcessStart::WindowStyle::NormalNoFocus,
                                 ProcessStart::ArgumentSplit::WindowsRules);
}

void UpdateEngine::RunSelfUpdateCopy() {
  auto sequence = std::make_shared<PatchSequenceFromORVServer>();
  bool loaded = false;
  try {
    sequence->LoadFromFile(ClonePatchSequenceFile);
    loaded = true;
  } catch (const NumberedError& error) {
    Log(QStringLiteral("The hand-over file could not be read: ") + error.Description);
  }
  // A hand-over always carries the patches it was made for: one without any
  // is damaged, and running it would report a finished update.
  if (loaded && sequence->NumPatches() == 0) {
    Log(QStringLiteral("The hand-over file could not be read: %1 is damaged: it holds no patches.")
            .arg(ClonePatchSequenceFile));
    loaded = false;
  }
  if (loaded) {
    QString why;
    if (!PatchSignatureFile::LoadSideFile(*sequence, ClonePatchSequenceFile, SideFileBeside(ClonePatchSequenceFile),
                                          &why))
      Log(QStringLiteral("The patch signatures did not come over: ") + why);
    DownloadAndExecutePatchSequence(sequence, true);
  } else {
    // Nothing to run counts as a failed run, so the installed utility
    // learns of it through the cancel flag.
    view_.ShowCancelMessage();
    CANCELED = true;
  }
  // The runner leaves the flag set after a server-error stop; closing must
  // not ask about an upgrade that is no longer running.
  PATCHINPROGRESS = false;

  // Only a run that reached its end counts as done: a server-error stop
  // leaves CANCELED unset, and the installed utility must not go on as if
  // its own update had been installed.
  QString error;
  const InstanceLock::PassedOn lockToTheReturn;
  if (ProcessStart::StartCommandLine(CommandLineSwitches::BuildRestartCommandLine(CANCELED || !FINISHEDUPDATE),
                                     ProcessStart::WindowStyle::NormalFocus, ProcessStart::ArgumentSplit::OneArgument,
                                     &error) == 0)
    Log(QStringLiteral("The installed utility could not be started again: ") + error);
  view_.CloseUtility();
}

void UpdateEngine::CancelButton_Press() {
  view_.SetMessagesTitleCaption(QString());
  CANCELED = true;
  ORVWebTool1.CloseConnection();
  view_.SetCancelButtonVisible(false);
}
