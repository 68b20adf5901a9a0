// Message blocks of the GETMSG reply and the per-user view and click
// counters they keep in the registry (real hive files in a temporary prefix).
#include <gtest/gtest.h>

#include <QFile>

#include "core/RegistryModule.h"
#include "core/StringTable.h"
#include "core/Variant.h"
#include "server/MessageFromORVServer.h"
#include "support/CorePrefixTest.h"

namespace {
class MessageFromORVServerTest : public CorePrefixTest {
 protected:
  // A record fed the lines as the message query does, views counted.
  static MessageFromORVServer Read(const QStringList& lines, bool dontCount = false) {
    MessageFromORVServer m;
    for (const QString& l : lines) m.ProcessInput(l, dontCount);
    return m;
  }
  static QStringList Block(const QStringList& keys) {
    return QStringList{"BEGIN MESSAGE"} + keys + QStringList{"END MESSAGE"};
  }
  static Variant Counter(const QString& kind, const QString& id) {
    return RegistryModule::GetValueFromRegistry(ConstantsModule::UserBaseKey + "Messages\\" + kind + "\\" + id,
                                                VarType::Long, false);
  }
  static QDateTime Day2000(int plusDays) {
    return QDateTime(QDate(2000, 1, 1).addDays(plusDays), QTime(0, 0), Qt::UTC);
  }
};
}  // namespace

TEST_F(MessageFromORVServerTest, NewAndOpenedRecords) {
  MessageFromORVServer fresh;
  EXPECT_EQ(fresh.ID, 0);
  EXPECT_EQ(fresh.SortOrder, 0);
  EXPECT_EQ(DateToOle(fresh.SendDate), 0);
  EXPECT_FALSE(fresh.done);

  const MessageFromORVServer m = Read({"BEGIN MESSAGE"});
  EXPECT_EQ(m.ID, -1);
  EXPECT_EQ(m.LinkCaption, StringTable::GetResourceString(124));
  EXPECT_EQ(m.TimesToView, 1000000);
  EXPECT_EQ(m.TimesToClick, 1);
  EXPECT_EQ(m.SortOrder, -1E15);
  EXPECT_FALSE(m.done);
}

TEST_F(MessageFromORVServerTest, KeyLines) {
  const MessageFromORVServer m = Read(Block({
      "TITLE=Big news", "SUBTITLE=for you", "CONTENTS=one\\ntwo\\Nthree", "LINK=  http://www.ostrevia.com/a  ",
      "LINKCAPTION=read it", "PRIORITY=0.95xyz", "TIMESTOVIEW=3", "TIMESTOCLICK=2.5", "SORTORDER=-2.25",
      "title=ignored, keys are upper case", "FOO=ignored",
      "TITLE=Bigger news",  // the last one wins
  }));
  EXPECT_TRUE(m.done);
  EXPECT_FALSE(m.DefectiveMessage);
  EXPECT_EQ(m.title, "Bigger news");
  EXPECT_EQ(m.Subtitle, "for you");
  EXPECT_EQ(m.Contents, "one\r\ntwo\r\nthree");
  EXPECT_EQ(m.Link, "http://www.ostrevia.com/a");
  EXPECT_EQ(m.LinkCaption, "read it");
  EXPECT_EQ(m.Priority, 0.95f);
  EXPECT_EQ(m.TimesToView, 3);
  EXPECT_EQ(m.TimesToClick, 2);  // halves to even
  EXPECT_EQ(m.SortOrder, -2.25);
}

TEST_F(MessageFromORVServerTest, NumbersThatDoNotReadLeaveTheField) {
  const MessageFromORVServer m = Read(Block({
      "TITLE=t",
      "PRIORITY=abc",
      "TIMESTOVIEW=many",
      "TIMESTOCLICK=1e10",
      "SORTORDER=soon",
      "ID=abc",
  }));
  EXPECT_EQ(m.Priority, 0);  // no number at the start reads as 0
  EXPECT_EQ(m.TimesToView, 1000000);
  EXPECT_EQ(m.TimesToClick, 1);
  EXPECT_EQ(m.SortOrder, -1E15);
  EXPECT_EQ(m.ID, -1);
  EXPECT_EQ(m.TimesViewed, 0);
}

TEST_F(MessageFromORVServerTest, TitleFromContentsOrLink) {
  const struct {
    QStringList keys;
    QString title, contents;
    bool defective;
  } cases[] = {
      {{"CONTENTS=  just this  "}, "just this", "", false},
      {{"LINK= http://a.com/x "}, "http://a.com/x", "", false},
      {{"CONTENTS=   ", "LINK=http://a.com"}, "http://a.com", "   ", false},
      {{"TITLE=   ", "CONTENTS=body"}, "body", "", false},
      {{"SUBTITLE=only a subtitle"}, "", "", true},
      {{}, "", "", true},
  };
  for (const auto& c : cases) {
    const MessageFromORVServer m = Read(Block(c.keys));
    EXPECT_EQ(m.title, c.title) << c.keys.join('|').toStdString();
    EXPECT_EQ(m.Contents, c.contents) << c.keys.join('|').toStdString();
    EXPECT_EQ(m.DefectiveMessage, c.defective) << c.keys.join('|').toStdString();
  }
}

