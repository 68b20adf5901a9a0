// TrellanForm: the utility's one main window. A borderless, skinned 640 x 480
// window titled "ORV Vaskor Utility" (the title other copies of the utility
// find it by) that holds every screen the user sees, the HTTP client, the
// start-up timer and the connecting animation. The installation's state and
// the server procedures live in the update engine, which the window owns for
// the life of the process; the window shows what the engine asks it to show
// (EngineView) and offers the engine's fields and flags under their own
// names, so that every module reads and writes them through the window.
//
// Controls are public members under their own names. A pair of drawn buttons
// under one name is an array: index 0 the face, index 1 the frame behind it.
// Places are given in twips relative to each control's container (15 twips a
// pixel), colours as blue-green-red values.
#pragma once
#include <QCursor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "controls/ControlTimer.h"
#include "controls/DisplayCell.h"
#include "core/WindowsHookingModule.h"
#include "engine/EngineView.h"
#include "engine/UpdateEngine.h"
#include "server/ReleaseNotesReply.h"

class ORVButton;
class ORVDisplayBox;
class LineControl;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class TrellanForm : public QWidget, public HookableWindow, public EngineView {
  Q_OBJECT

 public:
  // The caption other processes find the window by; never changed.
  static inline const QString WindowCaption = QStringLiteral("ORV Vaskor Utility");

  // Creates the window with every control and runs its load event; the
  // window stays hidden until start-up shows it.
  explicit TrellanForm(QWidget* parent = nullptr);
  ~TrellanForm() override;

  // The one HTTP client of the process (a non-visual object of the window),
  // passed to the server-settings and usage-report modules.
  ORVWebTool* const ORVWebTool1;
  // The installation's state and the server procedures.
  const std::unique_ptr<UpdateEngine> Engine;

  // ---- public fields, kept by the engine ----
  QString& UserName;
  QString& MID;
  QString& ProductCode;
  QString& MarketingVariant;
  QString& DevelopmentVariant;
  QString& VersionString;
  QString& VKTVersionString;
  QString& ProductName;
  QString& Country;
  QString& Province;
  QString& City;
  QString& Language;
  QString& TrueLanguage;
  QString& MVariantsAndVersionsOfOtherProducts;
  QString& HWSignature;
  QString& LastCheck;
  double& MinTimeBetweenChecks;
  // Each list is none until its first query.
  std::optional<UpdateEngine::MessageList>& MessagesFromORVServer;
  std::optional<UpdateEngine::MessageList>& OldMessagesFromORVServer;
  std::optional<UpdateEngine::PatchSequenceList>& PatchSequencesFromORVServer;
  std::optional<UpdateEngine::PatchSequenceList>& VKTPatchSequencesFromORVServer;
  std::shared_ptr<PatchSequenceFromORVServer>& BestPatchSequence;
  bool& CONNECTFAILED;
  bool& CANCELED;
  bool& FINISHEDUPDATE;
  bool& SHOWINGHISTORY;
  bool& SHOWINGHISTORYDETAILS;
  bool& PATCHFAILEDTOUPGRADEVERSION;
  bool& TRACKINGINFOTRANSMITED;
  bool& PATCHEDPRODUCTSUCCESSFULLY;
  bool& FORCEDUSERTOCLOSEPRODUCT;
  bool& PATCHINPROGRESS;
  bool& DEBUGSKIP;
  bool& FinishedStartup;
  // Open pop-up windows.
  qint16 PopupsOpenCount = 0;
  bool& DontIncrementMessageViewedCounters;

