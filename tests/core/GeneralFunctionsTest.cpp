// The shared text, date and version helpers: link captions, the splitter
// behind the date reader, both date directions, the length-prefixed strings
// of the patch-sequence file and the version normaliser.
#include <gtest/gtest.h>

#include <QBuffer>

#include "core/GeneralFunctions.h"
#include "core/NumberedError.h"
#include "core/Variant.h"

using namespace GeneralFunctions;

namespace {
// Builds the expected values in UTC, where each time of day exists; in local time a
// daylight-saving change could shift or drop one.
QDateTime Day(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC);
}
}  // namespace

TEST(ShortenUrlForDisplay, CutsQueryPrefixAndLength) {
  const QString sixty = QStringLiteral("www.example.com/") + QString(44, u'a');
  ASSERT_EQ(sixty.size(), 60);
  const struct {
    QString in, out;
  } cases[] = {
      {sixty, sixty.left(47) + QStringLiteral("...")},
      {QStringLiteral("http://www.ostrevia.com/news?id=5&x=?"), QStringLiteral("www.ostrevia.com/news")},
      {QStringLiteral("HTTP://A.COM/x"), QStringLiteral("A.COM/x")},
      {QStringLiteral("Http://a.com/x"), QStringLiteral("Http://a.com/x")},
      {QStringLiteral("http://") + QString(50, u'b'), QString(50, u'b')},
      {QString(51, u'c'), QString(47, u'c') + QStringLiteral("...")},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenUrlForDisplay(c.in), c.out) << c.in.toStdString();
}

