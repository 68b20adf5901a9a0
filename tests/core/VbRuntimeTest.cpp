// The runtime routines whose exact results the utility depends on: blank
// trimming, upper-casing over Windows-1252, the lenient and the strict
// number readers, rounding, the shortest number text and the Like operator.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>

#include "core/VbRuntime.h"

// Runs each Vb routine over inputs paired with the exact result expected, most of them in tables
// whose rows print their input when they fail. Routines differ in how they meet unreadable input:
// Val falls back to 0, while ParseNumber, RoundToLong and Like return an empty optional, so a
// caller can tell failure from a zero or a false. The tests share no data. The locale test alone
// changes state of the whole process, and it puts that state back before it checks its results.
TEST(VbRuntime, TrimRemovesBlanksOnly) {
  EXPECT_EQ(Vb::Trim(QStringLiteral("  a b  ")), QStringLiteral("a b"));
  // Tabs and line ends are not blanks to Trim, so this text comes back whole.
  EXPECT_EQ(Vb::Trim(QStringLiteral("\ta\r\n")), QStringLiteral("\ta\r\n"));
  EXPECT_EQ(Vb::LTrim(QStringLiteral("  a ")), QStringLiteral("a "));
  EXPECT_EQ(Vb::RTrim(QStringLiteral(" a  ")), QStringLiteral(" a"));
  EXPECT_EQ(Vb::Trim(QStringLiteral("   ")), QString());
}

TEST(VbRuntime, CaseOverWindows1252) {
  const struct {
    QString lower, upper;
  } cases[] = {
      {"québec", "QUÉBEC"}, {"ÿ", "Ÿ"},       {"French-Québec", "FRENCH-QUÉBEC"},
      {"šžœ", "ŠŽŒ"},       {"àçñø", "ÀÇÑØ"}, {"abc123", "ABC123"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Vb::UCase(c.lower), c.upper) << c.lower.toStdString();
    EXPECT_EQ(Vb::LCase(c.upper), Vb::LCase(c.lower));
  }
  // No upper case inside the code page: the letter stays as it is.
  EXPECT_EQ(Vb::UCase(QStringLiteral("µß")), QStringLiteral("µß"));
}

TEST(VbRuntime, ValReadsTheLeadingNumber) {
  const struct {
    QString text;
    double value;
  } cases[] = {
      {"8.1a", 8.1}, {" 1 2", 12},   {"&H10", 16},   {"1e3x", 1000},     {"abc", 0},         {"", 0},
      {"-", 0},      {".5", 0.5},    {"1.2.3", 1.2}, {"\t-\n 3", -3},    {"1e", 1},          {"1e+", 1},
      {"2D2", 200},  {"&O17", 15},   {"&HFFFF", -1}, {"&H10000", 65536}, {"&HFFFFFFFF", -1}, {"&Hxyz", 0},
      {"+4.5", 4.5}, {"1 e 2", 100},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Vb::Val(c.text), c.value) << c.text.toStdString();
}

TEST(VbRuntime, ParseNumberWantsTheWholeText) {
  const struct {
    QString text;
    std::optional<double> value;
  } cases[] = {
      {" 12 ", 12.0}, {"1e3", 1000.0}, {"-0.25", -0.25}, {"&H1F", 31.0}, {"&7", 7.0}, {"&O10", 8.0}, {"8.1a", {}},
      {"1 2", {}},    {"", {}},        {"&H", {}},       {"&O", {}},     {"&", {}},   {"abc", {}},   {"\t1", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Vb::ParseNumber(c.text), c.value) << c.text.toStdString();
}

TEST(VbRuntime, RoundingHalvesToEven) {
  const struct {
    double in, out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, -0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}};
  // The comparison is by ==, for which 0 and -0 are equal, so the sign of a zero result is not
  // tested.
  for (const auto& c : cases) EXPECT_EQ(Vb::RoundHalfEven(c.in), c.out) << c.in;
  EXPECT_EQ(Vb::RoundToLong(2147483647.49), 2147483647);
  // The even neighbour of this half is 2147483648, one more than 32 signed bits hold, so there is
  // no result.
  EXPECT_FALSE(Vb::RoundToLong(2147483647.5).has_value());
  // Here the even neighbour is the lowest 32-bit value itself. The range therefore applies to the
  // rounded number and not to the input, which lies outside it.
  EXPECT_EQ(Vb::RoundToLong(-2147483648.5), -2147483648);
  EXPECT_FALSE(Vb::RoundToLong(std::nan("")).has_value());
}

