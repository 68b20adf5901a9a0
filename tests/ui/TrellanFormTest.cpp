// The main window itself: its frame, title and controls, the load event and
// Init, the localised captions and the settings inputs, the start-up tick,
// the mast animation and the closing of the utility.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTextEdit>
#include <QWindow>
#include <cmath>

#include "WindowFixture.h"
#include "controls/LineControl.h"
#include "controls/ORVButton.h"
#include "controls/Units.h"
#include "core/GlobalsModule.h"
#include "platform/Wait.h"
#include "platform/x11/WindowProcedure.h"
#include "server/ORVWebTool.h"

namespace {

// Whole pixels, halves away from zero.
QRect Twips(double l, double t, double w, double h) {
  // Fifteen twips make one pixel. Each of the four values is rounded on its own, so 6500 gives 433
  // and 700 gives 47, and the right edge is the rounded left plus the rounded width, not the
  // rounded sum.
  auto px = [](double twips) { return static_cast<int>(std::lround(twips / 15)); };
  return QRect(px(l), px(t), px(w), px(h));
}

class WindowTest : public WindowFixture {};

// Construction alone must give all of this: neither Init nor show runs here.
TEST_F(WindowTest, IsABorderlessCentredWindowUnderItsFixedTitle) {
  form = std::make_unique<TrellanForm>();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("ORV Vaskor Utility"));
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(form->size(), QSize(640, 480));
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // QRect::center rounds to whole pixels, so a window of even size can sit a pixel off the
  // screen's centre on each axis. The limit of 2 allows one pixel horizontally plus one
  // vertically.
  EXPECT_LE((form->frameGeometry().center() - screen.center()).manhattanLength(), 2);
  EXPECT_FALSE(form->isVisible()) << "start-up shows the window";
  // A widget has a window handle only once its native window exists, so this shows that the native
  // window is made before any show. The ASSERT also protects the dereference below.
  ASSERT_NE(form->windowHandle(), nullptr);
  EXPECT_EQ(form->windowHandle()->title(), QStringLiteral("ORV Vaskor Utility"));
}

