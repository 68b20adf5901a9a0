// What the update engine needs of the window that shows it. The engine
// holds the installation's state and talks to the server; whenever one of
// its steps must show something or end the run through the window (the
// connection-failure screen, the utility's version in the settings panel,
// closing the utility), it calls this interface. The main window implements
// it; tests give a fake that records the calls, so the engine runs
// headless.
//
// Conventions for adding to it (the refresh sequence, the start-up
// dispatch, the patch runner and the screens all reach the window this
// way):
// - one member per window routine or control the engine drives, named
//   after that routine (ShowConnectFailedScreen) or control, taking plain
//   values, never widgets;
// - members that only change what is shown get an empty default body, so
//   that a new one leaves existing fakes compiling;
// - members that decide how the run goes on (ending the process, asking
//   the user) are pure, so every implementation answers them deliberately.
#pragma once
#include <QString>
#include <memory>

#include "core/KeyedList.h"
#include "server/MessageFromORVServer.h"

class EngineView {
 public:
  virtual ~EngineView() = default;

  // The window's one way to end the process (remove the subclassing,
  // restart the product when it is due, end at once). It returns only
  // when the user declines to stop a running upgrade; the caller has
  // written its status digit before.
  virtual void CloseUtility() = 0;

  // The connection-failure screen after a failed server step. In an
  // automatic or quiet run it reports status 3 and ends the process, so it
  // may not return.
  virtual void ShowConnectFailedScreen() = 0;

  // The utility's own installed version, shown in the settings panel.
  virtual void ShowVKTVersion(const QString& VersionText) { (void)VersionText; }

  // ---- the download and run screens (download command, patch runner) ----
  // The bar's filled part; the window clamps Fraction to 0.01..1 and writes
  // the clamped value back.
  virtual void SetProgressBarFraction(float& Fraction) { (void)Fraction; }
  // One text for both labels of the bar.
  virtual void SetProgressBarText(const QString& Text) { (void)Text; }
  virtual void SetProgressBarVisible(bool Visible) { (void)Visible; }
  virtual void SetProgressBarValueBackColour(quint32 Colour) { (void)Colour; }
  virtual void SetProgressBarTimerEnabled(bool Enabled) { (void)Enabled; }
  // The cancelled screen ("Upgrade Cancelled.", StrPatchFailedOrCancelled when a patch left
  // the version unchanged).
  virtual void ShowCancelMessage() {}
  // The whole window repaints now.
  virtual void RefreshWindow() {}
  // The main window is hidden (before the process ends).
  virtual void HideWindow() {}
  virtual void Beep() {}
  // Both members of a button pair or label pair at once.
  virtual void SetDownloadButtonVisible(bool Visible) { (void)Visible; }
  virtual void SetAdvancedUpgradeNoticeVisible(bool Visible) { (void)Visible; }
  virtual void SetCancelButtonVisible(bool Visible) { (void)Visible; }
  virtual void SetBackButtonVisible(bool Visible) { (void)Visible; }
  virtual void SetRevisionNotesLblVisible(bool Visible) { (void)Visible; }
  virtual void SetAdvancedOptionsLblVisible(bool Visible) { (void)Visible; }
  virtual void SetMessagesTitleCaption(const QString& Caption) { (void)Caption; }
  virtual void SetPatchSequenceLabelCaption(const QString& Caption) { (void)Caption; }
  virtual void SetPatchSequenceEstTimeLblCaption(const QString& Caption) { (void)Caption; }
  // MessagesDisplayBox: its content calls and the template of the cells
  // appended afterwards.
  virtual void MessagesDisplayBoxDeleteAll() {}
  virtual void MessagesDisplayBoxAppend(const QString& Text) { (void)Text; }
  virtual void MessagesDisplayBoxAppendNewline() {}
  virtual void MessagesDisplayBoxRefresh() {}
  virtual void SetMessagesDisplayBoxDefaultBackColour(quint32 Colour) { (void)Colour; }
  virtual void SetMessagesDisplayBoxDefaultFontItalic(bool Italic) { (void)Italic; }
  virtual void SetMessagesDisplayBoxDefaultBackTransparent(bool Transparent) { (void)Transparent; }
  virtual void SetMessagesDisplayBoxDefaultFontBold(bool Bold) { (void)Bold; }
  virtual void SetMessagesDisplayBoxDefaultFontSize(qint16 Size) { (void)Size; }
  // The close-running-products overlay: its text, and CloseProductFrame
  // placed at left 3, top 88, width 630, height 386 pixels and shown, or
  // hidden. Its two buttons call UpdateEngine::ProceedWithUpgradeBtn_Press
  // and UpdateEngine::CancelUpgradeBtm_Press.
  virtual void SetCloseProductTextwindowText(const QString& Text) { (void)Text; }
  virtual void ShowCloseProductFrame() {}
  virtual void HideCloseProductFrame() {}

  // ---- the refresh sequence and the start-up tick ----
  // The connecting screen (its overlay and, unless the no-animation switch
  // was given, its minimum showing time and mast animation).
  virtual void ShowConnectingScreen() {}
  // True while the connecting screen's minimum showing time runs; the
  // refresh pumps events until it is over, then hides the overlay.
  virtual bool ConnectingScreenMinimumRunning() const { return false; }
  virtual void HideConnectingGraphics() {}
  // The list of current messages.
  virtual void ShowMessageList() {}
  virtual void SetWebLinkVisible(bool Visible) { (void)Visible; }
  // Both members of the RefreshButton pair.
  virtual void SetRefreshButtonVisible(bool Visible) { (void)Visible; }
  // The front panel's offer: Caption in PatchSequenceLabel, the DOWNLOAD
  // pair shown in the critical (red) or normal (green) colours, the
  // estimate line, and RevisionNotesLbl and AdvancedOptionsLbl shown when
  // ShowReleaseNotesLinks, else hidden.
  virtual void ShowOffer(const QString& Caption, bool Critical, const QString& EstimateLine,
                         bool ShowReleaseNotesLinks) {
    (void)Caption, (void)Critical, (void)EstimateLine, (void)ShowReleaseNotesLinks;
  }
  // No offer: the DOWNLOAD pair and both links hidden, StateText in
  // PatchSequenceLabel and an empty estimate line.
  virtual void ShowNoOffer(const QString& StateText) { (void)StateText; }

  // The critical-message pop-ups: MsgsOveride (a list of messages, or
  // nullptr for the window's own) shown as pop-up windows; waits until the
  // user has closed them, then returns when dontquitjustreturn is True and
  // ends the process otherwise. The pre-patch notice comes this way.
  virtual void ShowPopupMessages(bool ForceShow, bool dontquitjustreturn,
                                 const KeyedList<std::shared_ptr<MessageFromORVServer>>* MsgsOveride) = 0;
};
