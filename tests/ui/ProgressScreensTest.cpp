// The main window during a patch run: the progress bar's fraction and its
// two-coloured text, the 25 ms repaint timer, the cancelled screen, the
// close-running-products overlay and its two answers, and the debug button,
// with screenshots of each screen in the build folder's screenshots/.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <cmath>
#include <functional>

#include "WindowFixture.h"
#include "controls/ORVButton.h"
#include "platform/Wait.h"

namespace {


class ProgressScreens : public WindowFixture {
 protected:
  void ShowRunScreen() {
    LoadAndInit();
    form->show();
    StartupTick();
    form->HideConnectingGraphics();
    // What the runner puts up when a run starts.
    form->SetProgressBarVisible(true);
    form->SetDownloadButtonVisible(false);
    form->SetPatchSequenceLabelCaption(Res(111));
    form->SetProgressBarValueBackColour(0xFED056);
    form->MessagesDisplayBoxDeleteAll();
    form->SetMessagesDisplayBoxDefaultFontBold(true);
    form->SetMessagesDisplayBoxDefaultFontSize(14);
    form->MessagesDisplayBoxAppend(Res(129));
    form->MessagesDisplayBoxRefresh();
  }
  // The filled part's width in twips.
  double FilledTwips() const { return form->ProgressBarValue->width() * 15.0; }
};

// Between the two ends of the bar the filled part grows with the fraction;
// outside them the caller's variable is clamped as well.
TEST_F(ProgressScreens, FractionIsClampedAndFillsTheBarBetweenItsMargins) {
  ShowRunScreen();
  const double inner = 8820 - 2 * 90;  // twips between the margins
  const struct {
    float given, kept;
  } cases[] = {{0.0f, 0.01f}, {-0.5f, 0.01f}, {std::nanf(""), 0.01f}, {0.25f, 0.25f}, {0.5f, 0.5f},
               {1.0f, 1.0f},  {1.5f, 1.0f}};
  for (const auto& c : cases) {
    float fraction = c.given;
    form->SetProgressBarFraction(fraction);
    EXPECT_EQ(fraction, c.kept) << c.given;
    EXPECT_NEAR(FilledTwips(), inner * c.kept, 15) << c.given;
  }
  // Full: the filled part ends as far from the right end as it starts from the left.
  float full = 1.0f;
  form->SetProgressBarFraction(full);
  EXPECT_EQ(form->ProgressBar->width() - form->ProgressBarValue->geometry().right() - 1, form->ProgressBarValue->x());
  EXPECT_EQ(form->ProgressBarValue->x(), 6);
  EXPECT_EQ(form->ProgressBarValue->y(), 2);
}

// One text for both labels: black over the filled part, white over the rest.
TEST_F(ProgressScreens, BarTextReadsBlackOverTheFilledPartAndWhiteOverTheRest) {
  ShowRunScreen();
  const QString text = Res(110) + QStringLiteral("   ") + Res(145) + QStringLiteral(" 02 ") + Res(119);
  form->SetProgressBarText(text);
  float half = 0.5f;
  form->SetProgressBarFraction(half);
  EXPECT_EQ(form->ProgressBarLabel[0]->text(), text);
  EXPECT_EQ(form->ProgressBarLabel[1]->text(), text);
  const QImage shot = Shot(QStringLiteral("window-progress.png"));

  const QRect bar = InWindow(form->ProgressBar);
  const QRect filled = InWindow(form->ProgressBarValue);
  const QRect empty(filled.right() + 1, bar.top(), bar.right() - filled.right(), bar.height());
  EXPECT_TRUE(Shows(shot, filled, QColor(0x56, 0xD0, 0xFE))) << "the filled part's colour";
  EXPECT_TRUE(Shows(shot, filled, QColor(0, 0, 0))) << "black text over the filled part";
  EXPECT_FALSE(Shows(shot, filled, QColor(255, 255, 255)));
  EXPECT_TRUE(Shows(shot, empty, QColor(18, 12, 122))) << "the bar's dark blue";
  EXPECT_TRUE(Shows(shot, empty, QColor(255, 255, 255))) << "white text over the rest";
  EXPECT_EQ(form->PatchSequenceLabel->text(), Res(111));
  EXPECT_FALSE(form->DownloadButton[0]->isVisible());
}

// The timer is off until a run switches it on; then it keeps the front
// panel painted every 25 ms.
TEST_F(ProgressScreens, RepaintTimerPaintsTheFrontPanelWhileOn) {
  ShowRunScreen();
  EXPECT_EQ(form->ProgressBarTimer->Interval(), 25);
  form.reset();
  LoadAndInit();
  EXPECT_FALSE(form->ProgressBarTimer->Enabled());
  form->show();
  Wait::PumpUntil([] { return false; }, 100);

  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      paints += e->type() == QEvent::Paint;
      return false;
    }
  } counter;
  form->PatchSequenceFrame->installEventFilter(&counter);
  form->SetProgressBarTimerEnabled(true);
  EXPECT_TRUE(Wait::PumpUntil([&] { return counter.paints >= 4; }, 5000));
  form->SetProgressBarTimerEnabled(false);
  form->PatchSequenceFrame->removeEventFilter(&counter);
}

