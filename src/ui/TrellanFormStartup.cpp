// The main window's start-up tick, the connecting screen's two timers (its
// minimum showing time and the radio-mast animation) and the one way the
// utility closes itself.
#include <QLabel>

#include "controls/ORVButton.h"
#include "core/Variant.h"
#include "server/ServerSettingsModule.h"
#include "ui/TrellanForm.h"

void TrellanForm::StartupTimer_Timer() {
  StartupTimer->SetEnabled(false);
  // The server steps, the copy's run and the refresh are the engine's; an
  // unreachable server leaves the failure screen up. They are work under
  // way: no action of the window starts more meanwhile.
  {
    const UpdateEngine::WorkScope work = Engine->BeginWork();
    Engine->RunStartupSequence();
  }
  // A run the throttle or the state reader ended goes no further.
  if (Engine->RunEnded()) return;
  FinishStartupTick();
}

void TrellanForm::FinishStartupTick() {
  // Without fetched settings the default applies and the pair shows.
  const bool disabled = ServerSettingsModule::GetServerSettingValue(QStringLiteral("DisableUserSettings"),
                                                                    static_cast<int>(VarType::Boolean), Variant(false))
                            .AsBoolean();
  SettingsButton[0]->setVisible(!disabled);
  SettingsButton[1]->setVisible(!disabled);
  ApplyLocalizedCaptions();
  SetTopmost(true);
}

// The question while a patch runs and the product's restart rule are the
// engine's; it hides this window and ends the process.
void TrellanForm::CloseUtility() { Engine->CloseUtility(); }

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