// A delimiter at the very start stops the split: the text stays whole in the first slot and an
// empty slot follows. Dropping empty pieces does not shrink the list, so "A,,B" with its two
// delimiters still gives three slots, the last one empty. When delimiters are kept, each stays at
// the end of the piece before it.
TEST(SplitByDelimiters, Table) {
  const QStringList comma{QStringLiteral(",")};
  const struct {
    QString text;
    bool dropEmpty, keep;
    QStringList delimiters, expected;
  } cases[] = {
      {"A,B", false, false, comma, {"A", "B"}},
      {",A,B", false, false, comma, {",A,B", ""}},
      {"A,,B", true, false, comma, {"A", "B", ""}},
      {"A,,B", false, false, comma, {"A", "", "B"}},
      {"A,B,", false, false, comma, {"A", "B", ""}},
      {"A,B", false, true, comma, {"A,", "B"}},
      {"abc", false, false, comma, {"abc"}},
      {"", false, false, comma, {""}},
      // A tie at one position cannot happen, but the earliest position wins
      // whatever the order of the list.
      {"1-2/3 4", true, false, {" ", ",", "-", "/"}, {"1", "2", "3", "4"}},
      {"DEC 5, 03", true, false, {" ", ",", "-", "/"}, {"DEC", "5", "03", ""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitByDelimiters(c.text, c.dropEmpty, c.keep, c.delimiters), c.expected) << c.text.toStdString();
}

// Positions count from 1 and must fit a signed 16-bit number, whose largest value is 32,767. One
// further and the result is the whole text in a single slot, with no error raised, so callers
// can't tell it from a text without delimiters.
TEST(SplitByDelimiters, PositionBeyondSixteenBitsFailsToOneSlot) {
  const QString nearEnd = QString(32766, u'x') + QStringLiteral(",y");  // "," at 32,767
  EXPECT_EQ(SplitByDelimiters(nearEnd, false, false, {","}).size(), 2);
  const QString beyond = QString(32767, u'x') + QStringLiteral(",y");  // "," at 32,768
  EXPECT_EQ(SplitByDelimiters(beyond, false, false, {","}), QStringList{beyond});
  // Found only in the count is enough: the first delimiter is early.
  const QString late = QStringLiteral("a,b") + QString(32767, u'x') + QStringLiteral(",c");
  // The first comma is at position 2, but the last is at 3 + 32,767 + 1 = 32,771, and that is
  // enough to give up the whole split.
  EXPECT_EQ(SplitByDelimiters(late, false, false, {","}), QStringList{late});
}

// Slashes mean day first, dashes year first, and a month may be given by its short or full English
// name in any case. Two-digit years turn at 50: 50 is 2050 and 51 is 1951. A time of day is kept
// in the dashed form.
TEST(ParseDateString, ReadsTheServerAndRegistryForms) {
  const struct {
    QString text;
    QDateTime expected;
  } cases[] = {
      {"31/12/2003", Day(2003, 12, 31)},
      {"2003-12-31", Day(2003, 12, 31)},
      {"DEC 31, 2003", Day(2003, 12, 31)},
      {"December 31, 2003", Day(2003, 12, 31)},
      {"5/1/51", Day(1951, 1, 5)},
      {"5/1/50", Day(2050, 1, 5)},
      {"Dec 5, 03", Day(2003, 12, 5)},
      {"jun 7, 1999", Day(1999, 6, 7)},
      {"29/02/2004", Day(2004, 2, 29)},
      {"2003-12-31 13:45:10", Day(2003, 12, 31, 13, 45, 10)},
      // The tolerant reader keeps only the day of other forms with a time.
      {"31/12/2003 10:00:00", Day(2003, 12, 31)},
  };
  for (const auto& c : cases) {
    // Catching the error inside the loop names the text that failed and lets the remaining rows
    // run.
    try {
      EXPECT_EQ(ParseDateString(c.text), c.expected) << c.text.toStdString();
    } catch (const NumberedError& e) {
      ADD_FAILURE() << c.text.toStdString() << ": " << e.what();
    }
  }
}

// Impossible days are refused and not rolled over, so 30/02/2003 does not become a day in March.
// An hour of 25 fails the whole text and does not fall back to the day alone. 13 is Visual Basic's
// type mismatch.
TEST(ParseDateString, FailsWithTypeMismatch) {
  const QString bad[] = {
      " 31/12/2003",  // the leading blank stops the split
      "",
      "2003",
      "31/13/2003",
      "30/02/2003",
      "2003-02-30",
      "tomorrow",
      "Foo 5, 2003",  // no month name in it
      "31/12/03x",
      "2003-12-31 25:00:00",
  };
  for (const QString& text : bad) {
    try {
      const QDateTime d = ParseDateString(text);
      // Reached when no error was raised; the printed date shows how the text was misread.
      ADD_FAILURE() << text.toStdString() << " read as " << d.toString(Qt::ISODate).toStdString();
    } catch (const NumberedError& e) {
      EXPECT_EQ(e.Number, 13) << text.toStdString();
      EXPECT_EQ(e.Source, QStringLiteral("ParseDateString"));
    }
  }
}

// Midnight is written as the day alone, any other time as the day, a blank and the time with
// leading zeros. The reader must accept both forms, since stored dates pass through this pair of
// functions.
TEST(DateToString, OwnFormRoundTripsWithTimeOfDay) {
  const QDateTime dates[] = {Day(2003, 12, 31), Day(2024, 3, 31, 2, 30, 0), Day(1999, 1, 2, 23, 59, 59),
                             Day(2000, 1, 1, 0, 0, 1)};
  // 02:30 on 31 March 2024 falls in the hour that much of Europe skips for summer time, so it
  // survives the round trip only if no local time is involved.
  for (const QDateTime& d : dates) EXPECT_EQ(ParseDateString(DateToString(d)), d) << DateToString(d).toStdString();
  EXPECT_EQ(DateToString(Day(2003, 12, 31)), QStringLiteral("2003-12-31"));
  EXPECT_EQ(DateToString(Day(2003, 12, 31, 8, 5, 9)), QStringLiteral("2003-12-31 08:05:09"));
  // One text form for a date everywhere: the tagged value writes the same.
  EXPECT_EQ(Variant(Day(2003, 12, 31, 8, 5, 9)).AsString(), DateToString(Day(2003, 12, 31, 8, 5, 9)));
}

TEST(LengthPrefixedString, BytesAndRoundTrip) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  WriteLengthPrefixedString(buffer, QStringLiteral("abc"));
  EXPECT_EQ(buffer.data(), QByteArray("\x03\x00\x00\x00"
                                      "abc",
                                      7));
  WriteLengthPrefixedString(buffer, QString());
  WriteLengthPrefixedString(buffer, QStringLiteral("Québec €"));
  EXPECT_EQ(buffer.size(), 7 + 4 + 4 + 8);  // one byte a character
  buffer.seek(0);
  EXPECT_EQ(ReadLengthPrefixedString(buffer), QStringLiteral("abc"));
  EXPECT_EQ(ReadLengthPrefixedString(buffer), QString());
  EXPECT_EQ(ReadLengthPrefixedString(buffer), QStringLiteral("Québec €"));
}

TEST(LengthPrefixedString, DamagedLengthsAreRefused) {
  const QByteArray damaged[] = {
      QByteArray("\x03\x00", 2),  // length cut short
      QByteArray("\x05\x00\x00\x00"
                 "abc",
                 7),  // longer than what is left
      QByteArray("\xff\xff\xff\xff"
                 "abc",
                 7),  // negative
      QByteArray("\xff\xff\xff\x7f"
                 "abc",
                 7),  // 2 GB claimed
      QByteArray(),   // nothing at all
  };
  for (const QByteArray& bytes : damaged) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
      ReadLengthPrefixedString(buffer);
      ADD_FAILURE() << "read " << bytes.toHex().toStdString();
    } catch (const NumberedError& e) {
      EXPECT_EQ(e.Source, QStringLiteral("ReadLengthPrefixedString"));
      EXPECT_FALSE(e.Description.isEmpty());
    }
  }
}