  // ---- public methods of the engine, under the window's name ----
  bool PatchesOrMessagesExist() const { return Engine->PatchesOrMessagesExist(); }
  bool PatchesExist() const { return Engine->PatchesExist(); }
  bool CriticalPatchesExist() const { return Engine->CriticalPatchesExist(); }
  bool NewMessagesExist(qint16& Ret_NumberOfNewMessages) const {
    return Engine->NewMessagesExist(Ret_NumberOfNewMessages);
  }
  bool NewMessagesExist() const { return Engine->NewMessagesExist(); }
  bool CriticalMessagesExist(qint16& Ret_NumberOfCriticalMessages) const {
    return Engine->CriticalMessagesExist(Ret_NumberOfCriticalMessages);
  }
  bool CriticalMessagesExist() const { return Engine->CriticalMessagesExist(); }
  void GetMessagesFromServer() { Engine->GetMessagesFromServer(); }
  void GetPatchSequencesFromServer(QString& SpecificVersion, bool GetVKTPatches) {
    Engine->GetPatchSequencesFromServer(SpecificVersion, GetVKTPatches);
  }
  void GetPatchSequencesFromServer(QString&& SpecificVersion, bool GetVKTPatches) {
    Engine->GetPatchSequencesFromServer(SpecificVersion, GetVKTPatches);
  }
  std::shared_ptr<PatchSequenceFromORVServer> GetBestPatchSequence(float& DownloadSpeedInKBperS, bool VKTPatches) {
    return Engine->GetBestPatchSequence(DownloadSpeedInKBperS, VKTPatches);
  }
  bool ShowErrorMessages() { return Engine->ShowErrorMessages(); }
  void CheckIfMinTimePassed() { Engine->CheckIfMinTimePassed(); }
  void RefreshAllDataFromServer() { Engine->RefreshAllDataFromServer(); }
  qint16 GetUserSettingValue(const QString& settingname) const { return Engine->GetUserSettingValue(settingname); }
  bool GetUserSettingValueAsBool(const QString& settingname) const {
    return Engine->GetUserSettingValueAsBool(settingname);
  }
  void SaveUserSettingValue(const QString& settingname, qint16 value) {
    Engine->SaveUserSettingValue(settingname, value);
  }

  // Called once by start-up after the window is loaded: registers the
  // display's pictures, applies the captions, shows the connecting screen
  // and arms the start-up timer. A display picture that cannot be loaded
  // ends the process with status 3 (the window cannot show messages).
  void Init();
  // The texts of every captioned control from the string table with its
  // overrides, then the settings inputs; run by Init and again at the end of
  // the first start-up tick, once the server's overrides are known.
  void ApplyLocalizedCaptions();

  // The message screens. The failure screen ends an automatic or quiet run
  // with status 3 while its window is hidden; once the window is on the
  // screen it shows like in an interactive run. The list, the history and
  // the contents draw nothing after a failed server step (the failure
  // screen stays).
  void ShowConnectingScreen() override;
  void ShowConnectFailedScreen() override;
  void ShowMessageList() override;
  void ShowMessageHistory();
  // Also fills a pop-up window's display (Targ); nullptr means the window's
  // own MessagesDisplayBox.
  void ShowMessageContents(const std::shared_ptr<MessageFromORVServer>& Msg, ORVDisplayBox* Targ, bool ShowLink);

  // The one way the utility closes itself: asks first while a patch runs
  // (and returns when the user keeps it running), restarts the product when
  // it was told updates are shown or the user was made to close it (see
  // UpdateEngine::CloseUtility), then ends the process.
  void CloseUtility() override;

  void ShowVKTVersion(const QString& VersionText) override;

  // Timer handlers, also called directly by tests.
  void StartupTimer_Timer();
  void ConnectingGraphicsTimer_Timer();
  void TowerGraphicsTimer_Timer();

  // True while the connecting screen's minimum showing time runs; the
  // refresh waits for it before it hides the overlay.
  bool ConnectingScreenMinimumRunning() const override;
  // Hides the connecting overlay (once the minimum time has passed).
  void HideConnectingGraphics() override;

  // HookableWindow.
  quint32 hwnd() const override;
  qint32 WindowProc(quint32 hw, quint32 uMsg, qint32 wParam, qint32 lParam) override;

  // The Click handling of CountrySettingsCombo: the state list and its
  // label follow the country text the combo holds now.
  void CountrySettingsCombo_Click();

  // The front panel's offer, as the refresh sequence chose it: the caption
  // in the state line, the DOWNLOAD pair in green (red when Critical), the
  // estimate line, and the two links of the product's offers.
  void ShowOffer(const QString& Caption, bool Critical, const QString& EstimateLine,
                 bool ShowReleaseNotesLinks) override;
  // No offer: the DOWNLOAD pair and the links hidden, the state text shown.
  void ShowNoOffer(const QString& StateText) override;

