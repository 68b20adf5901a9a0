// The settings panel of the main window: an overlay opened with the SETTINGS
// pair on which the user chooses when an automatic run shows the window, whether
// the usage report may be sent, whether critical messages may appear in
// pop-up windows, and where they are and which language they prefer. OK
// saves everything; CANCEL leaves the stored values as they were.
//
// The auto-run choice is four radios drawn as pictures: the selected picture of
// each lies on its unselected one, and exactly one selected picture shows.
// The check boxes hold the stored numbers 0 (clear), 1 (ticked) and 2 (greyed).
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "controls/ORVButton.h"
#include "core/ConstantsModule.h"
#include "core/RegistryModule.h"
#include "core/StringTable.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"
#include "ui/ComboBoxPickList.h"
#include "ui/LabelMouse.h"
#include "ui/TrellanForm.h"

namespace {

// The threshold each radio stands for, radio 0 first.
constexpr qint16 RadioThreshold[4] = {0, 10, 20, 30};

// The rows of the radios, radio 0 first.
constexpr qint16 RadioRow[4] = {0, 3, 4, 5};

int CheckValue(const QCheckBox& box) {
  switch (box.checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
  }
}

// Any value but 1 and 2 leaves the box clear. Only a greyed box is
// three-state, so that the user's own clicks only tick and clear it.
void SetCheckValue(QCheckBox& box, int value) {
  box.setTristate(false);
  if (value == 1)
    box.setCheckState(Qt::Checked);
  else if (value == 2)
    box.setCheckState(Qt::PartiallyChecked);
  else
    box.setCheckState(Qt::Unchecked);
}

QString RowDescription(qint16 Index) {
  switch (Index) {
    case 0: return StringTable::LoadedString(StrAutorunWhenUpdatesOrMessagesDetail);
    case 1: return StringTable::LoadedString(StrAllowAnonymousTrackingDetail);
    case 2: return StringTable::LoadedString(StrShowCriticalPopupsDetail);
    case 3: return StringTable::LoadedString(StrAutorunWhenUpdatesDetail);
    case 4: return StringTable::LoadedString(StrAutorunWhenCriticalUpdatesDetail);
    case 5: return StringTable::LoadedString(StrAutorunNeverDetail);
    case 6:
    case 7:
    case 8: return StringTable::LoadedString(StrLocationDetail);
    case 9: return StringTable::LoadedString(StrLanguageDetail);
    default: return StringTable::LoadedString(StrSettingsExplanation);
  }
}

}  // namespace

void TrellanForm::ConnectSettingsPanel() {
  for (qint16 i = 0; i < 2; ++i) {
    connect(SettingsButton[i], &ORVButton::Press, this, [this, i] { SettingsButton_Press(i); });
    connect(SettingsOKButton[i], &ORVButton::Press, this, [this, i] { SettingsOKButton_Press(i); });
    connect(SettingsCancelButton[i], &ORVButton::Press, this, [this, i] { SettingsCancelButton_Press(i); });
  }
  for (ORVButton** pair : {SettingsButton, SettingsOKButton, SettingsCancelButton})
    for (int i = 0; i < 2; ++i)
      connect(pair[i], &ORVButton::MouseOver, this, [this, pair] { InformAllExceptPair(pair); });

  for (qint16 i = 0; i < 10; ++i) {
    connect(SettingBackground[i], &ORVButton::Press, this, [this, i] { SettingBackground_Press(i); });
    connect(SettingBackground[i], &ORVButton::MouseOver, this, [this, i] { SettingBackground_MouseOver(i); });
  }
  for (qint16 i = 0; i < 4; ++i) LabelMouse::On(RadioImageA0[i]).Click = [this, i] { RadioImageA0_Click(i); };

  // The captions of the first six rows act for their rows.
  const struct {
    QLabel* label;
    qint16 row;
  } rowLabels[] = {{AutorunSettingA_SettingLbl, 0}, {AutorunSettingB_SettingLbl, 3}, {AutorunSettingC_SettingLbl, 4},
                   {AutorunSettingD_SettingLbl, 5}, {Tracking_SettingLbl, 1},        {Popups_SettingLbl, 2}};
  for (const auto& r : rowLabels) {
    const qint16 row = r.row;
    LabelMouse& mouse = LabelMouse::On(r.label);
    mouse.Click = [this, row] { SettingBackground_Press(row); };
    mouse.Move = [this, row](const QPointF&) {
      SettingBackground[row]->InformOfChildMouseMove();
      SettingBackground_MouseOver(row);
    };
  }
  LabelMouse::On(SettingsFrame).Move = [this](const QPointF&) { SettingsFrame_MouseMove(); };

  // A user's click on a greyed box ticks it; from then on it only ticks and
  // clears.
  for (QCheckBox* box : {Tracking_Check, Popups_Check})
    connect(box, &QCheckBox::clicked, this, [box] { box->setTristate(false); });
  // Only the user's own choice of a language may replace the stored one.
  connect(LanguageSettingsCombo, &QComboBox::activated, this, [this] { languageChosenInPanel_ = true; });
}

void TrellanForm::SettingsButton_Press(qint16 Index) {
  if (Index != 0) return;
  SettingsButton[0]->hide();
  SettingsButton[1]->hide();
  ShowSettingsPanel();
}

