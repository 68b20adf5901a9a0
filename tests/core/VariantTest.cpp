// The tagged value: conversions by type number as Visual Basic makes
// them (halves to even, 16-bit and byte ranges, True = -1, number texts,
// dates as day numbers), which registry reads and server settings rely on.
#include <gtest/gtest.h>

#include "core/Variant.h"
#include "core/VbRuntime.h"

#include <ctime>

// Checks the conversions of the tagged value, its type tags and its day-number dates. The single
// conversions and ConvertTo return an optional that is empty when the value does not fit or cannot
// be read, so no wrapped or cut number comes back. Most conversions are rows of one table, run
// through ConvertTo and compared with the expected value. Expected dates are built in UTC, which
// keeps the machine's time zone out of the comparison.
TEST(Variant, WholeNumbersRoundHalfToEven) {
  EXPECT_EQ(*Variant(2.5).ToLong(), 2);
  EXPECT_EQ(*Variant(3.5).ToLong(), 4);
  EXPECT_EQ(*Variant(-2.5).ToLong(), -2);
  // 40000 is above 32767 and 256 above 255, so both conversions give no value.
  EXPECT_FALSE(Variant(40000).ToInteger().has_value());
  EXPECT_FALSE(Variant(256).ToByte().has_value());
  EXPECT_EQ(*Variant(true).ToLong(), -1);
}

namespace {
struct Conversion {
  Variant from;
  VarType to;
  std::optional<Variant> expected;  // none: the conversion fails
};

// Null has no text form, so ToString gives nothing for it and the placeholder keeps the failure
// message readable.
std::string Describe(const Variant& v) {
  return (v.TypeName() + QStringLiteral(" ") + v.ToString().value_or(QStringLiteral("<null>"))).toStdString();
}
}  // namespace

TEST(Variant, ConvertByTypeNumber) {
  const QDateTime noon(QDate(2000, 1, 1), QTime(12, 0), Qt::UTC);
  const Conversion cases[] = {
      // 16-bit integer: halves to even, range -32768..32767
      {Variant(0.5), VarType::Integer, Variant::Integer(0)},
      {Variant(1.5), VarType::Integer, Variant::Integer(2)},
      {Variant(-1.5), VarType::Integer, Variant::Integer(-2)},
      {Variant(32767.4), VarType::Integer, Variant::Integer(32767)},
      {Variant(32767.5), VarType::Integer, std::nullopt},
      {Variant(-32768), VarType::Integer, Variant::Integer(-32768)},
      {Variant(-32769), VarType::Integer, std::nullopt},
      {Variant("12.5"), VarType::Integer, Variant::Integer(12)},
      {Variant(" 7 "), VarType::Integer, Variant::Integer(7)},
      {Variant("&HFFFF"), VarType::Integer, Variant::Integer(-1)},
      {Variant("12abc"), VarType::Integer, std::nullopt},
      {Variant(""), VarType::Integer, std::nullopt},
      {Variant(true), VarType::Integer, Variant::Integer(-1)},
      // 32-bit integer
      {Variant(2147483647.4), VarType::Long, Variant::Long(2147483647)},
      {Variant(2147483647.5), VarType::Long, std::nullopt},
      {Variant("1e3"), VarType::Long, Variant::Long(1000)},
      {Variant("-4.5"), VarType::Long, Variant::Long(-4)},
      {Variant("True"), VarType::Long, Variant::Long(-1)},
      {Variant(), VarType::Long, Variant::Long(0)},
      {Variant::Null(), VarType::Long, std::nullopt},
      // byte: 0..255
      {Variant(255.4), VarType::Byte, Variant::Byte(255)},
      {Variant(-0.5), VarType::Byte, Variant::Byte(0)},
      {Variant(-1), VarType::Byte, std::nullopt},
      {Variant(255.5), VarType::Byte, std::nullopt},
      // single and double
      {Variant("0.9999999"), VarType::Single, Variant::Single(0.9999999f)},
      {Variant(1e39), VarType::Single, std::nullopt},
      {Variant("2.5"), VarType::Double, Variant::Double(2.5)},
      {Variant("1.5D2"), VarType::Double, Variant::Double(150.0)},
      {Variant("abc"), VarType::Double, std::nullopt},
      {Variant(noon), VarType::Double, Variant::Double(36526.5)},
      // truth values
      {Variant("true"), VarType::Boolean, Variant(true)},
      {Variant(" False "), VarType::Boolean, Variant(false)},
      {Variant("0"), VarType::Boolean, Variant(false)},
      {Variant("-3"), VarType::Boolean, Variant(true)},
      {Variant("yes"), VarType::Boolean, std::nullopt},
      {Variant(0.0), VarType::Boolean, Variant(false)},
      // text
      {Variant(true), VarType::String, Variant("True")},
      {Variant(false), VarType::String, Variant("False")},
      {Variant(0.1), VarType::String, Variant("0.1")},
      {Variant(2.1f), VarType::String, Variant("2.1")},
      {Variant::Integer(-5), VarType::String, Variant("-5")},
      {Variant(noon), VarType::String, Variant("2000-01-01 12:00:00")},
      {Variant(), VarType::String, Variant("")},
      {Variant::Null(), VarType::String, std::nullopt},
      // dates: day numbers from 30 December 1899, the utility's own text
      {Variant(36526.25), VarType::Date, Variant(QDateTime(QDate(2000, 1, 1), QTime(6, 0), Qt::UTC))},
      {Variant(-1.25), VarType::Date, Variant(QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC))},
      {Variant("2003-12-31 13:45:10"), VarType::Date,
       Variant(QDateTime(QDate(2003, 12, 31), QTime(13, 45, 10), Qt::UTC))},
      {Variant("2003-02-30"), VarType::Date, std::nullopt},
      {Variant("nonsense"), VarType::Date, std::nullopt},
      // Empty and Null convert only to themselves
      {Variant(), VarType::Empty, Variant()},
      {Variant(1), VarType::Null, std::nullopt},
  };
  for (const Conversion& c : cases) {
    const auto got = c.from.ConvertTo(c.to);
    const std::string what = Describe(c.from) + " -> " + std::to_string(static_cast<int>(c.to));
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << what;
    if (got) {
      EXPECT_EQ(*got, *c.expected) << what << " gave " << Describe(*got);
    }
  }
}

