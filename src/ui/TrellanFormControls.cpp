// The main window's controls: every control under its name, in its
// container, at its place (twips) and with its look at creation. Inside a
// container the controls are made from back to front, so that each lies in
// front of the ones made before it (a face in front of its frame, the
// overlays in front of the panels).
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "controls/FormKit.h"
#include "controls/LineControl.h"
#include "controls/ORVButton.h"
#include "controls/ORVDisplayBox.h"
#include "controls/Units.h"
#include "ui/TrellanForm.h"
#include "ui/TrellanFormPictures.h"

namespace {

using namespace Palette;
using FormKit::ButtonLook;
using FormKit::LabelLook;
using FormKit::MakeButton;
using FormKit::MakeFrame;
using FormKit::MakeLabel;
using FormKit::MakePicture;
using FormKit::Place;
using FormKit::SetColours;

// The standard inputs on the settings rows are given no colours of their
// own, so they keep the desktop's: the edit field in the window
// colours, the drop-down button and a check box's surround in the button
// face, instead of the orange the overlay would hand down to them.
void SetStandardInputColours(QWidget* w) {
  FormKit::SetRoles(w, {QPalette::Base}, Units::SystemWindowBackground);
  FormKit::SetRoles(w, {QPalette::Text}, Units::SystemWindowText);
  FormKit::SetRoles(w, {QPalette::Window, QPalette::Button}, Units::SystemButtonFace);
  FormKit::SetRoles(w, {QPalette::WindowText, QPalette::ButtonText}, Units::SystemButtonText);
}

// A face with its frame 30 twips larger on every side behind it.
void MakePair(ORVButton* pair[2], QWidget* container, double faceLeft, double faceTop, double faceWidth,
              double faceHeight, const ButtonLook& face, const ButtonLook& frame, const QString& caption = QString()) {
  // Index 1 is the frame and index 0 the face, and the frame must be made first to lie behind. A
  // face at 255, 6675 of 1125 by 390 gets a frame at 225, 6645 of 1185 by 450. The two are
  // siblings, so hiding or moving one leaves the other as it is; callers have to treat both.
  pair[1] = MakeButton(container, faceLeft - 30, faceTop - 30, faceWidth + 60, faceHeight + 60, frame);
  pair[0] = MakeButton(container, faceLeft, faceTop, faceWidth, faceHeight, face, caption);
}

QFont Arial(double points, bool bold = false, bool underline = false) {
  return Units::MakeFont(QStringLiteral("Arial"), points, bold, false, underline);
}

// The bottom buttons and those styled like them.
ButtonLook BottomFace() {
  ButtonLook look;
  look.hover = Amber;
  look.font = Arial(9.75, true);
  look.text = Units::SystemButtonText;
  return look;
}
// A frame never changes its look.
ButtonLook BottomFrame() {
  // The hover colour is not set because the default in ButtonLook is LightOrange too, which equals
  // the fill. If that default changes, these frames start to react to the pointer unless hover is
  // set here.
  ButtonLook look;
  look.fill = LightOrange;
  look.font = Arial(9.75, true);
  return look;
}

// The link labels: blue underlined text on whatever lies below.
LabelLook LinkLook() {
  LabelLook look;
  look.font = Arial(8.25, false, true);
  look.text = Blue;
  look.align = Qt::AlignHCenter;
  return look;
}

}  // namespace

// Builds the whole window once. The widgets belong to their Qt parents, the timers to their
// unique_ptr members. handPointer_ is read while the link labels are made, so it must be set
// before this runs.
void TrellanForm::CreateControls() {
  // Back to front at the window's level: header, bottom buttons, message
  // panel, front panel, then the overlays and the debug button in front.
  CreateHeader();
  CreateBottomButtons();
  CreateMessagePanel();
  CreateFrontPanel();
  CreateSettingsOverlay();
  CreateConnectingOverlay();
  CreateCloseProductsOverlay();

  DebugButton = new QPushButton(QStringLiteral("! DEBUG !"), this);
  Place(DebugButton, 360, 300, 975, 600);
  // Without this the button would appear together with the window, in front of everything else.
  DebugButton->hide();

  // Controls without a place.
  StartupTimer = std::make_unique<QtControlTimer>();
  // These lines set intervals only; no timer is switched on in this function.
  StartupTimer->SetInterval(100);
  RunMsgEventTimer = std::make_unique<QtControlTimer>();
  // RunMsgEventTimer_Timer switches this timer off before it does anything else, which makes it
  // act once per arming, even if the action keeps a message box open past the next 10 ms.
  RunMsgEventTimer->SetInterval(10);
  ProgressBarTimer = std::make_unique<QtControlTimer>();
  ProgressBarTimer->SetInterval(25);
}

