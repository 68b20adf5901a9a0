// Message boxes with the main window's title and layer, and the help file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <QWidget>
#include <QWindow>

#include "core/GlobalsModule.h"
#include "core/ProcessValues.h"
#include "core/StringTable.h"
#include "doubles/FakeWindowList.h"
#include "doubles/ScriptedMessageBoxProvider.h"
#include "platform/Wait.h"
#include "support/CorePrefixTest.h"

namespace {

using namespace MessageBoxes;
using GlobalsModule::ShowMessageBox;

class GlobalsModuleTest : public CorePrefixTest {
 protected:
  // The provider's callbacks may refer to locals of the test that set them, and both hooks are
  // shared by the process, so they are taken out before the next test.
  void TearDown() override {
    GlobalsModule::SetMainWindowProvider({});
    WindowList::SetForTesting(nullptr);
    CorePrefixTest::TearDown();
  }
  // Shown lists the boxes in the order they were asked for. Answers is a queue of replies; with
  // nothing queued, an OK box returns vbOK.
  ScriptedMessageBoxProvider boxes_;
};

// The title is compared with the word exactly. A different case or a leading blank makes it an
// ordinary title, shown unchanged.
TEST_F(GlobalsModuleTest, OnlyTheExactDefaultWordTakesTheMainWindowsTitle) {
  EXPECT_EQ(ShowMessageBox("a", vbOKOnly, "/DEFAULT/"), vbOK);
  // The three callbacks give the window's title, whether it is visible, and its handle, in that
  // order. Those not needed may be left empty.
  GlobalsModule::SetMainWindowProvider({[] { return QString("ORV Vaskor Utility"); }, {}, {}});
  boxes_.Answers.enqueue(vbNo);
  EXPECT_EQ(ShowMessageBox("b", vbYesNo, "/DEFAULT/"), vbNo);
  ShowMessageBox("c", vbOKOnly, "/default/");
  ShowMessageBox("d", vbOKOnly, " /DEFAULT/");
  ASSERT_EQ(boxes_.Shown.size(), 4);
  EXPECT_EQ(boxes_.Shown[0].Title, "Vaskor Utility");  // before any main window: resource string 101
  EXPECT_EQ(boxes_.Shown[1].Title, "ORV Vaskor Utility");
  EXPECT_EQ(boxes_.Shown[1].Buttons, vbYesNo);
  EXPECT_EQ(boxes_.Shown[2].Title, "/default/");
  EXPECT_EQ(boxes_.Shown[3].Title, " /DEFAULT/");
}

TEST_F(GlobalsModuleTest, AHiddenMainWindowKeepsItsLayer) {
  FakeWindowList windows;
  windows.AddOnTop(5, "main");
  WindowList::SetForTesting(&windows);
  MainWindowHandle = 5;
  GlobalsModule::SetMainWindowProvider({{}, [] { return false; }, {}});
  ShowMessageBox("quiet run", vbOKOnly, "/DEFAULT/");
  EXPECT_TRUE(windows.Calls.isEmpty());

  // Visible: out of the layer for the box, back into it afterwards.
  GlobalsModule::SetMainWindowProvider({{}, [] { return true; }, {}});
  ShowMessageBox("shown", vbOKOnly, "/DEFAULT/");
  using K = FakeWindowList::Call::Kind;
  EXPECT_EQ(windows.Calls,
            (QVector<FakeWindowList::Call>{{K::SetZOrder, 5, ZOrder::NotTopmost}, {K::SetZOrder, 5, ZOrder::Topmost}}));
  MainWindowHandle = 0;
}

// Uses a real widget and no fake window list, so the layer is read from the flags of the native
// window.
TEST_F(GlobalsModuleTest, AVisibleMainWindowLeavesTheTopmostLayerWhileTheBoxIsOpen) {
  QWidget main;
  main.setWindowTitle("stand-in main window");
  main.setGeometry(30, 40, 300, 200);
  main.show();
  // show() returns before the window is on screen, and windowHandle() is null until the native
  // window exists, so the test waits up to five seconds for both.
  ASSERT_TRUE(Wait::PumpUntil([&] { return main.windowHandle() && main.windowHandle()->isExposed(); }, 5000));
  const quint32 handle = static_cast<quint32>(main.winId());
  GlobalsModule::SetMainWindowProvider(
      {[] { return QString("Vaskor"); }, [&] { return main.isVisible(); }, [=] { return handle; }});
  auto onTop = [&] { return main.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); };

