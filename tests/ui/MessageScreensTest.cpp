// The message screens from a scripted start against the test server: the
// cells each screen writes, the controls it shows and hides, the flags it
// leaves, what a failed server step turns them into, and screenshots of
// every screen in the build folder's screenshots/ with their key pixels.
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "WindowFixture.h"
#include "controls/ORVButton.h"
#include "controls/Units.h"
#include "core/GeneralFunctions.h"
#include "server/MessageFromORVServer.h"

namespace {


class MessageScreens : public WindowFixture {
 protected:
  // Three current messages (details, a web link only, a subtitle and
  // nothing to open) and two in the history.
  void ReplyWithMessages() {
    // The sort orders 30, 20 and 10 fix the order in the list, highest first. TIMESTOVIEW=0 is
    // what messages 14 and 15 have in common, and they are the two the history shows. The contents
    // hold a backslash and an n as sent, not a line break.
    QStringList lines;
    lines << Message(11, QStringLiteral("New release of Ostrevia Writer"),
                     {QStringLiteral("CONTENTS=Version 8.1 brings faster start-up.\\nRead on for details."),
                      QStringLiteral("SUBTITLE=Faster, smaller, friendlier"), QStringLiteral("SORTORDER=30"),
                      QStringLiteral("SENDDATE=2024-03-01"),
                      QStringLiteral("LINK=http://www.ostrevia.example/news/releases/writer-8.1/notes.html?from=vkt")})
          << Message(12, QStringLiteral("Webinar on templates"),
                     {QStringLiteral("LINK=http://www.ostrevia.example/webinar"), QStringLiteral("SORTORDER=20"),
                      QStringLiteral("LINKCAPTION=register...")})
          << Message(13, QStringLiteral("Office closed on Friday"),
                     {QStringLiteral("SUBTITLE=Support answers again on Monday"), QStringLiteral("SORTORDER=10")})
          << Message(14, QStringLiteral("Welcome to the Vaskor Utility"),
                     {QStringLiteral("CONTENTS=Thank you for installing."), QStringLiteral("TIMESTOVIEW=0"),
                      QStringLiteral("SENDDATE=2023-11-20")})
          << Message(15, QStringLiteral("Survey"),
                     {QStringLiteral("LINK=http://www.ostrevia.example/survey"), QStringLiteral("TIMESTOVIEW=0"),
                      QStringLiteral("SENDDATE=2023-10-02")});
    ReplyToMessages(lines);
  }
  void Start() {
    LoadAndInit();
    form->show();
    StartupTick();
  }
  // Searches the current messages only, so a title from the history gives null, as does an unknown
  // one.
  std::shared_ptr<MessageFromORVServer> Current(const QString& title) const {
    for (const auto& m : *form->MessagesFromORVServer)
      if (m->title == title) return m;
    return nullptr;
  }
  // Every clickable cell as "text -> action".
  static QStringList Links(const ORVDisplayBox& box) {
    // Keeps the visible text and the action together, since they often differ: a cell may show a
    // shortened link and still act on the full one.
    QStringList links;
    for (const DisplayRow& row : box.Rows())
      for (const DisplayCell& cell : row.Cells)
        if (cell.Clickable) links << cell.Text + QStringLiteral(" -> ") + cell.EventName;
    return links;
  }
  // A separator is an image cell whose text is the image's name. The spelling must stay as it is
  // here, because RowTexts shows the same word for such a row.
  static int Separators(const ORVDisplayBox& box) {
    int n = 0;
    for (const DisplayRow& row : box.Rows())
      for (const DisplayCell& cell : row.Cells) n += cell.IsImage && cell.Text == QLatin1String("Seperator");
    return n;
  }
};

TEST_F(MessageScreens, ConnectingScreenShowsTheMastOverTheMessagePanel) {
  // There is no start-up tick, so the server is never asked and the window stays on the connecting
  // screen.
  LoadAndInit();
  form->show();
  // The animation is stepped by hand, so the screenshot does not depend on timing. After five
  // steps the second wave picture is visible and the first is hidden.
  for (int i = 0; i < 5; ++i) form->TowerGraphicsTimer_Timer();  // the second wave group on its way
  const QImage shot = Shot(QStringLiteral("window-connecting.png"));

  EXPECT_EQ(form->PatchSequenceLabel->text(), Res(116));
  EXPECT_TRUE(form->MessagesDisplayBox->Rows().isEmpty());
  EXPECT_TRUE(form->ConnectingGraphicsFrame->isVisible());
  EXPECT_TRUE(form->TowerPic[3]->isVisible());
  EXPECT_TRUE(form->WavePic[1]->isVisible());
  EXPECT_FALSE(form->WavePic[0]->isVisible());
  // The header band and the overlay's orange where the panel would be white.
  EXPECT_EQ(shot.pixelColor(320, 40), QColor(18, 12, 122));
  EXPECT_EQ(shot.pixelColor(20, 300), QColor(250, 146, 5));
  // Looks for the colour anywhere in the picture's rectangle, as the mast does not fill it and a
  // fixed point could miss.
  EXPECT_TRUE(Shows(shot, InWindow(form->TowerPic[3]), QColor(18, 12, 122))) << "the mast is drawn";
}

TEST_F(MessageScreens, ConnectFailedScreenOffersToReconnect) {
  ReplyWithMessages();
  // Comes after the scripted messages and before the start, so the very first query of the tick
  // already fails.
  FailMessageQuery();
  LoadAndInit();
  // Enters the window in the scripted window list, where the check further down looks for the call
  // that stops it being topmost.
  windows.AddOnTop(form->hwnd(), TrellanForm::WindowCaption);
  form->show();
  StartupTick();
  form->MessagesDisplayBox->Refresh();
  const QImage shot = Shot(QStringLiteral("window-connect-failed.png"));

  EXPECT_EQ(form->PatchSequenceLabel->text(), QStringLiteral("Failed to connect to the ORV server"));
  // Three rows: the explanation, an empty row and the link, which is why the link is read from row
  // 2 below.
  EXPECT_EQ(RowTexts(*form->MessagesDisplayBox), (QStringList{Res(140), QString(), Res(141)}));
  EXPECT_EQ(Links(*form->MessagesDisplayBox), QStringList{Res(141) + QStringLiteral(" -> RECONNECT")});
  const DisplayCell& reconnect = form->MessagesDisplayBox->Rows()[2].Cells[0];
  EXPECT_EQ(reconnect.FontSize, 14);
  EXPECT_TRUE(reconnect.FontBold);
  EXPECT_EQ(reconnect.FontColour, Units::Rgb(0, 0, 225));
  EXPECT_TRUE(form->WebLink->isVisible());
  EXPECT_EQ(form->WebLink->text(), QStringLiteral("www.ostrevia.example"));
  EXPECT_FALSE(form->ConnectingGraphicsFrame->isVisible());
  EXPECT_FALSE(form->DownloadButton[0]->isVisible());
  EXPECT_FALSE(form->BackButton->isVisible());
  // A failed start leaves this unset.
  EXPECT_FALSE(form->FinishedStartup);
  EXPECT_TRUE(windows.Calls.contains(
      FakeWindowList::Call{FakeWindowList::Call::Kind::SetZOrder, form->hwnd(), ZOrder::NotTopmost}));
  EXPECT_TRUE(Shows(shot, InWindow(form->MessagesDisplayBox), QColor(0, 0, 225))) << "the reconnect link";
  EXPECT_TRUE(Shows(shot, InWindow(form->WebLink), QColor(255, 255, 255))) << "the web address";
}

// A failed server step leaves the failure screen in place: the later
// screens return instead of drawing over it.
TEST_F(MessageScreens, EveryMessageScreenKeepsTheFailureScreenAfterAFailedStep) {
  ReplyWithMessages();
  Start();
  const auto details = Current(QStringLiteral("New release of Ostrevia Writer"));
  ASSERT_NE(details, nullptr);
  // The start itself succeeds, so there is a real message to open. Only the query repeated by hand
  // on the next line fails, and that failure is what the screens must respect.
  FailMessageQuery();
  form->GetMessagesFromServer();
  // Each round draws the failure screen afresh, notes its rows and title, and then calls one other
  // screen. A screen that drew over it therefore fails under its own name and does not spoil the
  // next round.
  for (const char* screen : {"list", "history", "contents"}) {
    form->ShowConnectFailedScreen();
    const QStringList failure = RowTexts(*form->MessagesDisplayBox);
    const QString title = form->MessagesTitle->text();
    if (QLatin1String(screen) == QLatin1String("list")) form->ShowMessageList();
    if (QLatin1String(screen) == QLatin1String("history")) form->ShowMessageHistory();
    if (QLatin1String(screen) == QLatin1String("contents")) form->ShowMessageContents(details, nullptr, true);
    EXPECT_EQ(RowTexts(*form->MessagesDisplayBox), failure) << screen;
    EXPECT_EQ(form->MessagesTitle->text(), title) << screen;
    EXPECT_EQ(form->PatchSequenceLabel->text(), Res(139)) << screen;
  }
}

TEST_F(MessageScreens, MessageListWithAnOfferInGreen) {
  ReplyWithMessages();
  // Normal caption, critical caption, size and a final value. With "0.5" the offer appears in
  // green under the first caption; the next test differs only in passing "1" and gets red and the
  // second caption.
  ReplyToPatches(Sequence(QStringLiteral("Version 8.1 is available"), QStringLiteral("Important fix: 8.1"), 350,
                          QStringLiteral("0.5")));
  Start();
  const QImage shot = Shot(QStringLiteral("window-messages-offer.png"));
  const ORVDisplayBox& box = *form->MessagesDisplayBox;

  EXPECT_EQ(form->MessagesTitle->text(), QStringLiteral("Messages:"));
  // Highest sort order first; three rows of messages and two separators.
  EXPECT_EQ(RowTexts(box),
            (QStringList{QStringLiteral("    |New release of Ostrevia Writer|  |") + Res(124),
                         QStringLiteral("    |    |Faster, smaller, friendlier"), QStringLiteral("Seperator"),
                         QStringLiteral("    |Webinar on templates|  |register..."), QStringLiteral("Seperator"),
                         QStringLiteral("    |Office closed on Friday"),
                         QStringLiteral("    |    |Support answers again on Monday")}));
  // Separators stand only between messages, two for three. The history differs: there one follows
  // each message, the last included.
  EXPECT_EQ(Separators(box), 2);
  // Contents win over a link: the first message has both and opens its details. The second has
  // only a link, which goes out under its own caption, and the third has neither and gets no link
  // cell.
  EXPECT_EQ(Links(box), (QStringList{Res(124) + QStringLiteral(" -> SHOW MESSAGE DETAILS"),
                                     QStringLiteral("register... -> http://www.ostrevia.example/webinar")}));
  // The cells are margin, title, gap and link, so the link is number 3.
  const DisplayCell& link = box.Rows()[0].Cells[3];
  EXPECT_TRUE(link.FontUnderline);
  EXPECT_EQ(link.FontSize, 10);
  EXPECT_EQ(link.FontColour, Units::Rgb(0, 0, 215));
  // The cell carries the same object as the message list, not a copy, so whatever a click changes
  // on it is seen there too.
  EXPECT_EQ(link.AttachedData.As<MessageFromORVServer>(), Current(QStringLiteral("New release of Ostrevia Writer")));
  const DisplayCell& subtitle = box.Rows()[1].Cells[2];
  EXPECT_EQ(subtitle.FontSize, 10);
  EXPECT_FALSE(subtitle.FontBold);
  EXPECT_FALSE(form->SHOWINGHISTORY);
  EXPECT_FALSE(form->SHOWINGHISTORYDETAILS);
  EXPECT_FALSE(form->BackButton->isVisible());
  EXPECT_TRUE(form->MessageHistoryLbl->isVisible());

  // The offer: the normal caption and the green pair.
  EXPECT_EQ(form->PatchSequenceLabel->text(), QStringLiteral("Version 8.1 is available"));
  EXPECT_EQ(form->PatchSequenceEstTimeLbl->text(), QStringLiteral("download size:350 Kbytes."));
  EXPECT_TRUE(form->DownloadButton[0]->isVisible() && form->DownloadButton[1]->isVisible());
  EXPECT_EQ(form->DownloadButton[0]->Caption(), Res(105));
  EXPECT_TRUE(form->RevisionNotesLbl->isVisible() && form->AdvancedOptionsLbl->isVisible());
  EXPECT_FALSE(form->ConnectingGraphicsFrame->isVisible());
  // Button 0 is the face and button 1 the frame around it. Four pixels in from the left at half
  // height lies on the face's fill, clear of the centred caption.
  const QRect face = InWindow(form->DownloadButton[0]);
  EXPECT_EQ(shot.pixelColor(face.left() + 4, face.center().y()), QColor(0, 128, 0));
  // One pixel inside the frame's left edge is still outside the face, so this reads the frame's
  // own darker green.
  const QRect frame = InWindow(form->DownloadButton[1]);
  EXPECT_EQ(shot.pixelColor(frame.left() + 1, frame.center().y()), QColor(0, 64, 0));
  EXPECT_TRUE(Shows(shot, face, QColor(255, 255, 255))) << "the white caption";
  EXPECT_TRUE(Shows(shot, InWindow(form->MessagesDisplayBox), QColor(0, 0, 215))) << "the link cells";
}

TEST_F(MessageScreens, ACriticalOfferShowsInRedWithItsCriticalCaption) {
  ReplyWithMessages();
  ReplyToPatches(Sequence(QStringLiteral("Version 8.1 is available"), QStringLiteral("Important fix: 8.1"), 350,
                          QStringLiteral("1")));
  Start();
  const QImage shot = Shot(QStringLiteral("window-messages-critical-offer.png"));
  EXPECT_EQ(form->PatchSequenceLabel->text(), QStringLiteral("Important fix: 8.1"));
  // The colour numbers hold red in the lowest byte, so 192 is the QColor(192, 0, 0) found in the
  // screenshot below. Under the pointer the face brightens to 255 while the frame stays at 128.
  EXPECT_EQ(form->DownloadButton[0]->FillColour(), 192u);
  EXPECT_EQ(form->DownloadButton[0]->OverFillColour(), 255u);
  EXPECT_EQ(form->DownloadButton[1]->FillColour(), 128u);
  EXPECT_EQ(form->DownloadButton[1]->OverFillColour(), 128u);
  const QRect face = InWindow(form->DownloadButton[0]);
  EXPECT_EQ(shot.pixelColor(face.left() + 4, face.center().y()), QColor(192, 0, 0));
  const QRect frame = InWindow(form->DownloadButton[1]);
  EXPECT_EQ(shot.pixelColor(frame.left() + 1, frame.center().y()), QColor(128, 0, 0));
}

TEST_F(MessageScreens, NoOfferSaysUpToDate) {
  // No replies are scripted here, so the start finds neither messages nor an offer.
  Start();
  EXPECT_EQ(form->PatchSequenceLabel->text(), QStringLiteral("Your product is up-to-date."));
  EXPECT_FALSE(form->DownloadButton[0]->isVisible());
  EXPECT_FALSE(form->RevisionNotesLbl->isVisible());
  // The captions applied at the end of the start-up tick show the history
  // link whenever the server does not hide it, even with no history.
  EXPECT_TRUE(form->MessageHistoryLbl->isVisible()) << "no history";
  EXPECT_TRUE(form->MessagesDisplayBox->Rows().isEmpty());
}

TEST_F(MessageScreens, HistoryListsEveryOldMessageAndEndsWithASeparator) {
  ReplyWithMessages();
  Start();
  form->ShowMessageHistory();
  const QImage shot = Shot(QStringLiteral("window-history.png"));
  const ORVDisplayBox& box = *form->MessagesDisplayBox;

  EXPECT_EQ(form->MessagesTitle->text(), QStringLiteral("Message History:"));
  const QString welcomeDate = GeneralFunctions::DateToString(QDateTime(QDate(2023, 11, 20), QTime(0, 0), Qt::UTC));
  const QString surveyDate = GeneralFunctions::DateToString(QDateTime(QDate(2023, 10, 2), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(RowTexts(box),
            (QStringList{QString(),
                         QStringLiteral("    |") + welcomeDate +
                             QStringLiteral("    |Welcome to the Vaskor Utility|  |") + Res(124),
                         QStringLiteral("Seperator"),
                         QStringLiteral("    |") + surveyDate + QStringLiteral("    |Survey|  |") + Res(124),
                         QStringLiteral("Seperator")}));
  EXPECT_EQ(Links(box), (QStringList{Res(124) + QStringLiteral(" -> SHOW MESSAGE DETAILS"),
                                     Res(124) + QStringLiteral(" -> http://www.ostrevia.example/survey")}));
  EXPECT_EQ(box.Rows()[1].Cells[2].FontSize, 10);
  EXPECT_EQ(box.Rows()[1].Cells[4].FontSize, 8);
  EXPECT_TRUE(form->SHOWINGHISTORY);
  EXPECT_FALSE(form->SHOWINGHISTORYDETAILS);
  EXPECT_TRUE(form->BackButton->isVisible());
  EXPECT_FALSE(form->MessageHistoryLbl->isVisible());
  EXPECT_TRUE(Shows(shot, InWindow(form->BackButton), QColor(18, 12, 122))) << "the BACK button";

  // Contents opened from the history go back to it.
  form->ShowMessageContents(form->OldMessagesFromORVServer->Item(1), nullptr, true);
  EXPECT_TRUE(form->SHOWINGHISTORYDETAILS);
}

TEST_F(MessageScreens, HistoryLinkWithoutHistoryOrWhenTheServerHidesItOnlyRepaints) {
  // The first round has no old messages; the second has two, but the server's setting hides them.
  // Both must leave the list as it was, and only the second hides the link as well.
  for (const bool hiddenByServer : {false, true}) {
    if (hiddenByServer) {
      ReplyWithMessages();
      ReplyToSettings({QStringLiteral("ShowHistory=0")});
    }
    Start();
    const QStringList list = RowTexts(*form->MessagesDisplayBox);
    form->ShowMessageHistory();
    EXPECT_EQ(RowTexts(*form->MessagesDisplayBox), list) << hiddenByServer;
    EXPECT_FALSE(form->SHOWINGHISTORY);
    EXPECT_EQ(form->MessageHistoryLbl->isVisible(), !hiddenByServer);
    // The window goes before the process state is reset, so nothing of the first round is left in
    // use. The two globals are then set again for the second round's start.
    form.reset();
    ResetProcess();
    CurrentID = Serial;
    MessageFilePath = StatusFileWindowsPath;
  }
}

TEST_F(MessageScreens, ContentsOfAMessageWithTheirShortenedLink) {
  ReplyWithMessages();
  Start();
  const auto msg = Current(QStringLiteral("New release of Ostrevia Writer"));
  ASSERT_NE(msg, nullptr);
  form->ShowMessageContents(msg, nullptr, true);
  const QImage shot = Shot(QStringLiteral("window-message-contents.png"));
  const ORVDisplayBox& box = *form->MessagesDisplayBox;

  const QString shortLink = GeneralFunctions::ShortenUrlForDisplay(msg->Link);
  EXPECT_TRUE(shortLink.endsWith(QLatin1String("...")));
  EXPECT_EQ(RowTexts(box), (QStringList{QStringLiteral("New release of Ostrevia Writer"),
                                        QStringLiteral("Faster, smaller, friendlier"), QString(), msg->Contents,
                                        QString(), Res(109) + u' ' + u'|' + shortLink}));
  EXPECT_EQ(Links(box), QStringList{shortLink + QStringLiteral(" -> ") + msg->Link});
  EXPECT_EQ(box.Rows()[0].Cells[0].FontSize, 14);
  EXPECT_EQ(box.Rows()[1].Cells[0].FontSize, 12);
  EXPECT_TRUE(box.Rows()[1].Cells[0].FontBold);
  EXPECT_FALSE(box.Rows()[3].Cells[0].FontBold);
  EXPECT_EQ(form->MessagesTitle->text(), GeneralFunctions::DateToString(msg->SendDate));
  EXPECT_TRUE(form->BackButton->isVisible());
  EXPECT_FALSE(form->SHOWINGHISTORYDETAILS);
  EXPECT_TRUE(Shows(shot, InWindow(form->MessagesDisplayBox), QColor(0, 0, 215))) << "the attached link";

  // Without ShowLink no link line; a title without subtitle shows only the contents.
  form->ShowMessageContents(msg, nullptr, false);
  EXPECT_TRUE(Links(box).isEmpty());
  msg->Subtitle.clear();
  form->ShowMessageContents(msg, nullptr, false);
  EXPECT_EQ(RowTexts(box), (QStringList{QString(), msg->Contents}));
}

TEST_F(MessageScreens, ContentsGoToAnotherDisplayButTheWindowKeepsTitleAndBack) {
  ReplyWithMessages();
  Start();
  const auto msg = Current(QStringLiteral("New release of Ostrevia Writer"));
  const QStringList list = RowTexts(*form->MessagesDisplayBox);
  ORVDisplayBox popup;
  form->ShowMessageContents(msg, &popup, false);
  // Title, subtitle, empty row and contents; with ShowLink false the second empty row and the link
  // line are left out.
  EXPECT_EQ(RowTexts(popup).size(), 4);
  EXPECT_EQ(RowTexts(*form->MessagesDisplayBox), list);
  EXPECT_TRUE(form->BackButton->isVisible());
  EXPECT_EQ(form->MessagesTitle->text(), GeneralFunctions::DateToString(msg->SendDate));
}

// A run in the background ends at the failure screen with status 3; once
// its window is on the screen, the user gets the failure screen instead.
TEST_F(MessageScreens, BackgroundRunEndsAtTheFailureScreenUnlessItsWindowShows) {
  // Stays set for the whole test. The only difference between the two halves is whether the window
  // is visible.
  AutoRun = true;
  LoadAndInit();
  // The end of the process arrives here as an exception, so the test can go on after it. If the
  // call returns normally, the line after it reports the failure.
  try {
    form->ShowConnectFailedScreen();
    ADD_FAILURE() << "the hidden automatic run went on";
  } catch (const ProcessEnded& e) {
    // The exit code is 0 even though the connection failed; the failure is told only through the
    // status file.
    EXPECT_EQ(e.code, 0);
  }
  // The file holds the digit and a closing zero byte. The length 2 is needed because QByteArray
  // would otherwise stop at the zero and compare one byte.
  EXPECT_EQ(StatusFileBytes(), QByteArray("3\0", 2));

  // Removes the first half's status, so that a file found at the end could only come from the
  // second call.
  QFile::remove(VirtualDrive::ToLinuxPath(StatusFileWindowsPath));
  form->show();
  form->ShowConnectFailedScreen();
  EXPECT_EQ(form->PatchSequenceLabel->text(), Res(139));
  EXPECT_EQ(StatusFileBytes(), QByteArray("<missing>"));
}

}  // namespace