// Every control stands in its container at the place its table gives.
TEST_F(WindowTest, ControlsStandInTheirContainersAtTheirPlaces) {
  form = std::make_unique<TrellanForm>();
  TrellanForm& f = *form;
  // The place is relative to the container, not to the window, which is why the loop checks the
  // parent as well as the geometry. The name is there only to identify a failing row.
  struct Case {
    const char* name;
    QWidget* control;
    QWidget* container;
    QRect place;
  };
  // These are the places right after construction. Init may move a control:
  // ConnectingGraphicsFrame is (377, 23, 157, 35) here, but the Init test below expects it at (8,
  // 170, 627, 307).
  const Case cases[] = {
      {"Image1", f.Image1, &f, Twips(195, 210, 3405, 810)},
      {"TitleLbl", f.TitleLbl, &f, Twips(3870, 375, 5070, 510)},
      {"WebLink", f.WebLink, &f, Twips(1500, 1080, 6315, 240)},
      {"XButton(0)", f.XButton[0], &f, Twips(9225, 105, 285, 285)},
      {"XButton(1)", f.XButton[1], &f, Twips(9195, 75, 345, 345)},
      {"DragBar", f.DragBar, &f, Twips(90, 45, 9090, 210)},
      {"DebugButton", f.DebugButton, &f, Twips(360, 300, 975, 600)},
      {"PatchSequenceFrame", f.PatchSequenceFrame, &f, Twips(195, 1500, 9255, 1035)},
      {"DownloadButton(0)", f.DownloadButton[0], f.PatchSequenceFrame, Twips(7185, 105, 1815, 615)},
      {"DownloadButton(1)", f.DownloadButton[1], f.PatchSequenceFrame, Twips(7155, 75, 1875, 675)},
      {"PatchSequenceBackground", f.PatchSequenceBackground, f.PatchSequenceFrame, Twips(0, 15, 9180, 975)},
      {"ProgressBar", f.ProgressBar, f.PatchSequenceBackground, Twips(180, 615, 8820, 240)},
      {"ProgressBarValue", f.ProgressBarValue, f.ProgressBar, Twips(90, 30, 4095, 180)},
      {"ProgressBarLabel(1)", f.ProgressBarLabel[1], f.ProgressBarValue, Twips(-60, -15, 8715, 210)},
      {"ProgressBarLabel(0)", f.ProgressBarLabel[0], f.ProgressBar, Twips(45, 15, 8715, 210)},
      {"AdvancedOptionsLbl", f.AdvancedOptionsLbl, f.PatchSequenceBackground, Twips(7170, 750, 1830, 285)},
      {"RevisionNotesLbl", f.RevisionNotesLbl, f.PatchSequenceBackground, Twips(165, 720, 8820, 195)},
      {"PatchSequenceEstTimeLbl", f.PatchSequenceEstTimeLbl, f.PatchSequenceBackground, Twips(165, 480, 8745, 270)},
      {"PatchSequenceLabel", f.PatchSequenceLabel, f.PatchSequenceBackground, Twips(165, 105, 8850, 405)},
      {"MessagesFrame", f.MessagesFrame, &f, Twips(150, 2565, 9285, 4020)},
      {"Background1", f.Background1, f.MessagesFrame, Twips(45, 45, 9180, 3915)},
      {"BackButton", f.BackButton, f.Background1, Twips(7455, 60, 1230, 300)},
      {"CancelButton", f.CancelButton, f.Background1, Twips(7260, 60, 1530, 300)},
      {"MessagesDisplayBox", f.MessagesDisplayBox, f.Background1, Twips(120, 435, 9000, 3090)},
      {"AdvancedUpgradeNotice(0)", f.AdvancedUpgradeNotice[0], f.MessagesDisplayBox, Twips(4965, 45, 3600, 2985)},
      {"AdvancedUpgradeNotice(1)", f.AdvancedUpgradeNotice[1], f.MessagesDisplayBox, Twips(5115, 90, 3360, 2850)},
      {"MessageHistoryLbl", f.MessageHistoryLbl, f.Background1, Twips(3480, 3630, 2475, 255)},
      {"MessagesTitle", f.MessagesTitle, f.Background1, Twips(225, 30, 6795, 345)},
      {"CloseButton(0)", f.CloseButton[0], &f, Twips(255, 6675, 1125, 390)},
      {"CloseButton(1)", f.CloseButton[1], &f, Twips(225, 6645, 1185, 450)},
      {"HelpButton(0)", f.HelpButton[0], &f, Twips(1545, 6675, 1125, 390)},
      {"RefreshButton(1)", f.RefreshButton[1], &f, Twips(2820, 6645, 1185, 450)},
      {"SettingsButton(0)", f.SettingsButton[0], &f, Twips(4140, 6675, 1110, 390)},
      {"ConnectingGraphicsFrame", f.ConnectingGraphicsFrame, &f, Twips(5655, 345, 2355, 525)},
      {"Image2", f.Image2, f.ConnectingGraphicsFrame, Twips(690, 2205, 1470, 1335)},
      {"TowerPic(3)", f.TowerPic[3], f.ConnectingGraphicsFrame, Twips(6500, 700, 2460, 3075)},
      {"WavePic(1)", f.WavePic[1], f.ConnectingGraphicsFrame, Twips(5010, 1260, 870, 1545)},
      {"WavePic(4)", f.WavePic[4], f.ConnectingGraphicsFrame, Twips(2910, 1515, 855, 1515)},
      {"CloseProductTextwindow", f.CloseProductTextwindow, f.CloseProductFrame, Twips(615, 750, 8280, 3375)},
      {"ProceedWithUpgradeBtn", f.ProceedWithUpgradeBtn, f.CloseProductFrame, Twips(4515, 4455, 4410, 465)},
      {"CancelUpgradeBtm", f.CancelUpgradeBtm, f.CloseProductFrame, Twips(615, 4455, 3450, 465)},
      {"ORVButton1", f.ORVButton1, f.CloseProductFrame, Twips(285, 555, 8925, 3780)},
      {"SettingBackground(0)", f.SettingBackground[0], f.SettingsFrame, Twips(150, 1080, 6015, 315)},
      {"SettingBackground(7)", f.SettingBackground[7], f.SettingsFrame, Twips(180, 4755, 6015, 315)},
      {"RadioImageA1(2)", f.RadioImageA1[2], f.SettingBackground[4], Twips(5685, 60, 180, 180)},
      {"Tracking_Check", f.Tracking_Check, f.SettingBackground[1], Twips(5685, 45, 225, 225)},
      {"CountrySettingsCombo", f.CountrySettingsCombo, f.SettingBackground[6], Twips(1845, 0, 4020, 315)},
      {"CitySettingsText", f.CitySettingsText, f.SettingBackground[7], Twips(1845, 0, 4005, 330)},
      {"SettingsTitle", f.SettingsTitle, f.SettingsFrame, Twips(-30, 315, 9495, 405)},
      {"SettingsOKButton(0)", f.SettingsOKButton[0], f.SettingsFrame, Twips(4815, 5355, 1125, 390)},
      {"HelpButton2(1)", f.HelpButton2[1], f.SettingsFrame, Twips(1710, 5340, 1185, 450)},
      {"VKTVersionLbl", f.VKTVersionLbl, f.SettingsFrame, Twips(7485, 5535, 1860, 210)},
  };
  for (const Case& c : cases) {
    // A null control ends the whole test here, since the next two checks would dereference it. A
    // wrong parent or place only marks its row, and the loop goes on.
    ASSERT_NE(c.control, nullptr) << c.name;
    EXPECT_EQ(c.control->parentWidget(), c.container) << c.name;
    EXPECT_EQ(c.control->geometry(), c.place) << c.name;
  }
}

