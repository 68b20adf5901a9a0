// The patch runner: one call takes a patch sequence from the first download
// to the last patch. It switches the window to the download screen, fetches
// every program and database file asynchronously into the DownloadedPatches
// folder while the bar follows the byte count, checks the received files
// (signatures, names fit for a batch file), asks the user to close running
// products, and runs each patch through a freshly written run.bat, waiting
// until the batch file has deleted its marker and no merge window is open,
// then checks that the recorded version moved on.
//
// Everything runs on the user-interface thread; every wait pumps the event
// queue through the wait helper, so CANCEL, the window's timers and the web
// client's own timers run between the runner's checks.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/CauseLog.h"
#include "core/CommandLineSwitches.h"
#include "core/ConstantsModule.h"
#include "core/GeneralFunctions.h"
#include "core/GeneralFunctionsFiles.h"
#include "core/GlobalsModule.h"
#include "core/NumberedError.h"
#include "core/ProcessValues.h"
#include "core/RegistryModule.h"
#include "core/StringTable.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"
#include "core/WindowWatchingModule.h"
#include "engine/EngineView.h"
#include "engine/PatchBatchFile.h"
#include "engine/PatchRunner.h"
#include "engine/UpdateEngine.h"
#include "platform/Wait.h"
#include "platform/batch/BatchRunner.h"
#include "platform/batch/ProcessStart.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/Windows1252.h"
#include "platform/x11/WindowList.h"
#include "server/ORVWebTool.h"
#include "server/PatchSignature.h"

namespace {

constexpr quint32 DownloadBarColour = 0xFED056;
using PatchRunner::RunningBarColour;
const QString MergeWindowTable = QStringLiteral("Database Merge|DB");
const QString UtilityGroup = QStringLiteral("VKTProductGroup");
// A runner that has deleted its marker ends within moments; one that is
// still there after this long is stuck in something the batch file started.
constexpr int RunnerEndBoundMs = 15000;
// The network licence server's moment between two patches, on a monotonic
// clock: the wall clock counts whole seconds and can be set back.
constexpr int LicenceServerPauseMs = 1500;

QString S(int Number) { return StringTable::LoadedString(Number); }

void Pump(int Times = 1) {
  for (int i = 0; i < Times; ++i) Wait::PumpOnce();
}

bool FileExists(const QString& WindowsPath) { return QFileInfo(VirtualDrive::ToLinuxPath(WindowsPath)).isFile(); }

// The runner's files replace whatever stands at their names: a link planted
// in the download folder must not carry a marker or a batch file elsewhere.
bool WriteTextFile(const QString& WindowsPath, const QByteArray& Bytes, QString* Error = nullptr) {
  return SafeFile::Replace(VirtualDrive::ToLinuxPath(WindowsPath), Bytes, Error);
}

QString VersionText(const QString& Group) {
  try {
    return RegistryModule::GetValueFromRegistry(ConstantsModule::MachineBaseKey + QStringLiteral("Installed Groups\\") +
                                                    Group + QStringLiteral("\\VersionString"),
                                                VarType::String, false, Variant(QString()))
        .AsString();
  } catch (const NumberedError&) {
    return QString();
  }
}

// "Str" of a whole number: a blank stands where a minus sign would.
QString WithLeadingBlank(qint64 Number) {
  return Number < 0 ? QString::number(Number) : u' ' + QString::number(Number);
}

using CauseLog::AppendToDebugLog;
// Why a run was refused or stopped, for whoever reads the program's output.
void Log(const QString& Line) { CauseLog::Write(Line); }

// Formats a whole number with at least two digits, as "00" and "##00" do.
QString TwoDigits(qint16 Number) {
  const QString digits = QString::number(std::abs(static_cast<int>(Number))).rightJustified(2, u'0');
  return Number < 0 ? u'-' + digits : digits;
}

std::optional<qint16> ToInteger(double Value) {
  const double rounded = Vb::RoundHalfEven(Value);
  if (!std::isfinite(rounded) || rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
  return static_cast<qint16>(rounded);
}

}  // namespace

namespace PatchRunner {

double TotalBytes(const PatchSequenceFromORVServer& Sequence) {
  // Kilobytes of 1024 bytes here, while the data rate counts 1000.
  double total = 1;
  for (int i = 0; i < Sequence.NumPatches(); ++i)
    total = static_cast<double>(Sequence.Patch(i)->Filesize() * 1024.0f) + total + 1;
  return total;
}

qint64 DownloadLimitBytes(double AnnouncedKilobytes) {
  if (!(AnnouncedKilobytes > 0)) return ORVWebTool::FileBytesMaximum;
  const double limit = AnnouncedKilobytes * 1024.0 * 1.5 + 1024.0 * 1024.0;
  return limit >= static_cast<double>(ORVWebTool::FileBytesMaximum) ? ORVWebTool::FileBytesMaximum
                                                                    : static_cast<qint64>(limit);
}

std::optional<QString> RemainingTimeText(double TotalBytes, double BytesRecieved, float DataRate) {
  float remaining = static_cast<float>((TotalBytes - BytesRecieved) / 1000.0 / DataRate);
  if (!(remaining >= 0)) remaining = 0;
  const auto minutes = ToInteger(remaining / 60.0f);
  const auto wholeSeconds = ToInteger(remaining);
  if (!minutes || !wholeSeconds) return std::nullopt;
  const auto seconds = ToInteger(static_cast<double>(*wholeSeconds) - 60.0 * *minutes);
  if (!seconds) return std::nullopt;
  const QString head = S(StrDownloadingCaption) + QStringLiteral("   ") + S(StrEstTimeRemaining) + u' ';
  if (*minutes > 0) return head + TwoDigits(*minutes) + u' ' + S(StrMinutes);
  return head + TwoDigits(*seconds) + u' ' + S(StrSeconds);
}

}  // namespace PatchRunner

// One run of the runner: its slots, byte total and bar state, and the three
// endings every step may take.
class PatchRun {
 public:
  PatchRun(UpdateEngine& Engine, std::shared_ptr<PatchSequenceFromORVServer> Sequence, bool IsSelfUpdate)
      : e(Engine),
        view(Engine.view_),
        tool(Engine.ORVWebTool1),
        sequence(std::move(Sequence)),
        selfUpdate(IsSelfUpdate) {}