  // ---- the window during a patch run: the bar, the cancelled screen (TrellanFormProgress.cpp) ----
  // The filled part of the bar; a fraction not above 0 becomes 0.01 and one
  // above 1 becomes 1, in the caller's variable too.
  void SetProgressBarFraction(float& Fraction) override;
  // Both bar labels take the text.
  void SetProgressBarText(const QString& Text) override;
  // Keeps the front panel painted and the window answering while a patch run
  // waits between its own pumps.
  void ProgressBarTimer_Timer();
  // The bar and the timer that keeps it painted, at the end of a run's screens.
  void HideProgressBar();
  // The end screen of a cancelled or failed run: "Upgrade Cancelled.", with
  // the patch-failure text when a patch left the version unchanged. Sets
  // CANCELED, so that BACK asks the server again.
  void ShowCancelMessage() override;
  void ProceedWithUpgradeBtn_Press();
  void CancelUpgradeBtm_Press();
  // Abandons the download under way (debug mode only).
  void DebugButton_Click();

  // ---- message actions (TrellanFormActions.cpp) ----
  // Counts the click on the attached message at once and leaves the action
  // to RunMsgEventTimer, which carries out the last click's action once.
  void MessagesDisplayBox_Click(const QString& ClickedOn, const CellAttachment& AttachedData);
  void RunMsgEventTimer_Timer();

  // ---- one run at a time (TrellanFormInput.cpp) ----
  // How an action of the window stands to the work under way.
  enum class Action {
    // Asks the server, starts a run or puts another screen into the display
    // that the work under way draws on (REFRESH, DOWNLOAD, BACK, the history
    // link, the release-note links, the message actions but a web link and a
    // plain text).
    Exclusive,
    // Starts nothing of the kind: CANCEL, the close (which asks first while a
    // patch runs), help, web links, the settings panel, the run's own
    // overlay and notice, hover, drag, keys and wheel.
    Anytime,
  };
  // Every action of the window is carried out through here. An exclusive one
  // is dropped while a run or server work is under way
  // (UpdateEngine::WorkInProgress): it would run inside that work, whose
  // waits pump the window's events, and the abandoned outer work would go on
  // after it. Otherwise it counts as work under way while it runs.
  void Dispatch(Action Kind, const std::function<void()>& Carry);

  // ---- hover, drag, keys, wheel and commands (TrellanFormInput.cpp) ----
  // Every drawn control of the window whose id is not passed drops its
  // hover look; the settings overlay's handlers use it too.
  void InformAllOfMouseElsewhere(float ExceptRndID = 0, float ExceptRndID2 = 0);
  void DownloadButton_Press(qint16 Index);
  void CancelButton_Press();
  void BackButton_Press();
  void RefreshButton_Press(qint16 Index);
  void CloseButton_Press(qint16 Index);
  void XButton_Press(qint16 Index);
  void HelpButton_Press(qint16 Index);
  void HelpButton2_Press(qint16 Index);
  void WebLink_Click();
  void MessageHistoryLbl_Click();
  // The window's own key strokes go to the display (arrows, page keys, Home,
  // End scroll it); a stroke the display took itself never gets here.
  Q_INVOKABLE void Form_KeyDown(short& KeyCode, short& Shift);
  Q_INVOKABLE void Form_KeyUp(short& KeyCode, short& Shift);

  // ---- what the patch runner shows (TrellanFormEngineView.cpp) ----
  void SetProgressBarVisible(bool Visible) override;
  void SetProgressBarValueBackColour(quint32 Colour) override;
  void SetProgressBarTimerEnabled(bool Enabled) override;
  void RefreshWindow() override;
  void HideWindow() override;
  void Beep() override;
  void SetDownloadButtonVisible(bool Visible) override;
  void SetAdvancedUpgradeNoticeVisible(bool Visible) override;
  void SetCancelButtonVisible(bool Visible) override;
  void SetBackButtonVisible(bool Visible) override;
  void SetRevisionNotesLblVisible(bool Visible) override;
  void SetAdvancedOptionsLblVisible(bool Visible) override;
  void SetMessagesTitleCaption(const QString& Caption) override;
  void SetPatchSequenceLabelCaption(const QString& Caption) override;
  void SetPatchSequenceEstTimeLblCaption(const QString& Caption) override;
  void MessagesDisplayBoxDeleteAll() override;
  void MessagesDisplayBoxAppend(const QString& Text) override;
  void MessagesDisplayBoxAppendNewline() override;
  void MessagesDisplayBoxRefresh() override;
  void SetMessagesDisplayBoxDefaultBackColour(quint32 Colour) override;
  void SetMessagesDisplayBoxDefaultFontItalic(bool Italic) override;
  void SetMessagesDisplayBoxDefaultBackTransparent(bool Transparent) override;
  void SetMessagesDisplayBoxDefaultFontBold(bool Bold) override;
  void SetMessagesDisplayBoxDefaultFontSize(qint16 Size) override;
  void SetCloseProductTextwindowText(const QString& Text) override;
  void ShowCloseProductFrame() override;
  void HideCloseProductFrame() override;
  // What the refresh sequence shows besides the message screens.
  void SetWebLinkVisible(bool Visible) override;
  void SetRefreshButtonVisible(bool Visible) override;

