// The main window TrellanForm as start-up sees it: the window with every
// screen, its engine and the view the engine draws on. The program registers
// it with StartupModule::SetMainWindowFactory, so VKT.exe loads the real
// window; HeadlessMainWindow stays for the programs that have no screens.
#pragma once
#include "app/MainWindow.h"
#include "ui/TrellanForm.h"

class TrellanFormMainWindow : public MainWindow {
 public:
  UpdateEngine& Engine() override { return *Form.Engine; }
  EngineView& View() override { return Form; }
  void Init() override { Form.Init(); }
  // Shown, raised with the focus, and put into the topmost layer through the
  // window layer, without moving or re-creating the window.
  void ShowOnTop() override;

  TrellanForm Form;
};
