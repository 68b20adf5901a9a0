// The critical-message pop-ups: which messages become pop-up windows and
// which go to the browser, the cascade around the centre of a 1024 x 768
// screen, the single local notice with its OK button, the open count and
// the wait until the user has closed them all, and the end of the process
// after it. The test plays the user: while the routine waits, a timer
// looks at the pop-ups on the screen and closes them.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <functional>

#include "WindowFixture.h"
#include "controls/ControlEvents.h"
#include "controls/ORVButton.h"
#include "core/GeneralFunctions.h"
#include "platform/SystemInfo.h"
#include "platform/Wait.h"
#include "platform/x11/ScreenPresence.h"
#include "server/MessageFromORVServer.h"
#include "ui/PopupMessageForm.h"

namespace {


class PopupMessages : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    ScreenPresence::SetAvailableForTesting(true);
    SystemInfo::SetScreenSizeForTesting(QSize(1024, 768));
    RecordBrowserStarts();
  }
  void TearDown() override {
    // Whatever a failed test left open goes before the window does.
    for (PopupMessageForm* popup : OpenPopups()) delete popup;
    SystemInfo::SetScreenSizeForTesting(std::nullopt);
    ScreenPresence::SetAvailableForTesting(std::nullopt);
    WindowFixture::TearDown();
  }

  // A quiet start's window: hidden, with the server's messages read.
  void Start() {
    LoadAndInit();
    StartupTick();
    form->GetMessagesFromServer();
  }
  static QList<PopupMessageForm*> OpenPopups() {
    QList<PopupMessageForm*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* popup = qobject_cast<PopupMessageForm*>(w); popup && !popup->done) open << popup;
    return open;
  }
  static QList<PopupMessageForm*> VisiblePopups() {
    QList<PopupMessageForm*> shown;
    for (PopupMessageForm* popup : OpenPopups())
      if (popup->isVisible()) shown << popup;
    return shown;
  }

  // What the user saw of one pop-up.
  struct Seen {
    QPoint Position;
    QString Title;
    QString Caption;
    QStringList Rows;
    bool Ok = false, Cross = false, TitleShown = false, LinkRow = false;
    QString Link;
  };
  // Runs the routine; once the expected pop-ups are up (or at once when
  // none is expected), notes them, optionally takes a screenshot, and
  // closes them one by one with the mouse on their OK button or cross.
  void RunAndClose(int expected, const std::function<void()>& routine, const QString& shot = QString()) {
    seen.clear();
    countWhileOpen = -1;
    QTimer player;
    player.setInterval(20);
    QObject::connect(&player, &QTimer::timeout, [&] {
      QList<PopupMessageForm*> shown = VisiblePopups();
      if (shown.size() < expected) return;
      player.stop();
      countWhileOpen = form->PopupsOpenCount;
      std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
      for (PopupMessageForm* p : shown) {
        Seen s;
        s.Position = p->pos();
        s.Title = p->windowTitle();
        s.Caption = p->TitleLabel->text();
        s.Rows = RowTexts(*p->ORVDisplayBox1);
        s.Ok = p->OkButton[0]->isVisible();
        s.Cross = p->XButton[0]->isVisible();
        s.TitleShown = p->TitleLabel->isVisible();
        s.LinkRow = p->LinkBackground->isVisible();
        s.Link = p->WebLink->text();
        seen << s;
      }
      if (!shot.isEmpty() && !shown.isEmpty()) {
        EXPECT_TRUE(shown.first()->grab().save(ScreenshotPath(shot)));
      }
      for (PopupMessageForm* p : shown) Click(p->OkButton[0]->isVisible() ? p->OkButton[1] : p->XButton[0]);
    });
    player.start();
    routine();
    player.stop();
  }

  static QStringList Critical(int id, const QString& title, const QString& sortOrder, const QStringList& more = {}) {
    return Message(id, title,
                   QStringList{QStringLiteral("PRIORITY=1"), QStringLiteral("SORTORDER=") + sortOrder} + more);
  }

  QList<Seen> seen;
  int countWhileOpen = -1;
};