void TrellanForm::CreateHeader() {
  DragBar = MakeLabel(this, 90, 45, 9090, 210, LabelLook{});

  ButtonLook crossFrame;
  crossFrame.fill = crossFrame.hover = Slate;
  crossFrame.cornerW = crossFrame.cornerH = 0.45;
  ButtonLook crossFace;
  crossFace.fill = DarkBlue;
  crossFace.hover = Red;
  crossFace.cornerW = crossFace.cornerH = 0.45;
  MakePair(XButton, this, 9225, 105, 285, 285, crossFace, crossFrame);
  new LineControl(XButton[0], 60, 60, 210, 210, 2, White);
  new LineControl(XButton[0], 60, 210, 210, 60, 2, White);

  LabelLook web;
  web.font = Arial(9, true, true);
  web.text = White;
  web.transparent = false;
  web.back = DarkBlue;
  web.align = Qt::AlignHCenter;
  WebLink = MakeLabel(this, 1500, 1080, 6315, 240, web);
  WebLink->setCursor(handPointer_);

  LabelLook title;
  title.font = Arial(20.25);
  title.text = White;
  title.transparent = false;
  title.back = DarkBlue;
  TitleLbl = MakeLabel(this, 3870, 375, 5070, 510, title);

  Image1 = MakePicture(this, 195, 210, 3405, 810, TrellanFormPictures::Load(QStringLiteral("Logo.png")));
}

// The containers are nested: the orange frame holds the white panel, the panel holds the texts and
// the progress bar, and the bar holds its own filled part. Hiding or moving one takes along what
// is inside it.
void TrellanForm::CreateFrontPanel() {
  PatchSequenceFrame = MakeFrame(this, 195, 1500, 9255, 1035);

  ButtonLook panel;
  // The panel is a button used as a rounded rectangle; equal fill and hover colours keep it still
  // under the pointer.
  panel.fill = panel.hover = White;
  panel.cornerW = panel.cornerH = 0.05;
  PatchSequenceBackground = MakeButton(PatchSequenceFrame, 0, 15, 9180, 975, panel, QStringLiteral(" "));

  LabelLook state;
  state.font = Arial(15.75, true);
  state.align = Qt::AlignHCenter;
  PatchSequenceLabel = MakeLabel(PatchSequenceBackground, 165, 105, 8850, 405, state);
  LabelLook estimate;
  estimate.font = Arial(9.75, true);
  estimate.align = Qt::AlignHCenter;
  PatchSequenceEstTimeLbl = MakeLabel(PatchSequenceBackground, 165, 480, 8745, 270, estimate);
  RevisionNotesLbl = MakeLabel(PatchSequenceBackground, 165, 720, 8820, 195, LinkLook());
  RevisionNotesLbl->setCursor(handPointer_);
  RevisionNotesLbl->hide();
  AdvancedOptionsLbl = MakeLabel(PatchSequenceBackground, 7170, 750, 1830, 285, LinkLook());
  AdvancedOptionsLbl->setCursor(handPointer_);
  AdvancedOptionsLbl->hide();

  ButtonLook bar;
  bar.fill = bar.hover = DarkBlue;
  bar.cornerW = 0.02;
  // The bar reaches from 615 to 855 and so overlaps the estimate, which ends at 750, and both
  // links, which start at 720 and 750. Made after them, it covers them where they meet when it is
  // shown.
  ProgressBar = MakeButton(PatchSequenceBackground, 180, 615, 8820, 240, bar);
  LabelLook barText;
  barText.font = Arial(8.25, true);
  barText.text = White;
  barText.align = Qt::AlignHCenter;
  // The caption exists twice so that it can change colour at the edge of the filled part: white on
  // the dark bar, black on the cyan. A new text has to go into both labels.
  ProgressBarLabel[0] = MakeLabel(ProgressBar, 45, 15, 8715, 210, barText, QStringLiteral("DOWNLOADING"));
  // This frame is the filled part. It hides the white caption beneath it and cuts off its own
  // black copy at its right edge, so a change of its width moves the colour border through the
  // letters.
  ProgressBarValue = MakeFrame(ProgressBar, 90, 30, 4095, 180, Cyan);
  barText.text = Black;
  // The negative offsets undo the frame's own place: 90 - 60 = 30 and 30 - 15 = 15 in the bar,
  // beside 45, 15 for the white label. Equal widths keep the centred texts aligned. Moving the
  // frame calls for new offsets here.
  ProgressBarLabel[1] = MakeLabel(ProgressBarValue, -60, -15, 8715, 210, barText, QStringLiteral("DOWNLOADING"));
  ProgressBar->hide();

  ButtonLook downloadFace;
  downloadFace.fill = Green;
  downloadFace.hover = LightGreen;
  downloadFace.lines = 2;
  downloadFace.font = Arial(9.75, true);
  ButtonLook downloadFrame;
  downloadFrame.fill = downloadFrame.hover = DarkGreen;
  // The pair sits on the outer frame, not on the white panel, and is made after the panel to lie
  // in front of it. Hiding the panel would leave the button visible.
  MakePair(DownloadButton, PatchSequenceFrame, 7185, 105, 1815, 615, downloadFace, downloadFrame);
}

