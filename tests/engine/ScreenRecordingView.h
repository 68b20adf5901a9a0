// A view that writes down, in order, every screen the engine asked for in
// the start-up and refresh steps, as short lines ("ShowOffer|caption|..."),
// so that a test compares what the window would have shown. Closing the
// utility, the failure screen and the pop-ups only record: the test sees
// what the engine did up to the point where the process would end.
#pragma once
#include <QRegularExpression>
#include <QStringList>

#include "engine/EngineView.h"

class ScreenRecordingView : public EngineView {
 public:
  void CloseUtility() override { Calls << QStringLiteral("CloseUtility"); }
  void ShowConnectFailedScreen() override { Calls << QStringLiteral("ShowConnectFailedScreen"); }
  void ShowPopupMessages(bool ForceShow, bool dontquitjustreturn,
                         const KeyedList<std::shared_ptr<MessageFromORVServer>>* MsgsOveride) override {
    Calls << QStringLiteral("ShowPopupMessages|%1|%2|%3").arg(ForceShow).arg(dontquitjustreturn).arg(MsgsOveride != nullptr);
  }
  void ShowCancelMessage() override { Calls << QStringLiteral("ShowCancelMessage"); }
  void HideWindow() override { Calls << QStringLiteral("HideWindow"); }
  void ShowConnectingScreen() override { Calls << QStringLiteral("ShowConnectingScreen"); }
  void HideConnectingGraphics() override { Calls << QStringLiteral("HideConnectingGraphics"); }
  void ShowMessageList() override { Calls << QStringLiteral("ShowMessageList"); }
  void SetWebLinkVisible(bool Visible) override { Calls << QStringLiteral("WebLink|%1").arg(Visible); }
  void SetRefreshButtonVisible(bool Visible) override { Calls << QStringLiteral("RefreshButton|%1").arg(Visible); }
  void ShowOffer(const QString& Caption, bool Critical, const QString& EstimateLine,
                 bool ShowReleaseNotesLinks) override {
    Calls << QStringLiteral("ShowOffer|%1|%2|%3|%4")
                 .arg(Caption, Critical ? QStringLiteral("critical") : QStringLiteral("normal"), EstimateLine,
                      ShowReleaseNotesLinks ? QStringLiteral("links") : QStringLiteral("no links"));
  }
  void ShowNoOffer(const QString& StateText) override { Calls << QStringLiteral("ShowNoOffer|") + StateText; }

  // The recorded lines that start with Prefix.
  QStringList Starting(const QString& Prefix) const { return Calls.filter(QRegularExpression(u'^' + QRegularExpression::escape(Prefix))); }
  int Count(const QString& Call) const { return Calls.count(Call); }

  QStringList Calls;
};