  // ---- critical messages in windows of their own (TrellanFormPopups.cpp) ----
  // The messages of MsgsOveride (nullptr: the window's current messages)
  // that are critical, each in a pop-up window or, when it is only a link,
  // in a browser window, cascaded around the centre of the screen. Waits
  // until every pop-up is closed, then returns when dontquitjustreturn is
  // True and ends the process otherwise. Without a display nobody could
  // close them: nothing is shown and the routine goes straight on.
  void ShowPopupMessages(bool ForceShow, bool dontquitjustreturn,
                         const KeyedList<std::shared_ptr<MessageFromORVServer>>* MsgsOveride) override;

  // ---- settings panel (TrellanFormSettingsPanel.cpp) ----
  // Opens the overlay with the stored settings, the state list of the
  // country the panel holds and the stored state and language.
  void ShowSettingsPanel();
  // The auto-run level of the selected radio, both boxes, and the location
  // and language fields, all under the per-user key.
  void SaveSettingsPanel();
  void SettingsButton_Press(qint16 Index);
  // Takes the panel's language (and the server language from it), country,
  // state and city (trimmed), saves and closes the panel; the next refresh
  // sends them.
  void SettingsOKButton_Press(qint16 Index);
  void SettingsCancelButton_Press(qint16 Index);
  // Rows 0, 3, 4, 5 select their radio, rows 1 and 2 toggle their box.
  void SettingBackground_Press(qint16 Index);
  // The row keeps the hover look and the description box explains it.
  void SettingBackground_MouseOver(qint16 Index);
  void RadioImageA0_Click(qint16 Index);
  void SettingsFrame_MouseMove();

  // ---- the notes of the offered versions, and picking a version (TrellanFormReleaseNotes.cpp) ----
  // The notes between the installed version and the offer's final version.
  void ShowRevisionNotes();
  // One button for each version the server has notes of; a click asks and
  // then upgrades to exactly that version.
  void ShowAdvancedUpgrade();
  // Downloads the file at lnk into the downloaded-patches folder and opens it
  // as a document; a program or script is not opened. Silent on failure
  // (outside debug mode).
  void DownloadAndOpenReleaseNote(const QString& lnk);

  // ---- controls ----
  // Header and window controls.
  QLabel* Image1 = nullptr;
  QLabel* TitleLbl = nullptr;
  QLabel* WebLink = nullptr;
  ORVButton* XButton[2] = {};
  QLabel* DragBar = nullptr;
  QPushButton* DebugButton = nullptr;

  // Front panel.
  QFrame* PatchSequenceFrame = nullptr;
  ORVButton* DownloadButton[2] = {};
  ORVButton* PatchSequenceBackground = nullptr;
  ORVButton* ProgressBar = nullptr;
  QFrame* ProgressBarValue = nullptr;
  QLabel* ProgressBarLabel[2] = {};
  QLabel* AdvancedOptionsLbl = nullptr;
  QLabel* RevisionNotesLbl = nullptr;
  QLabel* PatchSequenceEstTimeLbl = nullptr;
  QLabel* PatchSequenceLabel = nullptr;

  // Message panel.
  QFrame* MessagesFrame = nullptr;
  ORVButton* Background1 = nullptr;
  ORVButton* BackButton = nullptr;
  ORVButton* CancelButton = nullptr;
  ORVDisplayBox* MessagesDisplayBox = nullptr;
  QLabel* AdvancedUpgradeNotice[2] = {};
  LineControl* Line3 = nullptr;
  QLabel* MessageHistoryLbl = nullptr;
  QLabel* MessagesTitle = nullptr;

  // Bottom buttons.
  ORVButton* CloseButton[2] = {};
  ORVButton* HelpButton[2] = {};
  ORVButton* RefreshButton[2] = {};
  ORVButton* SettingsButton[2] = {};