// Case matters. A search text that is empty or longer than one character counts as 0, even where
// it occurs.
TEST(CountCharOccurrences, ExactSingleCharacter) {
  EXPECT_EQ(CountCharOccurrences("8.0.5.1", "."), 3);
  EXPECT_EQ(CountCharOccurrences("aAa", "a"), 2);
  EXPECT_EQ(CountCharOccurrences("a..b", ".."), 0);
  EXPECT_EQ(CountCharOccurrences("a..b", ""), 0);
}

TEST(NormalizeVersionString, Table) {
  const struct {
    QString in, out;
  } cases[] = {
      {"v8.0.5", "8.0.5.0.0"},    {"8", "8.0.0.0.0"},         {"8.00.05", "8.0.5.0.0"},
      {"8..1", "8.0.1.0.0"},      {"8.1a", "8.1.0.0.0"},      {"8.0.5.1.2.3", "8.0.5.1.2.3"},
      {"V2.5", "2.5.0.0.0"},      {" 8 . 2 .1", "8.2.1.0.0"}, {"", ""},
      {"2.5.3.5.4", "2.5.3.5.4"}, {"8.2.5", "8.2.5.0.0"},     {"1.&H10", "1.16.0.0.0"},
      {"1.2.5.3.5", "1.2.5.3.5"}, {"x.y", "0.0.0.0.0"},       {"9.99999999999", "9.0.0.0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeVersionString(c.in, "0"), c.out) << c.in.toStdString();
  // Version parts are rounded halves to even: 2.5 as a part cannot occur (the "." splits it),
  // but an exponent can make one.
  EXPECT_EQ(NormalizeVersionString("25e-1", "0"), QStringLiteral("2.0.0.0.0"));
  EXPECT_EQ(NormalizeVersionString("35e-1", "0"), QStringLiteral("4.0.0.0.0"));
  EXPECT_EQ(NormalizeVersionString("8", " x "), QStringLiteral("8.x.x.x.x"));
}