TEST_F(WindowTest, LooksAtCreation) {
  form = std::make_unique<TrellanForm>();
  TrellanForm& f = *form;
  // Hidden until the step of the run that needs them shows them.
  for (QWidget* w : std::initializer_list<QWidget*>{
           f.DebugButton, f.ProgressBar, f.CancelButton, f.AdvancedOptionsLbl, f.RevisionNotesLbl,
           f.AdvancedUpgradeNotice[0], f.AdvancedUpgradeNotice[1], f.SettingsButton[0], f.SettingsButton[1],
           f.CloseProductFrame, f.SettingsFrame, f.TowerPic[1], f.TowerPic[2], f.TowerPic[3], f.WavePic[0],
           f.WavePic[4], f.SettingDescTextbox, f.RadioImageA1[0]})
    EXPECT_TRUE(w->isHidden()) << w->metaObject()->className();
  for (QWidget* w : std::initializer_list<QWidget*>{f.ConnectingGraphicsFrame, f.TowerPic[0], f.BackButton,
                                                    f.DownloadButton[0], f.MessageHistoryLbl, f.RadioImageA0[0]})
    EXPECT_FALSE(w->isHidden());
  EXPECT_EQ(f.DebugButton->text(), QStringLiteral("! DEBUG !"));
  EXPECT_EQ(f.RefreshButton[0]->Caption(), QStringLiteral("REFRESH"));
  EXPECT_EQ(f.SettingsButton[0]->Caption(), QStringLiteral("SETTINGS"));
  EXPECT_EQ(f.SettingsCancelButton[0]->Caption(), QStringLiteral("CANCEL"));
  EXPECT_EQ(f.SettingsOKButton[0]->Caption(), QStringLiteral("OK"));
  EXPECT_EQ(f.ProgressBarLabel[0]->text(), QStringLiteral("DOWNLOADING"));

  // Pairs: the face lies in front of its frame; the frame never changes its look.
  auto inFront = [](QWidget* a, QWidget* b) {
    const QObjectList& order = a->parentWidget()->children();
    return order.indexOf(a) > order.indexOf(b);
  };
  for (ORVButton** pair : {f.XButton, f.DownloadButton, f.CloseButton, f.HelpButton, f.RefreshButton, f.SettingsButton,
                           f.HelpButton2, f.SettingsCancelButton, f.SettingsOKButton}) {
    EXPECT_TRUE(inFront(pair[0], pair[1]));
    EXPECT_EQ(pair[1]->FillColour(), pair[1]->OverFillColour());
  }
  // The overlays in front of the panels, the debug button in front of all.
  EXPECT_TRUE(inFront(f.DebugButton, f.CloseProductFrame));
  EXPECT_TRUE(inFront(f.CloseProductFrame, f.ConnectingGraphicsFrame));
  EXPECT_TRUE(inFront(f.ConnectingGraphicsFrame, f.SettingsFrame));
  EXPECT_TRUE(inFront(f.SettingsFrame, f.PatchSequenceFrame));
  EXPECT_TRUE(inFront(f.PatchSequenceFrame, f.MessagesFrame));
  EXPECT_TRUE(inFront(f.MessagesFrame, f.CloseButton[1]));
  EXPECT_TRUE(inFront(f.DownloadButton[1], f.PatchSequenceBackground));

  // Colours of the table (blue-green-red values).
  EXPECT_EQ(f.DownloadButton[0]->FillColour(), 32768u);
  EXPECT_EQ(f.DownloadButton[0]->OverFillColour(), 49152u);
  EXPECT_EQ(f.DownloadButton[1]->FillColour(), 16384u);
  EXPECT_EQ(f.XButton[0]->FillColour(), 7998482u);
  EXPECT_EQ(f.XButton[0]->OverFillColour(), 255u);
  EXPECT_EQ(f.XButton[1]->FillColour(), 10704974u);
  EXPECT_EQ(f.CloseButton[0]->OverFillColour(), 5289980u);
  EXPECT_EQ(f.CloseButton[0]->TextColour(), Units::SystemButtonText);
  EXPECT_EQ(f.BackButton->OverFillColour(), 12750081u);
  EXPECT_EQ(f.SettingBackground[3]->FillColour(), 15724527u);
  EXPECT_EQ(f.XButton[0]->findChildren<LineControl*>().size(), 2);
  EXPECT_EQ(f.TitleLbl->font().pixelSize(), 27);
  EXPECT_EQ(f.TitleLbl->font().family(), QStringLiteral("Liberation Sans"));
  EXPECT_TRUE(f.WebLink->font().underline());
  EXPECT_TRUE(f.CountrySettingsCombo->isEditable());
  EXPECT_TRUE(f.StateSettingsCombo->isEditable());
  EXPECT_FALSE(f.LanguageSettingsCombo->isEditable());
  EXPECT_TRUE(f.CloseProductTextwindow->isReadOnly());
  EXPECT_FALSE(f.MessageHistoryLbl->cursor().pixmap().isNull()) << "the hand pointer picture";
}