void TrellanForm::CreateMessagePanel() {
  MessagesFrame = MakeFrame(this, 150, 2565, 9285, 4020);
  ButtonLook panel;
  panel.fill = panel.hover = White;
  panel.cornerW = panel.cornerH = 0.05;
  Background1 = MakeButton(MessagesFrame, 45, 45, 9180, 3915, panel);

  LabelLook title;
  title.font = Arial(14.25, true);
  title.text = DarkBlue;
  title.transparent = false;
  title.back = White;
  MessagesTitle = MakeLabel(Background1, 225, 30, 6795, 345, title);
  MessageHistoryLbl = MakeLabel(Background1, 3480, 3630, 2475, 255, LinkLook());
  MessageHistoryLbl->setCursor(handPointer_);
  // The line separates the display box, which ends at 435 + 3090 = 3525, from the history link
  // below, which starts at 3630.
  Line3 = new LineControl(Background1, -15, 3555, 9165, 3555, 4, Orange);

  MessagesDisplayBox = new ORVDisplayBox(Background1);
  Place(MessagesDisplayBox, 120, 435, 9000, 3090);
  LabelLook notice;
  notice.font = Arial(12);
  notice.transparent = false;
  notice.back = Units::SystemWindowBackground;
  notice.text = Units::SystemWindowText;
  // Index 0 is the outlined box and index 1 a smaller label lying within it, from 5115 to 8475
  // inside 4965 to 8565. They are siblings inside the display box, so both have to be shown and
  // hidden together.
  AdvancedUpgradeNotice[0] = MakeLabel(MessagesDisplayBox, 4965, 45, 3600, 2985, notice);
  AdvancedUpgradeNotice[0]->setFrameShape(QFrame::Box);
  AdvancedUpgradeNotice[0]->hide();
  notice.font = Arial(11.25);
  AdvancedUpgradeNotice[1] = MakeLabel(MessagesDisplayBox, 5115, 90, 3360, 2850, notice);
  AdvancedUpgradeNotice[1]->hide();

  ButtonLook cancel;
  cancel.fill = DarkBlue;
  cancel.hover = Red;
  cancel.cornerW = cancel.cornerH = 0.05;
  // CancelButton and BackButton share the upper right corner: 7260 to 8790 encloses 7455 to 8685.
  // BackButton is made later and would lie on top of CancelButton if both were shown.
  CancelButton = MakeButton(Background1, 7260, 60, 1530, 300, cancel);
  CancelButton->hide();
  ButtonLook back;
  back.fill = DarkBlue;
  back.hover = SkyBlue;
  back.cornerW = 0.13;
  BackButton = MakeButton(Background1, 7455, 60, 1230, 300, back);
}

void TrellanForm::CreateBottomButtons() {
  // Close and help get no caption here, unlike the two pairs after them.
  MakePair(CloseButton, this, 255, 6675, 1125, 390, BottomFace(), BottomFrame());
  MakePair(HelpButton, this, 1545, 6675, 1125, 390, BottomFace(), BottomFrame());
  MakePair(RefreshButton, this, 2850, 6675, 1125, 390, BottomFace(), BottomFrame(), QStringLiteral("REFRESH"));
  MakePair(SettingsButton, this, 4140, 6675, 1110, 390, BottomFace(), BottomFrame(), QStringLiteral("SETTINGS"));
  // Face and frame are separate widgets, so each must be hidden; a frame left visible would show
  // as an empty button.
  SettingsButton[0]->hide();
  SettingsButton[1]->hide();
}

