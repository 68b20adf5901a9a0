// The message screens of the main window: connecting, connect-failed, the
// list of current messages, the message history and the contents of one
// message. Each writes cells into a display box and sets the title, the
// state line and the buttons around it; the clicks on the cells they make
// are carried out by the window's message actions.
#include <QFrame>
#include <QLabel>

#include "controls/ORVButton.h"
#include "controls/ORVDisplayBox.h"
#include "controls/Palette.h"
#include "core/CommandLineSwitches.h"
#include "core/GeneralFunctions.h"
#include "core/InstallationSettings.h"
#include "core/StringTable.h"
#include "core/Variant.h"
#include "server/MessageFromORVServer.h"
#include "server/ServerSettingsModule.h"
#include "ui/TrellanForm.h"

namespace {

const QString FourBlanks = QStringLiteral("    ");
const QString ShowMessageDetails = QStringLiteral("SHOW MESSAGE DETAILS");

QString Res(int number) { return StringTable::LoadedString(number); }

// Passes true as the fallback value, so the history counts as wanted unless the server settings
// say otherwise. The list asks this before offering the history link, and the history asks it
// again before drawing.
bool ShowHistorySetting() {
  return ServerSettingsModule::GetServerSettingValue(QStringLiteral("ShowHistory"), static_cast<int>(VarType::Boolean),
                                                     Variant(true))
      .AsBoolean();
}

void AppendSeparator(ORVDisplayBox& box) {
  box.AppendNewline();
  box.Append(QStringLiteral("Seperator"), QString(), true);
}

// Hands over the message together with the action text, because the text alone does not tell which
// message a details link belongs to: every such cell carries the same action.
void AppendLinkCell(ORVDisplayBox& box, const QString& text, const QString& action,
                    const std::shared_ptr<MessageFromORVServer>& msg) {
  box.Append(text, action, false, false, false, msg);
}

}  // namespace

void TrellanForm::ShowConnectingScreen() {
  BackButton->hide();
  CancelButton->hide();
  DownloadButton[0]->hide();
  DownloadButton[1]->hide();
  AdvancedUpgradeNotice[0]->hide();
  AdvancedUpgradeNotice[1]->hide();
  MessagesDisplayBox->DeleteAll();
  MessagesDisplayBox->Refresh();
  MessagesTitle->setText(QString());
  PatchSequenceLabel->setText(Res(StrConnectingToServer));
  // Over the message panel.
  ConnectingGraphicsFrame->setGeometry(8, 170, 627, 307);
  if (NoAnimation) {
    ConnectingGraphicsFrame->hide();
    ConnectingGraphicsTimer->SetInterval(1);
    ConnectingGraphicsTimer->SetEnabled(false);
  } else {
    ConnectingGraphicsFrame->show();
    ConnectingGraphicsTimer->SetEnabled(true);
    TowerGraphicsTimer->SetEnabled(true);
  }
  PatchSequenceEstTimeLbl->setText(QString());
}

void TrellanForm::ShowConnectFailedScreen() {
  SetTopmost(false);
  // A run in the background ends here with its status; once the window is
  // on the screen the user gets the failure screen instead of a window that
  // disappears under the pointer.
  if (!isVisible()) Engine->EndBackgroundRunAfterConnectFailure();
  WebLink->setText(InstallationSettings::GetMakerWebAddress());
  WebLink->show();
  RevisionNotesLbl->hide();
  AdvancedOptionsLbl->hide();
  AdvancedUpgradeNotice[0]->hide();
  AdvancedUpgradeNotice[1]->hide();
  BackButton->hide();
  CancelButton->hide();
  DownloadButton[0]->hide();
  DownloadButton[1]->hide();
  ConnectingGraphicsFrame->hide();
  // A run that lost its server stops here: its bar and remaining time would
  // stand frozen over the failure.
  HideProgressBar();

  ORVDisplayBox& box = *MessagesDisplayBox;
  box.DeleteAll();
  PatchSequenceLabel->setText(Res(StrFailedToConnect));
  box.DefaultFontSize(12);
  box.DefaultFontBold(true);
  box.DefaultFontColour(Palette::Black);
  box.DefaultFontItalic(false);
  box.DefaultBackTransparent(true);
  box.Append(Res(StrUnableToConnectExplanation));
  box.DefaultFontSize(14);
  box.DefaultFontBold(true);
  box.DefaultFontColour(Palette::ReconnectBlue);
  box.DefaultFontItalic(false);
  box.DefaultBackTransparent(true);
  box.AppendNewline();
  box.AppendNewline();
  box.Append(Res(StrClickToTryAgain), QStringLiteral("RECONNECT"));
  box.Refresh();
}

