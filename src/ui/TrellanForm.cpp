// The main window itself: creation and load event, Init, the localised
// captions, painting, the window's layering, the front panel's offer and the
// close of the window.
#include "ui/TrellanForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "controls/FormKit.h"
#include "controls/ORVButton.h"
#include "controls/ORVDisplayBox.h"
#include "controls/Palette.h"
#include "controls/Units.h"
#include "core/CauseLog.h"
#include "core/GlobalsModule.h"
#include "core/NumberedError.h"
#include "core/ProcessValues.h"
#include "core/StatusFile.h"
#include "core/StringTable.h"
#include "core/Variant.h"
#include "platform/ProcessEnd.h"
#include "platform/files/VirtualDrive.h"
#include "platform/x11/WindowList.h"
#include "platform/x11/WindowProcedure.h"
#include "server/ORVWebTool.h"
#include "server/ServerSettingsModule.h"
#include "ui/ComboBoxPickList.h"
#include "ui/LabelCaption.h"
#include "ui/LocationPickLists.h"
#include "ui/TrellanFormPictures.h"

namespace {

QString Res(int number) { return StringTable::LoadedString(number); }

bool ServerSettingIsTrue(const char* name, bool defaultValue) {
  return ServerSettingsModule::GetServerSettingValue(QLatin1String(name), static_cast<int>(VarType::Boolean),
                                                     Variant(defaultValue))
      .AsBoolean();
}

// One step of the settings inputs: a step that fails leaves the next to run.
template <class Body>
void Step(Body body) {
  // Only exceptions derived from std::exception are swallowed; others still reach the caller. The
  // body runs at once, so capturing locals by reference is fine.
  try {
    body();
  } catch (const std::exception&) {
  }
}

}  // namespace

TrellanForm::TrellanForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      ORVWebTool1(new ORVWebTool(this)),
      Engine(std::make_unique<UpdateEngine>(*ORVWebTool1, *this)),
      UserName(Engine->UserName),
      MID(Engine->MID),
      ProductCode(Engine->ProductCode),
      MarketingVariant(Engine->MarketingVariant),
      DevelopmentVariant(Engine->DevelopmentVariant),
      VersionString(Engine->VersionString),
      VKTVersionString(Engine->VKTVersionString),
      ProductName(Engine->ProductName),
      Country(Engine->Country),
      Province(Engine->Province),
      City(Engine->City),
      Language(Engine->Language),
      TrueLanguage(Engine->TrueLanguage),
      MVariantsAndVersionsOfOtherProducts(Engine->MVariantsAndVersionsOfOtherProducts),
      HWSignature(Engine->HWSignature),
      LastCheck(Engine->LastCheck),
      MinTimeBetweenChecks(Engine->MinTimeBetweenChecks),
      MessagesFromORVServer(Engine->MessagesFromORVServer),
      OldMessagesFromORVServer(Engine->OldMessagesFromORVServer),
      PatchSequencesFromORVServer(Engine->PatchSequencesFromORVServer),
      VKTPatchSequencesFromORVServer(Engine->VKTPatchSequencesFromORVServer),
      BestPatchSequence(Engine->BestPatchSequence),
      CONNECTFAILED(Engine->CONNECTFAILED),
      CANCELED(Engine->CANCELED),
      FINISHEDUPDATE(Engine->FINISHEDUPDATE),
      SHOWINGHISTORY(Engine->SHOWINGHISTORY),
      SHOWINGHISTORYDETAILS(Engine->SHOWINGHISTORYDETAILS),
      PATCHFAILEDTOUPGRADEVERSION(Engine->PATCHFAILEDTOUPGRADEVERSION),
      TRACKINGINFOTRANSMITED(Engine->TRACKINGINFOTRANSMITED),
      PATCHEDPRODUCTSUCCESSFULLY(Engine->PATCHEDPRODUCTSUCCESSFULLY),
      FORCEDUSERTOCLOSEPRODUCT(Engine->FORCEDUSERTOCLOSEPRODUCT),
      PATCHINPROGRESS(Engine->PATCHINPROGRESS),
      DEBUGSKIP(Engine->DEBUGSKIP),
      FinishedStartup(Engine->FinishedStartup),
      DontIncrementMessageViewedCounters(Engine->DontIncrementMessageViewedCounters) {
  setWindowTitle(WindowCaption);
  setFixedSize(640, 480);
  setWindowIcon(QIcon(TrellanFormPictures::Load(QStringLiteral("VaskorIcon.png"))));
  FormKit::SetRoles(this, {QPalette::Window}, Palette::Orange);
  background_ = TrellanFormPictures::Load(QStringLiteral("Background.png"));
  handPointer_ = TrellanFormPictures::HandPointer();

  CreateControls();
  TowerGraphicsTimer->OnTimer = [this] { TowerGraphicsTimer_Timer(); };
  ConnectingGraphicsTimer->OnTimer = [this] { ConnectingGraphicsTimer_Timer(); };
  StartupTimer->OnTimer = [this] { StartupTimer_Timer(); };
  connect(CountrySettingsCombo, &QComboBox::activated, this, [this] { CountrySettingsCombo_Click(); });
  ConnectWindowBehaviour();
  ConnectSettingsPanel();

  // Centred on the screen it opens on.
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());

  Form_Load();
}

