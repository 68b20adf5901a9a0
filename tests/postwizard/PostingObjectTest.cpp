// The posting object against a real SQLite database through unixODBC: slots
// and names, the insert with its null rule, the read-back of the new ID, and
// failures shown as boxes.
#include <gtest/gtest.h>

#include "WizardTestDatabase.h"
#include "core/NumberedError.h"
#include "platform/boxes/MessageBoxes.h"
#include "postwizard/PostingObject.h"

namespace {

// Runs a name/value bag against a real table: pairs go in through AddNameValuePair, POST turns
// them into one insert, and the row is then read back with plain SQL. The fixture supplies the
// open database, the table t and a scripted box provider that records message boxes, so a test can
// check the return value, the stored row and what the user would have seen. Errors in handling the
// bag arrive as NumberedError exceptions, while errors in POST become a box, a 0 result and
// LastPostFailed.
class PostingObjectTest : public ::testing::Test {
 protected:
  // A fatal assertion here makes googletest skip the test body, so no test runs against a database
  // that did not open. Table t starts empty and numbers its rows from 1, which is why the tests
  // can expect literal IDs.
  void SetUp() override {
    ASSERT_TRUE(base.opened) << base.openError.toStdString();
    ASSERT_TRUE(
        base.Exec(QStringLiteral("CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, TITLE TEXT, "
                                 "A TEXT, B INTEGER)")));
  }
  WizardTestDatabase base;
  ScriptedMessageBoxProvider boxes;
};

// Copies the error out so that its fields can be checked one by one. Number 0 stands for "nothing
// raised", so a missing exception fails the comparison with 1321 instead of passing unnoticed.
// Exceptions of other types pass through.
NumberedError CaughtError(const std::function<void()>& f) {
  try {
    f();
  } catch (const NumberedError& e) {
    return e;
  }
  return NumberedError(0, QString(), QStringLiteral("nothing raised"));
}

TEST_F(PostingObjectTest, NamesAreTrimmedAndUpperCasedForLookupAndColumns) {
  PostingObject bag;
  bag.AddNameValuePair(QStringLiteral(" title "), QStringLiteral("Patch 1"));
  EXPECT_EQ(bag.GetValue(QStringLiteral("TITLE")).AsString(), QStringLiteral("Patch 1"));
  EXPECT_EQ(bag.GetValue(QStringLiteral("title")).AsString(), QStringLiteral("Patch 1"));
  EXPECT_EQ(bag.GetValue(QStringLiteral(" Title")).AsString(), QStringLiteral("Patch 1"));

  EXPECT_EQ(bag.POST(QStringLiteral("t"), base.db, true), 1);
  EXPECT_TRUE(boxes.Shown.isEmpty()) << BoxPrompts(boxes).join(u'\n').toStdString();
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT ID, TITLE FROM t")), (QList<QStringList>{{"1", "Patch 1"}}));
}

TEST_F(PostingObjectTest, MissingNameRaises1321WithTheNameAsPassed) {
  PostingObject bag;
  bag.AddNameValuePair(QStringLiteral("A"), QStringLiteral("x"));
  // The lookup ignores outer spaces, but the message must quote the name untouched, so the leading
  // space reappears inside the parentheses.
  const NumberedError v = CaughtError([&] { bag.GetValue(QStringLiteral(" nope")); });
  EXPECT_EQ(v.Number, 1321);
  EXPECT_EQ(v.Source, QStringLiteral("PostingObject.GetValueString"));
  EXPECT_EQ(v.Description, QStringLiteral("Name ( nope) not found"));
  const NumberedError o = CaughtError([&] { bag.GetValueObject(QStringLiteral("Other")); });
  EXPECT_EQ(o.Number, 1321);
  EXPECT_EQ(o.Source, QStringLiteral("PostingObject.GetValueString"));
  EXPECT_EQ(o.Description, QStringLiteral("Name (Other) not found"));
}

TEST_F(PostingObjectTest, ObjectIsKeptWithItsPairAndFirstOfTwoEqualNamesWins) {
  QObject marker;
  PostingObject bag;
  bag.AddNameValuePair(QStringLiteral("a"), QStringLiteral("first"), &marker);
  // Both names fold to A, so this pair is accepted without an error yet stays hidden behind the
  // first one, and the object lookup still gives the first pair's marker.
  bag.AddNameValuePair(QStringLiteral("A"), QStringLiteral("second"));
  EXPECT_EQ(bag.GetValue(QStringLiteral("a")).AsString(), QStringLiteral("first"));
  EXPECT_EQ(bag.GetValueObject(QStringLiteral("A")), &marker);
}

TEST_F(PostingObjectTest, AllSlotsAreUsableThenAddRaisesAndBlankNamesTakeNoSlot) {
  QStringList columns;
  for (int i = 0; i < PostingObject::SlotCount; ++i) columns << QStringLiteral("C%1 TEXT").arg(i);
  ASSERT_TRUE(base.Exec(QStringLiteral("CREATE TABLE wide (%1)").arg(columns.join(u','))));

  PostingObject bag;
  // Added before the loop on purpose: if a blank name used up a slot, the last add of the loop
  // would raise, outside CaughtError, and fail the test.
  bag.AddNameValuePair(QStringLiteral("   "), QStringLiteral("never a column"));
  for (int i = 0; i < PostingObject::SlotCount; ++i)
    bag.AddNameValuePair(QStringLiteral("c%1").arg(i), QStringLiteral("v%1").arg(i));
  const NumberedError e = CaughtError([&] { bag.AddNameValuePair(QStringLiteral("one more"), QStringLiteral("x")); });
  EXPECT_EQ(e.Number, 1321);
  EXPECT_EQ(e.Source, QStringLiteral("PostingObject.AddNameStringValuePair"));
  EXPECT_EQ(e.Description, QStringLiteral("No Free Indices left"));
  EXPECT_THROW(bag.GetValue(QStringLiteral("one more")), NumberedError);

  // Without the read-back a successful POST also gives 0, the same value as a failure, so the
  // empty box list and LastPostFailed are what tell the two apart.
  EXPECT_EQ(bag.POST(QStringLiteral("wide"), base.db, false), 0);
  EXPECT_TRUE(boxes.Shown.isEmpty()) << BoxPrompts(boxes).join(u'\n').toStdString();
  EXPECT_FALSE(bag.LastPostFailed());
  // Column C1000 exists only while SlotCount is at least 1001; a smaller count makes this query
  // fail.
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT C0, C1000 FROM wide")), (QList<QStringList>{{"v0", "v1000"}}));
}

TEST_F(PostingObjectTest, OnlyExactNullTextBecomesDatabaseNullAndTheRowIsStillFound) {
  struct Case {
    QString value;
    QString stored;
  };
  const Case cases[] = {{"NULL", "<NULL>"}, {"Null", "Null"}, {"null", "null"}, {"NULL ", "NULL "},
                        {"", ""},           {QString(), ""}};  // a text never set is still an empty text, not a null
  qint32 expectedId = 0;
  for (const Case& c : cases) {
    PostingObject bag;
    // The value sits inside brackets, so even for NULL the title is "row for [NULL]", which is not
    // the exact null text and stays an ordinary string.
    bag.AddNameValuePair(QStringLiteral("TITLE"), QStringLiteral("row for [%1]").arg(c.value));
    bag.AddNameValuePair(QStringLiteral("A"), c.value);
    // The macro evaluates its arguments once, so the expected ID goes up by one per case, from 1
    // to 6. The last two cases write identical rows, and the sixth must still give 6, not 5.
    EXPECT_EQ(bag.POST(QStringLiteral("t"), base.db, true), ++expectedId) << c.value.toStdString();
    const auto rows = base.Rows(QStringLiteral("SELECT A FROM t WHERE ID = %1").arg(expectedId));
    EXPECT_EQ(rows, (QList<QStringList>{{c.stored}})) << c.value.toStdString();
  }
  EXPECT_TRUE(boxes.Shown.isEmpty()) << BoxPrompts(boxes).join(u'\n').toStdString();
}

TEST_F(PostingObjectTest, ReadBackGivesTheNewestOfIdenticalRows) {
  PostingObject bag;
  bag.AddNameValuePair(QStringLiteral("TITLE"), QStringLiteral("same"));
  bag.AddNameValuePair(QStringLiteral("B"), QStringLiteral(" 5"));  // the database makes it the number 5
  bag.AddNameValuePair(QStringLiteral("A"), QStringLiteral("NULL"));
  EXPECT_EQ(bag.POST(QStringLiteral("t"), base.db, false), 0);
  // The first POST stored row 1 without reporting it, so this one gives 2.
  EXPECT_EQ(bag.POST(QStringLiteral("t"), base.db, true), 2);
  EXPECT_EQ(bag.POST(QStringLiteral("t"), base.db, true), 3);
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT typeof(B), count(*) FROM t GROUP BY B")),
            (QList<QStringList>{{"integer", "3"}}));
}

