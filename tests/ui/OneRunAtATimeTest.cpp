// One run at a time inside the window: every wait of a run and of a server
// step pumps the window's events, so a press during one is handled inside
// it. While a run (PATCHINPROGRESS) or server work is under way, no action
// of the window asks the server, starts a run or puts another screen into
// the display; with nothing under way the same input does. CANCEL, the
// close question and the settings panel keep working during a run.
#include <QLabel>

#include "WindowFixture.h"
#include "controls/ORVButton.h"
#include "platform/Wait.h"
#include "server/MessageFromORVServer.h"

namespace {


class OneRunAtATime : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    RecordBrowserStarts();
    // A current message with contents (its details cell) and one in the
    // history, and an offer of one patch.
    ReplyToMessages(
        Message(31, QStringLiteral("Writer 8.1"),
                {QStringLiteral("CONTENTS=Faster start."), QStringLiteral("TIMESTOVIEW=1000"),
                 QStringLiteral("TIMESTOCLICK=1000")}) +
        Message(32, QStringLiteral("Old news"), {QStringLiteral("CONTENTS=Seen."), QStringLiteral("TIMESTOVIEW=0")}));
    QFile::remove(fixtures + QStringLiteral("/cgi-bin/trlnquery.pl@OP=GETPATCHES"));
    WriteFixture(QStringLiteral("cgi-bin/trlnquery.pl@PC=77PC"),
                 Reply(Sequence(QStringLiteral("Version 8.1 is available"), QStringLiteral("Important: 8.1"), 10,
                                QStringLiteral("0.5"))));
    WriteFixture(QStringLiteral("cgi-bin/trlnquery.pl@PC=VKT"), Reply({}));
    WriteFixture(QStringLiteral("cgi-bin/releasenotes.pl"),
                 Reply({QStringLiteral("<RELEASENOTES>"), QStringLiteral("<RELEASENOTE>"), QStringLiteral("<VERSION>"),
                        QStringLiteral("8.1"), QStringLiteral("</VERSION>"), QStringLiteral("</RELEASENOTE>"),
                        QStringLiteral("</RELEASENOTES>")}));
  }
  void Start() {
    form.reset();
    LoadAndInit();
    windows.AddOnTop(form->hwnd(), TrellanForm::WindowCaption);
    form->show();
    StartupTick();
    ASSERT_TRUE(form->FinishedStartup);
    ASSERT_TRUE(form->DownloadButton[0]->isVisible());
  }
  // A click on a display cell as the display raises it, then the action
  // timer's tick.
  void DisplayClick(const QString& action, const CellAttachment& attached = {}) {
    form->MessagesDisplayBox_Click(action, attached);
    ASSERT_TRUE(Wait::PumpUntil([this] { return !form->RunMsgEventTimer->Enabled(); }, 2000));
  }
  // What the display and the front panel show.
  QStringList Screen() const {
    return RowTexts(*form->MessagesDisplayBox) << form->MessagesTitle->text() << form->PatchSequenceLabel->text();
  }
  std::shared_ptr<MessageFromORVServer> CurrentMessage() const { return form->MessagesFromORVServer->Item(1); }
};

