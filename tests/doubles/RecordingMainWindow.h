// A main window for start-up tests that plays the window and the person in
// front of it: it writes down its own steps and the engine's calls that end
// or show a run, by name ("init", "shown", "CloseUtility",
// "ShowConnectFailedScreen", "ShowCancelMessage", "ShowPopupMessages"), in
// order. Its start-up timer runs the engine's start-up sequence at once;
// closing the utility and the failure screen go on as the real window's
// do, and the person closes the pop-ups at once, which ends the process
// when the engine would.
#pragma once
#include <QStringList>
#include <memory>

#include "app/MainWindow.h"
#include "doubles/RecordingView.h"
#include "engine/UpdateEngine.h"
#include "platform/ProcessEnd.h"
#include "server/ORVWebTool.h"

class RecordingMainWindow : public MainWindow {
 public:
  // What the window was asked to do, in order; it outlives the window.
  using Record = std::shared_ptr<QStringList>;

  explicit RecordingMainWindow(Record record)
      : record_(std::move(record)),
        tool_(std::make_unique<ORVWebTool>()),
        engine_(std::make_unique<UpdateEngine>(*tool_, view_)) {
    static const QStringList followed{"CloseUtility", "ShowConnectFailedScreen", "ShowCancelMessage",
                                      "ShowPopupMessages"};
    view_.OnCall = [this](const QString& line) {
      const QString call = line.section(u'|', 0, 0);
      if (followed.contains(call)) *record_ << call;
    };
    view_.OnCloseUtility = [this] { engine_->CloseUtility(); };
    view_.OnConnectFailedScreen = [this] { engine_->EndBackgroundRunAfterConnectFailure(); };
    // The person closes them all; the process then ends.
    view_.OnPopupMessages = [](bool ForceShow, bool dontquitjustreturn, const RecordingView::MessageList* MsgsOveride) {
      if (!ForceShow && !dontquitjustreturn && !MsgsOveride) ProcessEnd::EndNow(0);
    };
  }
  UpdateEngine& Engine() override { return *engine_; }
  EngineView& View() override { return view_; }
  void Init() override {
    *record_ << QStringLiteral("init");
    engine_->RunStartupSequence();
  }
  void ShowOnTop() override { *record_ << QStringLiteral("shown"); }

 private:
  Record record_;
  RecordingView view_;
  std::unique_ptr<ORVWebTool> tool_;
  std::unique_ptr<UpdateEngine> engine_;
};