TrellanForm::~TrellanForm() {
  // The hook and the provider's functions refer to this window, so both are removed before its
  // members go.
  WindowsHookingModule::UnhookAllWindows();
  GlobalsModule::SetMainWindowProvider({});
  // The global handle is cleared only while it is still this window's own, so another window's
  // entry survives.
  if (MainWindowHandle == handle_) MainWindowHandle = 0;
}

void TrellanForm::Form_Load() {
  handle_ = static_cast<quint32>(winId());
  MainWindowHandle = handle_;
  // Message boxes take their title from the title label and leave the
  // topmost layer only while this window shows.
  GlobalsModule::SetMainWindowProvider(
      {[this] { return TitleLbl->text(); }, [this] { return isVisible(); }, [this] { return handle_; }});
  ORVDisplayBox::SetPointerWindow(this);

  if (QFileInfo::exists(TrellanFormPictures::PathOf(QStringLiteral("DebugVKT.txt")))) DebugButton->show();
  WindowsHookingModule::HookWindow(*this);
  ORVWebTool1->SetTimeoutSeconds(60);
  FinishedStartup = false;
  DontIncrementMessageViewedCounters = false;
}

void TrellanForm::Init() {
  // The display's pictures: without them no screen can be drawn, so the run
  // cannot go on.
  static const struct {
    const char* file;
    const char* name;
  } displayPictures[] = {{"Bang.bmp", "Bang"},
                         {"Link.bmp", "Link"},
                         {"MessageSeperator.bmp", "Seperator"},
                         {"ButtonRightCurve.bmp", "ButtonRightCurve"},
                         {"ButtonLeftCurve.bmp", "ButtonLeftCurve"}};
  for (const auto& p : displayPictures) {
    const QString file = QLatin1String(p.file);
    const QPixmap picture = TrellanFormPictures::Load(file);
    if (picture.isNull()) {
      CauseLog::Write(QStringLiteral("the picture ") + file +
                      QStringLiteral(" could not be loaded from the program folder ") + VirtualDrive::ProgramFolder());
      StatusFile::WriteStatusToMessageFile(StatusFile::StatusCodeFailed);
      ProcessEnd::EndNow(1);
    }
    if (!MessagesDisplayBox->Images.Exists(QLatin1String(p.name)))
      MessagesDisplayBox->AddImage(QLatin1String(p.name), picture);
  }
  ApplyLocalizedCaptions();
  update();
  ShowConnectingScreen();
  StartupTimer->SetEnabled(true);
}

void TrellanForm::ApplyLocalizedCaptions() {
  TitleLbl->setText(Res(StrVaskorUtility));
  CancelButton->SetCaption(Res(StrCancel));
  BackButton->SetCaption(Res(StrBack));
  CloseButton[0]->SetCaption(Res(StrClose));
  HelpButton[0]->SetCaption(Res(StrHelp));
  HelpButton2[0]->SetCaption(Res(StrHelp));
  MessagesTitle->setText(Res(StrMessages));
  DownloadButton[0]->SetCaption(Res(StrUpgradeToLatestVersion));
  RevisionNotesLbl->setText(Res(StrReleaseNotes));
  AdvancedOptionsLbl->setText(Res(StrAdvancedOptions));
  MessageHistoryLbl->setText(Res(StrMessageHistory));
  SettingsTitle->setText(Res(StrSettings));

  MessageHistoryLbl->setVisible(ServerSettingIsTrue("ShowHistory", true));

  AdvancedUpgradeNotice[1]->setText(Res(StrSpecificVersionNotice));
  Tracking_SettingLbl->setText(Res(StrAllowAnonymousTracking));
  Popups_SettingLbl->setText(Res(StrShowCriticalPopups));
  AutorunSettingA_SettingLbl->setText(Res(StrAutorunWhenUpdatesOrMessages));
  AutorunSettingB_SettingLbl->setText(Res(StrAutorunWhenUpdates));
  AutorunSettingC_SettingLbl->setText(Res(StrAutorunWhenCriticalUpdates));
  AutorunSettingD_SettingLbl->setText(Res(StrAutorunNever));
  SettingDescTextbox->setText(Res(StrSettingsExplanation));
  CountrySettingsLbl->setText(Res(StrCountry));
  StateProvSettingsLbl->setText(Res(StrStateOrProvince));
  CitySettingsLbl->setText(Res(StrCity));
  LanguageSettingsLbl->setText(Res(StrLanguage));

  // The settings inputs.
  ComboBoxPickList country(*CountrySettingsCombo);
  ComboBoxPickList state(*StateSettingsCombo);
  ComboBoxPickList language(*LanguageSettingsCombo);
  LocationPickLists::FillCountryList(country);
  state.Clear();
  CitySettingsText->setText(QString());
  LocationPickLists::FillLanguageList(language);
  CountrySettingsCombo_Click();
  Step([&] { country.SetText(QStringLiteral(" ")); });
  Step([&] { country.SetText(Country); });
  Step([&] { CitySettingsText->setText(City); });
  Step([&] { state.SetText(Province); });
  Step([&] { language.SetText(QStringLiteral(" ")); });
  // The stored language is kept upper-cased; the list finds its row without
  // regard to case, as a Windows list does. A language that is no row (an
  // empty one included) leaves the blank row chosen.
  Step([&] {
    const int row = TrueLanguage.isEmpty() ? -1 : LanguageSettingsCombo->findText(TrueLanguage, Qt::MatchFixedString);
    if (row >= 0) language.SetText(LanguageSettingsCombo->itemText(row));
  });
  Step([&] { CancelUpgradeBtm->SetCaption(Res(StrDontWantToUpgradeNow)); });
  Step([&] { ProceedWithUpgradeBtn->SetCaption(Res(StrAllProductsClosed)); });
}