TEST(PopupCascade, StandsAroundTheCentreOfTheScreen) {
  // Five messages, three of them critical, on 1024 x 768: step 25.
  const QPointF expected[] = {{187, 195.5}, {212, 220.5}, {237, 245.5}};
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(PopupMessageForm::CascadePosition(k, 3, 25, 1024, 768), expected[k - 1]) << k;
  // One alone stands in the middle.
  EXPECT_EQ(PopupMessageForm::CascadePosition(1, 1, 62, 1024, 768), QPointF(212, 220.5));
}

TEST_F(PopupMessages, FiveMessagesThreeCriticalCascadeAroundTheCentre) {
  ReplyToMessages(
      Critical(41, QStringLiteral("Third"), QStringLiteral("10"), {QStringLiteral("CONTENTS=Gamma")}) +
      Message(42, QStringLiteral("Plain one"), {QStringLiteral("CONTENTS=Not shown"), QStringLiteral("PRIORITY=0.5")}) +
      Critical(43, QStringLiteral("First"), QStringLiteral("30"),
               {QStringLiteral("CONTENTS=Alpha"), QStringLiteral("SUBTITLE=Read this first")}) +
      Message(44, QStringLiteral("Plain two"), {QStringLiteral("CONTENTS=Not shown either")}) +
      Critical(45, QStringLiteral("Second"), QStringLiteral("20"), {QStringLiteral("CONTENTS=Beta")}));
  Start();
  ASSERT_EQ(form->MessagesFromORVServer->Count(), 5);
  std::vector<qint32> clicksBefore;
  for (const auto& m : *form->MessagesFromORVServer) clicksBefore.push_back(m->TimesClicked);

  RunAndClose(
      3, [&] { form->ShowPopupMessages(false, true, nullptr); }, QStringLiteral("popup-critical.png"));
  ASSERT_EQ(seen.size(), 3);
  EXPECT_EQ(countWhileOpen, 3);
  // 125 / 5 = 25 pixels apart; x 187, 212, 237 and y 195.5, 220.5, 245.5
  // pixels, each through twips to the nearest pixel.
  EXPECT_EQ(seen[0].Position, QPoint(187, 196));
  EXPECT_EQ(seen[1].Position, QPoint(212, 221));
  EXPECT_EQ(seen[2].Position, QPoint(237, 246));
  // In ascending sort order, highest priority messages only.
  EXPECT_EQ(seen[0].Rows.last(), QStringLiteral("Gamma"));
  EXPECT_EQ(seen[1].Rows.last(), QStringLiteral("Beta"));
  EXPECT_EQ(seen[2].Rows.last(), QStringLiteral("Alpha"));
  EXPECT_TRUE(seen[2].Rows.contains(QStringLiteral("First")));
  for (const Seen& s : seen) {
    EXPECT_EQ(s.Title, Res(128));
    EXPECT_EQ(s.Caption, Res(128));
    EXPECT_TRUE(s.Cross && s.TitleShown && !s.Ok);
    EXPECT_FALSE(s.LinkRow) << "no link";
  }
  EXPECT_EQ(form->PopupsOpenCount, 0);
  EXPECT_TRUE(OpenPopups().isEmpty());
  // One click counted for each message shown.
  int i = 0;
  for (const auto& m : *form->MessagesFromORVServer) {
    EXPECT_EQ(m->TimesClicked, clicksBefore[i] + (m->Priority >= 1 ? 1 : 0)) << m->title.toStdString();
    ++i;
  }
}