TEST_F(WindowTest, LoadRegistersTheWindowHooksItAndSetsTheClient) {
  form = std::make_unique<TrellanForm>();
  EXPECT_NE(form->hwnd(), 0u);
  // The global handle must name this very window, as other code reaches the window through it and
  // not through the form object.
  EXPECT_EQ(MainWindowHandle, form->hwnd());
  EXPECT_NE(form->lpPrevWndProc, 0) << "the window is subclassed";
  EXPECT_EQ(form->ORVWebTool1->TimeoutSeconds(), 60);
  EXPECT_FALSE(form->FinishedStartup);
  EXPECT_FALSE(form->DontIncrementMessageViewedCounters);
  // Boxes with the default title take the title label's caption.
  form->TitleLbl->setText(QStringLiteral("Vaskor Utility (test)"));
  // The caption was changed after construction, so the expected title can only come from the label
  // as it reads when the box opens, not from a copy taken during load.
  GlobalsModule::ShowMessageBox(QStringLiteral("?"), MessageBoxes::vbOKOnly, QStringLiteral("/DEFAULT/"));
  ASSERT_EQ(boxes.Shown.size(), 1);
  EXPECT_EQ(boxes.Shown[0].Title, QStringLiteral("Vaskor Utility (test)"));
}

TEST_F(WindowTest, DebugMarkerInAnyCaseShowsTheDebugButton) {
  form = std::make_unique<TrellanForm>();
  EXPECT_TRUE(form->DebugButton->isHidden());
  // The first form has to be gone and the process-wide state reset before a second one is built,
  // so that the second construction looks for the marker as a fresh start would.
  form.reset();
  ResetProcess();
  // The mixed case is the point of the test: on a case-sensitive file system, a lookup by one
  // fixed spelling could miss this name.
  QFile marker(programFolder + QStringLiteral("/debugvkt.TXT"));
  // Opening for writing creates the file, and nothing is written to it. The presence of the marker
  // is enough, its content plays no part.
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.close();
  form = std::make_unique<TrellanForm>();
  EXPECT_FALSE(form->DebugButton->isHidden());
}

TEST_F(WindowTest, InitRegistersThePicturesCaptionsAndArmsTheStartup) {
  form = std::make_unique<TrellanForm>();
  // Captions, pictures and the start-up timer are checked after this call, on top of what
  // construction has already set up.
  form->Init();
  TrellanForm& f = *form;
  EXPECT_TRUE(f.StartupTimer->Enabled());
  EXPECT_EQ(f.StartupTimer->Interval(), 100);
  // The timer is stopped as soon as it has been checked, so that no start-up tick can change the
  // captions and the connecting screen examined below.
  f.StartupTimer->SetEnabled(false);
  for (const char* name : {"Bang", "Link", "Seperator", "ButtonRightCurve", "ButtonLeftCurve"})
    EXPECT_TRUE(f.MessagesDisplayBox->Images.Exists(QLatin1String(name))) << name;

  // Expected texts are looked up by number in the same string table the form uses, so those checks
  // follow a change of wording. Captions given as literals below pin the wording itself.
  auto res = [](int n) { return StringTable::LoadedString(n); };
  EXPECT_EQ(f.TitleLbl->text(), QStringLiteral("Vaskor Utility"));
  EXPECT_EQ(f.CancelButton->Caption(), res(102));
  EXPECT_EQ(f.BackButton->Caption(), QStringLiteral("BACK"));
  EXPECT_EQ(f.CloseButton[0]->Caption(), QStringLiteral("CLOSE"));
  EXPECT_EQ(f.HelpButton[0]->Caption(), QStringLiteral("HELP"));
  EXPECT_EQ(f.HelpButton2[0]->Caption(), QStringLiteral("HELP"));
  EXPECT_EQ(f.DownloadButton[0]->Caption(), QStringLiteral("UPGRADE TO LATEST VERSION"));
  EXPECT_EQ(f.RevisionNotesLbl->text(), res(125));
  EXPECT_EQ(f.AdvancedOptionsLbl->text(), res(160));
  EXPECT_EQ(f.MessageHistoryLbl->text(), res(148));
  EXPECT_EQ(f.SettingsTitle->text(), res(159));
  EXPECT_EQ(f.AdvancedUpgradeNotice[1]->text(), res(162));
  EXPECT_EQ(f.Tracking_SettingLbl->text(), res(151));
  EXPECT_EQ(f.AutorunSettingD_SettingLbl->text(), res(168));
  EXPECT_EQ(f.SettingDescTextbox->text(), res(173));
  EXPECT_EQ(f.LanguageSettingsLbl->text(), res(189));
  EXPECT_EQ(f.CancelUpgradeBtm->Caption(), QStringLiteral("I dont want to upgrade now"));
  EXPECT_EQ(f.ProceedWithUpgradeBtn->Caption(), res(175));
  EXPECT_FALSE(f.MessageHistoryLbl->isHidden());

  // The connecting screen.
  EXPECT_EQ(f.PatchSequenceLabel->text(), QStringLiteral("Connecting to server..."));
  EXPECT_EQ(f.MessagesTitle->text(), QString());
  // Init moves the frame from its small place at creation, 157 by 35 pixels, to this one over the
  // message area.
  EXPECT_EQ(f.ConnectingGraphicsFrame->geometry(), QRect(8, 170, 627, 307));
  EXPECT_FALSE(f.ConnectingGraphicsFrame->isHidden());
  EXPECT_TRUE(f.ConnectingGraphicsTimer->Enabled());
  EXPECT_TRUE(f.TowerGraphicsTimer->Enabled());
  EXPECT_TRUE(f.BackButton->isHidden());
  EXPECT_TRUE(f.DownloadButton[0]->isHidden() && f.DownloadButton[1]->isHidden());
}