TEST_F(PostingObjectTest, TheNewIdIsTheInsertsOwnEvenWhenAnIdenticalRowIsNewer) {
  // Something else on the server writes an identical row with a higher ID
  // right after ours; looking the row up again would take that one.
  ASSERT_TRUE(
      base.Exec(QStringLiteral("CREATE TRIGGER mirror AFTER INSERT ON t WHEN NEW.ID < 1000 BEGIN "
                               "INSERT INTO t (ID, TITLE) VALUES (NEW.ID + 1000, NEW.TITLE); END")));
  PostingObject bag;
  bag.AddNameValuePair(QStringLiteral("TITLE"), QStringLiteral("same"));
  EXPECT_EQ(bag.POST(QStringLiteral("t"), base.db, true), 1);
  // The first insert took ID 1 and its mirror 1001, so AUTOINCREMENT continues at 1002. That is
  // not below 1000, so the trigger adds no second mirror.
  EXPECT_EQ(bag.POST(QStringLiteral("t"), base.db, true), 1002);
  EXPECT_TRUE(boxes.Shown.isEmpty()) << BoxPrompts(boxes).join(u'\n').toStdString();
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT ID FROM t ORDER BY ID")), (QList<QStringList>{{"1"}, {"1001"}, {"1002"}}));
}

