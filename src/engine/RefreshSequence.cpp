// The refresh sequence: everything the window shows is fetched again from
// the server, in a fixed order, and the offer on the front panel is chosen
// anew. Its end releases the start-up's wait (FinishedStartup); a failed
// server step stops it with the connection-failure screen on, which in an
// automatic or quiet run ends the process with status 3.
#include <cmath>

#include "core/CommandLineSwitches.h"
#include "core/StringTable.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"
#include "engine/EngineView.h"
#include "engine/TrackingReport.h"
#include "engine/UpdateEngine.h"
#include "platform/Wait.h"
#include "platform/x11/WindowList.h"
#include "server/ServerSettingsModule.h"

namespace {

QString Res(int Number) { return StringTable::LoadedString(Number); }

bool BoolSetting(const char* Name, bool Default) {
  return ServerSettingsModule::GetServerSettingValue(QLatin1String(Name), static_cast<int>(VarType::Boolean),
                                                     Variant(Default))
      .AsBoolean();
}

template <typename List>
bool HoldsSequences(const std::optional<List>& list) {
  return list && list->Count() > 0;
}

}  // namespace

QString UpdateEngine::EstimateLine(PatchSequenceFromORVServer& Sequence) {
  if (BoolSetting("ShowEstDownloadTimeOnFirstPage", false)) {
    float speed = 0;
    const float seconds = Sequence.EstimateCostInSeconds(speed);
    if (seconds >= 60) {
      // Minutes to one decimal, cut off rather than rounded: 130 s is 2.1.
      const float minutes = std::trunc(seconds / 6.0f) / 10.0f;
      return Res(StrEstimatedDownloadTimeIs) + Vb::FormatSingle(minutes) + u' ' + Res(StrMinutes) + u'.';
    }
    return Res(StrEstimatedDownloadTimeIs) + Vb::FormatSingle(seconds) + u' ' + Res(StrSeconds) + u'.';
  }
  if (BoolSetting("ShowEstDownloadSizeOnFirstPage", true))
    return Res(StrDownloadSize) + Vb::FormatDouble(Sequence.TotalSize()) + u' ' + Res(StrKbytes) + u'.';
  return QString();
}

void UpdateEngine::RefreshAllDataFromServer() {
  const WorkScope work = BeginWork();
  SetMainWindowZOrder(ZOrder::NotTopmost);
  view_.SetWebLinkVisible(false);
  view_.SetRevisionNotesLblVisible(false);
  view_.SetAdvancedOptionsLblVisible(false);
  view_.SetRefreshButtonVisible(false);

  UserName.clear();
  MID.clear();
  ProductCode.clear();
  MarketingVariant.clear();
  DevelopmentVariant.clear();
  VersionString.clear();
  Country.clear();
  City.clear();
  Province.clear();
  Language.clear();
  ReadInstalledProductInfo();
  if (runEnded_) return;

  view_.ShowConnectingScreen();

  // Tried once per process, whether or not the user lets it go out.
  if (!TRACKINGINFOTRANSMITED) {
    TrackingReport::SendTrackingData(ORVWebTool1, *this);
    TRACKINGINFOTRANSMITED = true;
  }

  CANCELED = false;
  FINISHEDUPDATE = false;
  view_.SetCancelButtonVisible(false);
  view_.SetProgressBarVisible(false);

  GetMessagesFromServer();
  if (ShowErrorMessages()) return;
  view_.ShowMessageList();
  if (ShowErrorMessages()) return;

  // The copy has just installed the utility's own patches; asking again
  // could hand over to a copy a second time.
  if (ReturnCloneMode && !CANCELED && !CancelClone)
    VKTPatchSequencesFromORVServer.emplace();
  else
    GetPatchSequencesFromServer(QString(), true);
  GetPatchSequencesFromServer(QString(), false);

  // The connecting screen stays for its minimum time; its one-shot timer
  // ends the wait.
  Wait::PumpUntil([this] { return !view_.ConnectingScreenMinimumRunning(); });
  view_.HideConnectingGraphics();
  if (ShowErrorMessages()) return;

  // The offer is shown in the critical colours when any sequence, the
  // utility's own included, is critical.
  const auto offer = [this](bool VKTPatches, bool ShowReleaseNotesLinks) {
    float speed = 0;
    BestPatchSequence = GetBestPatchSequence(speed, VKTPatches);
    const bool critical = CriticalPatchesExist();
    view_.ShowOffer(critical ? BestPatchSequence->CriticalCaption : BestPatchSequence->NormalCaption, critical,
                    EstimateLine(*BestPatchSequence), ShowReleaseNotesLinks);
  };
  if (HoldsSequences(PatchSequencesFromORVServer)) {
    offer(false, true);
  } else if (HoldsSequences(VKTPatchSequencesFromORVServer)) {
    offer(true, false);
  } else {
    BestPatchSequence.reset();
    view_.ShowNoOffer(Res(StrProductUpToDate));
  }
  if (ShowErrorMessages()) return;

  view_.SetRefreshButtonVisible(true);
  view_.SetWebLinkVisible(true);
  CONNECTFAILED = false;
  FinishedStartup = true;
}
