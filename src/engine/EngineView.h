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

class EngineView {
 public:
  virtual ~EngineView() = default;

  // The window's one way to end the process (remove the subclassing,
  // restart the product where its rule says, end at once). It returns only
  // when the user declines to stop a running upgrade; the caller has
  // written its status digit before.
  virtual void CloseUtility() = 0;

  // The connection-failure screen after a failed server step. In an
  // automatic or quiet run it reports status 3 and ends the process, so it
  // may not return.
  virtual void ShowConnectFailedScreen() = 0;

  // The utility's own installed version, shown in the settings panel.
  virtual void ShowVKTVersion(const QString& VersionText) { (void)VersionText; }
};