  // Starts as true, so the check further down also fails if the callback is not run at all.
  bool onTopDuringBox = true;
  // Runs in place of the open box, the one moment when the lowered layer can be observed. Its
  // return value becomes the user's answer.
  boxes_.OnMessageBox = [&](const ScriptedMessageBoxProvider::Box&) {
    onTopDuringBox = onTop();
    return vbYes;
  };
  // Made topmost afterwards even though it was not before.
  ASSERT_FALSE(onTop());
  EXPECT_EQ(ShowMessageBox("Closing the Vaskor Utility now will cancel your upgrade.", vbYesNo, "/DEFAULT/"), vbYes);
  EXPECT_FALSE(onTopDuringBox);
  EXPECT_TRUE(onTop());
  // The widget keeps its own copy of the flags. It has to agree with the native window's, or a
  // later change through the widget would undo the layer.
  EXPECT_TRUE(main.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  // This round starts with the window already topmost, where the first started from the normal
  // layer. Both must end the same way.
  onTopDuringBox = true;
  EXPECT_EQ(ShowMessageBox("again", vbYesNo, "/DEFAULT/"), vbYes);
  EXPECT_FALSE(onTopDuringBox);
  EXPECT_TRUE(onTop());
  // Changing a widget's flags through Qt can hide the window or make it anew, so being still
  // visible at the same place and size is part of the contract.
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(main.geometry(), QRect(30, 40, 300, 200));
}

// The program folder has no help file in it, so a plain OK box replaces the viewer.
TEST_F(GlobalsModuleTest, AMissingHelpFileIsReportedUnderTheMainWindowsTitle) {
  PlaceProgramIn("Vaskor");
  GlobalsModule::SetMainWindowProvider({[] { return QString("Vaskor Utility"); }, {}, {}});
  GlobalsModule::ShowHelpFile();
  ASSERT_EQ(boxes_.Shown.size(), 1);
  EXPECT_EQ(boxes_.Shown[0].Prompt, "Vaskor help file not found.");
  EXPECT_EQ(boxes_.Shown[0].Buttons, vbOKOnly);
  EXPECT_EQ(boxes_.Shown[0].Title, "Vaskor Utility");
}

TEST_F(GlobalsModuleTest, TheHelpFileOpensInTheDesktopsViewerWhateverTheCaseOfItsName) {
  PlaceProgramIn("Vaskor");
  const QString help = DriveC() + "/Vaskor/vkt.HLP";
  // Opening for writing is enough to create the file; its content does not matter, since the
  // viewer is replaced.
  QFile(help).open(QIODevice::WriteOnly);
  // The desktop's opener is a stand-in that notes what it was asked to open.
  const QString bin = DriveC() + "/bin";
  QDir().mkpath(bin);
  const QString noted = DriveC() + "/opened.txt";
  QFile opener(bin + "/xdg-open");
  ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
  // The script writes to a side file and then renames it. The test polls for the final name, and
  // without the rename it could read the file before the path was in it.
  opener.write("#!/bin/sh\necho \"$1\" > \"" + noted.toUtf8() + ".tmp\" && mv \"" + noted.toUtf8() + ".tmp\" \"" +
               noted.toUtf8() + "\"\n");
  opener.close();
  opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", bin.toUtf8() + ":" + path);

  GlobalsModule::ShowHelpFile();
  qputenv("PATH", path);
  EXPECT_TRUE(boxes_.Shown.isEmpty());
  // The opener is a separate process, so its note can arrive after ShowHelpFile has returned.
  ASSERT_TRUE(Wait::PumpUntil([&] { return QFile::exists(noted); }, 10000));
  QFile result(noted);
  ASSERT_TRUE(result.open(QIODevice::ReadOnly));
  // The path passed on carries the spelling found on disk, vkt.HLP, which a host that
  // distinguishes case needs. trimmed() removes the newline that echo adds.
  EXPECT_EQ(QString::fromUtf8(result.readAll()).trimmed(), help);
}

}  // namespace