TEST_F(MessageFromORVServerTest, BlockEndsOnceAndOnlyAtEnd) {
  // Without the closing line nothing is settled.
  const MessageFromORVServer open = Read({"BEGIN MESSAGE", "CONTENTS=body"});
  EXPECT_FALSE(open.done);
  EXPECT_EQ(open.title, "");
  EXPECT_EQ(open.Contents, "body");
  // After it, every line is ignored, a new opening line included.
  const MessageFromORVServer closed =
      Read({"BEGIN MESSAGE", "TITLE=first", "END MESSAGE", "TITLE=second", "BEGIN MESSAGE", "ID=5"});
  EXPECT_TRUE(closed.done);
  EXPECT_EQ(closed.title, "first");
  EXPECT_EQ(closed.ID, -1);
}

TEST_F(MessageFromORVServerTest, SortOrderFromSendDate) {
  const struct {
    QStringList keys;
    double sortOrder;
    QDateTime sendDate;
  } cases[] = {
      {{"SENDDATE=2000-01-01"}, 0, Day2000(0)},
      {{"SENDDATE=" + Day2000(10000).date().toString("yyyy-MM-dd")}, -1, Day2000(10000)},
      {{"SENDDATE=1/1/2000"}, 0, Day2000(0)},
      {{"SORTORDER=5", "SENDDATE=2000-01-01"}, 5, Day2000(0)},
      {{"SENDDATE=2000-01-01", "SORTORDER=5"}, 5, Day2000(0)},
      // An unreadable date is day 0, and the order follows from it.
      {{"SENDDATE=someday"}, 3.6526, OleToDate(0)},
  };
  for (const auto& c : cases) {
    const MessageFromORVServer m = Read(Block(QStringList{"TITLE=t"} + c.keys));
    EXPECT_DOUBLE_EQ(m.SortOrder, c.sortOrder) << c.keys.join('|').toStdString();
    EXPECT_EQ(m.SendDate, c.sendDate) << c.keys.join('|').toStdString();
  }
}

TEST_F(MessageFromORVServerTest, ViewsCountOncePerRunUntilSeenEnough) {
  const QStringList block = Block({"TITLE=t", "TIMESTOVIEW=3", "ID=42"});
  for (int run = 1; run <= 4; ++run) {
    const MessageFromORVServer m = Read(block);
    EXPECT_EQ(m.TimesViewed, run);
    EXPECT_EQ(m.HasBeenViewedEnough(), run == 4) << "run " << run;
    EXPECT_EQ(Counter("Viewed", "42").AsLong(), run);
  }
  // A run that does not count still reads the counters.
  const MessageFromORVServer quiet = Read(block, true);
  EXPECT_EQ(quiet.TimesViewed, 4);
  EXPECT_EQ(Counter("Viewed", "42").AsLong(), 4);
  // The counters are in the user's hive on disk.
  QFile hive(Path() + "/user.reg");
  ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
  EXPECT_TRUE(hive.readAll().contains("Messages\\Viewed"));
}

TEST_F(MessageFromORVServerTest, ClicksAreCountedAndReadBack) {
  MessageFromORVServer m = Read(Block({"TITLE=t", "ID=7"}), true);
  EXPECT_FALSE(m.HasBeenViewedEnough());
  m.AcknowledgeClick();
  EXPECT_TRUE(m.HasBeenViewedEnough());  // the default is one click
  EXPECT_EQ(Counter("Clicked", "7").AsLong(), 1);
  const MessageFromORVServer again = Read(Block({"TITLE=t", "ID=7"}), true);
  EXPECT_EQ(again.TimesClicked, 1);
  EXPECT_TRUE(again.HasBeenViewedEnough());
}

TEST_F(MessageFromORVServerTest, WhichIdsAreCounted) {
  // Local messages above 1000000 are never counted.
  MessageFromORVServer local;
  local.ID = 1234567;
  local.AcknowledgeClick();
  EXPECT_EQ(local.TimesClicked, 0);
  EXPECT_TRUE(Counter("Clicked", "1234567").IsEmpty());
  // 1000000 loads no counters but its clicks are stored.
  MessageFromORVServer edge = Read(Block({"TITLE=t", "ID=1000000"}));
  EXPECT_TRUE(Counter("Viewed", "1000000").IsEmpty());
  edge.AcknowledgeClick();
  EXPECT_EQ(Counter("Clicked", "1000000").AsLong(), 1);
  // A message without an ID stores its clicks under -1.
  MessageFromORVServer noId = Read(Block({"TITLE=t"}));
  noId.AcknowledgeClick();
  EXPECT_EQ(Counter("Clicked", "-1").AsLong(), 1);
  // "ID=" of 12.5 is 12, halves to even.
  const MessageFromORVServer rounded = Read(Block({"TITLE=t", "ID=12.5"}));
  EXPECT_EQ(rounded.ID, 12);
  EXPECT_EQ(Counter("Viewed", "12").AsLong(), 1);
  // Every "ID=" line counts a view.
  const MessageFromORVServer twice = Read(Block({"TITLE=t", "ID=9", "ID=9"}));
  EXPECT_EQ(twice.TimesViewed, 2);
}
