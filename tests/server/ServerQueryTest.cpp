// The query string and the reply lines of the server scripts: the
// percent-encoding of every byte, the trailing "&" rule, and the line split
// at CR LF only.
#include <gtest/gtest.h>

#include "server/ServerQuery.h"
#include "server/ServerReply.h"

namespace {

struct EncodeCase {
  QString param;
  const char* wire;
};

TEST(ServerQueryEncoding, EveryByteOutsideTheUnreservedSetIsPercentEncoded) {
  const EncodeCase cases[] = {
      {QStringLiteral("SN=AZaz09-._~"), "SN=AZaz09-._~"},
      {QStringLiteral("SN=a b"), "SN=a%20b"},
      {QStringLiteral("SN=&=%#+/?"), "SN=%26%3D%25%23%2B%2F%3F"},
      {QStringLiteral("CO=Qu\u00e9bec"), "CO=Qu%E9bec"},
      {QStringLiteral("X=\u20ac\u0152\u00ff"), "X=%80%8C%FF"},
      // A character the code page cannot hold goes as "?".
      {QStringLiteral("X=\u4e2d"), "X=%3F"},
      {QStringLiteral("X=tab\there\r\n"), "X=tab%09here%0D%0A"},
      // Only the first "=" separates; the key is written as it stands.
      {QStringLiteral("KEY=a=b"), "KEY=a%3Db"},
      {QStringLiteral("setting=ALL"), "setting=ALL"},
      {QStringLiteral("no key here"), "no%20key%20here"},
      {QString(), ""},
  };
  for (const EncodeCase& c : cases)
    EXPECT_EQ(ServerQuery::EncodeParameter(c.param), QString::fromLatin1(c.wire)) << c.wire;
}

TEST(ServerQueryFormat, QuestionMarkAndTrailingAmpersand) {
  const QString script = QStringLiteral("http://h/cgi-bin/trlnquery.pl");
  EXPECT_EQ(ServerQuery::FormatPerlString(script, {}), script);
  EXPECT_EQ(ServerQuery::FormatPerlString(script + u'?', {}), script);
  EXPECT_EQ(ServerQuery::FormatPerlString(script + u'?', {QStringLiteral("A=1")}), script + QStringLiteral("?A=1"));
  EXPECT_EQ(ServerQuery::FormatPerlString(script, {QStringLiteral("OP=GETMSG"), QStringLiteral("SN=x y"), QString()}),
            script + QStringLiteral("?OP=GETMSG&SN=x%20y&"));
  EXPECT_EQ(ServerQuery::FormatPerlString(script, {QString(), QString()}), script + QStringLiteral("?&"));
}

TEST(ServerReplyLines, SplitAtCrLfOnlyAndDropBlankLines) {
  EXPECT_EQ(ServerReply::SplitIntoLines(QStringLiteral("\r\nfirst\r\n\r\n   \r\nlast")),
            (QStringList{QStringLiteral("first"), QStringLiteral("last")}));
  EXPECT_EQ(ServerReply::SplitIntoLines(QStringLiteral("  lead\r\ntrail  \r\n")),
            (QStringList{QStringLiteral("  lead"), QStringLiteral("trail  ")}));
  EXPECT_EQ(ServerReply::SplitIntoLines(QStringLiteral("a\nb\rc")), (QStringList{QStringLiteral("a\nb\rc")}));
  EXPECT_EQ(ServerReply::SplitIntoLines(QStringLiteral("\t\r\n")), (QStringList{QStringLiteral("\t")}));
  EXPECT_TRUE(ServerReply::SplitIntoLines(QString()).isEmpty());
}

}  // namespace