void TrellanForm::ShowMessageList() {
  // A failed server step has put up the failure screen, which stays.
  if (ShowErrorMessages() || CONNECTFAILED) return;

  MessageHistoryLbl->setVisible(ShowHistorySetting() && OldMessagesFromORVServer &&
                                OldMessagesFromORVServer->Count() >= 1);
  SHOWINGHISTORYDETAILS = false;
  SHOWINGHISTORY = false;
  BackButton->hide();
  MessagesTitle->setText(Res(StrMessages));
  AdvancedUpgradeNotice[0]->hide();
  AdvancedUpgradeNotice[1]->hide();

  ORVDisplayBox& box = *MessagesDisplayBox;
  box.DeleteAll();
  const int count = MessagesFromORVServer ? MessagesFromORVServer->Count() : 0;
  const QVector<qint32>& order = Engine->MessageSortIndex();
  for (int i = 1; i <= count; ++i) {
    if (i - 1 >= order.size() || order[i - 1] < 1 || order[i - 1] > count) continue;
    const std::shared_ptr<MessageFromORVServer> msg = MessagesFromORVServer->Item(order[i - 1]);
    box.ResetDefaults();
    box.DefaultFontBold(true);
    box.DefaultFontSize(12);
    box.AppendNewline();

    box.Append(FourBlanks);
    box.DefaultFontSize(12);
    box.Append(msg->title);
    // With contents the link opens them; with only a web address it goes there.
    QString action;
    if (!msg->Contents.isEmpty())
      action = ShowMessageDetails;
    else if (!msg->Link.isEmpty())
      action = msg->Link;
    if (!action.isEmpty()) {
      box.DefaultFontColour(Palette::MessageTitleBlue);
      box.DefaultFontSize(10);
      box.Append(QStringLiteral("  "));
      box.DefaultFontUnderline(true);
      AppendLinkCell(box, msg->LinkCaption, action, msg);
      box.DefaultFontUnderline(false);
      box.DefaultFontColour(Palette::Black);
    }

    if (!msg->Subtitle.isEmpty()) {
      box.DefaultFontSize(10);
      box.DefaultFontBold(false);
      box.AppendNewline();
      box.Append(FourBlanks);
      box.Append(FourBlanks);
      box.Append(msg->Subtitle);
    }
    if (i < count) AppendSeparator(box);
  }
  box.Refresh();
}

void TrellanForm::ShowMessageHistory() {
  if (!OldMessagesFromORVServer || PATCHINPROGRESS) return;
  ORVDisplayBox& box = *MessagesDisplayBox;
  if (OldMessagesFromORVServer->Count() >= 1 && ShowHistorySetting()) {
    if (ShowErrorMessages() || CONNECTFAILED) return;
    SHOWINGHISTORYDETAILS = false;
    SHOWINGHISTORY = true;
    BackButton->show();
    MessageHistoryLbl->hide();
    AdvancedUpgradeNotice[0]->hide();
    AdvancedUpgradeNotice[1]->hide();
    box.DeleteAll();
    MessagesTitle->setText(Res(StrMessageHistoryHeading));
    box.AppendNewline();
    box.ResetDefaults();

    for (const std::shared_ptr<MessageFromORVServer>& msg : *OldMessagesFromORVServer) {
      box.ResetDefaults();
      box.DefaultFontBold(false);
      box.AppendNewline();
      box.Append(FourBlanks);
      box.Append(GeneralFunctions::DateToString(msg->SendDate) + FourBlanks);
      QString action;
      if (!msg->Contents.isEmpty())
        action = ShowMessageDetails;
      else if (!msg->Link.isEmpty())
        action = msg->Link;
      if (!action.isEmpty()) {
        box.DefaultFontSize(10);
        box.Append(msg->title);
        box.DefaultFontColour(Palette::MessageTitleBlue);
        box.DefaultFontSize(8);
        box.Append(QStringLiteral("  "));
        box.DefaultFontUnderline(true);
        AppendLinkCell(box, Res(StrMoreInfo), action, msg);
        box.DefaultFontUnderline(false);
        box.DefaultFontColour(Palette::Black);
      } else {
        box.Append(msg->title);
      }
      AppendSeparator(box);
    }
  }
  box.Refresh();
}

void TrellanForm::ShowMessageContents(const std::shared_ptr<MessageFromORVServer>& Msg, ORVDisplayBox* Targ,
                                      bool ShowLink) {
  ORVDisplayBox& box = Targ ? *Targ : *MessagesDisplayBox;
  if (ShowErrorMessages() || CONNECTFAILED) return;
  if (!Msg) return;

  SHOWINGHISTORYDETAILS = SHOWINGHISTORY;
  BackButton->show();
  MessagesTitle->setText(GeneralFunctions::DateToString(Msg->SendDate));

  box.DeleteAll();
  AdvancedUpgradeNotice[0]->hide();
  AdvancedUpgradeNotice[1]->hide();
  box.DefaultFontSize(14);
  box.DefaultFontBold(true);
  box.DefaultBackTransparent(true);
  box.DefaultFontColour(Palette::Black);
  if (!Msg->title.isEmpty() && !Msg->Subtitle.isEmpty()) {
    box.AppendNewline();
    box.Append(Msg->title);
    box.AppendNewline();
    box.DefaultFontSize(12);
    box.Append(Msg->Subtitle);
  }
  box.DefaultFontSize(12);
  box.DefaultFontBold(false);
  box.AppendNewline();
  box.AppendNewline();
  box.Append(Msg->Contents);
  box.DefaultFontBold(false);

  if (!Msg->Link.isEmpty() && ShowLink) {
    box.AppendNewline();
    box.AppendNewline();
    box.DefaultFontSize(10);
    box.DefaultFontBold(true);
    box.Append(Res(StrAttachedLink) + u' ');
    box.DefaultFontBold(false);
    box.DefaultFontColour(Palette::MessageTitleBlue);
    box.Append(GeneralFunctions::ShortenUrlForDisplay(Msg->Link), Msg->Link);
    box.DefaultFontColour(Palette::Black);
  }
  box.Refresh();
}
