// The settings overlay of the main window, driven by synthetic mouse events
// on its real rows, labels and buttons: what it shows of the stored values,
// what OK stores (auto-run level, the two boxes, country, state, city and
// language), what CANCEL leaves, the row descriptions under the pointer, and
// screenshots of the panel in the build folder's screenshots/.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "WindowFixture.h"
#include "controls/ControlEvents.h"
#include "controls/ORVButton.h"
#include "controls/Units.h"
#include "platform/Wait.h"

namespace {


class SettingsPanel : public WindowFixture {
 protected:
  // Brings the window to the state after start-up, with the SETTINGS pair visible and the panel
  // still closed. Open() relies on that.
  void Start() {
    LoadAndInit();
    windows.AddOnTop(form->hwnd(), TrellanForm::WindowCaption);
    form->show();
    StartupTick();
  }
  static QPointF Middle(QWidget* w) { return QPointF(w->width() / 2.0, w->height() / 2.0); }
  static void Click(QWidget* w) {
    ControlEvents::Press(w, Middle(w));
    ControlEvents::Release(w, Middle(w));
  }
  // The SETTINGS face, as the user presses it.
  void Open() {
    // The pair is hidden while the panel is open, so this also catches a second Open() without OK
    // or CANCEL in between. Both of those bring the pair back.
    ASSERT_FALSE(form->SettingsButton[0]->isHidden()) << "the start-up shows the SETTINGS pair";
    Click(form->SettingsButton[0]);
    ASSERT_FALSE(form->SettingsFrame->isHidden());
  }
  void PressOK() { Click(form->SettingsOKButton[0]); }
  void PressCancel() { Click(form->SettingsCancelButton[0]); }
  // A row of a drop-down chosen as the user chooses it.
  static void Choose(QComboBox* combo, const QString& row) {
    // The match is on the whole text with case and blanks, so the blank row can be chosen as " "
    // and "French" cannot hit "French-Québec".
    const int index = combo->findText(row, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(index, 0) << row.toStdString();
    // Setting the index from code does not emit activated(), which Qt reserves for a choice by the
    // user. It is emitted by hand so that the form's handler for a chosen row runs too.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }

  // The radio whose selected picture shows; -1 unless exactly one does.
  int SelectedRadio() const {
    // Starts at -1, which is also the answer when no picture shows. If pictures 1 and 3 both
    // showed, the loop would find 1 already taken at 3 and return -1 as well.
    int selected = -1;
    for (int i = 0; i < 4; ++i) {
      // isHidden() looks at the picture's own flag and not at its parents, so the answer does not
      // depend on the panel being on screen.
      if (form->RadioImageA1[i]->isHidden()) continue;
      if (selected >= 0) return -1;
      selected = i;
    }
    return selected;
  }
  // Turns the check state into the numbers kept in the registry: 0 clear, 1 ticked, 2 greyed. Qt
  // numbers its states differently, with 1 for partly checked.
  static int Box(const QCheckBox* box) {
    return box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
  }

  // What is stored per user (the machine-wide values are never written).
  static Variant UserValue(const QString& name) {
    // The default is a text that no test stores, so a missing value can be told apart from one
    // stored as an empty string.
    return RegistryModule::GetValueFromRegistry(User + name, VarType::String, false, Variant(QStringLiteral("<none>")));
  }
  // A missing setting reads as -1, which is neither a level the panel saves nor a box state, so
  // tests use it to prove that nothing was written.
  static qint32 UserSetting(const QString& name) {
    return RegistryModule::GetValueFromRegistry(User + QStringLiteral("Settings\\") + name, VarType::Long, false,
                                                Variant::Long(-1))
        .AsLong();
  }
  // Writes under the same key that UserSetting() reads, so a test can seed a value and later see
  // what OK made of it.
  static void StoreSetting(const QString& name, qint32 value) {
    RegistryModule::StoreStringInRegistry(User + QStringLiteral("Settings\\") + name, Variant::Long(value), true, true);
  }
};

TEST_F(SettingsPanel, NothingStoredShowsTheFirstRadioAndBothBoxesTicked) {
  Start();
  Open();
  EXPECT_TRUE(form->SettingsButton[0]->isHidden() && form->SettingsButton[1]->isHidden());
  EXPECT_EQ(form->SettingsFrame->geometry(), QRect(3, 89, 632, 388));
  EXPECT_EQ(SelectedRadio(), 0);
  EXPECT_EQ(Box(form->Tracking_Check), 1);
  EXPECT_EQ(Box(form->Popups_Check), 1);
  // The stored location, the Canadian list under its label.
  EXPECT_EQ(form->CountrySettingsCombo->currentText(), QStringLiteral("Canada"));
  EXPECT_EQ(form->StateSettingsCombo->count(), 13);
  EXPECT_EQ(form->StateSettingsCombo->currentText(), QStringLiteral("British Columbia"));
  EXPECT_EQ(form->StateProvSettingsLbl->text(), Res(185));
  EXPECT_EQ(form->LanguageSettingsCombo->currentText(), QStringLiteral("English"));
  EXPECT_TRUE(form->SettingDescTextbox->isHidden());
  EXPECT_TRUE(form->SettingBackground[7]->isHidden()) << "the city row stays hidden";

  const QImage shot = Shot(QStringLiteral("settings-defaults.png"));
  // The orange body where the panel covers the message panel, the grey rows.
  EXPECT_EQ(shot.pixelColor(20, 460), QColor(250, 146, 5));
  const QPoint row = form->SettingBackground[1]->mapTo(form.get(), QPoint(form->SettingBackground[1]->width() - 4, 10));
  EXPECT_EQ(shot.pixelColor(row), QColor(239, 239, 239));
  // The inputs keep the desktop's control colours, not the overlay's orange:
  // a white edit field beside the text, the button face around a box.
  const QColor orange(250, 146, 5);
  for (QComboBox* combo : {form->CountrySettingsCombo, form->StateSettingsCombo, form->LanguageSettingsCombo}) {
    EXPECT_EQ(combo->palette().color(QPalette::Base), Units::ToQColor(Units::SystemWindowBackground));
    EXPECT_NE(combo->palette().color(QPalette::Button), orange);
  }
  const QPoint field =
      form->CountrySettingsCombo->mapTo(form.get(), QPoint(form->CountrySettingsCombo->width() - 40, 3));
  EXPECT_EQ(shot.pixelColor(field), Units::ToQColor(Units::SystemWindowBackground));
  for (QCheckBox* box : {form->Tracking_Check, form->Popups_Check}) {
    EXPECT_EQ(box->palette().color(QPalette::Window), Units::ToQColor(Units::SystemButtonFace));
    EXPECT_EQ(box->palette().color(QPalette::Base), Units::ToQColor(Units::SystemWindowBackground));
    EXPECT_FALSE(Shows(shot, InWindow(box), orange));
  }

  // OK without a change stores what was shown.
  PressOK();
  EXPECT_TRUE(form->SettingsFrame->isHidden());
  EXPECT_FALSE(form->SettingsButton[0]->isHidden() || form->SettingsButton[1]->isHidden());
  EXPECT_EQ(UserSetting(QStringLiteral("AUTORUNTHRESHOLD")), 0);
  EXPECT_EQ(UserSetting(QStringLiteral("TRACKING")), 1);
  EXPECT_EQ(UserSetting(QStringLiteral("POPUPS")), 1);
  EXPECT_EQ(UserValue(QStringLiteral("Country")).AsString(), QStringLiteral("Canada"));
  EXPECT_EQ(UserValue(QStringLiteral("Province")).AsString(), QStringLiteral("British Columbia"));
  EXPECT_EQ(UserValue(QStringLiteral("City")).AsString(), QStringLiteral("Victoria"));
  EXPECT_EQ(UserValue(QStringLiteral("Language")).AsString(), QStringLiteral("English"));
}

// One stored level, the index of the radio it must select, and the level that OK writes back when
// nothing else is touched.
struct ThresholdCase {
  const char* name;
  qint32 stored;
  int radio;
  qint32 saved;
};

class StoredThreshold : public SettingsPanel, public ::testing::WithParamInterface<ThresholdCase> {};

// Covers a full round trip. The radio can only express its own level, so a stored 15 selects radio
// 1 and is saved as 10: opening the panel and pressing OK is enough to round a value.
TEST_P(StoredThreshold, SelectsItsLevelsRadioAndSavesTheLevel) {
  const ThresholdCase& c = GetParam();
  StoreSetting(QStringLiteral("AUTORUNTHRESHOLD"), c.stored);
  Start();
  Open();
  EXPECT_EQ(SelectedRadio(), c.radio);
  PressOK();
  EXPECT_EQ(UserSetting(QStringLiteral("AUTORUNTHRESHOLD")), c.saved);
}

INSTANTIATE_TEST_SUITE_P(Levels, StoredThreshold,
                         ::testing::Values(ThresholdCase{"Negative", -5, 0, 0}, ThresholdCase{"Nine", 9, 0, 0},
                                           ThresholdCase{"Ten", 10, 1, 10}, ThresholdCase{"Fifteen", 15, 1, 10},
                                           ThresholdCase{"TwentyNine", 29, 2, 20}, ThresholdCase{"Thirty", 30, 3, 30},
                                           ThresholdCase{"ThirtyNine", 39, 3, 30},
                                           ThresholdCase{"FortyFiveIsNever", 45, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsPanel, RowsLabelsAndRadioPicturesChooseAndToggle) {
  // Both seeds differ from the defaults, so the checks after Open() prove that the stored values
  // were read.
  StoreSetting(QStringLiteral("AUTORUNTHRESHOLD"), 30);
  StoreSetting(QStringLiteral("POPUPS"), 0);
  Start();
  Open();
  EXPECT_EQ(SelectedRadio(), 3);
  EXPECT_EQ(Box(form->Popups_Check), 0);

  // The bare right end of the second radio's row.
  ControlEvents::Press(form->SettingBackground[3], QPointF(form->SettingBackground[3]->width() - 3, 10));
  ControlEvents::Release(form->SettingBackground[3], QPointF(form->SettingBackground[3]->width() - 3, 10));
  // Rows and radios are numbered differently, since the rows of the two boxes come in between: row
  // 3 belongs to radio 1.
  EXPECT_EQ(SelectedRadio(), 1);
  Click(form->AutorunSettingC_SettingLbl);
  EXPECT_EQ(SelectedRadio(), 2);
  // Clicks the picture that an unselected radio shows. The selected picture is a separate widget,
  // the one SelectedRadio() looks at.
  Click(form->RadioImageA0[0]);
  EXPECT_EQ(SelectedRadio(), 0);
  Click(form->AutorunSettingB_SettingLbl);
  EXPECT_EQ(SelectedRadio(), 1);

  // A row or its label toggles the box; a second toggle puts it back.
  Click(form->Tracking_SettingLbl);
  EXPECT_EQ(Box(form->Tracking_Check), 0);
  // Uses the bare end of the row, so the click reaches the row itself and neither its label nor
  // the box.
  ControlEvents::Press(form->SettingBackground[2], QPointF(form->SettingBackground[2]->width() - 3, 10));
  ControlEvents::Release(form->SettingBackground[2], QPointF(form->SettingBackground[2]->width() - 3, 10));
  EXPECT_EQ(Box(form->Popups_Check), 1);
  Click(form->Popups_SettingLbl);
  Click(form->Popups_SettingLbl);
  // Two presses go from 1 to 0 and back to 1, so each click counts once.
  EXPECT_EQ(Box(form->Popups_Check), 1);

  PressOK();
  EXPECT_EQ(UserSetting(QStringLiteral("AUTORUNTHRESHOLD")), 10);
  EXPECT_EQ(UserSetting(QStringLiteral("TRACKING")), 0);
  EXPECT_EQ(UserSetting(QStringLiteral("POPUPS")), 1);
  // The name is given in lower case here and in capitals in the store; the lookup must find the
  // new value regardless.
  EXPECT_EQ(form->GetUserSettingValue(QStringLiteral("autorunthreshold")), 10);
}

TEST_F(SettingsPanel, AGreyedBoxShowsGreyedAndBecomesTickedWhenPressed) {
  // 2 is the greyed state and 7 is no state at all, which puts one valid and one invalid value
  // side by side.
  StoreSetting(QStringLiteral("TRACKING"), 2);
  StoreSetting(QStringLiteral("POPUPS"), 7);
  Start();
  Open();
  EXPECT_EQ(Box(form->Tracking_Check), 2);
  EXPECT_EQ(Box(form->Popups_Check), 0) << "a value other than 0, 1 and 2 leaves the box clear";
  Click(form->Tracking_SettingLbl);
  // From greyed the first press ticks the box; it does not clear it as it would a ticked one.
  EXPECT_EQ(Box(form->Tracking_Check), 1);
  // The user's own clicks on the box then only clear and tick it.
  form->Tracking_Check->click();
  EXPECT_EQ(Box(form->Tracking_Check), 0);
  // A check box with three states would go from clear to greyed at this click. Reaching 1 shows
  // that the greyed state can no longer be entered by hand.
  form->Tracking_Check->click();
  EXPECT_EQ(Box(form->Tracking_Check), 1);
  PressOK();
  EXPECT_EQ(UserSetting(QStringLiteral("TRACKING")), 1);
  // The invalid 7 is replaced by the 0 that the panel showed for it.
  EXPECT_EQ(UserSetting(QStringLiteral("POPUPS")), 0);
}

TEST_F(SettingsPanel, OKStoresTheChosenLocationAndLanguageForTheNextQuery) {
  Start();
  Open();
  Choose(form->CountrySettingsCombo, QStringLiteral("France"));
  // Choosing the country swaps the state list at once, before OK, and the label above it changes
  // along with it.
  EXPECT_EQ(form->StateSettingsCombo->count(), 23);
  EXPECT_EQ(form->StateProvSettingsLbl->text(), Res(186));
  EXPECT_EQ(form->StateSettingsCombo->currentText(), QString()) << "a change of country drops the state";
  Choose(form->StateSettingsCombo, QString::fromUtf8("Rhône-Alpes"));
  Choose(form->LanguageSettingsCombo, QString::fromUtf8("French-Québec"));
  // Taken just before OK, because start-up has already sent requests of its own.
  const qsizetype requestsBefore = server.RequestCount();
  PressOK();
  EXPECT_EQ(server.RequestCount(), requestsBefore) << "OK asks the server nothing";

  EXPECT_EQ(UserValue(QStringLiteral("Country")).AsString(), QStringLiteral("France"));
  EXPECT_EQ(UserValue(QStringLiteral("Province")).AsString(), QString::fromUtf8("Rhône-Alpes"));
  // The city was never touched and its row is hidden, so OK writes back the value it had.
  EXPECT_EQ(UserValue(QStringLiteral("City")).AsString(), QStringLiteral("Victoria"));
  EXPECT_EQ(UserValue(QStringLiteral("Language")).AsString(), QString::fromUtf8("French-Québec"));
  EXPECT_EQ(RegistryModule::GetValueFromRegistry(Machine + QStringLiteral("Country"), VarType::String, false,
                                                 Variant(QStringLiteral("<none>")))
                .AsString(),
            QStringLiteral("<none>"))
      << "only the per-user values are written";
  EXPECT_EQ(form->Country, QStringLiteral("France"));
  EXPECT_EQ(form->Province, QString::fromUtf8("Rhône-Alpes"));
  // The form keeps two languages: the one the user chose, and below it the one the server is asked
  // in. They differ when the server does not support the choice.
  EXPECT_EQ(form->TrueLanguage, QString::fromUtf8("French-Québec"));
  // The server supports English only (its default list), so it is asked in English.
  EXPECT_EQ(form->Language, QStringLiteral("ENGLISH"));

  // The next patch query carries them.
  server.ClearRequests();
  form->GetPatchSequencesFromServer(QString(), false);
  ASSERT_EQ(server.RequestCount(), 1);
  const QByteArray request = server.Requests().first();
  // The accented letter is sent as the single Latin-1 byte F4; in UTF-8 it would be the pair
  // %C3%B4. The language is the one the server supports and not the stored French-Québec.
  EXPECT_TRUE(request.contains("CO=France&PR=Rh%F4ne-Alpes&CI=Victoria&LA=ENGLISH")) << request.constData();
}

TEST_F(SettingsPanel, OKTrimsTheTypedLocationAndCountsTheBlankRowsAsEmpty) {
  Start();
  Open();
  // A country without a list, typed with blanks around it.
  form->CountrySettingsCombo->setEditText(QStringLiteral("  Japan "));
  // Typing sets the text without choosing a row, so neither value needs to be in a list.
  form->StateSettingsCombo->setEditText(QStringLiteral(" Kyoto  "));
  form->CitySettingsText->setText(QStringLiteral(" Kyoto City "));
  PressOK();
  EXPECT_EQ(UserValue(QStringLiteral("Country")).AsString(), QStringLiteral("Japan"));
  EXPECT_EQ(UserValue(QStringLiteral("Province")).AsString(), QStringLiteral("Kyoto"));
  // Only the blanks around the text are removed; the one between the two words stays.
  EXPECT_EQ(UserValue(QStringLiteral("City")).AsString(), QStringLiteral("Kyoto City"));

  Open();
  // The blank is a real row of the list, which is how a user clears the field.
  Choose(form->CountrySettingsCombo, QStringLiteral(" "));
  Choose(form->LanguageSettingsCombo, QStringLiteral(" "));
  PressOK();
  EXPECT_EQ(UserValue(QStringLiteral("Country")).AsString(), QString());
  EXPECT_EQ(UserValue(QStringLiteral("Language")).AsString(), QString()) << "the user chose no language";
}

TEST_F(SettingsPanel, TheStoredLanguageIsFoundWithoutCase) {
  Store(User + QStringLiteral("Language"), QStringLiteral("french"));
  Start();
  EXPECT_EQ(form->TrueLanguage, QStringLiteral("FRENCH")) << "the stored language is read upper-cased";
  Open();
  // The form holds "FRENCH" while the row reads "French", so the match has to ignore case.
  EXPECT_EQ(form->LanguageSettingsCombo->currentText(), QStringLiteral("French"));
  PressOK();
  // OK stores the row's spelling, which replaces the lower-case text that was there before.
  EXPECT_EQ(UserValue(QStringLiteral("Language")).AsString(), QStringLiteral("French"));
}

TEST_F(SettingsPanel, OKKeepsAStoredLanguageThatIsNoRowUnlessTheUserChoseOne) {
  Store(User + QStringLiteral("Language"), QStringLiteral("Klingon"));
  Start();
  Open();
  // No row matches, so the blank one is shown. It looks the same as a blank the user picked, but
  // OK must treat the two differently.
  EXPECT_EQ(form->LanguageSettingsCombo->currentText(), QStringLiteral(" "));
  PressOK();
  // The unknown language survives in capitals because the form writes back the text it read, and
  // it reads the language upper-cased. A blank row chosen by the user is stored as an empty string
  // instead.
  EXPECT_EQ(UserValue(QStringLiteral("Language")).AsString(), QStringLiteral("KLINGON"));
  Open();
  Choose(form->LanguageSettingsCombo, QStringLiteral("Welsh"));
  PressOK();
  EXPECT_EQ(UserValue(QStringLiteral("Language")).AsString(), QStringLiteral("Welsh"));
}

TEST_F(SettingsPanel, CancelKeepsTheStoredValuesAndThePanelsCountry) {
  Start();
  Open();
  // Changes one value of each kind, a list, a radio and a box, so that the checks after CANCEL
  // cover all three.
  Choose(form->CountrySettingsCombo, QStringLiteral("Germany"));
  Click(form->AutorunSettingD_SettingLbl);
  Click(form->Tracking_SettingLbl);
  PressCancel();
  EXPECT_TRUE(form->SettingsFrame->isHidden());
  EXPECT_FALSE(form->SettingsButton[0]->isHidden() || form->SettingsButton[1]->isHidden());
  EXPECT_EQ(UserSetting(QStringLiteral("AUTORUNTHRESHOLD")), -1) << "nothing was saved";
  EXPECT_EQ(UserSetting(QStringLiteral("TRACKING")), -1);
  EXPECT_EQ(UserValue(QStringLiteral("Country")).AsString(), QStringLiteral("Canada"));
  // The form's own copy is unchanged too, so later queries keep using the stored country.
  EXPECT_EQ(form->Country, QStringLiteral("Canada"));

  // Reopened: the boxes and radios come from the store again, the country
  // stays the panel's with its state list, the state is the stored one.
  Open();
  EXPECT_EQ(SelectedRadio(), 0);
  EXPECT_EQ(Box(form->Tracking_Check), 1);
  EXPECT_EQ(form->CountrySettingsCombo->currentText(), QStringLiteral("Germany"));
  EXPECT_EQ(form->StateSettingsCombo->count(), 16);
  EXPECT_EQ(form->StateProvSettingsLbl->text(), Res(184));
  // The state is no row of the German list. The field is editable, so its text can differ from
  // every row, and here it shows the stored value beside a country that was never saved.
  EXPECT_EQ(form->StateSettingsCombo->currentText(), QStringLiteral("British Columbia"));
}

TEST_F(SettingsPanel, ATypedCountryLeavesTheStateListUntilOneIsChosen) {
  Start();
  Open();
  Choose(form->CountrySettingsCombo, QStringLiteral("United States of America"));
  EXPECT_EQ(form->StateSettingsCombo->count(), 51);
  form->CountrySettingsCombo->setEditText(QStringLiteral("Canada"));
  // The typed text names a country with a list of its own, yet the 51 American rows stay, because
  // only choosing a row swaps the list.
  EXPECT_EQ(form->StateSettingsCombo->count(), 51);
  EXPECT_EQ(form->StateProvSettingsLbl->text(), Res(184));
  Choose(form->CountrySettingsCombo, QStringLiteral("Canada"));
  EXPECT_EQ(form->StateSettingsCombo->count(), 13);
  EXPECT_EQ(form->StateSettingsCombo->itemText(0), QStringLiteral("Alberta"));
  // Checking the first and last of the 13 rows pins both ends of the list as well as its length.
  EXPECT_EQ(form->StateSettingsCombo->itemText(12), QStringLiteral("Yukon"));
  EXPECT_EQ(form->StateProvSettingsLbl->text(), Res(185));

  // The Canadian list as the user sees it, open below its box.
  form->StateSettingsCombo->showPopup();
  // An open list is a top-level window of its own, so a picture of the form alone would not
  // contain it. The popup is grabbed separately and painted over the form's picture.
  QWidget* popup = form->StateSettingsCombo->view()->window();
  ASSERT_TRUE(Wait::PumpUntil([&] { return popup->isVisible(); }, 5000));
  QImage shot = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
  {
    // The inner block ends the painter before the picture is saved, since an image should not be
    // read while a painter is still active on it.
    QPainter painter(&shot);
    // The popup's corner is taken to screen coordinates and from there into the form's, which puts
    // the list where the user would see it.
    painter.drawPixmap(form->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
  }
  EXPECT_TRUE(shot.save(ScreenshotPath(QStringLiteral("settings-canada-list.png"))));
  form->StateSettingsCombo->hidePopup();
}

TEST_F(SettingsPanel, TheRowUnderThePointerExplainsItselfAndAloneLooksHovered) {
  Start();
  Open();
  struct {
    ORVButton* row;
    int text;
  } rows[] = {{form->SettingBackground[0], 169}, {form->SettingBackground[3], 170}, {form->SettingBackground[4], 171},
              {form->SettingBackground[5], 172}, {form->SettingBackground[1], 152}, {form->SettingBackground[2], 154},
              {form->SettingBackground[6], 187}, {form->SettingBackground[8], 187}, {form->SettingBackground[9], 188}};
  for (const auto& r : rows) {
    // The bare right end of the row, past its label and input.
    ControlEvents::Move(r.row, QPointF(r.row->width() - 3, 10));
    EXPECT_FALSE(form->SettingDescTextbox->isHidden());
    EXPECT_EQ(form->SettingDescTextbox->text(), Res(r.text));
    for (ORVButton* other : form->SettingBackground) EXPECT_EQ(other->Hovered(), other == r.row) << r.text;
  }
  // The panel's bare surface: every row plain, the general text.
  ControlEvents::Move(form->SettingsFrame, QPointF(5, 200));
  EXPECT_EQ(form->SettingDescTextbox->text(), Res(173));
  for (ORVButton* row : form->SettingBackground) EXPECT_FALSE(row->Hovered());

  // A row's caption hovers its row.
  ControlEvents::Move(form->Popups_SettingLbl, QPointF(10, 5));
  EXPECT_TRUE(form->SettingBackground[2]->Hovered());
  EXPECT_EQ(form->SettingDescTextbox->text(), Res(154));
  // The OK pair keeps both of its members hovered, and nothing else.
  ControlEvents::Move(form->SettingsOKButton[1], QPointF(1, 1));
  EXPECT_TRUE(form->SettingsOKButton[1]->Hovered());
  ControlEvents::Move(form->SettingsOKButton[0], Middle(form->SettingsOKButton[0]));
  EXPECT_TRUE(form->SettingsOKButton[0]->Hovered() && form->SettingsOKButton[1]->Hovered());
  EXPECT_FALSE(form->SettingBackground[2]->Hovered());

  ControlEvents::Move(form->SettingBackground[4], QPointF(form->SettingBackground[4]->width() - 3, 10));
  const QImage shot = Shot(QStringLiteral("settings-hovered-row.png"));
  // The hovered row turns white; the one above stays grey.
  EXPECT_EQ(shot.pixelColor(
                form->SettingBackground[4]->mapTo(form.get(), QPoint(form->SettingBackground[4]->width() - 8, 10))),
            QColor(255, 255, 255));
  EXPECT_EQ(shot.pixelColor(
                form->SettingBackground[3]->mapTo(form.get(), QPoint(form->SettingBackground[3]->width() - 8, 10))),
            QColor(239, 239, 239));
}

}  // namespace
