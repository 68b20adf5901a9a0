// Main in this process, with a main window of the test's own that plays the
// window and the person in front of it (RecordingMainWindow): it records
// being shown, the pop-ups and the cancelled screen, and its start-up timer
// runs the engine's start-up sequence at once. The loopback test server answers;
// the end of the process is caught. Covers the automatic and quiet rules,
// the interactive run and the return from the copy, the rights test, the
// other running copy and the "nothing installed" ending.
#include <unistd.h>
#include <QFileInfo>
#include <QTimer>

#include "app/StartupModule.h"
#include "core/StatusFile.h"
#include "doubles/FakeWindowList.h"
#include "doubles/RecordingMainWindow.h"
#include "doubles/ScriptedMessageBoxProvider.h"
#include "engine/StartupFixture.h"
#include "platform/CommandLine.h"
#include "platform/ProcessEnd.h"
#include "platform/Wait.h"
#include "platform/files/InstanceLock.h"
#include "server/ORVWebTool.h"
#include "support/LockHolder.h"
#include "support/StoredRegistryValue.h"

namespace {

// Thrown by the exit hook that SetUp installs, so that an end of the process unwinds out of
// StartupModule::Main into the catch in Start, and the test program lives on.
struct Ended {
  int code;
};

const QString Line = QStringLiteral("\\s{VK1234-5678-90} \\c{0} \\m{C:%status.dat}");

QStringList MessageOf(const char* priority) { return ServerFixtures::Message(priority); }
QStringList SequenceOf(const char* priority) { return ServerFixtures::Sequence(priority); }

class StartupDispatchTest : public StartupFixture {
 protected:
  // The base fixture comes first, then the hooks that replace the process's exit, the main window
  // and the check for a person; a start made before they are in place would use the real ones.
  void SetUp() override {
    StartupFixture::SetUp();
    // The hook must not return: code behind an exit call counts on never being reached, and the
    // throw keeps that true.
    ProcessEnd::SetExitForTesting([](int code) { throw Ended{code}; });
    // Windows made by the factory write into the one shared list, which Start clears and does not
    // replace, so an earlier window never holds a stale list.
    StartupModule::SetMainWindowFactory([this] { return std::make_unique<RecordingMainWindow>(record); });
    StartupModule::SetPersonPresentCheck([] { return true; });
    // The product takes the status file as soon as it is there, so that an
    // automatic run's wait for it ends.
    product.setInterval(10);
    // The timer fires only while events are processed, so a run that waits for the file to go must
    // keep pumping them.
    QObject::connect(&product, &QTimer::timeout, [this] { TakeStatusFile(); });
    product.start();
  }
  // The hooks are global and would leak into the next test. The window list matters most: a test
  // sets it to a local object that no longer exists here. The base fixture is taken down last, in
  // reverse of SetUp.
  void TearDown() override {
    StartupModule::ResetForTesting();
    CommandLine::SetRawForTesting(QString());
    WindowList::SetForTesting(nullptr);
    ProcessEnd::SetExitForTesting({});
    ProcessEnd::ClearCallbacksForTesting();
    StartupFixture::TearDown();
  }

  // With no file there, status keeps its value, so the ticks after a take do not wipe it; a later
  // file replaces it. Removing the file is what tells a waiting run that the product has read it.
  void TakeStatusFile() {
    QFile file(VirtualDrive::ToLinuxPath(StatusFileWindowsPath));
    if (!file.open(QIODevice::ReadOnly)) return;
    status = file.readAll();
    file.close();
    file.remove();
  }
  // One start with the product's line and the switches, or with the whole
  // line: the record of the window with "returned" or "ended" last. The
  // last status the product took is in status.
  QStringList Start(const QString& switches, bool wholeLine = false) {
    // A test may make several starts in one process, so the traces of the previous one are cleared
    // before Main runs.
    ResetProcess();
    record->clear();
    // A text that no status file holds, so a start that writes no status can be told from one that
    // writes 0.
    status = "<none>";
    // A file left by the previous start would otherwise be taken as the status of this one.
    QFile::remove(VirtualDrive::ToLinuxPath(StatusFileWindowsPath));
    // For example, Start("\\quiet") gives the product's line, a space and \quiet, and an empty
    // text gives the product's line alone. With wholeLine the text stands as it is, so it names a
    // status file only if the caller put one in.
    CommandLine::SetRawForTesting(wholeLine ? switches : switches.isEmpty() ? Line : Line + u' ' + switches);
    // Only Ended is caught; another exception passes through and fails the test. "returned" means
    // that Main came back by itself, "ended" that the exit hook was called.
    try {
      StartupModule::Main();
      *record << QStringLiteral("returned");
    } catch (const Ended&) {
      *record << QStringLiteral("ended");
    }
    // A file written after the last timer tick is still on the disk, so it is fetched once more
    // before the caller looks at status.
    TakeStatusFile();
    return *record;
  }
  // The status file holds two bytes, the digit and a zero byte: "2" becomes 0x32 0x00. The zero is
  // appended separately because a QByteArray made from a C string stops before it.
  static QByteArray Digit(const char* digit) { return QByteArray(digit) + QByteArray(1, '\0'); }
  void Threshold(int value) { Store(User + QStringLiteral("Settings\\AUTORUNTHRESHOLD"), Variant::Long(value)); }

