// Finding running programs by window title: on a fake desktop for the
// table rules, and on a real X server for the whole way from a window to
// its handle.
#include <gtest/gtest.h>

#include <QFile>

#include "core/ProcessValues.h"
#include "core/StringTable.h"
#include "core/WindowWatchingModule.h"
#include "doubles/FakeWindowList.h"
#include "platform/x11/X11WindowList.h"
#include "support/CorePrefixTest.h"
#include "support/XvfbServer.h"

namespace {

using WindowWatchingModule::FindRunningProducts;

// Runs FindRunningProducts on a fake desktop that SetUp installs as the process-wide window list.
// The search walks the windows from the top, tries their titles against a table of pattern|name
// pairs, collects the names and reports a handle. An empty table argument selects the table kept
// as entry 179 of the string table, either the default or the server's. A last test outside the
// fixture repeats the search on a real X server and has to install and remove its window list
// itself.
class WindowWatchingTest : public CorePrefixTest {
 protected:
  void SetUp() override {
    CorePrefixTest::SetUp();
    WindowList::SetForTesting(&desktop_);
  }
  void TearDown() override {
    // Must happen before the fixture dies, because WindowList was given the address of its member
    // desktop_.
    WindowList::SetForTesting(nullptr);
    CorePrefixTest::TearDown();
  }
  // Windows are given topmost first.
  void Desktop(std::initializer_list<std::pair<quint32, QString>> windows) {
    for (const auto& [handle, title] : windows) desktop_.AddAtBottom(handle, title);
  }
  FakeWindowList desktop_;
};

TEST_F(WindowWatchingTest, TheDefaultTableReportsEachProductOnce) {
  Desktop({{1, "Pemtrix Command Line"},
           {2, "Editor"},
           {3, "Zivuduzodeva Command Line"},
           {4, "Status - kvdsMESSAGEBOXform"},
           {5, ""}});
  QString list = "stale";
  quint32 found = 0;
  EXPECT_TRUE(FindRunningProducts(list, "", found));
  EXPECT_EQ(list, "Cirvanta ,ORV Network Licence Server");
  EXPECT_EQ(found, 4u);
}

// Once window 10 has matched, the pattern is not tried on window 11. Otherwise the later match
// would take over the handle.
TEST_F(WindowWatchingTest, APatternIsUsedUpByItsFirstMatch) {
  Desktop({{10, "Database Merge"}, {11, "database merge"}, {12, "Other"}});
  QString list;
  quint32 found = 0;
  EXPECT_TRUE(FindRunningProducts(list, "Database Merge|DB", found));
  EXPECT_EQ(list, "DB");
  EXPECT_EQ(found, 10u);  // the higher one in z-order
}

// A pattern without * has to cover the whole title, so text before or after it prevents a match,
// while case and a trailing null character do not.
TEST_F(WindowWatchingTest, TitlesAreComparedWholeIgnoringCase) {
  struct Case {
    QString title;
    bool found;
  } cases[] = {
      {"ORV Vaskor Utility", true},
      {"orv vaskor utility", true},
      {"  ORV Vaskor Utility  ", true},  // blanks around the title do not count
      {QString("ORV Vaskor Utility") + QChar(0), true},
      {"ORV Vaskor Utility - Settings", false},
      {"The ORV Vaskor Utility", false},
  };
  for (const Case& c : cases) {
    FakeWindowList one;
    one.AddOnTop(7, c.title);
    // Replaces desktop_ for this pass. The next pass installs its own list, and TearDown removes
    // the last one.
    WindowList::SetForTesting(&one);
    QString list;
    quint32 found = 0;
    EXPECT_EQ(FindRunningProducts(list, "ORV Vaskor Utility|ME", found), c.found) << c.title.toStdString();
    EXPECT_EQ(found, c.found ? 7u : 0u);
    EXPECT_EQ(list, c.found ? "ME" : "");
  }
}

TEST_F(WindowWatchingTest, ALongTitleIsComparedByItsFirst99Characters) {
  const QString head = QString("Cirvanta Report ").leftJustified(99, u'x');
  Desktop({{3, head + "TAIL OF THE TITLE 120"}});
  // Guards the set-up: 99 characters of head and 21 of tail.
  ASSERT_EQ(desktop_.Windows[0].Title.size(), 120);
  QString list;
  quint32 found = 0;
  // The word starts at character 100, just behind the cut.
  EXPECT_FALSE(FindRunningProducts(list, "*tail*|T", found));
  // A pattern of exactly the 99 characters matches as a whole title, so the rest is really gone
  // before the comparison.
  EXPECT_TRUE(FindRunningProducts(list, head.toLower() + "|H", found));
  EXPECT_EQ(found, 3u);
}

TEST_F(WindowWatchingTest, OddAndMalformedTablesNeverFail) {
  Desktop({{1, "alpha [beta]"}, {2, "gamma"}});
  QString list;
  quint32 found = 0;
  // The malformed first pattern is passed over and the search goes on to find gamma. The last
  // pattern has no name behind it and is ignored, although window 1 would fit it.
  EXPECT_TRUE(FindRunningProducts(list, "[abc|BROKEN|*gam*|G|*alpha*", found));
  EXPECT_EQ(list, "G");
  EXPECT_EQ(found, 2u);
  EXPECT_FALSE(FindRunningProducts(list, "*delta*", found));
  // A search that finds nothing still clears the G left by the search before.
  EXPECT_EQ(list, "");
  // [[] is a list holding only the opening bracket, the way to ask for that character itself.
  EXPECT_TRUE(FindRunningProducts(list, "alpha [[]beta]|A", found));
  EXPECT_EQ(found, 1u);
  // A name already in the list as part of another is not added again.
  EXPECT_TRUE(FindRunningProducts(list, "*alpha*|Cirvanta 8|gamma|Cirvanta", found));
  EXPECT_EQ(list, "Cirvanta 8");
}

TEST_F(WindowWatchingTest, TheServersTableReplacesTheDefaultAndAnEmptyOneFindsNothing) {
  Desktop({{1, "Pemtrix Command Line"}, {2, "Licence Monitor"}});
  StringTable::StringOverrides().Add("*licence monitor*|Licence Monitor", "179");
  StringTable::LoadStringTable();
  QString list;
  quint32 found = 0;
  EXPECT_TRUE(FindRunningProducts(list, "", found));
  EXPECT_EQ(list, "Licence Monitor");
  EXPECT_EQ(found, 2u);

  StringTable::ResetForTesting();
  // An empty text for entry 179 counts as a table without pairs and does not bring the default
  // back.
  StringTable::StringOverrides().Add("", "179");
  StringTable::LoadStringTable();
  list = "unchanged";
  found = 99;
  EXPECT_FALSE(FindRunningProducts(list, "", found));
  // With no table to search, the function returns before it touches either result, unlike a search
  // without a match.
  EXPECT_EQ(list, "unchanged");
  EXPECT_EQ(found, 99u);
}

TEST_F(WindowWatchingTest, DebugModeWritesEveryTitleOncePerPair) {
  PlaceProgramIn("Vaskor");
  const QString file = DriveC() + "/Vaskor/ORVProductRunningDEBUG.txt";
  QFile old(file);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // Old content that must be gone afterwards: a search starts the file anew.
  old.write("from an earlier search\r\n");
  old.close();
  DebugMode = true;
  Desktop({{1, "Résumé"}, {2, ""}, {3, "Database Merge"}});
  QString list;
  quint32 found = 0;
  EXPECT_TRUE(FindRunningProducts(list, "database merge|DB|*sum*|S", found));
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // Two pairs give two lines for each title, even where one pair has already been used up, and
  // none for the window without a title. Each é is the single byte E9, not UTF-8, and lines end in
  // CR LF.
  EXPECT_EQ(written.readAll(), QByteArray("R\xe9sum\xe9\r\nR\xe9sum\xe9\r\nDatabase Merge\r\nDatabase Merge\r\n"));
}

TEST(WindowWatchingOnX, FindsAProductWindowOfAnotherProgramWithItsHandle) {
  if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  XvfbServer x;
  ASSERT_TRUE(x.IsRunning()) << x.Error().toStdString();
  TemporaryPrefix prefix;
  StringTable::ResetForTesting();
  const QString head = QString("Zivuduzodeva Command Line ").leftJustified(99, u'-');
  // 99 characters of head and 21 of tail again, now in a real window title.
  const quint32 product = x.CreateWindow(head + QString(21, u'#'));
  x.CreateWindow("Terminal");
  // This title is set only in the old X way, so the window list has to read that form too.
  const quint32 licence = x.CreateWindow("KVDSMessageBoxForm", XvfbServer::TitleKind::LegacyOnly);

  // Declared after x and so destroyed before it, while the display it was opened on still exists.
  X11WindowList desktop(x.DisplayName());
  WindowList::SetForTesting(&desktop);
  QString list;
  quint32 found = 0;
  EXPECT_TRUE(FindRunningProducts(list, "", found));
  // The window created last lies on top, so the licence window is named first and the product's
  // handle, matched later, is the one reported.
  EXPECT_EQ(list, "ORV Network Licence Server ,Cirvanta");
  EXPECT_EQ(found, product);

  found = 0;
  EXPECT_TRUE(FindRunningProducts(list, head.toLower() + "|Z", found));
  EXPECT_EQ(found, product);
  // The real title does have a # in place 100, but titles are cut at 99, so this pattern is one
  // character too long.
  EXPECT_FALSE(FindRunningProducts(list, head.toLower() + "#|Z", found));
  EXPECT_TRUE(FindRunningProducts(list, "kvdsmessageboxform|K", found));
  EXPECT_EQ(found, licence);
  // No fixture does this here, and desktop is about to go out of scope.
  WindowList::SetForTesting(nullptr);
}

}  // namespace