TEST_F(PostingObjectTest, ValuesTravelAsParametersVerbatim) {
  // The quotes would end a string literal if the value were pasted into the statement, so an
  // unchanged read-back shows that it was bound instead.
  const QString hostile = QStringLiteral("O'Brien\"); DROP TABLE t; --");
  PostingObject bag;
  bag.AddNameValuePair(QStringLiteral("TITLE"), hostile);
  EXPECT_EQ(bag.POST(QStringLiteral("t"), base.db, true), 1);
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT TITLE FROM t")), (QList<QStringList>{{hostile}}));
}

TEST_F(PostingObjectTest, FailuresShowTheErrorBoxAndGiveZero) {
  ASSERT_TRUE(
      base.Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON t WHEN NEW.TITLE = 'refused' "
                               "BEGIN SELECT RAISE(ABORT, 'row refused by trigger'); END")));
  ASSERT_TRUE(base.Exec(QStringLiteral("CREATE TABLE noid (TITLE TEXT)")));
  struct Case {
    const char* what;
    QString table;
    QString column;
    QString value;
    QString failureHolds;
  };
  const Case cases[] = {
      {"refused by the database", "t", "TITLE", "refused", "row refused by trigger"},
      {"missing table", "nosuchtable", "TITLE", "x", "nosuchtable"},
      {"table name that is no plain identifier", "t (TITLE) VALUES ('x'); DROP TABLE t; --", "TITLE", "x",
       "not a plain identifier"},
      {"column name that is no plain identifier", "t", "TITLE) VALUES ('x'); --", "x", "not a plain identifier"},
      {"bag without pairs", "t", "", "", "no columns"},
  };
  for (const Case& c : cases) {
    boxes.Shown.clear();
    PostingObject bag;
    // The last case has an empty column name and leaves the bag with no pairs at all.
    if (!c.column.isEmpty()) bag.AddNameValuePair(c.column, c.value);
    EXPECT_EQ(bag.POST(c.table, base.db, true), 0) << c.what;
    EXPECT_TRUE(bag.LastPostFailed()) << c.what;
    // Fatal, because the checks below index the first box and would read past an empty list.
    ASSERT_EQ(boxes.Shown.size(), 1) << c.what;
    EXPECT_TRUE(boxes.Shown[0].Prompt.startsWith(QStringLiteral("Error posting data to server: "))) << c.what;
    EXPECT_TRUE(boxes.Shown[0].Prompt.contains(c.failureHolds))
        << c.what << ": " << boxes.Shown[0].Prompt.toStdString();
    EXPECT_EQ(boxes.Shown[0].Buttons, MessageBoxes::vbOKOnly);
    EXPECT_EQ(boxes.Shown[0].Title, QStringLiteral("Vaskor Utility"));
  }
  // This query also shows that t still exists after the names that carried DROP TABLE.
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT count(*) FROM t")), (QList<QStringList>{{"0"}}));

  // A read-back that fails after the insert leaves the inserted row in place.
  boxes.Shown.clear();
  PostingObject bag;
  bag.AddNameValuePair(QStringLiteral("TITLE"), QStringLiteral("kept"));
  // Table noid has no ID column to read, so a result of 0 with a box does not prove that nothing
  // was written.
  EXPECT_EQ(bag.POST(QStringLiteral("noid"), base.db, true), 0);
  EXPECT_EQ(boxes.Shown.size(), 1);
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT TITLE FROM noid")), (QList<QStringList>{{"kept"}}));
}

}  // namespace
