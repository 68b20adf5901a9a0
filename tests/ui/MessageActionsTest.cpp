// What a click on a clickable cell of the message display does: the click
// on the attached message is counted at once and the cell's action runs at
// the next tick of the 10 ms action timer, with a scripted browser and
// scripted message boxes in place of the user's.
#include <QLabel>

#include "WindowFixture.h"
#include "controls/ORVButton.h"
#include "platform/Wait.h"
#include "server/MessageFromORVServer.h"

namespace {


class MessageActions : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    RecordBrowserStarts();
    ReplyToMessages(
        Message(31, QStringLiteral("Writer 8.1"),
                {QStringLiteral("CONTENTS=Faster start."), QStringLiteral("SORTORDER=2"),
                 QStringLiteral("LINK=http://www.ostrevia.example/81")}) +
        Message(32, QStringLiteral("Survey"),
                {QStringLiteral("LINK=https://www.ostrevia.example/survey"), QStringLiteral("SORTORDER=1")}));
  }
  void Start() {
    LoadAndInit();
    windows.AddOnTop(form->hwnd(), TrellanForm::WindowCaption);
    form->show();
    StartupTick();
  }
  std::shared_ptr<MessageFromORVServer> Msg(int id) const {
    for (const auto& m : *form->MessagesFromORVServer)
      if (m->ID == id) return m;
    return nullptr;
  }
  // A click as the display raises it, then the action timer's tick.
  void ClickAndAct(const QString& action, const CellAttachment& attached = {}) {
    form->MessagesDisplayBox_Click(action, attached);
    ASSERT_TRUE(form->RunMsgEventTimer->Enabled());
    ASSERT_TRUE(Wait::PumpUntil([this] { return !form->RunMsgEventTimer->Enabled(); }, 2000));
  }
  QStringList Prompts() const {
    QStringList prompts;
    for (const auto& box : boxes.Shown) prompts << box.Prompt;
    return prompts;
  }
};

// Only a text that begins with "http://" goes to the browser; every text
// that matches no action is shown to the user as it is.
TEST_F(MessageActions, ActionTableByTheExactActionText) {
  Start();
  struct Case {
    const char* action;
    const char* browser;  // the page browsed, or nullptr
    bool box;             // an OK box shows the text itself
  } const cases[] = {
      {"http://www.ostrevia.example/81", "http://www.ostrevia.example/81", false},
      {"https://www.ostrevia.example/survey", nullptr, true},
      {"HTTP://WWW.OSTREVIA.EXAMPLE/", nullptr, true},
      {"RECONNECT ", nullptr, true},
      {"show message details", nullptr, true},
      {"ftp://files.ostrevia.example/x", nullptr, true},
  };
  for (const Case& c : cases) {
    browsed.clear();
    boxes.Shown.clear();
    ClickAndAct(QLatin1String(c.action));
    EXPECT_EQ(browsed, c.browser ? QStringList{QLatin1String(c.browser)} : QStringList()) << c.action;
    ASSERT_EQ(boxes.Shown.size(), c.box ? 1 : 0) << c.action;
    if (c.box) {
      EXPECT_EQ(boxes.Shown[0].Prompt, QLatin1String(c.action));
      EXPECT_EQ(boxes.Shown[0].Buttons, MessageBoxes::vbOKOnly);
      EXPECT_EQ(boxes.Shown[0].Title, Res(101)) << "the main window's title";
    }
  }
}

TEST_F(MessageActions, DetailsOfTheAttachedMessageAndNothingWithoutOne) {
  Start();
  const QStringList list = RowTexts(*form->MessagesDisplayBox);
  ClickAndAct(QStringLiteral("SHOW MESSAGE DETAILS"));
  EXPECT_EQ(RowTexts(*form->MessagesDisplayBox), list);
  EXPECT_TRUE(boxes.Shown.isEmpty());

  const auto msg = Msg(31);
  const qint32 clicks = msg->TimesClicked;
  ClickAndAct(QStringLiteral("SHOW MESSAGE DETAILS"), msg);
  EXPECT_EQ(msg->TimesClicked, clicks + 1);
  const QStringList rows = RowTexts(*form->MessagesDisplayBox);
  EXPECT_TRUE(rows.contains(QStringLiteral("Faster start."))) << rows.join(u'/').toStdString();
  EXPECT_TRUE(form->BackButton->isVisible());
  // The contents' link cell acts on the full link.
  bool linked = false;
  for (const DisplayRow& row : form->MessagesDisplayBox->Rows())
    for (const DisplayCell& cell : row.Cells)
      linked |= cell.EventName == QLatin1String("http://www.ostrevia.example/81");
  EXPECT_TRUE(linked);
}