// The pre-patch notice: one local message passed in, shown whatever the
// pop-up settings say, a little right of and below the centre, with an OK
// button instead of the cross and no title text.
TEST_F(PopupMessages, SingleOverrideMessageWithItsOkButton) {
  ReplyToSettings({QStringLiteral("AllowPopups=0")});
  Start();
  UpdateEngine::MessageList notice;
  auto msg = std::make_shared<MessageFromORVServer>();
  msg->ID = 1234567;
  msg->Contents = QStringLiteral("In order to upgrade Ostrevia Writer, a total of 3 patches need to be run.");
  msg->Priority = 100;
  msg->SortOrder = 1;
  msg->DlgWindowTitle = QStringLiteral(" ");
  msg->ShowOKButton = true;
  notice.Add(msg);

  RunAndClose(
      1, [&] { form->ShowPopupMessages(true, true, &notice); }, QStringLiteral("popup-notice.png"));
  ASSERT_EQ(seen.size(), 1);
  // Centred (212, 220.5 pixels), then 60 twips right and 260 down.
  EXPECT_EQ(seen[0].Position, QPoint(216, 238));
  EXPECT_TRUE(seen[0].Ok);
  EXPECT_FALSE(seen[0].Cross);
  EXPECT_FALSE(seen[0].TitleShown);
  EXPECT_EQ(seen[0].Title, QStringLiteral(" "));
  EXPECT_EQ(seen[0].Rows.last(), msg->Contents);
  EXPECT_EQ(form->PopupsOpenCount, 0);
  EXPECT_EQ(msg->TimesClicked, 0) << "a local message has no counters";
}

TEST_F(PopupMessages, NothingWhenTheServerDisallowsPopupsAndTheProcessGoesOn) {
  ReplyToSettings({QStringLiteral("AllowPopups=0")});
  ReplyToMessages(Critical(51, QStringLiteral("Hidden"), QStringLiteral("1"), {QStringLiteral("CONTENTS=x")}));
  Start();
  form->ShowPopupMessages(false, false, nullptr);  // returns, although told to end
  EXPECT_TRUE(OpenPopups().isEmpty());
  EXPECT_EQ(form->PopupsOpenCount, 0);
}

// A link-only critical message opens a browser window and makes no pop-up,
// but still counts in the cascade's centring; a priority just below 1 is not
// shown at all.
TEST_F(PopupMessages, LinkOnlyMessagesGoToTheBrowserWithTheirOffset) {
  ReplyToMessages(
      Critical(61, QStringLiteral("Web one"), QStringLiteral("30"),
               {QStringLiteral("LINK=http://www.ostrevia.example/one")}) +
      Critical(62, QStringLiteral("Shown"), QStringLiteral("20"),
               {QStringLiteral("CONTENTS=Shown in a pop-up"),
                QStringLiteral("LINK=http://www.ostrevia.example/two/with/a/rather/long/path/to/shorten")}) +
      Message(63, QStringLiteral("Almost"),
              {QStringLiteral("CONTENTS=no"), QStringLiteral("PRIORITY=0.9999999"), QStringLiteral("SORTORDER=10")}));
  Start();
  qint16 critical = 0;
  form->CriticalMessagesExist(critical);
  EXPECT_EQ(critical, 3) << "0.9999999 counts as critical for the count";

  RunAndClose(1, [&] { form->ShowPopupMessages(false, true, nullptr); });
  ASSERT_EQ(seen.size(), 1);
  // Step 125 / 3 = 42; the pop-up is the second of three critical ones
  // counted (k = 1 of C = 3): one step left and up of the centre.
  EXPECT_EQ(seen[0].Position, QPoint(212 - 42, 221 - 42));
  EXPECT_TRUE(seen[0].LinkRow);
  EXPECT_EQ(seen[0].Link, Res(109) + u' ' +
                              GeneralFunctions::ShortenUrlForDisplay(QStringLiteral(
                                  "http://www.ostrevia.example/two/with/a/rather/long/path/to/shorten")));
  // The link-only message, third in ascending order: offset (3 - 1) x 42.
  ASSERT_EQ(browsed.size(), 1);
  EXPECT_EQ(browsed[0], QStringLiteral("http://www.ostrevia.example/one"));
}