// Works from the text the combo box holds, not from a row number. France gives the 23 regions,
// while the blank row gives an empty list. Any state chosen before is dropped, so callers that
// want to keep one must set it again afterwards.
void TrellanForm::CountrySettingsCombo_Click() {
  ComboBoxPickList state(*StateSettingsCombo);
  LabelCaption label(*StateProvSettingsLbl);
  LocationPickLists::FillStateListForCountry(CountrySettingsCombo->currentText(), state, label);
}

void TrellanForm::ShowVKTVersion(const QString& VersionText) { VKTVersionLbl->setText(VersionText); }

void TrellanForm::ShowOffer(const QString& Caption, bool Critical, const QString& EstimateLine,
                            bool ShowReleaseNotesLinks) {
  // Frame, face and face under the pointer: dark red, red, bright red for a
  // critical offer; dark green, green, light green otherwise.
  DownloadButton[1]->SetFillColour(Critical ? Palette::DarkRed : Palette::DarkGreen);
  DownloadButton[1]->SetOverFillColour(Critical ? Palette::DarkRed : Palette::DarkGreen);
  DownloadButton[0]->SetFillColour(Critical ? Palette::MediumRed : Palette::Green);
  DownloadButton[0]->SetOverFillColour(Critical ? Palette::Red : Palette::LightGreen);
  PatchSequenceLabel->setText(Caption);
  PatchSequenceEstTimeLbl->setText(EstimateLine);
  DownloadButton[1]->show();
  DownloadButton[0]->show();
  RevisionNotesLbl->setVisible(ShowReleaseNotesLinks);
  AdvancedOptionsLbl->setVisible(ShowReleaseNotesLinks);
}

// Undoes ShowOffer on the same controls: the state text replaces the offer's caption, and the
// estimate is emptied so that no old time stays beside it. The button colours can stay, as
// ShowOffer sets them anew each time.
void TrellanForm::ShowNoOffer(const QString& StateText) {
  DownloadButton[0]->hide();
  DownloadButton[1]->hide();
  RevisionNotesLbl->hide();
  AdvancedOptionsLbl->hide();
  PatchSequenceLabel->setText(StateText);
  PatchSequenceEstTimeLbl->setText(QString());
}

// Changes the layer through the window list and not through Qt's window flags, because changing
// those hides the window and may re-create it, which would make handle_ stale.
void TrellanForm::SetTopmost(bool topmost) {
  WindowList::Current().SetZOrder(handle_, topmost ? ZOrder::Topmost : ZOrder::NotTopmost);
}

quint32 TrellanForm::hwnd() const { return handle_; }

void TrellanForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Units::ToQColor(Palette::Orange));
  if (!background_.isNull()) painter.drawPixmap(0, 0, background_);
  // The display is drawn again whenever the window is.
  MessagesDisplayBox->Refresh();
}

void TrellanForm::closeEvent(QCloseEvent* event) {
  // Closed from outside (the window manager, a key): the same as the close
  // cross, so the process never stays behind without its window. CloseUtility
  // returns only when the user keeps a running upgrade going.
  event->ignore();
  // Because the event was refused, the window simply stays open if this call returns.
  CloseUtility();
}
