// The window without screens. Its start-up timer fires once, like the main
// window's; what the main window would show on a screen is either nothing
// (the lists, the offer) or, where the run would then wait for a person, the
// end of the process with the status already reported.
#include "app/HeadlessMainWindow.h"

#include <cstdio>

#include "core/WindowsHookingModule.h"
#include "engine/UpdateEngine.h"
#include "platform/ProcessEnd.h"
#include "server/ORVWebTool.h"

namespace {
constexpr int StartupTimerIntervalMs = 100;

[[noreturn]] void EndAsNobodyCanSee(const char* what) {
  std::fprintf(stderr, "VKT.exe: %s would wait for a person, and there is no window to show it in\n", what);
  std::fflush(stderr);
  WindowsHookingModule::UnhookAllWindows();
  ProcessEnd::EndNow(0);
}
}  // namespace

HeadlessMainWindow::HeadlessMainWindow()
    : webTool_(std::make_unique<ORVWebTool>()), engine_(std::make_unique<UpdateEngine>(*webTool_, *this)) {
  webTool_->SetTimeoutSeconds(60);
  startupTimer_.setSingleShot(true);
  startupTimer_.setInterval(StartupTimerIntervalMs);
  QObject::connect(&startupTimer_, &QTimer::timeout, [this] { engine_->RunStartupSequence(); });
}

HeadlessMainWindow::~HeadlessMainWindow() = default;

void HeadlessMainWindow::Init() { startupTimer_.start(); }

void HeadlessMainWindow::CloseUtility() { engine_->CloseUtility(); }

void HeadlessMainWindow::ShowConnectFailedScreen() {
  // An automatic or quiet run ends here with status 3; an interactive one
  // would wait on the failure screen.
  engine_->EndBackgroundRunAfterConnectFailure();
  EndAsNobodyCanSee("the connection-failure screen");
}

void HeadlessMainWindow::ShowPopupMessages(bool, bool dontquitjustreturn,
                                           const KeyedList<std::shared_ptr<MessageFromORVServer>>*) {
  if (dontquitjustreturn) return;
  EndAsNobodyCanSee("the pop-up messages");
}