  void Run() {
    ShowDownloadScreen();
    Outcome outcome = DownloadFiles();
    if (outcome == Outcome::Continue) outcome = EndOfDownloads();
    if (outcome == Outcome::Continue) outcome = CheckReceivedFiles();
    if (outcome == Outcome::Continue) outcome = RunPatches();
    switch (outcome) {
      case Outcome::Continue: SuccessEnding(); break;
      case Outcome::Failed: FailureEnding(); break;
      case Outcome::ServerErrorStop: ServerErrorStop(); break;
    }
  }

 private:
  enum class Outcome { Continue, Failed, ServerErrorStop };

  QString Folder() const { return ConstantsModule::GetDownloadedPatchesFolder(); }
  QString RunMarker() const { return Folder() + QLatin1String(PatchBatchFile::RunMarkerName); }
  QString PatchMarker() const { return Folder() + QLatin1String(PatchBatchFile::PatchMarkerName); }
  QString BatchFile() const { return Folder() + QLatin1String(PatchBatchFile::BatchFileName); }
  int NumPatches() const { return sequence ? sequence->NumPatches() : 0; }

  void SetFraction(float Value) {
    fraction = Value;
    view.SetProgressBarFraction(fraction);
  }

  void ShowDownloadScreen() {
    e.SetMainWindowZOrder(ZOrder::NotTopmost);
    e.PATCHINPROGRESS = true;
    SetFraction(0);
    view.RefreshWindow();
    tool.ResetBytesRecievedCounter();
    e.CANCELED = false;
    // A success of an earlier run in this process must not count for this
    // one: the restart after an automatic run reads it.
    e.PATCHEDPRODUCTSUCCESSFULLY = false;
    view.SetCancelButtonVisible(true);
    view.SetMessagesTitleCaption(QString());
    view.SetAdvancedUpgradeNoticeVisible(false);
    view.SetProgressBarText(S(StrDownloadingCaption));
    view.SetProgressBarVisible(true);
    view.SetDownloadButtonVisible(false);
    view.SetRevisionNotesLblVisible(false);
    view.SetAdvancedOptionsLblVisible(false);
    view.SetBackButtonVisible(false);
    view.SetPatchSequenceLabelCaption(S(selfUpdate ? StrVktUpgradeInProgress : StrUpgradeInProgress));
    view.SetPatchSequenceEstTimeLblCaption(QString());

    view.MessagesDisplayBoxDeleteAll();
    view.SetMessagesDisplayBoxDefaultBackColour(0);
    view.SetMessagesDisplayBoxDefaultFontItalic(false);
    view.SetMessagesDisplayBoxDefaultBackTransparent(true);
    view.SetMessagesDisplayBoxDefaultFontBold(true);
    view.SetMessagesDisplayBoxDefaultFontSize(14);
    view.MessagesDisplayBoxAppend(S(StrDownloadingEllipsis));
    view.SetMessagesDisplayBoxDefaultFontBold(false);
    view.SetMessagesDisplayBoxDefaultFontSize(8);
    view.MessagesDisplayBoxRefresh();

    if (FileExists(RunMarker())) GeneralFunctions::DeleteMatchingFiles(RunMarker());
    WriteTextFile(RunMarker(), PatchBatchFile::RunMarkerLine);

    e.PATCHFAILEDTOUPGRADEVERSION = false;
    view.SetProgressBarTimerEnabled(true);
    downloadedFiles = QStringList(NumPatches());
    downloadedDBFiles = QStringList(NumPatches());
    view.SetProgressBarValueBackColour(DownloadBarColour);

    totalBytes = sequence ? PatchRunner::TotalBytes(*sequence) : 1;

    e.SetMainWindowZOrder(ZOrder::NotTopmost);
  }