// A quiet start: the pop-ups stay until the user closed them all, then the
// process ends with the window subclassing removed.
TEST_F(PopupMessages, QuietStartShowsThePopupsAndEndsWhenTheyAreClosed) {
  ReplyToMessages(Critical(71, QStringLiteral("One"), QStringLiteral("2"), {QStringLiteral("CONTENTS=First")}) +
                  Critical(72, QStringLiteral("Two"), QStringLiteral("1"), {QStringLiteral("CONTENTS=Second")}));
  Start();
  std::optional<int> ended;
  RunAndClose(2, [&] {
    try {
      form->ShowPopupMessages(false, false, nullptr);
    } catch (const ProcessEnded& e) {
      ended = e.code;
    }
  });
  EXPECT_EQ(seen.size(), 2);
  ASSERT_TRUE(ended.has_value()) << "the process ends after the wait";
  EXPECT_EQ(*ended, 0);
  EXPECT_EQ(WindowProcedure::GetWindowProc(form->hwnd()), WindowProcedure::DefaultProcedure) << "unhooked";
  // Two messages: 125 / 2 = 62.5 rounds to 62.
  EXPECT_EQ(seen[1].Position.x() - seen[0].Position.x(), 62);
}

TEST_F(PopupMessages, OnlyLinkMessagesEndTheProcessAtOnceWithTheBrowserOpen) {
  ReplyToMessages(Critical(81, QStringLiteral("Web"), QStringLiteral("1"),
                           {QStringLiteral("LINK=http://www.ostrevia.example/only")}));
  Start();
  EXPECT_THROW(form->ShowPopupMessages(false, false, nullptr), ProcessEnded);
  EXPECT_EQ(browsed.size(), 1);
  EXPECT_TRUE(OpenPopups().isEmpty());
}

// Without a display nobody could close a pop-up: nothing is shown, no click
// counted, and the routine goes on as after the wait.
TEST_F(PopupMessages, WithoutADisplayNothingWaitsForAPerson) {
  ScreenPresence::SetAvailableForTesting(false);
  ReplyToMessages(Critical(91, QStringLiteral("One"), QStringLiteral("1"), {QStringLiteral("CONTENTS=x")}));
  Start();
  const qint32 clicks = form->MessagesFromORVServer->Item(1)->TimesClicked;
  form->ShowPopupMessages(false, true, nullptr);
  EXPECT_TRUE(OpenPopups().isEmpty());
  EXPECT_EQ(form->MessagesFromORVServer->Item(1)->TimesClicked, clicks);
  EXPECT_THROW(form->ShowPopupMessages(false, false, nullptr), ProcessEnded);
}

// The pop-up's own hover: the OK and cross buttons drop their look when
// the pointer is over the message or the bare window; its link opens.
TEST_F(PopupMessages, PopupWindowHoverAndLink) {
  LoadAndInit();
  PopupMessageForm popup(*form);
  popup.WebLinkvalue = QStringLiteral("http://www.ostrevia.example/more");
  popup.OkButton[0]->show();
  ControlEvents::Move(popup.OkButton[1], QPointF(3, 3));
  ControlEvents::Move(popup.XButton[0], QPointF(3, 3));
  EXPECT_TRUE(popup.OkButton[1]->Hovered() && popup.XButton[0]->Hovered()) << "the buttons keep each other";
  ControlEvents::Move(&popup, QPointF(2, 200));
  EXPECT_FALSE(popup.OkButton[1]->Hovered() || popup.XButton[0]->Hovered());
  ControlEvents::Move(popup.XButton[1], QPointF(3, 3));
  ControlEvents::Move(popup.ORVDisplayBox1, QPointF(30, 30));
  EXPECT_FALSE(popup.XButton[1]->Hovered());
  Click(popup.WebLink);
  ASSERT_EQ(browsed.size(), 1);
  EXPECT_EQ(browsed[0], QStringLiteral("http://www.ostrevia.example/more"));
  // Its size and colours.
  EXPECT_EQ(popup.size(), QSize(589, 311));
  EXPECT_TRUE(popup.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(popup.windowFlags().testFlag(Qt::Tool)) << "not in the task bar";
}

}  // namespace