struct CancelCase {
  bool patchFailed;
  const char* shot;
};
class CancelScreen : public ProgressScreens, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelScreen, EndsTheRunAndLetsBackAskTheServerAgain) {
  ShowRunScreen();
  form->SetProgressBarTimerEnabled(true);
  form->SetCancelButtonVisible(true);
  form->SetBackButtonVisible(false);
  form->SetMessagesTitleCaption(QStringLiteral("Downloading"));
  form->PATCHFAILEDTOUPGRADEVERSION = GetParam().patchFailed;
  form->CANCELED = false;
  form->ShowCancelMessage();
  Shot(QLatin1String(GetParam().shot));

  EXPECT_FALSE(form->ProgressBar->isVisible());
  EXPECT_FALSE(form->ProgressBarTimer->Enabled());
  EXPECT_EQ(form->MessagesTitle->text(), QString());
  EXPECT_EQ(form->PatchSequenceLabel->text(), QStringLiteral("Upgrade Cancelled."));
  const QStringList expected{QString(), GetParam().patchFailed ? Res(180) : QString()};
  EXPECT_EQ(RowTexts(*form->MessagesDisplayBox), expected);
  if (GetParam().patchFailed) {
    const DisplayCell& cell = form->MessagesDisplayBox->Rows()[1].Cells[0];
    EXPECT_EQ(cell.FontSize, 14);
    EXPECT_FALSE(cell.FontBold) << "the template starts plain again";
    EXPECT_FALSE(cell.BackTransparent);
  }
  EXPECT_FALSE(form->DownloadButton[0]->isVisible() || form->DownloadButton[1]->isVisible());
  EXPECT_TRUE(form->BackButton->isVisible());
  EXPECT_FALSE(form->CancelButton->isVisible());
  EXPECT_TRUE(form->CANCELED) << "also when a failure, not the user, stopped the run";
}

INSTANTIATE_TEST_SUITE_P(Runs, CancelScreen,
                         ::testing::Values(CancelCase{false, "window-cancelled.png"},
                                           CancelCase{true, "window-cancelled-patch-failed.png"}),
                         [](const auto& info) {
                           return std::string(info.param.patchFailed ? "APatchFailed" : "NoPatchFailed");
                         });

