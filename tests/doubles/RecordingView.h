// A view that writes down, in order, every call the engine makes of its
// window's screens as a short line ("ShowOffer|caption|critical|...",
// "BarText|DOWNLOADING", "CloseUtility"), keeps the display box's rows as
// the user would read them and the contents of every pop-up shown, so that
// a test compares what the window would have shown. Closing the utility,
// the failure screen and the pop-ups only record unless the test gives them
// a reaction: without one the test sees what the engine did up to the
// point where the process would end.
#pragma once
#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <memory>

#include "engine/EngineView.h"

class RecordingView : public EngineView {
 public:
  using MessageList = KeyedList<std::shared_ptr<MessageFromORVServer>>;

  void CloseUtility() override {
    Record(QStringLiteral("CloseUtility"));
    if (OnCloseUtility) OnCloseUtility();
  }
  void ShowConnectFailedScreen() override {
    Record(QStringLiteral("ShowConnectFailedScreen"));
    if (OnConnectFailedScreen) OnConnectFailedScreen();
  }
  void ShowPopupMessages(bool ForceShow, bool dontquitjustreturn, const MessageList* MsgsOveride) override {
    Record(QStringLiteral("ShowPopupMessages|%1|%2|%3")
               .arg(ForceShow)
               .arg(dontquitjustreturn)
               .arg(MsgsOveride != nullptr));
    if (MsgsOveride)
      for (const auto& message : *MsgsOveride) {
        Popups << message->Contents;
        LastPopup = message;
      }
    if (OnPopupMessages) OnPopupMessages(ForceShow, dontquitjustreturn, MsgsOveride);
  }
  void ShowVKTVersion(const QString& VersionText) override { VKTVersionShown = VersionText; }

  // The download and run screens.
  void SetProgressBarFraction(float& Fraction) override {
    if (Fraction <= 0) Fraction = 0.01f;
    if (Fraction > 1) Fraction = 1;
    if (OnFraction) OnFraction();
  }
  void SetProgressBarText(const QString& Text) override { Record(QStringLiteral("BarText|") + Text); }
  void SetProgressBarVisible(bool Visible) override { Record(QStringLiteral("ProgressBar|%1").arg(Visible)); }
  void SetProgressBarValueBackColour(quint32 Colour) override {
    Record(QStringLiteral("BarColour|%1").arg(Colour, 0, 16));
  }
  void SetProgressBarTimerEnabled(bool Enabled) override { Record(QStringLiteral("BarTimer|%1").arg(Enabled)); }
  void ShowCancelMessage() override { Record(QStringLiteral("ShowCancelMessage")); }
  void HideWindow() override { Record(QStringLiteral("HideWindow")); }
  void Beep() override { Record(QStringLiteral("Beep")); }
  void SetDownloadButtonVisible(bool Visible) override { Record(QStringLiteral("DownloadButton|%1").arg(Visible)); }
  void SetCancelButtonVisible(bool Visible) override { Record(QStringLiteral("CancelButton|%1").arg(Visible)); }
  void SetBackButtonVisible(bool Visible) override { Record(QStringLiteral("BackButton|%1").arg(Visible)); }
  void SetPatchSequenceLabelCaption(const QString& Caption) override {
    Record(QStringLiteral("PatchSequenceLabel|") + Caption);
  }
  void MessagesDisplayBoxDeleteAll() override { Display.clear(); }
  void MessagesDisplayBoxAppend(const QString& Text) override {
    if (Display.isEmpty()) Display << QString();
    Display.last() += Text;
    if (OnAppend) OnAppend(Text);
  }
  void MessagesDisplayBoxAppendNewline() override {
    if (Display.isEmpty()) Display << QString();
    Display << QString();
  }
  void SetCloseProductTextwindowText(const QString& Text) override {
    Record(QStringLiteral("CloseProductText|") + Text);
  }
  void ShowCloseProductFrame() override {
    Record(QStringLiteral("ShowCloseProductFrame"));
    if (OnCloseFrame) OnCloseFrame();
  }
  void HideCloseProductFrame() override { Record(QStringLiteral("HideCloseProductFrame")); }

  // The refresh sequence and the start-up screens.
  void ShowConnectingScreen() override { Record(QStringLiteral("ShowConnectingScreen")); }
  void HideConnectingGraphics() override { Record(QStringLiteral("HideConnectingGraphics")); }
  void ShowMessageList() override { Record(QStringLiteral("ShowMessageList")); }
  void SetWebLinkVisible(bool Visible) override { Record(QStringLiteral("WebLink|%1").arg(Visible)); }
  void SetRefreshButtonVisible(bool Visible) override { Record(QStringLiteral("RefreshButton|%1").arg(Visible)); }
  void ShowOffer(const QString& Caption, bool Critical, const QString& EstimateLine,
                 bool ShowReleaseNotesLinks) override {
    Record(QStringLiteral("ShowOffer|%1|%2|%3|%4")
               .arg(Caption, Critical ? QStringLiteral("critical") : QStringLiteral("normal"), EstimateLine,
                    ShowReleaseNotesLinks ? QStringLiteral("links") : QStringLiteral("no links")));
  }
  void ShowNoOffer(const QString& StateText) override { Record(QStringLiteral("ShowNoOffer|") + StateText); }

  // The recorded lines that start with Prefix.
  QStringList Starting(const QString& Prefix) const {
    return Calls.filter(QRegularExpression(u'^' + QRegularExpression::escape(Prefix)));
  }
  int Count(const QString& Call) const { return Calls.count(Call); }

  QStringList Calls;    // every recorded call, in order
  QStringList Display;  // the display box's rows
  QStringList Popups;   // the contents of each pop-up shown
  std::shared_ptr<MessageFromORVServer> LastPopup;
  QString VKTVersionShown;  // the settings panel's version text

  // Each runs after its call is recorded.
  std::function<void(const QString& line)> OnCall;
  std::function<void()> OnCloseUtility;
  std::function<void()> OnConnectFailedScreen;
  std::function<void(bool ForceShow, bool dontquitjustreturn, const MessageList* MsgsOveride)> OnPopupMessages;
  std::function<void()> OnFraction;              // at every bar update
  std::function<void()> OnCloseFrame;            // when the close-products overlay shows
  std::function<void(const QString&)> OnAppend;  // at every text added to the display

 private:
  void Record(const QString& line) {
    Calls << line;
    if (OnCall) OnCall(line);
  }
};