// Each guarded action as the window gets it, with a run and with server
// work under way (nothing asked, nothing shown, no box), and then with
// nothing under way (the server is asked, or the screen changes, or the
// version question is asked).
TEST_F(OneRunAtATime, NoActionStartsServerWorkOrAnotherScreenWhileWorkIsUnderWay) {
  struct Case {
    const char* name;
    std::function<void()> prepare;  // the screen the control is on
    std::function<void()> act;
  };
  const std::vector<Case> cases{
      {"REFRESH face", {}, [this] { Click(form->RefreshButton[0]); }},
      {"REFRESH frame", {}, [this] { Click(form->RefreshButton[1]); }},
      {"DOWNLOAD face", {}, [this] { Click(form->DownloadButton[0]); }},
      {"DOWNLOAD frame", {}, [this] { Click(form->DownloadButton[1]); }},
      {"BACK after a run",
       [this] {
         form->ShowMessageContents(CurrentMessage(), nullptr, true);
         form->CANCELED = true;
       },
       [this] { Click(form->BackButton); }},
      {"history link", {}, [this] { Click(form->MessageHistoryLbl); }},
      {"release notes link", {}, [this] { Click(form->RevisionNotesLbl); }},
      {"specific-version link", {}, [this] { Click(form->AdvancedOptionsLbl); }},
      {"message details", {}, [this] { DisplayClick(QStringLiteral("SHOW MESSAGE DETAILS"), CurrentMessage()); }},
      {"reconnect", {}, [this] { DisplayClick(QStringLiteral("RECONNECT")); }},
      {"version button", {}, [this] { DisplayClick(QStringLiteral("UPGRADETOVERSION_8.1")); }},
      {"release-note file",
       {},
       [this] { DisplayClick(QStringLiteral("RELEASENOTELINK=http://127.0.0.1/notes/n.txt")); }},
  };
  enum class UnderWay { Run, ServerWork, Nothing };
  for (const Case& c : cases) {
    for (const UnderWay underWay : {UnderWay::Run, UnderWay::ServerWork, UnderWay::Nothing}) {
      const std::string what = std::string(c.name) + (underWay == UnderWay::Run          ? " during a run"
                                                      : underWay == UnderWay::ServerWork ? " during server work"
                                                                                         : " with nothing under way");
      SCOPED_TRACE(what);
      ASSERT_NO_FATAL_FAILURE(Start());
      if (c.prepare) c.prepare();
      boxes.Shown.clear();
      boxes.Answers.clear();
      boxes.Answers.enqueue(MessageBoxes::vbNo);
      const QStringList before = Screen();
      const qsizetype requests = server.RequestCount();
      {
        std::optional<UpdateEngine::WorkScope> work;
        if (underWay == UnderWay::Run) form->PATCHINPROGRESS = true;
        if (underWay == UnderWay::ServerWork) work.emplace(form->Engine->BeginWork());
        ASSERT_NO_FATAL_FAILURE(c.act());
        Wait::PumpUntil([] { return false; }, 30);
        form->PATCHINPROGRESS = false;
      }
      if (underWay != UnderWay::Nothing) {
        EXPECT_EQ(server.RequestCount(), requests);
        EXPECT_EQ(Screen(), before);
        EXPECT_TRUE(boxes.Shown.isEmpty());
      } else {
        EXPECT_TRUE(server.RequestCount() > requests || Screen() != before || !boxes.Shown.isEmpty())
            << "the action did nothing at all";
      }
    }
  }
}

// What belongs to the run, or starts nothing, still works while it is under
// way: CANCEL, the settings panel with its OK, a web link, the close
// question (answered No).
TEST_F(OneRunAtATime, CancelSettingsLinksAndTheCloseQuestionWorkDuringARun) {
  ASSERT_NO_FATAL_FAILURE(Start());
  form->PATCHINPROGRESS = true;
  form->CancelButton->show();
  const qsizetype requests = server.RequestCount();

  Click(form->SettingsButton[0]);
  EXPECT_TRUE(form->SettingsFrame->isVisible());
  Click(form->SettingBackground[3]);
  Click(form->SettingsOKButton[0]);
  EXPECT_FALSE(form->SettingsFrame->isVisible());
  EXPECT_EQ(form->GetUserSettingValue(QStringLiteral("AutoRunThreshold")), 10);

  DisplayClick(QStringLiteral("http://www.ostrevia.example/81"));
  EXPECT_EQ(browsed, QStringList{QStringLiteral("http://www.ostrevia.example/81")});

  boxes.Answers.clear();
  boxes.Answers.enqueue(MessageBoxes::vbNo);
  Click(form->XButton[0]);
  ASSERT_EQ(boxes.Shown.size(), 1);
  EXPECT_EQ(boxes.Shown[0].Prompt, Res(192));

  Click(form->CancelButton);
  EXPECT_TRUE(form->CANCELED);
  EXPECT_EQ(server.RequestCount(), requests) << "none of them asks the server";
  form->PATCHINPROGRESS = false;
}

}  // namespace