// A run that loses its server mid-download ends on the connect-failed
// screen: the bar, frozen at its last remaining time, goes with the run.
TEST_F(ProgressScreens, TheConnectFailedScreenEndsTheBarOfARun) {
  ShowRunScreen();
  form->SetProgressBarTimerEnabled(true);
  form->SetCancelButtonVisible(true);
  form->SetProgressBarText(Res(110) + QStringLiteral("   Est. Time Remaining: 02 minutes"));
  form->ShowConnectFailedScreen();
  const QImage shot = Shot(QStringLiteral("window-download-connect-failed.png"));

  EXPECT_EQ(form->PatchSequenceLabel->text(), Res(139));
  EXPECT_FALSE(form->ProgressBar->isVisible());
  EXPECT_FALSE(form->ProgressBarTimer->Enabled());
  EXPECT_FALSE(form->CancelButton->isVisible());
  // Neither the bar's filled part (0xFED056) nor its dark blue frame is drawn.
  EXPECT_FALSE(Shows(shot, InWindow(form->ProgressBar), QColor(86, 208, 254))) << "the bar's filled part";
  EXPECT_FALSE(Shows(shot, InWindow(form->ProgressBar), QColor(18, 12, 122))) << "the bar's frame";
}

// The overlay over the window while the maker's products run; each of its
// buttons hides it, and the runner's wait reads the answer.
TEST_F(ProgressScreens, CloseProductsOverlayAndItsTwoAnswers) {
  ShowRunScreen();
  const QString text = Res(193)
                           .replace(QLatin1String("<LISTOFPRODUCTSRUNNING>"), QLatin1String("Ostrevia Writer"))
                           .replace(QLatin1String("\\n"), QLatin1String("\r\n"));
  form->SetCloseProductTextwindowText(text);
  form->ShowCloseProductFrame();
  EXPECT_EQ(form->CloseProductFrame->geometry(), QRect(3, 88, 630, 386));
  EXPECT_TRUE(form->CloseProductFrame->isVisible());
  EXPECT_FALSE(form->CloseProductTextwindow->toPlainText().contains(u'\r'));
  EXPECT_TRUE(form->CloseProductTextwindow->toPlainText().contains(QLatin1String("Ostrevia Writer")));
  EXPECT_EQ(form->ProceedWithUpgradeBtn->Caption(), Res(175));
  EXPECT_EQ(form->CancelUpgradeBtm->Caption(), Res(174));
  Shot(QStringLiteral("window-close-products.png"));

  for (ORVButton* button : {form->ProceedWithUpgradeBtn, form->CancelUpgradeBtm}) {
    form->ShowCloseProductFrame();
    Click(button);
    EXPECT_FALSE(form->CloseProductFrame->isVisible()) << button->Caption().toStdString();
  }
}

// The runner's wait on the overlay reads the buttons' answer: giving up
// ends the wait with False; the proceed button while the product is still
// open asks again, and the product's end lets the run go on.
TEST_F(ProgressScreens, TheRunnersWaitTakesTheOverlaysAnswer) {
  ShowRunScreen();
  const quint32 product = 0x5100002;
  windows.AddAtBottom(product, QStringLiteral("Zivuduzodeva Command Line"));
  int shown = 0;
  QTimer user;
  user.setInterval(20);
  std::function<void()> next;
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!form->CloseProductFrame->isVisible()) return;
    ++shown;
    next();
  });
  user.start();
  next = [&] { Click(form->CancelUpgradeBtm); };
  EXPECT_FALSE(form->Engine->WaitForRunningProductsToClose(true));
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(form->CloseProductFrame->isVisible());

  shown = 0;
  next = [&] {
    if (shown == 1)
      Click(form->ProceedWithUpgradeBtn);  // too early: asked again
    else
      windows.Remove(product);
  };
  EXPECT_TRUE(form->Engine->WaitForRunningProductsToClose(true));
  EXPECT_GE(shown, 2);
  EXPECT_FALSE(form->CloseProductFrame->isVisible());
  EXPECT_TRUE(form->FORCEDUSERTOCLOSEPRODUCT);
  user.stop();
}

TEST_F(ProgressScreens, DebugButtonAbandonsTheDownloadUnderWay) {
  LoadAndInit();
  form->DEBUGSKIP = false;
  form->DebugButton->click();
  EXPECT_TRUE(form->DEBUGSKIP);
}

}  // namespace