TEST_F(WindowTest, AMissingDisplayPictureEndsTheRunWithStatus3) {
  // The picture must be gone before Init, which is the step that registers the display's pictures.
  QFile::remove(programFolder + QStringLiteral("/MessageSeperator.bmp"));
  form = std::make_unique<TrellanForm>();
  // Under the bench the end of the process arrives as a ProcessEnded exception, so the test can
  // catch it and look at what was left behind. If Init returned normally, the ADD_FAILURE would
  // report it.
  try {
    form->Init();
    ADD_FAILURE() << "Init went on without its picture";
  } catch (const ProcessEnded& e) {
    EXPECT_NE(e.code, 0);
  }
  // The run ends before Init gets as far as arming the start-up, so no tick can follow a failed
  // load.
  EXPECT_FALSE(form->StartupTimer->Enabled());
  // The status file holds the digit and a closing zero byte. The explicit length of 2 is needed
  // because QByteArray would otherwise stop at the zero and compare only one byte.
  EXPECT_EQ(StatusFileBytes(), QByteArray("3\0", 2));
}

TEST_F(WindowTest, NoAnimationKeepsTheConnectingFrameHiddenAndTheMinimumOff) {
  // The flag has to be set before LoadAndInit, because Init is where the connecting screen is
  // either shown and its timers started, or left alone.
  NoAnimation = true;
  LoadAndInit();
  EXPECT_TRUE(form->ConnectingGraphicsFrame->isHidden());
  EXPECT_FALSE(form->ConnectingGraphicsTimer->Enabled());
  // With animation on, this interval is 4000, as the mast test shows. The value of 1 goes with the
  // minimum showing time being off.
  EXPECT_EQ(form->ConnectingGraphicsTimer->Interval(), 1);
  EXPECT_FALSE(form->TowerGraphicsTimer->Enabled());
  EXPECT_FALSE(form->ConnectingScreenMinimumRunning());
}

TEST_F(WindowTest, TheMastGainsItsRingsThenTheWavesTravelToTheDish) {
  form = std::make_unique<TrellanForm>();
  TrellanForm& f = *form;
  auto state = [&] {
    // The state becomes a string of four tower places, a space and five wave places: a letter for
    // a shown picture, a dot for a hidden one. Comparing it whole also catches a picture that
    // should have been hidden again.
    QString s;
    for (QLabel* t : f.TowerPic) s += t->isHidden() ? u'.' : u'T';
    s += u' ';
    for (QLabel* w : f.WavePic) s += w->isHidden() ? u'.' : u'W';
    return s;
  };
  // Frames 1 to 8, then 0 and 1 again: one cycle is 9 ticks.
  const char* expected[] = {"TT.. .....", "TTT. .....", "TTTT .....", "TTTT W....", "TTTT .W...",
                            "TTTT ..W..", "TTTT ...W.", "TTTT ....W", "T... .....", "TT.. ....."};
  // Only TowerPic(0) shows after creation, so the first tick gives "TT..". Ticks 1 to 3 complete
  // the mast, ticks 4 to 8 move a single wave along while the mast stays full, and tick 9 clears
  // all but the first tower picture.
  for (const char* e : expected) {
    f.TowerGraphicsTimer_Timer();
    EXPECT_EQ(state(), QLatin1String(e));
  }
  // At 120 milliseconds a tick, the nine ticks of a cycle take 1080 milliseconds.
  EXPECT_EQ(f.TowerGraphicsTimer->Interval(), 120);
  EXPECT_EQ(f.ConnectingGraphicsTimer->Interval(), 4000);
  // The timer is switched on by hand so that the last check proves the tick turns it off: it fires
  // once and does not repeat.
  f.ConnectingGraphicsTimer->SetEnabled(true);
  f.ConnectingGraphicsTimer_Timer();
  EXPECT_FALSE(f.ConnectingGraphicsTimer->Enabled());
}