  // The local name of a part: the URL's file name in the DownloadedPatches
  // folder, unless an earlier part of this run (or one of the runner's own
  // files) already has it, in which case a number goes before the extension.
  QString Destination(const QString& Url) {
    const QString name = ORVWebTool::FileNameFromURL(Url);
    if (!takenNames.contains(name.toLower())) {
      takenNames.insert(name.toLower());
      return Folder() + u'*';
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
      const QString candidate = stem + u'_' + QString::number(n) + extension;
      if (!takenNames.contains(candidate.toLower())) {
        takenNames.insert(candidate.toLower());
        return Folder() + candidate;
      }
    }
  }

  Outcome DownloadFiles() {
    takenNames = {QString::fromLatin1(PatchBatchFile::BatchFileName),
                  QString::fromLatin1(PatchBatchFile::PatchMarkerName),
                  QString::fromLatin1(PatchBatchFile::RunMarkerName)};
    for (int i = 0; i < NumPatches(); ++i) {
      const PatchFromORVServer* patch = sequence->Patch(i);
      for (int part = 0; part < 2; ++part) {
        if (e.CANCELED) return Outcome::Failed;
        QStringList& partSlots = part == 0 ? downloadedFiles : downloadedDBFiles;
        const QString url = part == 0 ? patch->FileURL : patch->DBFileURL;
        if (url.isEmpty()) {
          partSlots[i] = QString();
          Pump();
          continue;
        }
        view.MessagesDisplayBoxAppendNewline();
        view.MessagesDisplayBoxAppend(QStringLiteral("    ") +
                                      S(part == 0 ? StrDownloadingPatch : StrDownloadingDatabaseUpdate) +
                                      QStringLiteral(": ") + patch->title);
        view.MessagesDisplayBoxRefresh();

        QString result;
        bool started = true;
        try {
          tool.LimitNextFileBytes(PatchRunner::DownloadLimitBytes(part == 0 ? patch->Filesize_ : patch->Filesize_DB));
          result = tool.FetchFromURLtoFile(url, Destination(url), true);
        } catch (...) {
          // A part that never started has no file; the run stops at the
          // next check.
          started = false;
        }
        e.DEBUGSKIP = false;
        while (started && !tool.AsyncTransferDone() && !e.DEBUGSKIP) {
          if (e.CANCELED) return Outcome::Failed;
          Pump();
          SetFraction(static_cast<float>(tool.BytesRecieved() / totalBytes));
          if (e.ShowErrorMessages()) return Outcome::ServerErrorStop;
          if (tool.DataRate() != 0) ShowRemainingTime();
          Pump(8);
        }
        if (e.DEBUGSKIP) tool.CloseConnection();

        partSlots[i] = started ? result : QString();
        view.MessagesDisplayBoxAppend(S(StrFinished));
        view.MessagesDisplayBoxRefresh();
        // The cancelled screen names no cause; the log does.
        if (!started) Log(QStringLiteral("The download of %1 could not be started.").arg(url));
        // Without a length a download the server stopped half way ends like
        // a whole one (CGI output to an HTTP/1.0 client comes so); only the
        // maker's signature could still tell. The run goes on as before.
        if (started && !e.DEBUGSKIP && tool.ErrorsCount() == 0 && !tool.ReplyNamedItsLength() &&
            PatchSignature::GetMakerPublicKey().state == PatchSignature::MakerKey::State::NotSet)
          Log(QStringLiteral("The download of %1 came without a length (Content-Length), so it could not be checked "
                             "whole; unsigned patches must be served as plain files.")
                  .arg(url));
        if (tool.ErrorsCount() > 0) e.LogWebToolErrors(QStringLiteral("The download of %1 failed").arg(url));
        if (!started || tool.ErrorsCount() > 0) e.CancelButton_Press();
        Pump();
      }
    }
    return Outcome::Continue;
  }