  // Connecting overlay.
  QFrame* ConnectingGraphicsFrame = nullptr;
  QLabel* Image2 = nullptr;
  QLabel* TowerPic[4] = {};
  QLabel* WavePic[5] = {};
  std::unique_ptr<ControlTimer> TowerGraphicsTimer;
  std::unique_ptr<ControlTimer> ConnectingGraphicsTimer;

  // Close-products overlay.
  QFrame* CloseProductFrame = nullptr;
  QTextEdit* CloseProductTextwindow = nullptr;
  ORVButton* ProceedWithUpgradeBtn = nullptr;
  ORVButton* CancelUpgradeBtm = nullptr;
  ORVButton* ORVButton1 = nullptr;

  // Settings overlay.
  QFrame* SettingsFrame = nullptr;
  ORVButton* SettingBackground[10] = {};
  QLabel* RadioImageA1[4] = {};
  QLabel* RadioImageA0[4] = {};
  QLabel* AutorunSettingA_SettingLbl = nullptr;
  QLabel* AutorunSettingB_SettingLbl = nullptr;
  QLabel* AutorunSettingC_SettingLbl = nullptr;
  QLabel* AutorunSettingD_SettingLbl = nullptr;
  QCheckBox* Tracking_Check = nullptr;
  QLabel* Tracking_SettingLbl = nullptr;
  QCheckBox* Popups_Check = nullptr;
  QLabel* Popups_SettingLbl = nullptr;
  QComboBox* CountrySettingsCombo = nullptr;
  QLabel* CountrySettingsLbl = nullptr;
  QComboBox* StateSettingsCombo = nullptr;
  QLabel* StateProvSettingsLbl = nullptr;
  QComboBox* LanguageSettingsCombo = nullptr;
  QLabel* LanguageSettingsLbl = nullptr;
  QLineEdit* CitySettingsText = nullptr;
  QLabel* CitySettingsLbl = nullptr;
  QLabel* SettingsTitle = nullptr;
  QFrame* SettingDescFrame = nullptr;
  QLabel* SettingDescTextbox = nullptr;
  QFrame* SettingDescShape = nullptr;
  ORVButton* HelpButton2[2] = {};
  ORVButton* SettingsCancelButton[2] = {};
  ORVButton* SettingsOKButton[2] = {};
  QLabel* VKTVersionLbl = nullptr;

  // Controls without a place.
  std::unique_ptr<ControlTimer> StartupTimer;
  std::unique_ptr<ControlTimer> RunMsgEventTimer;
  std::unique_ptr<ControlTimer> ProgressBarTimer;

  // The link labels' pointer (the hand picture of the program folder).
  QCursor HandPointer() const { return handPointer_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The bare window: a move over it drops every hover look.
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void CreateHeader();
  void CreateFrontPanel();
  void CreateMessagePanel();
  void CreateBottomButtons();
  void CreateConnectingOverlay();
  void CreateCloseProductsOverlay();
  void CreateSettingsOverlay();
  void Form_Load();
  // The window's part of the start-up tick once the server steps are done.
  void FinishStartupTick();
  // The window leaves or enters the topmost layer (never re-created).
  void SetTopmost(bool topmost);

  QPixmap background_;
  QCursor handPointer_;
  // One step of the mast animation between ticks; 0 to 8.
  qint16 TowerFrame = 0;
  quint32 handle_ = 0;

  // Connects the handlers of the progress screen, the message actions, the
  // hover broadcast, the drag bar and the commands (TrellanFormInput.cpp).
  void ConnectWindowBehaviour();
  // The ids of both members of a pair.
  void InformAllExceptPair(ORVButton* const pair[2]);

  // The settings overlay's handlers.
  void ConnectSettingsPanel();
  void SelectRadio(qint16 Index);
  // Set when the user chooses a language while the panel is open.
  bool languageChosenInPanel_ = false;
  QVector<ReleaseNotesReply::ReleaseNote> QueryReleaseNotes();
  void DragBar_MouseDown(const QPointF& Position);
  void DragBar_MouseMove(const QPointF& Position);
  void DragBar_MouseUp();

  // The last click on the display, for the action timer; never cleared.
  QString LastClickedOn;
  CellAttachment LastAttachedData;
  // The drag of the window by DragBar; the start in pixels inside the bar.
  bool Dragging = false;
  float DragStartX = 0;
  float DragStartY = 0;
};