TEST(Variant, DayNumbersRoundTrip) {
  // For negative numbers the fraction still counts forward within the day: -1.5 is day -1, 29
  // December 1899, at noon, not a day and a half before the 30th. 36526.999988425926 is one second
  // before midnight, and 2958465.5 is noon on the last day of the year 9999.
  for (double serial : {0.0, 1.0, 36526.0, 36526.999988425926, -1.5, -700.75, 2958465.5}) {
    // 1e-8 of a day is a little under one millisecond, so an error of a whole millisecond already
    // fails.
    EXPECT_NEAR(DateToOle(OleToDate(serial)), serial, 1e-8) << serial;
  }
  EXPECT_EQ(OleToDate(36526), QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
}

TEST(Variant, TypeNamesAndNumericKinds) {
  EXPECT_EQ(Variant::Byte(1).TypeName(), QStringLiteral("Byte"));
  EXPECT_EQ(Variant("x").TypeName(), QStringLiteral("String"));
  EXPECT_TRUE(Variant(true).IsNumeric());
  EXPECT_TRUE(Variant::Single(1).IsNumeric());
  // A text is not numeric even if it spells a number that would convert, whereas a truth value is.
  EXPECT_FALSE(Variant("1").IsNumeric());
  EXPECT_FALSE(Variant(QDateTime::currentDateTimeUtc()).IsNumeric());
  EXPECT_EQ(static_cast<int>(Variant::Integer(1).Type()), 2);
  // A plain int becomes a Long, type number 3; the 16-bit type needs Variant::Integer. The numbers
  // are checked as such because conversions are chosen by them.
  EXPECT_EQ(static_cast<int>(Variant(1).Type()), 3);
  EXPECT_EQ(static_cast<int>(Variant(1.0f).Type()), 4);
  EXPECT_EQ(static_cast<int>(Variant(1.0).Type()), 5);
}

// A wall-clock time that the local zone skips at a daylight-saving change is
// still a time the utility may have written; it must read back.
TEST(Variant, DateTextIgnoresTheLocalZone) {
  const QByteArray oldTz = qgetenv("TZ");
  qputenv("TZ", "Europe/Berlin");
  tzset();
  const auto gap = Variant("2024-03-31 02:30:00").ToDate();
  const auto pm = Variant("3/31/2024 2:30:00 PM").ToDate();
  if (oldTz.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", oldTz);
  tzset();
  ASSERT_TRUE(gap.has_value());
  EXPECT_EQ(*gap, QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC));
  ASSERT_TRUE(pm.has_value());
  EXPECT_EQ(*pm, QDateTime(QDate(2024, 3, 31), QTime(14, 30), Qt::UTC));
}
