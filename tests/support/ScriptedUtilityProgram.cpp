// vkt-scriptedutility: the utility as VKT.exe starts it (the same start-up,
// engine, downloads, batch files and self-update copy), with a person at its
// window who does what a test needs: when the window is shown the person
// presses DOWNLOAD, as the DOWNLOAD button does, and whatever the window then
// shows (the cancelled screen, the complete screen) the person closes it.
// The window has no screens of its own; what the person would read on the
// cancelled screen, and when they act, goes to a record file. A test installs
// this program as VKT.exe of a demo installation, so that the copy clone.exe
// and the return to the installed utility are this program too.
//
// Environment:
//   VKT_SCRIPT_RECORD   file that receives one line per event, each line
//                       starting with the run's part: "first", "clone" or
//                       "return"
//   VKT_SCRIPT_CANCEL   "1": in the return run the person presses CANCEL as
//                       soon as the first download is under way
//   VKT_SCRIPT_NOBODY   "1": nobody is at the window; the run ends wherever
//                       a screen would wait for a person, as VKT.exe does
//                       without a display
//   VKT_SCRIPT_TIMEOUT_SECONDS
//                       the web client's time-out instead of the window's 60
//                       seconds, so that a silent server is given up on soon
//   VKT_SCRIPT_SLOW_LIMITS
//                       "window,floor,text": the web client gives up a
//                       transfer that brings fewer than floor bytes in any
//                       window seconds, or a text not whole after text
//                       seconds, so that a trickling server is given up on soon
//
// The connection-failure screen is recorded as "connect-failed-screen". In an
// automatic or quiet run it ends the run with status 3, as the window's
// does; in an interactive run the person closes the window once no patch
// run is under way (a stopped patch run first returns to the window).
#include <QApplication>
#include <QFile>
#include <cstdio>

#include "app/HeadlessMainWindow.h"
#include "app/StartupModule.h"
#include "core/CommandLineSwitches.h"
#include "core/StringTable.h"
#include "doubles/ScriptedMessageBoxProvider.h"
#include "engine/UpdateEngine.h"
#include "platform/CommandLine.h"
#include "server/ORVWebTool.h"

namespace {

QString Part() {
  if (CloneMode) return QStringLiteral("clone");
  if (ReturnCloneMode) return QStringLiteral("return");
  return QStringLiteral("first");
}

void Say(const QString& event) {
  const QByteArray line = (Part() + u' ' + event + u'\n').toUtf8();
  std::fputs(line.constData(), stderr);
  const QString path = qEnvironmentVariable("VKT_SCRIPT_RECORD");
  if (path.isEmpty()) return;
  QFile record(path);
  if (record.open(QIODevice::WriteOnly | QIODevice::Append)) record.write(line);
}

class ScriptedWindow : public HeadlessMainWindow {
 public:
  bool Shown = false;

  ScriptedWindow() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("VKT_SCRIPT_TIMEOUT_SECONDS", &ok);
    if (ok && seconds > 0) WebTool().SetTimeoutSeconds(static_cast<qint16>(seconds));
    const QStringList slow = qEnvironmentVariable("VKT_SCRIPT_SLOW_LIMITS").split(u',');
    if (slow.size() == 3)
      WebTool().SetSlowTransferLimitsForTesting(slow[0].toInt(), slow[1].toLongLong(), slow[2].toInt());
  }

  void ShowConnectFailedScreen() override {
    Say(QStringLiteral("connect-failed-screen"));
    Engine().EndBackgroundRunAfterConnectFailure();
    if (!Engine().PATCHINPROGRESS) CloseUtility();
  }

  void ShowOnTop() override {
    Shown = true;
    Say(QStringLiteral("shown"));
  }
  void ShowCancelMessage() override {
    // The cancelled screen: string 180 when a patch left the version as it was.
    Say(QStringLiteral("cancel-screen") +
        (Engine().PATCHFAILEDTOUPGRADEVERSION ? u' ' + StringTable::LoadedString(180) : QString()));
  }
  void SetPatchSequenceLabelCaption(const QString& Caption) override { Say(QStringLiteral("state ") + Caption); }
  void SetProgressBarFraction(float& Fraction) override {
    // The first update is the empty bar before any download; the next ones
    // come while the first file arrives.
    if (++fractionUpdates_ == 2 && ReturnCloneMode && qEnvironmentVariable("VKT_SCRIPT_CANCEL") == QLatin1String("1")) {
      Say(QStringLiteral("press CANCEL"));
      Engine().CancelButton_Press();
    }
    (void)Fraction;
  }
  void CloseUtility() override {
    Say(QStringLiteral("close PATCHINPROGRESS=%1 CANCELED=%2")
            .arg(Engine().PATCHINPROGRESS ? 1 : 0)
            .arg(Engine().CANCELED ? 1 : 0));
    HeadlessMainWindow::CloseUtility();
  }

 private:
  int fractionUpdates_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  CommandLine::Capture(argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  QApplication app(argc, argv);
  // The person answers every box with its default button.
  ScriptedMessageBoxProvider boxes;
  boxes.OnMessageBox = [](const ScriptedMessageBoxProvider::Box& box) {
    Say(QStringLiteral("box ") + box.Prompt);
    return MessageBoxes::DefaultAnswer(box.Buttons);
  };
  const bool nobody = qEnvironmentVariable("VKT_SCRIPT_NOBODY") == QLatin1String("1");
  StartupModule::SetPersonPresentCheck([nobody] { return !nobody; });
  StartupModule::SetMainWindowFactory([] { return std::make_unique<ScriptedWindow>(); });

  StartupModule::Main();

  auto* window = static_cast<ScriptedWindow*>(StartupModule::LoadedMainWindow());
  if (!window || !window->Shown) return 0;
  // The return run has gone on with the product's sequence by itself.
  if (!CloneMode && !ReturnCloneMode) {
    Say(QStringLiteral("press DOWNLOAD"));
    window->Engine().DownloadPatches(false, QString());
  }
  Say(QStringLiteral("press CLOSE"));
  window->CloseUtility();
  return 0;
}
