// The message actions: what a click on a clickable cell of the message
// display does. The click itself only counts the click on the attached
// message and arms a 10 ms one-shot timer; the timer then carries out the
// action named by the cell's action string. Several clicks before the tick
// (one per clickable cell under the pointer) are each counted, and only the
// last one's action runs, once.
#include <QLabel>

#include "controls/ORVDisplayBox.h"
#include "core/GeneralFunctions.h"
#include "core/GeneralFunctionsFiles.h"
#include "core/GlobalsModule.h"
#include "core/StringTable.h"
#include "platform/boxes/MessageBoxes.h"
#include "server/MessageFromORVServer.h"
#include "server/ORVWebTool.h"
#include "ui/TrellanForm.h"

namespace {
const QString DefaultTitle = QStringLiteral("/DEFAULT/");
}  // namespace

void TrellanForm::MessagesDisplayBox_Click(const QString& ClickedOn, const CellAttachment& AttachedData) {
  LastClickedOn = ClickedOn;
  LastAttachedData = AttachedData;
  // Only server messages are attached to cells; a failing count must not
  // keep the action from running.
  if (const auto msg = AttachedData.As<MessageFromORVServer>()) {
    try {
      msg->AcknowledgeClick();
    } catch (...) {
    }
  }
  RunMsgEventTimer->SetEnabled(true);
}

void TrellanForm::RunMsgEventTimer_Timer() {
  RunMsgEventTimer->SetEnabled(false);
  const QString action = LastClickedOn;
  const CellAttachment attached = LastAttachedData;

  // Exact and case-sensitive, in this order; the first match wins. Only
  // plain "http://" links go to the browser: any other link text is shown
  // to the user instead (the last row). The rows that ask the server or put
  // another screen into the display are exclusive.
  if (action.startsWith(QLatin1String("http://"))) {
    Dispatch(Action::Anytime, [this, action] {
      GeneralFunctions::OpenUrlInBrowserWindow(action, true, 0);
      update();
    });
  } else if (action == QLatin1String("SHOW MESSAGE DETAILS")) {
    Dispatch(Action::Exclusive, [this, attached] {
      if (const auto msg = attached.As<MessageFromORVServer>()) ShowMessageContents(msg, nullptr, true);
    });
  } else if (action == QLatin1String("RECONNECT")) {
    Dispatch(Action::Exclusive, [this] {
      ShowConnectingScreen();
      if (ORVWebTool1->CheckIfConnectedToInternet(5.0f))
        RefreshAllDataFromServer();
      else
        ShowConnectFailedScreen();
    });
  } else if (action.startsWith(QLatin1String("UPGRADETOVERSION_"))) {
    Dispatch(Action::Exclusive, [this, action] {
      const QString version = QString(action).remove(QStringLiteral("UPGRADETOVERSION_"));
      QString question = StringTable::LoadedString(StrConfirmUpgradeToVersion);
      question.replace(QLatin1String("<GOTOVERSION>"), version);
      if (GlobalsModule::ShowMessageBox(question, MessageBoxes::vbYesNo, DefaultTitle) == MessageBoxes::vbYes)
        Engine->DownloadPatches(false, version);
    });
  } else if (action.startsWith(QLatin1String("RELEASENOTELINK="))) {
    Dispatch(Action::Exclusive, [this, action] {
      DownloadAndOpenReleaseNote(QString(action).remove(QStringLiteral("RELEASENOTELINK=")));
    });
  } else {
    Dispatch(Action::Anytime,
             [action] { GlobalsModule::ShowMessageBox(action, MessageBoxes::vbOKOnly, DefaultTitle); });
  }
}