  void ShowRemainingTime() {
    if (const auto text = PatchRunner::RemainingTimeText(totalBytes, tool.BytesRecieved(), tool.DataRate()))
      view.SetProgressBarText(*text);
  }

  Outcome EndOfDownloads() {
    view.MessagesDisplayBoxAppendNewline();
    view.MessagesDisplayBoxAppend(S(StrFinishedDownloadingAllPatches));
    view.MessagesDisplayBoxAppendNewline();
    view.MessagesDisplayBoxAppendNewline();
    view.SetMessagesDisplayBoxDefaultFontBold(true);
    view.SetMessagesDisplayBoxDefaultFontSize(14);
    view.MessagesDisplayBoxAppend(S(StrRunningPatchesEllipsis));
    view.SetMessagesDisplayBoxDefaultFontBold(false);
    view.SetMessagesDisplayBoxDefaultFontSize(8);
    view.MessagesDisplayBoxRefresh();
    if (e.ShowErrorMessages()) return Outcome::ServerErrorStop;
    return Outcome::Continue;
  }

  // Nothing received runs unless it passed the maker's signature check (when
  // the installation holds the maker's key) and every patch's batch lines can
  // be written so that they start exactly its one program.
  Outcome CheckReceivedFiles() {
    if (!sequence) return Outcome::Continue;
    const PatchSignature::CheckResult signatures =
        PatchSignature::CheckDownloadedSequence(*sequence, downloadedFiles, downloadedDBFiles, selfUpdate);
    if (!signatures.Message.isEmpty()) Log(signatures.Message);
    if (!signatures.Passed) return Outcome::Failed;
    for (int i = 0; i < NumPatches(); ++i) {
      const QString refusal = PatchBatchFile::Refusal(Commands(i, MergeToolFor(i)));
      if (!refusal.isEmpty()) {
        Log(QStringLiteral("The patch \"%1\" was not run: %2.").arg(sequence->Patch(i)->title, refusal));
        return Outcome::Failed;
      }
    }
    return Outcome::Continue;
  }

  QString MergeToolFor(int i) const {
    if (downloadedDBFiles.value(i).isEmpty()) return QString();
    const QString tool = PatchBatchFile::MergeToolPath(TargetProductPath);
    return !tool.isEmpty() && FileExists(tool) ? tool : QString();
  }

  PatchBatchFile::PatchCommands Commands(int i, const QString& MergeTool) const {
    PatchBatchFile::PatchCommands c;
    c.DownloadFolder = Folder();
    c.ProgramFile = downloadedFiles.value(i);
    c.Arguments = sequence->Patch(i)->CommandLineArgs;
    c.DBFile = downloadedDBFiles.value(i);
    c.MergeTool = MergeTool;
    c.Debug = DebugMode;
    return c;
  }

  Outcome RunPatches() {
    if (!selfUpdate && !e.WaitForRunningProductsToClose(false)) return Outcome::Failed;
    e.SetMainWindowZOrder(ZOrder::NotTopmost);
    e.SetMainWindowZOrder(ZOrder::Top);
    if (!selfUpdate) e.NotifyOfMultipleNonSilentPatchesIfNeeded();
    view.SetBackButtonVisible(false);
    view.SetProgressBarText(S(StrRunningPatchesCaption));
    view.SetProgressBarValueBackColour(RunningBarColour);
    fraction = 0;

    for (int i = 0; i < NumPatches(); ++i) {
      const Outcome outcome = RunPatch(i);
      if (outcome != Outcome::Continue) return outcome;
    }
    return Outcome::Continue;
  }

