// The main window during a patch run: the progress bar on the front panel,
// its fast repaint timer, the cancelled screen that ends a cancelled or
// failed run, the two answers of the close-running-products overlay and the
// debug button that abandons a download.
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "controls/FormKit.h"
#include "controls/ORVButton.h"
#include "controls/ORVDisplayBox.h"
#include "controls/Units.h"
#include "core/StringTable.h"
#include "platform/Wait.h"
#include "ui/TrellanForm.h"

void TrellanForm::SetProgressBarFraction(float& Fraction) {
  // A sliver stays visible at the start, so the bar reads as a bar. "Not
  // greater than 0" also takes a fraction that is no number at all.
  if (!(Fraction > 0))
    Fraction = 0.01f;
  else if (Fraction > 1)
    Fraction = 1.0f;
  // At 1 the filled part ends as far from the bar's right end as it starts
  // from its left end.
  const double barWidth = Units::PixelsToTwips(ProgressBar->width());
  const double left = Units::PixelsToTwips(ProgressBarValue->x());
  const double top = Units::PixelsToTwips(ProgressBarValue->y());
  const double height = Units::PixelsToTwips(ProgressBarValue->height());
  FormKit::Place(ProgressBarValue, left, top, (barWidth - 2 * left) * Fraction, height);
}

void TrellanForm::SetProgressBarText(const QString& Text) {
  ProgressBarLabel[0]->setText(Text);
  ProgressBarLabel[1]->setText(Text);
}

void TrellanForm::ProgressBarTimer_Timer() {
  PatchSequenceFrame->repaint();
  Wait::PumpOnce();
}

void TrellanForm::HideProgressBar() {
  ProgressBar->hide();
  ProgressBarTimer->SetEnabled(false);
}

void TrellanForm::ShowCancelMessage() {
  HideProgressBar();

  MessagesTitle->setText(QString());
  ORVDisplayBox& box = *MessagesDisplayBox;
  box.DeleteAll();
  box.DefaultFontSize(14);
  box.AppendNewline();
  box.AppendNewline();
  if (PATCHFAILEDTOUPGRADEVERSION) box.Append(StringTable::LoadedString(StrPatchFailedOrCancelled));

  PatchSequenceLabel->setText(StringTable::LoadedString(StrUpgradeCancelled));
  DownloadButton[0]->hide();
  DownloadButton[1]->hide();
  BackButton->show();
  CancelButton->hide();
  box.Refresh();
  // Also after a failure: BACK then asks the server again.
  CANCELED = true;
}

void TrellanForm::ProceedWithUpgradeBtn_Press() { Engine->ProceedWithUpgradeBtn_Press(); }

void TrellanForm::CancelUpgradeBtm_Press() { Engine->CancelUpgradeBtm_Press(); }

void TrellanForm::DebugButton_Click() { DEBUGSKIP = true; }