void TrellanForm::CreateConnectingOverlay() {
  ConnectingGraphicsFrame = MakeFrame(this, 5655, 345, 2355, 525);
  Image2 = MakePicture(ConnectingGraphicsFrame, 690, 2205, 1470, 1335,
                       TrellanFormPictures::Load(QStringLiteral("Dish.png")));

  // The waves travel from the mast (index 0) to the dish (index 4).
  struct Place5 {
    double left, top, width, height;
  };
  const Place5 waves[5] = {{5730, 1185, 855, 1515},
                           {5010, 1260, 870, 1545},
                           {4290, 1320, 855, 1515},
                           {3600, 1395, 855, 1515},
                           {2910, 1515, 855, 1515}};
  for (int i = 4; i >= 0; --i) {
    WavePic[i] = MakePicture(ConnectingGraphicsFrame, waves[i].left, waves[i].top, waves[i].width, waves[i].height,
                             TrellanFormPictures::Load(QStringLiteral("Wave.png")));
    WavePic[i]->hide();
  }
  // The mast with more rings lies in front.
  const double towerWidths[4] = {2370, 2400, 2460, 2460};
  for (int i = 0; i < 4; ++i) {
    TowerPic[i] = MakePicture(ConnectingGraphicsFrame, 6500, 700, towerWidths[i], 3075,
                              TrellanFormPictures::Load(QStringLiteral("Tower%1.png").arg(i)));
    if (i > 0) TowerPic[i]->hide();
  }

  TowerGraphicsTimer = std::make_unique<QtControlTimer>();
  TowerGraphicsTimer->SetInterval(120);
  ConnectingGraphicsTimer = std::make_unique<QtControlTimer>();
  ConnectingGraphicsTimer->SetInterval(4000);
}

void TrellanForm::CreateCloseProductsOverlay() {
  // The frame covers the controls at the window's level, which end at 9540 on the right. While it
  // is shown, clicks land on it and not on the buttons behind.
  CloseProductFrame = MakeFrame(this, 0, 0, 9600, 7200);
  ButtonLook panel;
  panel.fill = panel.hover = White;
  panel.cornerW = panel.cornerH = 0.05;
  ORVButton1 = MakeButton(CloseProductFrame, 285, 555, 8925, 3780, panel);

  ButtonLook navy;
  navy.fill = navy.hover = Navy;
  navy.cornerW = navy.cornerH = 0.05;
  navy.font = Arial(9.75, true);
  CancelUpgradeBtm = MakeButton(CloseProductFrame, 615, 4455, 3450, 465, navy);
  ProceedWithUpgradeBtn = MakeButton(CloseProductFrame, 4515, 4455, 4410, 465, navy);

  CloseProductTextwindow = new QTextEdit(CloseProductFrame);
  CloseProductTextwindow->setFrameShape(QFrame::NoFrame);
  CloseProductTextwindow->setReadOnly(true);
  // This limits what a user can enter, not what code can set: setText still guesses the format and
  // may read a text as HTML, while setPlainText shows it literally.
  CloseProductTextwindow->setAcceptRichText(false);
  CloseProductTextwindow->setFont(Arial(12, true));
  SetColours(CloseProductTextwindow, White, Black, true);
  Place(CloseProductTextwindow, 615, 750, 8280, 3375);
  CloseProductFrame->hide();
}