void TrellanForm::ShowSettingsPanel() {
  InformAllOfMouseElsewhere();
  SettingsFrame->setGeometry(3, 89, 632, 388);
  SettingsFrame->show();

  SetCheckValue(*Tracking_Check, 0);
  SetCheckValue(*Popups_Check, 0);
  for (QLabel* selected : RadioImageA1) selected->hide();

  SetCheckValue(*Tracking_Check, GetUserSettingValue(QStringLiteral("Tracking")));
  SetCheckValue(*Popups_Check, GetUserSettingValue(QStringLiteral("Popups")));

  // Values between the levels belong to the level below; 40 and above (which
  // the start-up reads as never) and anything below 10 show the first radio.
  const qint16 threshold = GetUserSettingValue(QStringLiteral("AutoRunThreshold"));
  qint16 radio = 0;
  if (threshold >= 10 && threshold <= 19)
    radio = 1;
  else if (threshold >= 20 && threshold <= 29)
    radio = 2;
  else if (threshold >= 30 && threshold <= 39)
    radio = 3;
  SelectRadio(radio);

  CountrySettingsCombo_Click();
  ComboBoxPickList(*StateSettingsCombo).SetText(Province);
  // The stored language is kept upper-cased; its row is found without
  // regard to case, as a Windows list finds it. A language that is no row
  // leaves the choice as it was.
  const int row = TrueLanguage.isEmpty() ? -1 : LanguageSettingsCombo->findText(TrueLanguage, Qt::MatchFixedString);
  if (row >= 0) ComboBoxPickList(*LanguageSettingsCombo).SetText(LanguageSettingsCombo->itemText(row));
  languageChosenInPanel_ = false;
}

void TrellanForm::SelectRadio(qint16 Index) {
  for (QLabel* selected : RadioImageA1) selected->hide();
  RadioImageA1[Index]->show();
}

void TrellanForm::RadioImageA0_Click(qint16 Index) { SelectRadio(Index); }

void TrellanForm::SettingBackground_Press(qint16 Index) {
  for (qint16 radio = 0; radio < 4; ++radio)
    if (RadioRow[radio] == Index) SelectRadio(radio);
  // A greyed box (2) becomes ticked, like a click on the box itself.
  if (Index == 1) SetCheckValue(*Tracking_Check, CheckValue(*Tracking_Check) == 1 ? 0 : 1);
  if (Index == 2) SetCheckValue(*Popups_Check, CheckValue(*Popups_Check) == 1 ? 0 : 1);
}

void TrellanForm::SettingBackground_MouseOver(qint16 Index) {
  InformAllOfMouseElsewhere(SettingBackground[Index]->GetRandID());
  SettingDescTextbox->setText(RowDescription(Index));
  SettingDescTextbox->show();
}

void TrellanForm::SettingsFrame_MouseMove() {
  InformAllOfMouseElsewhere();
  SettingDescTextbox->setText(StringTable::LoadedString(StrSettingsExplanation));
  SettingDescTextbox->show();
}

void TrellanForm::SettingsOKButton_Press(qint16 Index) {
  if (Index != 0) return;
  // The blank rows stand for no choice and read as empty. A language stored
  // before that is no row of the list shows the blank row; unless the user
  // chose a row, it stays what it was.
  const QString language = Vb::Trim(LanguageSettingsCombo->currentText());
  if (!language.isEmpty() || languageChosenInPanel_) TrueLanguage = language;
  Engine->SelectSupportedLanguage();
  Country = Vb::Trim(CountrySettingsCombo->currentText());
  Province = Vb::Trim(StateSettingsCombo->currentText());
  City = Vb::Trim(CitySettingsText->text());
  SaveSettingsPanel();
  SettingsFrame->hide();
  SettingsButton[0]->show();
  SettingsButton[1]->show();
}

void TrellanForm::SettingsCancelButton_Press(qint16 Index) {
  if (Index != 0) return;
  SettingsFrame->hide();
  SettingsButton[0]->show();
  SettingsButton[1]->show();
}

void TrellanForm::SaveSettingsPanel() {
  // Read from the pictures themselves: the window may not be on the screen.
  qint16 threshold = 0;
  for (qint16 radio = 3; radio >= 0; --radio)
    if (!RadioImageA1[radio]->isHidden()) threshold = RadioThreshold[radio];
  SaveUserSettingValue(QStringLiteral("AutoRunThreshold"), threshold);
  SaveUserSettingValue(QStringLiteral("Tracking"), static_cast<qint16>(CheckValue(*Tracking_Check)));
  SaveUserSettingValue(QStringLiteral("Popups"), static_cast<qint16>(CheckValue(*Popups_Check)));

  const QString& user = ConstantsModule::UserBaseKey;
  RegistryModule::StoreStringInRegistry(user + QStringLiteral("Country"), Variant(Country), true, false);
  RegistryModule::StoreStringInRegistry(user + QStringLiteral("Province"), Variant(Province), true, false);
  RegistryModule::StoreStringInRegistry(user + QStringLiteral("City"), Variant(City), true, false);
  RegistryModule::StoreStringInRegistry(user + QStringLiteral("Language"), Variant(TrueLanguage), true, false);
}
