// A whole interactive update on the real window, driven by the mouse as a
// user would: the start-up tick and the refresh against the test server,
// then a click on DOWNLOAD. The server sends two real test patches slowly
// enough for the bar to show the remaining time; one of the maker's
// products is open until the close-products overlay asks for it to go; the
// pre-patch notice is answered with its OK button; the patches run through
// the batch runner and record the new version in the registry. A second run
// is cancelled with CANCEL while it downloads. Every screen is saved in the
// build folder's screenshots/.
#include <QFile>
#include <QLabel>
#include <QTextEdit>
#include <QTimer>
#include <functional>

#include "WindowFixture.h"
#include "controls/ORVButton.h"
#include "platform/batch/BatchRunner.h"
#include "platform/x11/ScreenPresence.h"
#include "ui/PopupMessageForm.h"

namespace {


constexpr quint32 ProductWindow = 0x5100001;

class UpdateByClicks : public WindowFixture {
 protected:
  static inline const QString Bin = QStringLiteral(VASKOR_BIN_DIR);

  void SetUp() override {
    WindowFixture::SetUp();
    // The test plays the user who answers the notice and the overlay.
    ScreenPresence::SetAvailableForTesting(true);
    NoAnimation = true;
    record = prefix.Path() + QStringLiteral("/patches-ran.txt");
    qputenv("VKT_PATCH_RECORD", record.toUtf8());

    // The product's offer (two patches to 8.2) and none for the utility.
    QFile::remove(fixtures + QStringLiteral("/cgi-bin/trlnquery.pl@OP=GETPATCHES"));
    const qint64 kbytes = QFileInfo(Bin + QStringLiteral("/vkt-patch")).size() / 1024;
    QStringList offer{QStringLiteral("BEGIN PATCHSEQUENCE"), QStringLiteral("NORMALCAPTION=Version 8.2 is available"),
                      QStringLiteral("CRITICALCAPTION=Important: 8.2")};
    for (const char* version : {"8.1", "8.2"}) {
      const QString v = QLatin1String(version);
      const QString file = QStringLiteral("w") + QString(v).remove(u'.') + QStringLiteral(".exe");
      offer << QStringLiteral("BEGIN PATCH") << QStringLiteral("TITLE=Writer ") + v
            << QStringLiteral("FILEURL=http://127.0.0.1/vktpatch/") + file << QStringLiteral("NEWVERSION=") + v
            << QStringLiteral("FILESIZE=") + QString::number(kbytes) << QStringLiteral("PRIORITY=0.5")
            << QStringLiteral("COMMANDLINEARGS=/group=PRODGROUP /version=") + v << QStringLiteral("END PATCH");
      // About two seconds a file: long enough for the data rate to be known.
      TestServer::Behaviour slow;
      slow.ChunkBytes = 16384;
      slow.ChunkDelayMs = 40;
      server.SetFile(QStringLiteral("/vktpatch/") + file, Bin + QStringLiteral("/vkt-patch"), slow);
    }
    offer << QStringLiteral("END PATCHSEQUENCE");
    WriteFixture(QStringLiteral("cgi-bin/trlnquery.pl@PC=77PC"), Reply(offer));
    WriteFixture(QStringLiteral("cgi-bin/trlnquery.pl@PC=VKT"), Reply({}));
  }
  void TearDown() override {
    EXPECT_TRUE(BatchRunner::WaitForRunnerToEnd(QStringLiteral(R"(C:\Vaskor\DownloadedPatches\run.bat)"), 30000));
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* popup = qobject_cast<PopupMessageForm*>(w); popup && !popup->done) delete popup;
    qunsetenv("VKT_PATCH_RECORD");
    ScreenPresence::SetAvailableForTesting(std::nullopt);
    WindowFixture::TearDown();
  }

  // The interactive start: the window on the screen, the start-up tick and
  // the refresh it runs.
  void Start() {
    LoadAndInit();
    windows.AddOnTop(form->hwnd(), TrellanForm::WindowCaption);
    form->show();
    StartupTick();
    ASSERT_TRUE(form->FinishedStartup);
  }