  Outcome RunPatch(int i) {
    PatchFromORVServer* patch = sequence->Patch(i);
    if (!e.WaitForRunningProductsToClose(false)) return Outcome::Failed;
    view.SetBackButtonVisible(false);
    if (e.CANCELED) return Outcome::Failed;
    view.MessagesDisplayBoxAppendNewline();
    view.MessagesDisplayBoxAppend(QStringLiteral("    ") + S(StrRunningPatch) + QStringLiteral(": ") + patch->title);
    view.MessagesDisplayBoxRefresh();

    // The runner of an earlier batch file deletes the marker as its last
    // act; a new marker written while it lives could go with it.
    if (!Wait::PumpUntil([&] { return e.CANCELED || !BatchRunner::IsRunnerAlive(BatchFile()); }, RunnerEndBoundMs,
                         20)) {
      Log(QStringLiteral("An earlier patch run has not ended; no patch was started."));
      return Outcome::Failed;
    }
    if (e.CANCELED) return Outcome::Failed;

    if (FileExists(PatchMarker())) GeneralFunctions::DeleteMatchingFiles(PatchMarker());
    // Without its marker the runner could not tell when the patch is over.
    QString markerError;
    if (!WriteTextFile(PatchMarker(), PatchBatchFile::PatchMarkerLine, &markerError)) {
      Log(QStringLiteral("The marker %1 could not be written: %2; no patch was started.")
              .arg(PatchMarker(), markerError));
      return Outcome::Failed;
    }
    if (FileExists(BatchFile())) GeneralFunctions::DeleteMatchingFiles(BatchFile());

    const bool hasProgram = !downloadedFiles.value(i).isEmpty();
    const bool hasDB = !downloadedDBFiles.value(i).isEmpty();
    if (DebugMode && hasProgram) {
      patch->CommandLineArgs.remove(QStringLiteral("-s"));
      patch->CommandLineArgs.remove(QStringLiteral("/s"));
    }
    QString mergeTool;
    if (hasDB) {
      e.SetMainWindowZOrder(ZOrder::NotTopmost);
      mergeTool = MergeToolFor(i);
      // Without the tool, or without its whole file, a database-only patch
      // would record a version it never installed.
      if (!hasProgram && (mergeTool.isEmpty() || !FileExists(downloadedDBFiles.value(i)))) {
        Log(QStringLiteral("The database update \"%1\" cannot be merged: %2.")
                .arg(patch->title, mergeTool.isEmpty()
                                       ? QStringLiteral("the product's merge tool DB_MERGE.EXE is missing")
                                       : QStringLiteral("its file was not received")));
        return Outcome::Failed;
      }
    }

    const QString productBefore = VersionText(ProductGroup);
    const QString utilityBefore = VersionText(UtilityGroup);
    QString why;
    if (!WriteTextFile(BatchFile(), PatchBatchFile::Compose(Commands(i, mergeTool)), &why)) {
      Log(QStringLiteral("The batch file %1 could not be written: %2.").arg(BatchFile(), why));
      return Outcome::Failed;
    }

    const QString commandLine = u'"' + BatchFile() + u'"';
    QString error;
    if (DebugMode) {
      GlobalsModule::ShowMessageBox(QStringLiteral("Shelling ") + BatchFile(), MessageBoxes::vbOKOnly, QString());
      const qint64 task = ProcessStart::StartCommandLine(commandLine, ProcessStart::WindowStyle::MinimizedFocus,
                                                         ProcessStart::ArgumentSplit::WindowsRules, &error);
      if (task != 0)
        GlobalsModule::ShowMessageBox(QStringLiteral("ShellRslt ") + WithLeadingBlank(task), MessageBoxes::vbOKOnly,
                                      QString());
      else
        GlobalsModule::ShowMessageBox(error, MessageBoxes::vbOKOnly, QString());
    } else if (ProcessStart::StartCommandLine(commandLine, ProcessStart::WindowStyle::Hide,
                                              ProcessStart::ArgumentSplit::WindowsRules, &error) == 0) {
      Log(QStringLiteral("The batch file could not be started: ") + error);
      return Outcome::Failed;
    }

    const Outcome waited = WaitForPatch(*patch);
    if (waited != Outcome::Continue) return waited;

    view.MessagesDisplayBoxAppend(S(StrFinished));
    view.MessagesDisplayBoxRefresh();
    const QString productAfter = VersionText(ProductGroup);
    const QString utilityAfter = VersionText(UtilityGroup);

    if (hasProgram) {
      if (productAfter == productBefore && utilityAfter == utilityBefore) {
        e.PATCHFAILEDTOUPGRADEVERSION = true;
        return Outcome::Failed;
      }
    } else if (hasDB) {
      try {
        RegistryModule::StoreStringInRegistry(
            ConstantsModule::MachineBaseKey + QStringLiteral("Installed Groups\\") + ProductGroup +
                QStringLiteral("\\VersionString"),
            Variant(GeneralFunctions::NormalizeVersionString(patch->NewVersion, QStringLiteral("0"))), true, false);
      } catch (const NumberedError&) {
      }
    }

    e.PATCHEDPRODUCTSUCCESSFULLY = true;
    if (DebugMode) AppendToDebugLog(QStringLiteral("Finished patch ") + WithLeadingBlank(i));

    // The network licence server needs a moment before the next patch.
    if (!selfUpdate && (e.ProductCode == QLatin1String("KVD") || e.ProductCode == QLatin1String("KVDS"))) {
      Wait::PumpUntil([] { return false; }, LicenceServerPauseMs);
      if (DebugMode) AppendToDebugLog(QStringLiteral("Finished post-patch delay ") + WithLeadingBlank(i));
    }
    return Outcome::Continue;
  }