void TrellanForm::CreateSettingsOverlay() {
  SettingsFrame = MakeFrame(this, 0, 0, 9600, 7200);

  LabelLook title;
  title.font = Arial(18, true);
  title.text = White;
  title.transparent = false;
  title.back = Orange;
  title.align = Qt::AlignHCenter;
  SettingsTitle = MakeLabel(SettingsFrame, -30, 315, 9495, 405, title);

  // The description box: an opaque rectangle behind a white frame.
  SettingDescShape = MakeFrame(SettingsFrame, 6315, 990, 3150, 4140, White);
  SettingDescShape->setFrameShape(QFrame::Box);
  SettingDescShape->setLineWidth(1);
  SettingDescFrame = MakeFrame(SettingsFrame, 6330, 1005, 3120, 3990, White);
  LabelLook desc;
  desc.font = Arial(12);
  SettingDescTextbox = MakeLabel(SettingDescFrame, 90, 195, 2895, 3750, desc);
  SettingDescTextbox->hide();

  ButtonLook row;
  row.fill = LightGrey;
  row.hover = White;
  row.cornerW = 0.025;
  const struct {
    int index;
    double left, top;
  } rows[10] = {{0, 150, 1080}, {3, 150, 1455}, {4, 150, 1830}, {5, 150, 2205}, {1, 150, 2760},
                {2, 150, 3135}, {6, 165, 3630}, {8, 165, 4005}, {9, 165, 4380}, {7, 180, 4755}};
  for (const auto& r : rows) SettingBackground[r.index] = MakeButton(SettingsFrame, r.left, r.top, 6015, 315, row);
  SettingBackground[7]->hide();

  LabelLook rowText;
  rowText.font = Arial(9, true);
  LabelLook rowTextRight = rowText;
  rowTextRight.align = Qt::AlignRight;

  // The four auto-run radios: the selected picture lies on the unselected one.
  QLabel** radioLabels[4] = {&AutorunSettingA_SettingLbl, &AutorunSettingB_SettingLbl, &AutorunSettingC_SettingLbl,
                             &AutorunSettingD_SettingLbl};
  const int radioRows[4] = {0, 3, 4, 5};
  const double radioLabelPlace[4][3] = {{90, 5610, 255}, {105, 5520, 255}, {105, 5520, 255}, {90, 5520, 255}};
  for (int i = 0; i < 4; ++i) {
    ORVButton* rowButton = SettingBackground[radioRows[i]];
    *radioLabels[i] =
        MakeLabel(rowButton, radioLabelPlace[i][0], 45, radioLabelPlace[i][1], radioLabelPlace[i][2], rowText);
    RadioImageA0[i] =
        MakePicture(rowButton, 5685, 60, 180, 180, TrellanFormPictures::Load(QStringLiteral("RadioOff.png")));
    RadioImageA1[i] =
        MakePicture(rowButton, 5685, 60, 180, 180, TrellanFormPictures::Load(QStringLiteral("RadioOn.png")));
    RadioImageA1[i]->hide();
  }

  Tracking_SettingLbl = MakeLabel(SettingBackground[1], 90, 45, 5505, 255, rowText);
  Tracking_Check = new QCheckBox(SettingBackground[1]);
  Tracking_Check->setTristate(true);
  Place(Tracking_Check, 5685, 45, 225, 225);
  Popups_SettingLbl = MakeLabel(SettingBackground[2], 90, 45, 5505, 225, rowText);
  Popups_Check = new QCheckBox(SettingBackground[2]);
  Popups_Check->setTristate(true);
  Place(Popups_Check, 5685, 45, 225, 225);

  CountrySettingsLbl = MakeLabel(SettingBackground[6], 75, 45, 1650, 225, rowTextRight);
  CountrySettingsCombo = new QComboBox(SettingBackground[6]);
  CountrySettingsCombo->setEditable(true);
  CountrySettingsCombo->setInsertPolicy(QComboBox::NoInsert);
  Place(CountrySettingsCombo, 1845, 0, 4020, 315);
  StateProvSettingsLbl = MakeLabel(SettingBackground[8], 90, 45, 1635, 225, rowTextRight);
  StateSettingsCombo = new QComboBox(SettingBackground[8]);
  StateSettingsCombo->setEditable(true);
  StateSettingsCombo->setInsertPolicy(QComboBox::NoInsert);
  Place(StateSettingsCombo, 1845, 0, 4020, 315);
  LanguageSettingsLbl = MakeLabel(SettingBackground[9], 90, 45, 1635, 225, rowTextRight);
  LanguageSettingsCombo = new QComboBox(SettingBackground[9]);
  Place(LanguageSettingsCombo, 1845, 0, 4020, 315);
  CitySettingsLbl = MakeLabel(SettingBackground[7], 90, 45, 1635, 225, rowTextRight);
  CitySettingsText = new QLineEdit(SettingBackground[7]);
  Place(CitySettingsText, 1845, 0, 4005, 330);
  for (QComboBox* combo : {CountrySettingsCombo, StateSettingsCombo, LanguageSettingsCombo})
    combo->setFont(Arial(8.25));
  CitySettingsText->setFont(Arial(8.25));
  for (QWidget* input : std::initializer_list<QWidget*>{CountrySettingsCombo, StateSettingsCombo, LanguageSettingsCombo,
                                                        CitySettingsText, Tracking_Check, Popups_Check})
    SetStandardInputColours(input);
  // A check box fills its own rectangle with its back colour.
  Tracking_Check->setAutoFillBackground(true);
  Popups_Check->setAutoFillBackground(true);

  MakePair(HelpButton2, SettingsFrame, 1740, 5370, 1125, 390, BottomFace(), BottomFrame());
  MakePair(SettingsCancelButton, SettingsFrame, 3300, 5355, 1125, 390, BottomFace(), BottomFrame(),
           QStringLiteral("CANCEL"));
  MakePair(SettingsOKButton, SettingsFrame, 4815, 5355, 1125, 390, BottomFace(), BottomFrame(), QStringLiteral("OK"));

  LabelLook version;
  version.font = Units::MakeFont(QStringLiteral("MS Sans Serif"), 8.25);
  version.text = DeepNavy;
  version.align = Qt::AlignRight;
  VKTVersionLbl = MakeLabel(SettingsFrame, 7485, 5535, 1860, 210, version);

  SettingsFrame->hide();
}