  // Shared with the windows, so the entries stay readable after a window is gone.
  RecordingMainWindow::Record record = std::make_shared<QStringList>();
  ScriptedMessageBoxProvider boxes;
  QTimer product;
  QByteArray status;
};

// One row of the rules table: the switches and the stored threshold, what the server offers (an
// empty list offers nothing), then the expected status digit and the window's record in order.
struct RuleCase {
  const char* title;
  const char* switches;
  int threshold;
  QStringList settings;
  QStringList messages;
  QStringList product;
  const char* status;
  QStringList outcome;
};

TEST_F(StartupDispatchTest, TheAutomaticAndQuietRules) {
  // The entry that opens the record of a run which gets as far as its window. The level 30 row
  // leaves it out, since that run ends before.
  const QStringList init{"init"};
  // Neighbouring rows differ in little, so that each pins one rule. At level 15 a critical message
  // alone ends the run silently, but with the pop-up level at 16 the same message pops up. At
  // level 25 patches of priority 0.5 end the run with 0, and those of priority 1 show the window
  // with 2.
  const RuleCase cases[] = {
      {"automatic, level 1, one new message: shown",
       "\\autorun",
       1,
       {},
       MessageOf("0.5"),
       {},
       "0",
       init + QStringList{"shown", "returned"}},
      {"automatic, level 1, nothing at all", "\\autorun", 1, {}, {}, {}, "0", init + QStringList{"ended"}},
      {"automatic, level 0, critical message with pop-ups",
       "\\autorun",
       0,
       {"AllowPopups=1"},
       MessageOf("1"),
       {},
       "0",
       init + QStringList{"ShowPopupMessages", "ended"}},
      {"automatic, level 0, critical message, the server allows no pop-ups",
       "\\autorun",
       0,
       {},
       MessageOf("1"),
       {},
       "0",
       init + QStringList{"shown", "returned"}},
      {"automatic, level 0, patches: shown with status 2",
       "\\autorun",
       0,
       {"AllowPopups=1"},
       MessageOf("1"),
       SequenceOf("0.5"),
       "2",
       init + QStringList{"shown", "returned"}},
      {"automatic, level 10, patches",
       "\\autorun",
       10,
       {},
       {},
       SequenceOf("0.5"),
       "2",
       init + QStringList{"shown", "returned"}},
      {"automatic, level 15, only critical messages",
       "\\autorun",
       15,
       {"AllowPopups=1"},
       MessageOf("1"),
       {},
       "0",
       init + QStringList{"ended"}},
      {"automatic, level 15, critical messages, pop-up level above",
       "\\autorun",
       15,
       {"AllowPopups=1", "AutorunThresholdForPopups=16"},
       MessageOf("1"),
       {},
       "0",
       init + QStringList{"ShowPopupMessages", "ended"}},
      {"automatic, level 25, patches not critical",
       "\\autorun",
       25,
       {},
       {},
       SequenceOf("0.5"),
       "0",
       init + QStringList{"ended"}},
      {"automatic, level 25, critical patches",
       "\\autorun",
       25,
       {},
       {},
       SequenceOf("1"),
       "2",
       init + QStringList{"shown", "returned"}},
      {"automatic, level 30: before the start-up",
       "\\autorun",
       30,
       {},
       MessageOf("1"),
       SequenceOf("1"),
       "0",
       QStringList{"ended"}},
      {"quiet, critical patches and messages",
       "\\quiet",
       1,
       {"AllowPopups=1"},
       MessageOf("1"),
       SequenceOf("1"),
       "0",
       init + QStringList{"ended"}},
      {"quiet, no critical message",
       "\\quiet",
       1,
       {"AllowPopups=1"},
       MessageOf("0.5"),
       SequenceOf("0.5"),
       "0",
       init + QStringList{"ended"}},
      {"quiet, critical messages with pop-ups",
       "\\quiet",
       1,
       {"AllowPopups=1"},
       MessageOf("1"),
       {},
       "1",
       init + QStringList{"ShowPopupMessages", "ended"}},
      {"quiet, critical messages, no pop-ups", "\\quiet", 1, {}, MessageOf("1"), {}, "1", init + QStringList{"ended"}},
      {"quiet and automatic: the quiet rules",
       "\\quiet \\autorun",
       25,
       {},
       {},
       SequenceOf("1"),
       "0",
       init + QStringList{"ended"}},
  };
  // The hive and the server outlast a row, so every row sets the threshold and all three answers,
  // the empty ones too; otherwise the offer of the row before would still be served.
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.title);
    Threshold(c.threshold);
    ServeSettings(c.settings);
    ServeMessages(c.messages);
    ServeProductSequences(c.product);
    // Start also fills status, so it has to run before the digit is compared.
    EXPECT_EQ(Start(QLatin1String(c.switches)), c.outcome);
    EXPECT_EQ(status, Digit(c.status));
  }
}