  // The user, every 20 ms while the run goes on: each step acts once, when
  // its screen is up.
  struct Step {
    QString name;
    std::function<bool()> ready;
    std::function<void()> act;
    bool done = false;
  };
  void ClickDownloadPlaying(QList<Step>& steps) {
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
      for (Step& step : steps) {
        if (step.done || !step.ready()) continue;
        step.done = true;
        Shot(QStringLiteral("update-") + step.name + QStringLiteral(".png"));
        if (step.act) step.act();
      }
    });
    user.start();
    ASSERT_TRUE(form->DownloadButton[0]->isVisible());
    Click(form->DownloadButton[0]);  // the whole run happens inside the click
    user.stop();
  }
  bool BarShowsRemainingTime() const {
    return form->ProgressBar->isVisible() && form->ProgressBarLabel[0]->text().contains(Res(145));
  }
  static PopupMessageForm* ShownPopup() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* popup = qobject_cast<PopupMessageForm*>(w); popup && popup->isVisible() && !popup->done) return popup;
    return nullptr;
  }
  QStringList PatchesRan() const {
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  static QString ProductVersion() {
    return RegistryModule::GetValueFromRegistry(Machine + QStringLiteral("Installed Groups\\PRODGROUP\\VersionString"),
                                                VarType::String, false, Variant(QString()))
        .AsString();
  }

  QString record;
};

TEST_F(UpdateByClicks, DownloadClosesTheProductRunsThePatchesAndCompletes) {
  Start();
  Shot(QStringLiteral("update-offer.png"));
  EXPECT_EQ(form->PatchSequenceLabel->text(), QStringLiteral("Version 8.2 is available"));
  windows.AddAtBottom(ProductWindow, QStringLiteral("Zivuduzodeva Command Line - report.zdv"));

  QList<Step> steps{
      {QStringLiteral("progress"), [this] { return BarShowsRemainingTime(); }, {}},
      {QStringLiteral("close-products"), [this] { return form->CloseProductFrame->isVisible(); },
       [this] { windows.Remove(ProductWindow); }},  // the user closes the product
      {QStringLiteral("prepatch-notice"), [] { return ShownPopup() != nullptr; },
       [] {
         PopupMessageForm* notice = ShownPopup();
         EXPECT_TRUE(notice->grab().save(ScreenshotPath(QStringLiteral("update-prepatch-notice-popup.png"))));
         Click(notice->OkButton[1]);
       }},
      {QStringLiteral("running"),
       [this] { return form->ProgressBar->isVisible() && form->ProgressBarLabel[0]->text() == Res(144); },
       {}},
  };
  ClickDownloadPlaying(steps);
  Shot(QStringLiteral("update-complete.png"));

  for (const Step& step : steps) EXPECT_TRUE(step.done) << step.name.toStdString() << " never showed";
  // The overlay named the product, and the user was asked in a box first.
  EXPECT_TRUE(form->CloseProductTextwindow->toPlainText().contains(QLatin1String("Cirvanta")));
  ASSERT_FALSE(boxes.Shown.isEmpty());
  EXPECT_TRUE(boxes.Shown[0].Prompt.contains(QLatin1String("Cirvanta")));
  EXPECT_TRUE(form->FORCEDUSERTOCLOSEPRODUCT);

  EXPECT_EQ(PatchesRan(), (QStringList{QStringLiteral("ran w81.exe|/group=PRODGROUP|/version=8.1"),
                                       QStringLiteral("ran w82.exe|/group=PRODGROUP|/version=8.2")}));
  EXPECT_EQ(ProductVersion(), QStringLiteral("8.2"));
  EXPECT_EQ(form->PatchSequenceLabel->text(), QStringLiteral("Update is Complete."));
  EXPECT_TRUE(RowTexts(*form->MessagesDisplayBox).contains(Res(136)));
  EXPECT_TRUE(form->BackButton->isVisible());
  EXPECT_FALSE(form->CancelButton->isVisible());
  EXPECT_FALSE(form->ProgressBar->isVisible());
  EXPECT_FALSE(form->ProgressBarTimer->Enabled());
  EXPECT_FALSE(form->CloseProductFrame->isVisible());
  EXPECT_TRUE(form->FINISHEDUPDATE);
  EXPECT_FALSE(form->PATCHINPROGRESS);
  EXPECT_EQ(form->PopupsOpenCount, 0);
}

