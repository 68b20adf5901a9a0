// Closing running products before patches run (on a fake desktop, with the
// overlay's buttons pressed the way a person would, between the runner's
// pumps) and the pre-patch notice with its count of non-silent patches.
#include <QTimer>

#include "engine/PatchRunFixture.h"

namespace {

class RunningProductsTest : public PatchRunFixture {
 protected:
  void SetUp() override {
    PatchRunFixture::SetUp();
    MainWindowHandle = 42;
    desktop.AddOnTop(42, "ORV Vaskor Utility");
  }
  std::vector<ZOrder> OrdersOfTheWindow() const {
    std::vector<ZOrder> orders;
    for (const auto& call : desktop.Calls)
      if (call.Handle == 42) orders.push_back(call.Order);
    return orders;
  }
  void Offer(const QList<Part>& parts) {
    engine->BestPatchSequence = MakeSequence(parts);
    engine->PatchSequencesFromORVServer.emplace();
    engine->PatchSequencesFromORVServer->Add(engine->BestPatchSequence);
  }
  static Part Titled(const QString& title, const QString& args) { return {title, "/p/" + title, args, "9"}; }
};

TEST_F(RunningProductsTest, NoProductOpenGoesOnAtOnceAndShowsNothing) {
  EXPECT_TRUE(engine->WaitForRunningProductsToClose(false));
  // Placing windows in SetUp is not recorded as a call, so an empty list means that the wait did
  // not reorder even the utility's own window.
  EXPECT_TRUE(desktop.Calls.isEmpty());
  EXPECT_TRUE(runView.Calls.isEmpty());
  EXPECT_TRUE(boxes.Shown.isEmpty());
  EXPECT_FALSE(engine->FORCEDUSERTOCLOSEPRODUCT);
}

TEST_F(RunningProductsTest, TheUserClosesTheProductsWhileTheOverlayIsShown) {
  const struct {
    const char* title;
    QStringList windows;
    QString text;
  } cases[] = {
      {"one product",
       {"Zivuduzodeva Command Line - report.zvd"},
       "The Vaskor Utility has detected that the following Ostrevia product is running: \r\n\r\nCirvanta.  \r\n\r\n"
       "Please close this product so that patches can be installed."},
      {"two products",
       {"KVDSMessageBoxForm", "Zivuduzodeva Command Line"},
       "The Vaskor Utility has detected that the following Ostrevia products are running: \r\n\r\nCirvanta ,ORV "
       "Network Licence Server.  \r\n\r\nPlease close these products so that patches can be installed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    desktop.Calls.clear();
    boxes.Shown.clear();
    runView.Calls.clear();
    engine->FORCEDUSERTOCLOSEPRODUCT = false;
    quint32 handle = 100;
    for (const QString& title : c.windows) desktop.AddOnTop(handle++, title);
    runView.OnCloseFrame = [&] {
      QTimer::singleShot(50, [&] {
        for (quint32 h = 100; h < handle; ++h) desktop.Remove(h);
      });
    };

    EXPECT_TRUE(engine->WaitForRunningProductsToClose(false));
    EXPECT_TRUE(engine->FORCEDUSERTOCLOSEPRODUCT);
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Prompt, c.text);
    EXPECT_EQ(boxes.Shown[0].Buttons, MessageBoxes::vbOKOnly);
    EXPECT_EQ(runView.Calls,
              (QStringList{"CloseProductText|" + c.text, "ShowCloseProductFrame", "HideCloseProductFrame"}));
    // Below the products' windows while they are asked to close, topmost again after.
    const auto orders = OrdersOfTheWindow();
    ASSERT_FALSE(orders.empty());
    EXPECT_EQ(orders.front(), ZOrder::NotTopmost);
    EXPECT_EQ(orders[1], ZOrder::Bottom);
    EXPECT_EQ(orders.back(), ZOrder::Topmost);
  }
}

TEST_F(RunningProductsTest, TheCancelButtonGivesUpAndTheNoBoxVariantAsksNothing) {
  desktop.AddOnTop(100, "Pemtrix Command Line");
  runView.OnCloseFrame = [&] { QTimer::singleShot(50, [&] { engine->CancelUpgradeBtm_Press(); }); };
  // With true no box is put up. The product stays open throughout, so only the cancel button can
  // have ended the wait.
  EXPECT_FALSE(engine->WaitForRunningProductsToClose(true));
  EXPECT_FALSE(engine->FORCEDUSERTOCLOSEPRODUCT);
  EXPECT_TRUE(boxes.Shown.isEmpty());
  EXPECT_EQ(runView.Calls.last(), "HideCloseProductFrame");
  EXPECT_EQ(OrdersOfTheWindow().back(), ZOrder::Topmost);
}

TEST_F(RunningProductsTest, ProceedWhileAProductIsStillOpenAsksAgain) {
  desktop.AddOnTop(100, "Zivuduzodeva Command Line");
  runView.OnCloseFrame = [&] {
    if (runView.Count("ShowCloseProductFrame") == 1)
      QTimer::singleShot(50, [&] { engine->ProceedWithUpgradeBtn_Press(); });
    else
      QTimer::singleShot(50, [&] { desktop.Remove(100); });
  };
  EXPECT_TRUE(engine->WaitForRunningProductsToClose(false));
  EXPECT_EQ(runView.Calls.count("Beep"), 1);
  EXPECT_EQ(boxes.Shown.size(), 2);
  EXPECT_EQ(runView.Count("ShowCloseProductFrame"), 3);
  EXPECT_TRUE(engine->FORCEDUSERTOCLOSEPRODUCT);
}

TEST_F(RunningProductsTest, ThePrePatchNoticeFollowsTheCountAndTheServerSettings) {
  const struct {
    const char* title;
    QStringList settings;
    QList<Part> patches;
    const char* counts;  // "<NUMPATCHES>/<NUMNONSILENT>", empty: no notice
  } cases[] = {
      {"two of three need the user", {}, {Titled("A", "/s"), Titled("B", ""), Titled("C", "/x")}, "3/2"},
      {"all need the user", {}, {Titled("A", ""), Titled("B", ""), Titled("C", "/x")}, "3/all"},
      {"reduced interface counts as silent", {}, {Titled("A", "/qb"), Titled("B", ""), Titled("C", "")}, "3/2"},
      {"one needs the user", {}, {Titled("A", "/s"), Titled("B", ""), Titled("C", "/qn")}, ""},
      {"always shown", {"AlwaysShowPrePatchDialog=True"}, {Titled("A", "/s")}, "1/0"},
      {"disabled wins",
       {"AlwaysShowPrePatchDialog=True", "DisablePrePatchDialog=True"},
       {Titled("A", ""), Titled("B", "")},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ServerSettingsModule::ResetForTesting();
    ReplyToSettings(c.settings.isEmpty() ? QStringList{"Other=1"} : c.settings);
    engine->GetServerSettingsFromServer();
    runView.Popups.clear();
    Offer(c.patches);
    engine->NotifyOfMultipleNonSilentPatchesIfNeeded();
    if (QString(c.counts).isEmpty()) {
      EXPECT_TRUE(runView.Popups.isEmpty());
      continue;
    }
    ASSERT_EQ(runView.Popups.size(), 1);
    const QStringList counts = QString(c.counts).split('/');
    const QString text = runView.Popups[0];
    EXPECT_TRUE(text.startsWith("In order to upgrade Ostrevia Writer, a total of " + counts[0] + " patches"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("dialog windows for " + counts[1] + " of these patches.")) << text.toStdString();
    const auto& notice = *runView.LastPopup;
    EXPECT_EQ(notice.ID, 1234567);
    EXPECT_TRUE(notice.ShowOKButton);
    EXPECT_EQ(notice.DlgWindowTitle, " ");
    EXPECT_EQ(notice.Priority, 100.0f);
    EXPECT_TRUE(notice.title.isEmpty());
    EXPECT_TRUE(notice.Link.isEmpty());
  }
}

TEST_F(RunningProductsTest, ThePatchListNumbersTheTitles) {
  // The preset text shows that without an offer the list is left as it was, not emptied.
  QString list = "unchanged";
  EXPECT_EQ(engine->CountNonSilentPatches(list), 0);
  EXPECT_EQ(list, "unchanged");

  Offer({Titled("SP1", ""), Titled("SP2", "/s")});
  EXPECT_EQ(engine->CountNonSilentPatches(list), 1);
  // Both titles are listed and numbered from 1, although only SP1 counts as non-silent.
  EXPECT_EQ(list, "Patch #1  - SP1|Patch #2  - SP2");
}

}  // namespace
