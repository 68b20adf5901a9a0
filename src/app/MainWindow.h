// What start-up needs of the main window, and how start-up gets one.
//
// Start-up loads the main window, lets its start-up timer fetch everything
// from the server, and then shows it or ends the run. It does not know the
// window's class: the program registers a factory (StartupModule::
// SetMainWindowFactory) before it calls Main. Without one, start-up loads
// a window without screens (HeadlessMainWindow), which runs every server
// step and ends the run wherever a screen would wait for a person.
//
// VKT.exe registers the main window TrellanForm through its adapter
// TrellanFormMainWindow (app/TrellanFormMainWindow.h) in main.cpp.
// Tests register a window of their own that records what it was asked to
// show.
#pragma once
#include <functional>
#include <memory>

class EngineView;
class UpdateEngine;

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // The window's engine (state, queries, download command) and the view
  // through which the engine draws on it.
  virtual UpdateEngine& Engine() = 0;
  virtual EngineView& View() = 0;
  // The window's Init: arms the one-shot start-up timer, whose tick runs
  // Engine().RunStartupSequence() and then draws what follows it.
  virtual void Init() = 0;
  // Shows the window, brings it to the front and puts it into the topmost
  // layer without moving or sizing it.
  virtual void ShowOnTop() = 0;
};

using MainWindowFactory = std::function<std::unique_ptr<MainWindow>()>;
