// The executable VKT.exe. The raw command line is kept before Qt removes
// its own options from argv; without a display the utility still runs (an
// automatic or quiet start from a product needs no screen), on Qt's
// offscreen platform. Start-up loads the real main window, TrellanForm.
#include <QApplication>
#include <csignal>
#include <memory>

#include "app/StartupModule.h"
#include "app/TrellanFormMainWindow.h"
#include "platform/CommandLine.h"
#include "platform/ProcessEnd.h"

int main(int argc, char** argv) {
  CommandLine::Capture(argc, argv);
  // The copy and the restarted utility inherit the product's output; when
  // the product has gone, a write there must not end the update chain.
  std::signal(SIGPIPE, SIG_IGN);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // In a Wayland session too the utility talks X11 (XWayland): only X11
    // offers the window list, z-order and messages to other programs.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  }
  QApplication app(argc, argv);
  // A log-out or Ctrl-C ends the utility as its own close does: no partly
  // downloaded file stays behind.
  ProcessEnd::EndOnTerminationSignals();
  StartupModule::SetMainWindowFactory([] { return std::make_unique<TrellanFormMainWindow>(); });
  StartupModule::Main();
  // A run that left a window open is driven by it; its close ends the
  // process. Otherwise there is nothing left to do.
  if (QApplication::topLevelWidgets().isEmpty()) return 0;
  // The window lives until the very end: the process ends here, as it does
  // everywhere else, and no window outlives the application object.
  ProcessEnd::EndNow(app.exec());
}