// Several clickable cells under the pointer: each click is counted on its
// own message, the action of the last one runs once.
TEST_F(MessageActions, TwoClicksBeforeTheTickCountBothAndActOnceOnTheLast) {
  Start();
  const auto first = Msg(31);
  const auto second = Msg(32);
  const qint32 firstClicks = first->TimesClicked;
  const qint32 secondClicks = second->TimesClicked;
  form->MessagesDisplayBox_Click(first->Link, first);
  form->MessagesDisplayBox_Click(second->Link, second);
  ASSERT_TRUE(Wait::PumpUntil([this] { return !form->RunMsgEventTimer->Enabled(); }, 2000));
  Wait::PumpUntil([] { return false; }, 50);
  EXPECT_EQ(first->TimesClicked, firstClicks + 1);
  EXPECT_EQ(second->TimesClicked, secondClicks + 1);
  EXPECT_TRUE(browsed.isEmpty()) << "the first click's action never runs";
  EXPECT_EQ(Prompts(), QStringList{second->Link});
}

TEST_F(MessageActions, VersionButtonAsksFirstAndDownloadsOnlyOnYes) {
  NoAnimation = true;  // the refresh after "none found" need not wait for the connecting screen
  Start();
  // No: nothing but the question.
  boxes.Answers.enqueue(MessageBoxes::vbNo);
  server.ClearRequests();
  ClickAndAct(QStringLiteral("UPGRADETOVERSION_7.0.1.0.0"));
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Are you sure you want to upgrade to version 7.0.1.0.0?")});
  EXPECT_EQ(boxes.Shown[0].Buttons, MessageBoxes::vbYesNo);
  EXPECT_EQ(server.RequestCount(), 0);
  EXPECT_FALSE(form->PATCHINPROGRESS);

  // Yes: the download command asks the server for that version (the prefix
  // goes wherever it stands); none is offered, so the user is told.
  boxes.Shown.clear();
  boxes.Answers.enqueue(MessageBoxes::vbYes);
  boxes.Answers.enqueue(MessageBoxes::vbOK);
  ClickAndAct(QStringLiteral("UPGRADETOVERSION_7.0.UPGRADETOVERSION_1"));
  ASSERT_EQ(boxes.Shown.size(), 2);
  EXPECT_EQ(boxes.Shown[0].Prompt, QStringLiteral("Are you sure you want to upgrade to version 7.0.1?"));
  EXPECT_EQ(boxes.Shown[1].Prompt, Res(155));
  bool asked = false;
  for (const QByteArray& request : server.Requests()) asked |= request.contains("GV=7.0.1.0.0");
  EXPECT_TRUE(asked);
  EXPECT_FALSE(form->PATCHINPROGRESS);
}

// The release note's address alone goes to the release-note download.
TEST_F(MessageActions, ReleaseNoteLinkFetchesTheNoteAtThatAddress) {
  Start();
  server.SetBody(QStringLiteral("/notes/writer81.txt"), "Writer 8.1 release notes\r\n");
  server.ClearRequests();
  ClickAndAct(QStringLiteral("RELEASENOTELINK=http://127.0.0.1/notes/writer81.txt"));
  ASSERT_TRUE(server.WaitForRequestCount(1));
  EXPECT_TRUE(server.Requests().first().startsWith("GET /notes/writer81.txt "))
      << server.Requests().first().toStdString();
  EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST_F(MessageActions, ReconnectRefreshesEverythingOnceTheServerAnswers) {
  NoAnimation = true;
  LoadAndInit();
  form->show();
  form->ShowConnectFailedScreen();
  ClickAndAct(QStringLiteral("RECONNECT"));
  EXPECT_TRUE(form->FinishedStartup);
  EXPECT_EQ(form->MessagesTitle->text(), Res(107));
  EXPECT_EQ(RowTexts(*form->MessagesDisplayBox).first(), QStringLiteral("    |Writer 8.1|  |") + Res(124));
}

}  // namespace