struct LocationCase {
  const char* name;
  const char* country;
  const char* province;
  const char* language;
  // The text expected in the combo, kept apart from the stored country so that a case can expect
  // something else than it stored.
  const char* countryText;
  // Rows expected in the state list, which need not be those of the stored country.
  int stateRows;
  const char* stateLabel;
  const char* languageText;
};

class StoredLocation : public WindowFixture, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(StoredLocation, FillsTheSettingsInputs) {
  const LocationCase& c = GetParam();
  // The values are stored before the form exists, and the engine reads them below. Storing them
  // after ReadInstalledProductInfo would leave the inputs without them.
  Store(User + QStringLiteral("Country"), QString::fromUtf8(c.country));
  Store(User + QStringLiteral("Province"), QString::fromUtf8(c.province));
  Store(User + QStringLiteral("Language"), QString::fromUtf8(c.language));
  form = std::make_unique<TrellanForm>();
  // The order matters: the captions step fills the inputs from what the engine has read, so the
  // engine has to read first.
  form->Engine->ReadInstalledProductInfo();
  form->ApplyLocalizedCaptions();
  EXPECT_EQ(form->CountrySettingsCombo->count(), 195);
  EXPECT_EQ(form->CountrySettingsCombo->currentText(), QString::fromUtf8(c.countryText));
  EXPECT_EQ(form->StateSettingsCombo->count(), c.stateRows);
  EXPECT_EQ(form->StateProvSettingsLbl->text(), QString::fromUtf8(c.stateLabel));
  // The stored province is expected unchanged even when the list has no such row. This works
  // because the combo is editable and can hold free text.
  EXPECT_EQ(form->StateSettingsCombo->currentText(), QString::fromUtf8(c.province));
  // No case sets a city, so the same text is expected in all of them.
  EXPECT_EQ(form->CitySettingsText->text(), QStringLiteral("Victoria"));
  EXPECT_EQ(form->LanguageSettingsCombo->count(), 131);
  // The language combo is not editable, so its text must be one of its rows. "english" finds the
  // row "English" whatever its case, and "Klingon" finds none and ends on the blank row, whose
  // text is a single space.
  EXPECT_EQ(form->LanguageSettingsCombo->currentText(), QString::fromUtf8(c.languageText));
}