  Outcome WaitForPatch(const PatchFromORVServer& Patch) {
    QElapsedTimer started;
    started.start();
    const qint64 period = static_cast<qint64>(Vb::RoundHalfEven(totalBytes / 1000.0 * 3.0));
    const auto mergeWindowOpen = [] {
      QString list;
      quint32 found = 0;
      return WindowWatchingModule::FindRunningProducts(list, MergeWindowTable, found);
    };
    // No bound: a patch may wait for the person's clicks as long as it
    // takes. CANCEL, or the window's close answered Yes, ends the wait.
    while (FileExists(PatchMarker()) || mergeWindowOpen()) {
      if (e.CANCELED) return Outcome::Failed;
      Pump();
      if (period != 0) fraction = static_cast<float>((started.elapsed() + 1) % period) / static_cast<float>(period);
      view.SetProgressBarFraction(fraction);
      Pump(5);
      e.SetMainWindowZOrder(Patch.IsSilent(false) ? ZOrder::Topmost : ZOrder::NotTopmost);
      if (e.ShowErrorMessages()) return Outcome::ServerErrorStop;
    }
    return Outcome::Continue;
  }

  void DeleteRunMarker() {
    if (FileExists(RunMarker())) GeneralFunctions::DeleteMatchingFiles(RunMarker());
  }

  void SuccessEnding() {
    // The runner's own reference to the sequence goes with the run object.
    if (DebugMode) AppendToDebugLog(QStringLiteral("Finished all patches"));
    e.SetMainWindowZOrder(ZOrder::Topmost);
    view.SetProgressBarValueBackColour(DownloadBarColour);
    view.MessagesDisplayBoxDeleteAll();
    view.SetMessagesDisplayBoxDefaultFontSize(14);
    view.MessagesDisplayBoxAppendNewline();
    view.SetMessagesTitleCaption(QString());
    view.MessagesDisplayBoxAppend(S(StrFinishedExecutingAllPatches));
    view.MessagesDisplayBoxRefresh();
    view.SetBackButtonVisible(true);
    view.SetPatchSequenceLabelCaption(S(StrUpdateIsComplete));
    view.SetPatchSequenceEstTimeLblCaption(QString());
    view.SetCancelButtonVisible(false);
    e.FINISHEDUPDATE = true;
    view.SetProgressBarTimerEnabled(false);
    view.SetProgressBarVisible(false);
    DeleteRunMarker();
    e.PATCHINPROGRESS = false;
    if (DebugMode) AppendToDebugLog(QStringLiteral("exiting DownloadAndExecutePatchSequence"));
  }

  void FailureEnding() {
    DeleteRunMarker();
    view.ShowCancelMessage();
    // The cancelled screen sets it too; the run's callers must see it
    // whatever window shows the screen.
    e.CANCELED = true;
    e.PATCHEDPRODUCTSUCCESSFULLY = false;
    e.PATCHINPROGRESS = false;
  }

  void ServerErrorStop() { DeleteRunMarker(); }

  UpdateEngine& e;
  EngineView& view;
  ORVWebTool& tool;
  std::shared_ptr<PatchSequenceFromORVServer> sequence;
  bool selfUpdate;
  QStringList downloadedFiles;
  QStringList downloadedDBFiles;
  QSet<QString> takenNames;
  double totalBytes = 1;
  float fraction = 0;
};

void UpdateEngine::DownloadAndExecutePatchSequence(std::shared_ptr<PatchSequenceFromORVServer> PatchSequence,
                                                   bool IsSelfUpdate) {
  PatchRun(*this, std::move(PatchSequence), IsSelfUpdate).Run();
}
