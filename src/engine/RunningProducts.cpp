// Patches must not run while one of the maker's products is open: the user
// is asked to close them and the runner waits on the close-products overlay
// until they are gone or the user gives up. Before a product's patches the
// user is also told, in a pop-up, how many patches will run and how many of
// them will need the user's clicks.
#include <QStringList>

#include "core/GlobalsModule.h"
#include "core/ProcessValues.h"
#include "core/StringTable.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"
#include "core/WindowWatchingModule.h"
#include "engine/EngineView.h"
#include "engine/UpdateEngine.h"
#include "platform/Wait.h"
#include "platform/x11/WindowList.h"
#include "server/ServerSettingsModule.h"

namespace {

// The pre-patch notice is a local message: its ID lies above the server's
// range, so it has no view or click counters.
constexpr qint32 PrePatchNoticeID = 1234567;

bool BooleanSetting(const char* Name) {
  return ServerSettingsModule::GetServerSettingValue(QLatin1String(Name), static_cast<int>(VarType::Boolean),
                                                     Variant(false))
      .AsBoolean();
}

bool ProductsRunning(QString& List) {
  quint32 found = 0;
  return WindowWatchingModule::FindRunningProducts(List, QString(), found);
}

void Pump(int Times) {
  for (int i = 0; i < Times; ++i) Wait::PumpOnce();
}

}  // namespace

void UpdateEngine::SetMainWindowZOrder(ZOrder Order) const {
  if (MainWindowHandle != 0) WindowList::Current().SetZOrder(MainWindowHandle, Order);
}

bool UpdateEngine::WaitForRunningProductsToClose(bool NoMessageBox) {
  for (;;) {
    QString list;
    if (!ProductsRunning(list)) return true;

    // The products' windows must be reachable for the user to close them.
    SetMainWindowZOrder(ZOrder::NotTopmost);
    SetMainWindowZOrder(ZOrder::Bottom);

    QString text = StringTable::LoadedString(list.contains(u',') ? StrCloseRunningProducts : StrCloseRunningProduct);
    text.replace(QLatin1String("<LISTOFPRODUCTSRUNNING>"), list);
    text.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    view_.SetCloseProductTextwindowText(text);
    if (!NoMessageBox) GlobalsModule::ShowMessageBox(text, MessageBoxes::vbOKOnly, QString());

    SetMainWindowZOrder(ZOrder::Bottom);
    view_.ShowCloseProductFrame();
    closeProductFrameShown_ = true;

    // The overlay's buttons run between the pumps and hide it: the person
    // ends the wait with either of them, or by closing the products.
    while (closeProductFrameShown_) {
      Pump(5);
      if (!ProductsRunning(list)) {
        view_.HideCloseProductFrame();
        closeProductFrameShown_ = false;
        ProceedWithUpgrade = true;
      }
      Pump(3);
    }

    if (ProceedWithUpgrade) {
      list.clear();
      if (ProductsRunning(list)) {
        // Proceed was pressed while a product is still open: ask again.
        view_.ShowCloseProductFrame();
        closeProductFrameShown_ = true;
        view_.Beep();
        continue;
      }
    }

    SetMainWindowZOrder(ZOrder::Topmost);
    if (ProceedWithUpgrade) FORCEDUSERTOCLOSEPRODUCT = true;
    return ProceedWithUpgrade;
  }
}

void UpdateEngine::ProceedWithUpgradeBtn_Press() {
  view_.HideCloseProductFrame();
  closeProductFrameShown_ = false;
  ProceedWithUpgrade = true;
}

void UpdateEngine::CancelUpgradeBtm_Press() {
  view_.HideCloseProductFrame();
  closeProductFrameShown_ = false;
  ProceedWithUpgrade = false;
}

void UpdateEngine::NotifyOfMultipleNonSilentPatchesIfNeeded() {
  if (!BestPatchSequence) return;
  QString list;
  const qint16 nonSilent = CountNonSilentPatches(list);
  list.replace(u'|', QLatin1String("\r\n"));

  if (BooleanSetting("DisablePrePatchDialog")) return;
  if (!BooleanSetting("AlwaysShowPrePatchDialog") && nonSilent <= 1) return;

  const qint16 numPatches = BestPatchSequence->NumPatches();
  const QString all = StringTable::LoadedString(StrAll);
  QString text = StringTable::LoadedString(StrPatchesToRunNotice);
  text.replace(QLatin1String("<NUMPATCHES>"), QString::number(numPatches));
  text.replace(QLatin1String("<NUMNONSILENT>"),
               !all.isEmpty() && nonSilent == numPatches ? all : QString::number(nonSilent));
  text.replace(QLatin1String("<PATCHLIST>"), list);
  text.replace(QLatin1String("<PRODUCTNAME>"), ProductName);

  auto notice = std::make_shared<MessageFromORVServer>();
  notice->ID = PrePatchNoticeID;
  notice->Contents = text;
  notice->SendDate = Vb::Now();
  notice->TimesViewed = 0;
  notice->TimesToView = 100;
  notice->TimesClicked = 0;
  notice->TimesToClick = 100;
  notice->Priority = 100;
  notice->SortOrder = 1;
  notice->DlgWindowTitle = QStringLiteral(" ");
  notice->ShowOKButton = true;
  MessageList notices;
  notices.Add(notice);
  view_.ShowPopupMessages(true, true, &notices);
}

qint16 UpdateEngine::CountNonSilentPatches(QString& PatchListString) const {
  if (!PatchSequencesFromORVServer || PatchSequencesFromORVServer->Count() == 0) return 0;
  // Without an offer there is no list to count (the product's list may hold
  // sequences while none is chosen yet).
  if (!BestPatchSequence) return 0;
  PatchListString.clear();
  qint16 count = 0;
  for (int i = 0; i < BestPatchSequence->NumPatches(); ++i) {
    const PatchFromORVServer* patch = BestPatchSequence->Patch(i);
    if (!PatchListString.isEmpty()) PatchListString += u'|';
    QString number = StringTable::LoadedString(StrPatchNumber);
    number.replace(QLatin1String("<NUM>"), QString::number(i + 1));
    PatchListString += number + patch->title;
    if (!patch->IsSilent(true)) ++count;
  }
  return count;
}
