// The main window's start-up tick, the connecting screen's two timers (its
// minimum showing time and the radio-mast animation) and the one way the
// utility closes itself.
#include <QLabel>

#include "controls/ORVButton.h"
#include "core/CommandLineSwitches.h"
#include "core/GlobalsModule.h"
#include "core/ProcessValues.h"
#include "core/StatusFile.h"
#include "core/StringTable.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"
#include "platform/MessageBoxes.h"
#include "platform/ProcessEnd.h"
#include "platform/ProcessStart.h"
#include "server/ORVWebTool.h"
#include "server/ServerSettingsModule.h"
#include "ui/TrellanForm.h"

namespace {
// The title of the plain boxes that do not go through the shared routine.
const QString ApplicationTitle = QStringLiteral("VKT");
}  // namespace

void TrellanForm::StartupTimer_Timer() {
  StartupTimer->SetEnabled(false);
  if (!ORVWebTool1->CheckIfConnectedToInternet(5.0f)) {
    ShowConnectFailedScreen();
  } else {
    Engine->ReadInstalledProductInfo();
    Engine->GetServerSettingsFromServer();
  }
  FinishStartupTick();
}

void TrellanForm::FinishStartupTick() {
  // Without fetched settings the default applies and the pair shows.
  const bool disabled = ServerSettingsModule::GetServerSettingValue(
                            QStringLiteral("DisableUserSettings"), static_cast<int>(VarType::Boolean), Variant(false))
                            .AsBoolean();
  SettingsButton[0]->setVisible(!disabled);
  SettingsButton[1]->setVisible(!disabled);
  ApplyLocalizedCaptions();
  SetTopmost(true);
}

void TrellanForm::CloseUtility() {
  if (PATCHINPROGRESS) {
    const int answer = GlobalsModule::ShowMessageBox(StringTable::LoadedString(192), MessageBoxes::vbYesNo,
                                                     QStringLiteral("/DEFAULT/"));
    if (answer == MessageBoxes::vbNo) return;
  }
  WindowsHookingModule::UnhookAllWindows();
  hide();

  if (!CommandLineSwitches::IsCloneMode() && LastStatusCode == StatusFile::StatusCodeUpdatesAvailable && !WontClose) {
    RestartProduct();
  } else if (FORCEDUSERTOCLOSEPRODUCT && !Vb::Trim(TargetProductPath).isEmpty()) {
    QString prompt = StringTable::LoadedString(191);
    prompt.replace(QLatin1String("<PRODUCTNAME>"), ProductName);
    if (MessageBoxes::Current().ShowMessageBox(prompt, MessageBoxes::vbYesNo, ApplicationTitle) == MessageBoxes::vbYes)
      RestartProduct();
  }
  ProcessEnd::EndNow(0);
}

void TrellanForm::RestartProduct() {
  if (Vb::Trim(TargetProductPath).isEmpty()) return;
  ProcessStart::StartCommandLine(TargetProductPath, ProcessStart::WindowStyle::NormalNoFocus,
                                 ProcessStart::ArgumentSplit::WindowsRules);
}

void TrellanForm::ConnectingGraphicsTimer_Timer() { ConnectingGraphicsTimer->SetEnabled(false); }

bool TrellanForm::ConnectingScreenMinimumRunning() const { return ConnectingGraphicsTimer->Enabled(); }

void TrellanForm::HideConnectingGraphics() { ConnectingGraphicsFrame->hide(); }

void TrellanForm::TowerGraphicsTimer_Timer() {
  TowerFrame = static_cast<qint16>(TowerFrame + 1);
  if (TowerFrame == 9) TowerFrame = 0;
  // The mast gains its rings (frames 0 to 3), then one wave group after the
  // other travels towards the dish (frames 4 to 8).
  switch (TowerFrame) {
    case 0:
      TowerPic[0]->show();
      for (int i = 1; i < 4; ++i) TowerPic[i]->hide();
      for (QLabel* wave : WavePic) wave->hide();
      break;
    case 1:
    case 2:
    case 3:
      for (int i = 0; i < 4; ++i) TowerPic[i]->setVisible(i <= TowerFrame);
      break;
    default: {
      const int wave = TowerFrame - 4;
      TowerPic[3]->show();
      WavePic[wave]->show();
      if (wave > 0) WavePic[wave - 1]->hide();
      break;
    }
  }
}