// The France case expects 51 rows and "State", while choosing France in the test below gives 23
// rows: filling the inputs from the store does not reload the state list. The last argument names
// each case after its name field, which must be letters and digits to suit GoogleTest.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredLocation,
    ::testing::Values(
        // The state list of the country in the combo when the captions ran
        // (the default country), the typed texts kept.
        LocationCase{"Canada", "Canada", "Québec", "French-Québec", "Canada", 51, "State", "French-Québec"},
        LocationCase{"UnknownCountryIsTyped", "Atlantis", "North", "english", "Atlantis", 51, "State", "English"},
        LocationCase{"UnknownLanguageLeavesTheBlankRow", "France", "Alsace", "Klingon", "France", 51, "State", " "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, CountryClickFillsTheStateListForTheCountryText) {
  form = std::make_unique<TrellanForm>();
  form->ApplyLocalizedCaptions();
  form->CountrySettingsCombo->setCurrentIndex(form->CountrySettingsCombo->findText(QStringLiteral("France")));
  // Qt emits activated only when the user picks a row, not on setCurrentIndex, so the signal is
  // sent by hand to reach the handler. The index must be set first, because the handler goes by
  // the combo's current text.
  emit form->CountrySettingsCombo->activated(form->CountrySettingsCombo->currentIndex());
  EXPECT_EQ(form->StateSettingsCombo->count(), 23);
  EXPECT_EQ(form->StateProvSettingsLbl->text(), StringTable::LoadedString(186));
}

// The start-up tick against the test server: the server's overrides and
// settings show from the end of the tick on.
TEST_F(WindowTest, StartupTickAppliesTheServersCaptionsAndSettings) {
  ReplyToSettings({QStringLiteral("SupportedLanguageList=ENGLISH"), QStringLiteral("ShowHistory=0"),
                   QStringLiteral("DisableUserSettings=1"),
                   QStringLiteral("STRINGTABLEOVERRIDE_ENGLISH_105=GET VERSION 9 NOW")});
  LoadAndInit();
  windows.AddOnTop(form->hwnd(), TrellanForm::WindowCaption);
  EXPECT_EQ(form->DownloadButton[0]->Caption(), QStringLiteral("UPGRADE TO LATEST VERSION"));
  EXPECT_FALSE(form->MessageHistoryLbl->isHidden());
  StartupTick();
  EXPECT_FALSE(form->StartupTimer->Enabled());
  EXPECT_EQ(form->DownloadButton[0]->Caption(), QStringLiteral("GET VERSION 9 NOW"));
  EXPECT_TRUE(form->MessageHistoryLbl->isHidden());
  EXPECT_TRUE(form->SettingsButton[0]->isHidden() && form->SettingsButton[1]->isHidden());
  EXPECT_EQ(form->ProductName, QStringLiteral("Ostrevia Writer"));
  ASSERT_FALSE(windows.Calls.isEmpty());
  EXPECT_EQ(windows.Calls.last(),
            (FakeWindowList::Call{FakeWindowList::Call::Kind::SetZOrder, form->hwnd(), ZOrder::Topmost}));
}

TEST_F(WindowTest, StartupTickWithTheServerUnreachableShowsTheFailureScreenAndSettings) {
  quint16 nobodyListens = 0;
  {
    // Listening without a port number lets the system pick a free one. The probe closes at the end
    // of the block, which leaves a port number that nothing answers on.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    nobodyListens = probe.serverPort();
  }
  Store(Machine + QStringLiteral("Settings\\ServerPort"), QString::number(nobodyListens));
  LoadAndInit();
  form->show();
  StartupTick();
  EXPECT_EQ(form->PatchSequenceLabel->text(), StringTable::LoadedString(139));
  // The settings buttons are hidden at creation, so the failed connection is what brings them up
  // and leaves the user a way to the settings.
  EXPECT_FALSE(form->SettingsButton[0]->isHidden());
  EXPECT_FALSE(form->SettingsButton[1]->isHidden());
  // A failed connection does not count as a finished start-up, so code that waits for this flag
  // must not expect it on this path.
  EXPECT_FALSE(form->FinishedStartup);
}

TEST_F(WindowTest, ClosingDuringAPatchRunAndAnsweringNoChangesNothing) {
  LoadAndInit();
  form->show();
  form->PATCHINPROGRESS = true;
  // Box answers are taken from a queue, so the answer has to be there before CloseUtility asks.
  boxes.Answers.enqueue(MessageBoxes::vbNo);
  form->CloseUtility();
  ASSERT_EQ(boxes.Shown.size(), 1);
  EXPECT_EQ(boxes.Shown[0].Prompt, StringTable::LoadedString(192));
  EXPECT_EQ(boxes.Shown[0].Buttons, MessageBoxes::vbYesNo);
  EXPECT_EQ(boxes.Shown[0].Title, StringTable::LoadedString(101));
  EXPECT_TRUE(form->isVisible());
  // After a No the window must go on working, so its window procedure hook has to be in place too.
  // There is no try block: an end of the process here would fail the test.
  EXPECT_NE(WindowProcedure::GetWindowProc(form->hwnd()), WindowProcedure::DefaultProcedure) << "still subclassed";
}

// The restart rule: the product's command line is a small program that
// leaves a mark, so the test sees whether the product was started.
struct RestartCase {
  const char* name;
  // Copied into LastStatusCode. The cases use 2 for a run that reported updates and 0 for one that
  // reported nothing.
  qint32 status;
  bool wontClose;
  // Whether the user was made to close the product for this run. In the cases below it decides,
  // when no updates were reported, whether there is a restart question at all.
  bool forced;
  int answer;  // of the restart question, 0: no question expected
  bool restarted;
};

class RestartRule : public WindowFixture, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartRule, DecidesWhetherTheProductStartsAgain) {
  const RestartCase& c = GetParam();
  const QString mark = prefix.DriveC() + QStringLiteral("/restarted");
  // The command is a program and its argument in one string. The mark is passed as the same path
  // that QFile::exists checks at the end.
  TargetProductPath = QStringLiteral("Z:\\usr\\bin\\touch ") + mark;
  LoadAndInit();
  form->show();
  // The outcome of a run is set by hand here, in place of a real patch run, so each case controls
  // exactly what CloseUtility decides on.
  LastStatusCode = c.status;
  WontClose = c.wontClose;
  form->FORCEDUSERTOCLOSEPRODUCT = c.forced;
  form->ProductName = QStringLiteral("Ostrevia Writer");
  // Zero queues nothing, and the branch below then requires that no box was shown. This works
  // because vbYes and vbNo are both different from zero.
  if (c.answer) boxes.Answers.enqueue(c.answer);
  try {
    form->CloseUtility();
    ADD_FAILURE() << "the process went on";
  } catch (const ProcessEnded& e) {
    EXPECT_EQ(e.code, 0);
  }
  // The window must already be off the screen when the process ends, whichever way the restart was
  // decided.
  EXPECT_FALSE(form->isVisible());
  if (c.answer) {
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Prompt, QStringLiteral("Would you like to restart Ostrevia Writer?"));
    EXPECT_EQ(boxes.Shown[0].Buttons, MessageBoxes::vbYesNo);
  } else {
    EXPECT_TRUE(boxes.Shown.isEmpty());
  }
  // The product starts as a separate process, so its mark may come late: up to 5000 milliseconds
  // are allowed where it is expected. Where it is not, 300 milliseconds without a mark count as
  // proof, which keeps those cases short.
  EXPECT_EQ(Wait::PumpUntil([&] { return QFile::exists(mark); }, c.restarted ? 5000 : 300), c.restarted);
}