// The first start does double duty: it shows that no view is counted, and it is the recent check
// that throttles the second.
TEST_F(StartupDispatchTest, ABackgroundRunCountsNoViewsAndIsThrottledOnce) {
  ServeMessages(MessageOf("0.5"));
  Threshold(20);
  EXPECT_EQ(Start("\\autorun"), (QStringList{"init", "ended"}));
  EXPECT_EQ(
      StoredRegistryValue(RegistryHive::HKEY_CURRENT_USER, "Software\\Ostrevia\\Vaskor\\Messages\\Viewed", "7").second,
      "<missing>");

  // Checked a moment ago, once a day at most: the run ends before the server
  // is asked anything, through CloseUtility, with status 0.
  Store(ProductValue(Serial, QStringLiteral("MinTimeBetweenChecks")), QStringLiteral("1"));
  // Forgets the first start's requests, so that the count of zero below speaks for the second
  // start alone.
  server.ClearRequests();
  EXPECT_EQ(Start("\\autorun"), (QStringList{"CloseUtility", "ended"}));
  EXPECT_EQ(status, Digit("0"));
  EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(StartupDispatchTest, AnInteractiveRunReportsNothingToDoAndShowsTheWindowFirst) {
  ServeMessages(MessageOf("1"));
  ServeProductSequences(SequenceOf("1"));
  EXPECT_EQ(Start(QString()), (QStringList{"init", "shown", "returned"}));
  // Status 0 although critical patches are on offer: the same offer gives an automatic run at
  // level 25 status 2.
  EXPECT_EQ(status, Digit("0"));
  ASSERT_TRUE(StartupModule::LoadedMainWindow());
  EXPECT_TRUE(StartupModule::LoadedMainWindow()->Engine().FinishedStartup);
  EXPECT_EQ(CurrentID, Serial);
  // The user sees the messages of an interactive run: their views count.
  EXPECT_NE(
      StoredRegistryValue(RegistryHive::HKEY_CURRENT_USER, "Software\\Ostrevia\\Vaskor\\Messages\\Viewed", "7").second,
      "<missing>");
}

TEST_F(StartupDispatchTest, TheReturnFromTheCopyGoesOnWithTheProductOrShowsTheCancellation) {
  const QString programFolder = prefix.DriveC() + QStringLiteral("/Vaskor");
  // An empty file is enough, as the test only looks at whether the start removes it. It is closed
  // when the lambda returns, before Main runs.
  const auto placeCopy = [&] {
    QFile copy(programFolder + QStringLiteral("/clone.exe"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
  };
  const auto patchQueries = [this] { return RequestsFor("cgi-bin/trlnquery.pl").size(); };

  // The copy's line carries no status file; the digit comes along in l{}.
  const QString back = QStringLiteral("\\s{VK1234-5678-90} \\c{0} \\t{} \\returnclone \\noanim ");
  placeCopy();
  EXPECT_EQ(Start(back + QStringLiteral(" \\cancelclone  \\l{2}"), true),
            (QStringList{"init", "shown", "ShowCancelMessage", "returned"}));
  EXPECT_FALSE(QFileInfo::exists(programFolder + QStringLiteral("/clone.exe")));
  EXPECT_EQ(patchQueries(), 0);
  EXPECT_EQ(LastStatusCode, 2);
  EXPECT_EQ(status, "<none>");

  // Not cancelled: the download command runs with the product's sequence
  // (the server offers none here, so it ends without a patch run).
  placeCopy();
  server.ClearRequests();
  // The record looks like that of a plain interactive run; the patch query below is what shows
  // that the download command ran.
  EXPECT_EQ(Start(back + QStringLiteral(" \\l{2}"), true), (QStringList{"init", "shown", "returned"}));
  EXPECT_FALSE(QFileInfo::exists(programFolder + QStringLiteral("/clone.exe")));
  EXPECT_GE(patchQueries(), 1);
  EXPECT_FALSE(StartupModule::LoadedMainWindow()->Engine().PATCHINPROGRESS);
}

TEST_F(StartupDispatchTest, NothingInstalledEndsWithStatusThree) {
  RegistryHive::HKEY key = 0;
  ASSERT_EQ(RegistryHive::OpenKey(RegistryHive::HKEY_LOCAL_MACHINE, "Software\\Ostrevia\\Vaskor",
                                  RegistryHive::KEY_ALL_ACCESS, &key),
            RegistryHive::ERROR_SUCCESS);
  // Removes the product that the fixture registered, so that the start finds none.
  RegistryHive::DeleteKey(key, "Installed Products\\" + Serial);
  RegistryHive::CloseKey(key);

  EXPECT_EQ(Start(QString()), QStringList{"ended"});
  EXPECT_EQ(status, Digit("3"));
  ASSERT_EQ(boxes.Shown.size(), 1);
  EXPECT_EQ(boxes.Shown[0].Prompt, StringTable::LoadedString(177));

  // Emptied so that the check below proves that the quiet start showed no box of its own.
  boxes.Shown.clear();
  EXPECT_EQ(Start("\\quiet"), QStringList{"ended"});
  EXPECT_EQ(status, Digit("3"));
  EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST_F(StartupDispatchTest, WithoutRightsOnTheMachineKeyTheRunEndsWithStatusZero) {
  // The mark belongs in the prefix folder, one level above drive C. It stays there for both
  // starts, which differ only in the box: the automatic one ends without it.
  QFile mark(prefix.DriveC() + QStringLiteral("/../machine.readonly"));
  ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  mark.close();
  EXPECT_EQ(Start(QString()), QStringList{"ended"});
  EXPECT_EQ(status, Digit("0"));
  ASSERT_EQ(boxes.Shown.size(), 1);
  EXPECT_EQ(boxes.Shown[0].Prompt, StringTable::LoadedString(199));
  EXPECT_EQ(boxes.Shown[0].Buttons, MessageBoxes::vbCritical | MessageBoxes::vbOKOnly);
  EXPECT_EQ(boxes.Shown[0].Title, ConstantsModule::ApplicationTitle);

  boxes.Shown.clear();
  EXPECT_EQ(Start("\\autorun"), QStringList{"ended"});
  EXPECT_EQ(status, Digit("0"));
  EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST_F(StartupDispatchTest, AnotherRunningCopyIsBroughtToTheFrontUnlessThisIsTheCopyChain) {
  // The utility's window is added first and so lies beneath the other one; the start has to find
  // it by its title and raise it.
  FakeWindowList desktop;
  desktop.AddOnTop(0x600001, QStringLiteral("ORV Vaskor Utility"));
  desktop.AddOnTop(0x500001, QStringLiteral("Cirvanta 8"));
  WindowList::SetForTesting(&desktop);

  EXPECT_EQ(Start(QString()), QStringList{"ended"});
  EXPECT_EQ(status, Digit("0"));
  // Needed before last(), which must not be called on an empty list.
  ASSERT_FALSE(desktop.Calls.isEmpty());
  EXPECT_EQ(desktop.Calls.last(),
            (FakeWindowList::Call{FakeWindowList::Call::Kind::SetZOrder, 0x600001, ZOrder::Topmost}));

  // The other window is still listed, yet this start goes on: \returnclone lifts the rule that a
  // second copy ends.
  EXPECT_EQ(Start("\\returnclone \\noanim"), (QStringList{"init", "shown", "returned"}));
}

TEST_F(StartupDispatchTest, ACopyWithoutAWindowToFindIsFoundByItsLock) {
  if (!LockHolder::Available()) GTEST_SKIP() << "no flock tool";
  LockHolder other;
  // The lock's file name carries the user id, so the holder must use the id of this process to
  // stand for another copy of the same user.
  ASSERT_TRUE(other.Start(VirtualDrive::PrefixFolder() + QStringLiteral("/locks/utility-%1.lock").arg(::getuid())));
  // The holder is a process of its own; the start may only begin once its lock is seen, or it
  // would run as the first copy.
  ASSERT_TRUE(Wait::PumpUntil([] { return InstanceLock::HeldByAnotherProcess(); }, 10000));
  EXPECT_EQ(Start("\\quiet"), QStringList{"ended"});
  EXPECT_EQ(status, Digit("0"));
  EXPECT_EQ(server.RequestCount(), 0);

  // With the lock gone the same switches reach the window, which shows that the lock alone had
  // stopped the start before.
  other.End();
  EXPECT_EQ(Start("\\quiet"), (QStringList{"init", "ended"}));
}

}  // namespace