TEST(VbRuntime, ShortestNumberText) {
  const struct {
    double v;
    const char* text;
  } doubles[] = {
      {0.1, "0.1"},     {1e20, "1E+20"}, {0.1 + 0.2, "0.3"}, {1e15, "1E+15"},      {1e14, "100000000000000"},
      {-2.5, "-2.5"},   {0.0, "0"},      {1e-5, "1E-05"},    {123.456, "123.456"}, {1.0 / 3, "0.333333333333333"},
      {1e100, "1E+100"}};
  for (const auto& c : doubles) EXPECT_EQ(Vb::FormatDouble(c.v), QString::fromLatin1(c.text)) << c.v;
  const struct {
    float v;
    const char* text;
  } singles[] = {{2.1f, "2.1"},   {0.9999999f, "0.9999999"}, {360.0f, "360"},
                 {1e7f, "1E+07"}, {1.0f / 3, "0.3333333"},   {16777216.0f, "1.677722E+07"}};
  for (const auto& c : singles) EXPECT_EQ(Vb::FormatSingle(c.v), QString::fromLatin1(c.text)) << c.v;
}

// QApplication hands the user's locale to the C library; numbers must keep
// "." both ways even where the locale writes ",".
TEST(VbRuntime, NumbersIgnoreTheUsersLocale) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess localedef;
  localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                QStringLiteral("UTF-8"), dir.filePath(QStringLiteral("de_DE.UTF-8"))});
  if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
    GTEST_SKIP() << "no German locale can be made here";
  const QByteArray oldPath = qgetenv("LOCPATH");
  qputenv("LOCPATH", dir.path().toLocal8Bit());
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    qputenv("LOCPATH", oldPath);
    GTEST_SKIP() << "the German locale does not load";
  }
  const QString formatted = Vb::FormatDouble(0.5);
  const double read = Vb::Val(QStringLiteral("2.75"));
  const auto parsed = Vb::ParseNumber(QStringLiteral("1.25"));
  std::setlocale(LC_NUMERIC, old.c_str());
  if (oldPath.isNull())
    qunsetenv("LOCPATH");
  else
    qputenv("LOCPATH", oldPath);
  EXPECT_EQ(formatted, QStringLiteral("0.5"));
  EXPECT_DOUBLE_EQ(read, 2.75);
  EXPECT_EQ(parsed, 1.25);
}

TEST(VbRuntime, LikeOperator) {
  const struct {
    QString text, pattern;
    std::optional<bool> result;
  } cases[] = {
      {"31/12/2003", "*/*/*", true},
      {"2003-12-31", "*/*/*", false},
      {"2003-12-31",
       "????"
       "-"
       "??"
       "-"
       "??",
       true},
      {"2003-12-311",
       "????"
       "-"
       "??"
       "-"
       "??",
       false},
      {"a5", "a#", true},
      {"ab", "a#", false},
      {"m", "[a-z]", true},
      {"M", "[a-z]", false},
      {"y", "[!x]", true},
      {"x", "[!x]", false},
      {"", "[!x]", false},
      {"*", "[*]", true},
      {"abc", "a*c", true},
      {"ac", "a*c", true},
      {"abd", "a*c", false},
      {"", "*", true},
      {"Abc", "abc", false},
      {"a-", "a[-]", true},
      {"abc", "[", std::nullopt},
      {"abc", "a[bc", std::nullopt},
      {"abc", "*[", std::nullopt},
      {"]", "]", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Vb::Like(c.text, c.pattern), c.result) << c.text.toStdString() << " Like " << c.pattern.toStdString();
}

// The time is written only when it is not midnight, and a single second is enough to bring it out.
TEST(VbRuntime, DateTextIsLocaleFree) {
  EXPECT_EQ(Vb::FormatDate(QDateTime(QDate(2003, 1, 2), QTime(0, 0), Qt::UTC)), QStringLiteral("2003-01-02"));
  EXPECT_EQ(Vb::FormatDate(QDateTime(QDate(2003, 1, 2), QTime(0, 0, 1), Qt::UTC)),
            QStringLiteral("2003-01-02 00:00:01"));
  const QDateTime now = Vb::Now();
  // Now gives whole seconds, so the text of a date never has to drop a fraction.
  EXPECT_EQ(now.time().msec(), 0);
  EXPECT_EQ(Vb::Today().time(), QTime(0, 0));
}