// Read together, the rows give the rule. Status 2 restarts silently, but with WontClose set and
// the product closed by the user it asks first. Status 0 does nothing, unless the user had to
// close the product, and then it asks too. A No prevents the restart.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestartRule,
    ::testing::Values(RestartCase{"UpdatesReportedRestartsWithoutAsking", 2, false, false, 0, true},
                      RestartCase{"WontCloseAsksWhenTheUserClosedTheProduct", 2, true, true, MessageBoxes::vbYes, true},
                      RestartCase{"WontCloseAndNo", 2, true, true, MessageBoxes::vbNo, false},
                      RestartCase{"NothingReportedAndNotForced", 0, false, false, 0, false},
                      RestartCase{"ForcedAsksAfterAnInteractiveRun", 0, false, true, MessageBoxes::vbYes, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The close event handler as the window system calls it.
struct ClosableForm : TrellanForm {
  using TrellanForm::closeEvent;
};

TEST_F(WindowTest, ClosingTheWindowFromOutsideEndsTheProcess) {
  auto closable = std::make_unique<ClosableForm>();
  // The plain pointer is kept because form takes over the ownership and sees only a TrellanForm,
  // through which closeEvent cannot be called. It stays valid as long as form holds the window.
  ClosableForm* window = closable.get();
  form = std::move(closable);
  form->show();
  try {
    QCloseEvent close;
    // The handler is called directly, so the ProcessEnded exception reaches the catch below
    // without having to pass through Qt's event delivery.
    window->closeEvent(&close);
    ADD_FAILURE() << "the window closed and the process went on";
  } catch (const ProcessEnded& e) {
    EXPECT_EQ(e.code, 0);
  }
}

}  // namespace

namespace {

// Counts the paints a widget gets.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    // Returning false passes the event on, so counting does not keep the widget from painting.
    return false;
  }
};

TEST_F(WindowTest, ARepaintOfTheWindowRedrawsTheDisplayAndThenSettles) {
  LoadAndInit();
  // The mast animation changes pictures every 120 milliseconds and would cause paints of its own.
  // With it running, the count could not settle.
  form->TowerGraphicsTimer->SetEnabled(false);
  form->HideConnectingGraphics();
  form->show();
  // A condition that is never true makes this a plain wait of 200 milliseconds with events
  // running. It lets the paints from showing the window pass before the counters are attached.
  Wait::PumpUntil([] { return false; }, 200);
  PaintCounter window, display;
  form->installEventFilter(&window);
  form->MessagesDisplayBox->installEventFilter(&display);
  form->update();
  // update only schedules a paint, so events have to run before one can be counted. The wait is
  // for the display, because its repaint is the one that has to follow from the window's.
  Wait::PumpUntil([&] { return display.paints > 0; }, 2000);
  EXPECT_GE(window.paints, 1);
  EXPECT_GE(display.paints, 1);
  // The sum is taken after the first repaint of the display. A single further paint of either
  // widget in the next 300 milliseconds fails the test, which is how a window and display that
  // keep triggering each other would show up.
  const int settled = window.paints + display.paints;
  Wait::PumpUntil([] { return false; }, 300);
  EXPECT_EQ(window.paints + display.paints, settled) << "the window keeps repainting itself";
}

}  // namespace