TEST_F(UpdateByClicks, CancelDuringTheDownloadShowsUpgradeCancelled) {
  Start();
  QList<Step> steps{
      {QStringLiteral("cancel-progress"), [this] { return BarShowsRemainingTime(); },
       [this] { Click(form->CancelButton); }},
  };
  ClickDownloadPlaying(steps);
  Shot(QStringLiteral("update-cancelled.png"));

  ASSERT_TRUE(steps[0].done);
  EXPECT_EQ(form->PatchSequenceLabel->text(), QStringLiteral("Upgrade Cancelled."));
  EXPECT_TRUE(form->CANCELED);
  EXPECT_FALSE(form->PATCHINPROGRESS);
  EXPECT_FALSE(form->ProgressBar->isVisible());
  EXPECT_TRUE(form->BackButton->isVisible());
  EXPECT_FALSE(form->CancelButton->isVisible());
  EXPECT_TRUE(PatchesRan().isEmpty());
  EXPECT_EQ(ProductVersion(), QStringLiteral("v8.0"));
}

// The server resets the connection half way through the first patch, after
// the bar has shown the remaining time: the run ends on a failure screen
// (connect-failed when the runner sees the error before the transfer's end,
// else the cancelled one), with neither the frozen bar nor the timer that
// kept it painted.
TEST_F(UpdateByClicks, AConnectionResetDuringTheDownloadLeavesNoBarOnTheFailureScreen) {
  // The test answers: the file in steady pieces (never all of it), and the
  // reset once the bar shows the remaining time, so the bar has surely been
  // seen however slow the machine.
  const TestServer::Behaviour held{.Held = true, .ResetAtCut = true};
  server.SetFile(QStringLiteral("/vktpatch/w81.exe"), Bin + QStringLiteral("/vkt-patch"), held);
  QFile patch(Bin + QStringLiteral("/vkt-patch"));
  ASSERT_TRUE(patch.open(QIODevice::ReadOnly));
  const QByteArray reply = TestServer::HttpReply(200, patch.readAll(), "application/octet-stream");
  qsizetype sent = 0;
  QTimer feed;
  feed.setInterval(80);
  QObject::connect(&feed, &QTimer::timeout, [&] {
    const qsizetype piece = std::min<qsizetype>(16384, reply.size() - 1 - sent);
    if (!server.HasHeldConnection() || piece <= 0) return;
    server.SendHeld(reply.mid(sent, piece));
    sent += piece;
  });
  feed.start();
  Start();
  QList<Step> steps{
      {QStringLiteral("reset-progress"), [this] { return BarShowsRemainingTime(); }, [this] { server.CloseHeld(); }},
  };
  ClickDownloadPlaying(steps);
  Shot(QStringLiteral("update-connection-reset.png"));

  ASSERT_TRUE(steps[0].done) << "the bar never showed the remaining time";
  EXPECT_TRUE(form->PatchSequenceLabel->text() == Res(139) || form->PatchSequenceLabel->text() == Res(138))
      << form->PatchSequenceLabel->text().toStdString();
  EXPECT_FALSE(form->ProgressBar->isVisible());
  EXPECT_FALSE(form->ProgressBarTimer->Enabled());
  EXPECT_FALSE(form->CancelButton->isVisible());
  EXPECT_TRUE(PatchesRan().isEmpty());
  EXPECT_EQ(ProductVersion(), QStringLiteral("v8.0"));
}

}  // namespace
