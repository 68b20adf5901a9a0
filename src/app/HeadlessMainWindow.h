// A main window without screens: the engine and its web client, and a
// start-up timer, but nothing to draw on. Start-up loads it when the program
// registered no window of its own (VKT.exe registers TrellanForm); test
// programs that play the person without screens build on it. Every step
// that would wait for a person on a screen (the connection-failure screen,
// pop-ups) ends the run instead.
#pragma once
#include <QTimer>
#include <memory>

#include "app/MainWindow.h"
#include "engine/EngineView.h"

class ORVWebTool;

class HeadlessMainWindow : public MainWindow, public EngineView {
 public:
  HeadlessMainWindow();
  ~HeadlessMainWindow() override;

  UpdateEngine& Engine() override { return *engine_; }
  EngineView& View() override { return *this; }
  void Init() override;
  void ShowOnTop() override {}

  void CloseUtility() override;
  void ShowConnectFailedScreen() override;
  void ShowPopupMessages(bool ForceShow, bool dontquitjustreturn,
                         const KeyedList<std::shared_ptr<MessageFromORVServer>>* MsgsOveride) override;

 protected:
  // The window's one web client; a window built on this one may tune it
  // (the scripted utility of the tests shortens its time-out).
  ORVWebTool& WebTool() { return *webTool_; }

 private:
  std::unique_ptr<ORVWebTool> webTool_;
  std::unique_ptr<UpdateEngine> engine_;
  QTimer startupTimer_;
};
