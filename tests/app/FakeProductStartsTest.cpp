// The installed utility started by the fake product, as real processes
// without a display: each case an installation of its own (the server host
// and port preset through VKT.ini, as an installer leaves them, and a
// stored location), the test server on loopback answering from fixtures.
// What the product gets back is the status digit it reads; a shown window
// that nobody could use is told on the utility's standard error.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QUrlQuery>
#include <algorithm>

#include "support/DemoInstallation.h"
#include "support/ServerFixtures.h"
#include "support/TestServer.h"

namespace {

const QString ShownLine = QStringLiteral("VKT.exe: the main window would wait for a person, and there is no display");

class FakeProductStartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixtures.IsValid());
    ASSERT_TRUE(server.Listen());
    server.SetFixtureFolder(fixtures.Folder());
  }
  // An installation whose VKT.ini presets the server, the location and the
  // extra lines.
  std::unique_ptr<DemoInstallation> Install(const QStringList& extraIni = {}) {
    auto demo = std::make_unique<DemoInstallation>(
        QStringList{QStringLiteral("Settings\\ServerHost=127.0.0.1"),
                    QStringLiteral("Settings\\ServerPort=%1").arg(server.Port()), QStringLiteral("Country=Canada"),
                    QStringLiteral("Province=Ontario"), QStringLiteral("Language=English")} +
        extraIni);
    EXPECT_TRUE(demo->IsValid()) << demo->Error().toStdString();
    return demo;
  }
  static std::string Describe(const FakeProductRun& run) {
    return (run.Lines.join(u'\n') + u'\n' + run.StandardError).toStdString();
  }
  QList<QByteArray> Reports() const {
    QList<QByteArray> found;
    for (const QByteArray& r : server.Requests())
      if (r.startsWith("GET /cgi-bin/tracking.pl?")) found << r;
    return found;
  }

  ServerFixtures fixtures{QStringLiteral("CIR8")};
  TestServer server;
};

struct StartCase {
  const char* title;
  QStringList ini;
  QStringList arguments;  // of the fake product
  bool installFirst;      // the product installed, then the machine hive read-only
  QStringList messages;
  QStringList product;
  const char* result;  // the digit the product read, "none"
  bool shown;
  int requests;  // -1: any
};

TEST_F(FakeProductStartsTest, TheStartsOfAProductAndWhatTheyReport) {
  const StartCase cases[] = {
      {"nothing installed", {}, {"--no-install"}, false, {}, {}, "3", false, -1},
      {"no rights on the machine hive", {}, {"--no-install"}, true, {}, {}, "0", false, 0},
      {"quiet, critical messages only",
       {},
       {"--switches", "\\quiet"},
       false,
       ServerFixtures::Message("1"),
       {},
       "1",
       false,
       -1},
      {"automatic, threshold 30",
       {"Settings\\AUTORUNTHRESHOLD=30"},
       {"--switches", "\\autorun"},
       false,
       ServerFixtures::Message("1"),
       ServerFixtures::Sequence("1"),
       "0",
       false,
       0},
      {"automatic, critical patches",
       {},
       {"--switches", "\\autorun"},
       false,
       {},
       ServerFixtures::Sequence("1"),
       "2",
       true,
       -1},
      {"quiet, critical patches",
       {},
       {"--switches", "\\quiet"},
       false,
       ServerFixtures::Message("1"),
       ServerFixtures::Sequence("1"),
       "0",
       false,
       -1},
      {"an empty line", {}, {"--command-line", ""}, false, {}, {}, "none", false, 0},
      {"the installer's call", {}, {"--command-line", " -instdlg "}, false, {}, {}, "none", false, 0},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.title);
    fixtures.Messages(c.messages);
    fixtures.ProductSequences(c.product);
    server.ClearRequests();
    const auto demo = Install(c.ini);
    if (c.installFirst) {
      ASSERT_EQ(demo->RunFakeProduct({"--install-only"}).ExitCode, 0);
      ASSERT_TRUE(demo->MarkMachineHiveReadOnly());
    }
    const FakeProductRun run = demo->RunFakeProduct(c.arguments + QStringList{"--timeout-ms", "30000"});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    EXPECT_EQ(run.Result(), c.result) << Describe(run);
    // The file the product read: the digit and a zero byte.
    if (QByteArray(c.result) != "none") {
      EXPECT_EQ(run.All("status").value(0), QString(c.result) + " 3" + c.result + "00");
    } else {
      EXPECT_TRUE(run.All("status").isEmpty()) << Describe(run);
    }
    EXPECT_EQ(run.StandardError.contains(ShownLine), c.shown) << Describe(run);
    if (c.requests >= 0) {
      EXPECT_EQ(server.RequestCount(), c.requests);
    }
  }
}

TEST_F(FakeProductStartsTest, TheUsageReportGoesOutOnceWithItsThirteenParametersUnlessTheUserSaidNo) {
  {
    const auto demo = Install();
    const FakeProductRun run = demo->RunFakeProduct({"--switches", "\\quiet"});
    ASSERT_EQ(run.Result(), "0") << Describe(run);
    const QList<QByteArray> reports = Reports();
    ASSERT_EQ(reports.size(), 1);
    const QByteArray line = reports[0].left(reports[0].indexOf(' ', 4));
    const QUrlQuery query(QString::fromLatin1(line.mid(line.indexOf('?') + 1)));
    QStringList keys;
    for (const auto& item : query.queryItems()) keys << item.first;
    EXPECT_EQ(keys, (QStringList{"PD", "PS", "PV", "OSN", "OSV", "OSSP", "TPM", "RID", "LA", "CO", "CI", "PR", "IP"}));
    EXPECT_EQ(query.queryItemValue("IP", QUrl::FullyDecoded), "STANDARD|8.0.0.0.0|");
    EXPECT_EQ(query.queryItemValue("CO"), "Canada");
    EXPECT_NE(query.queryItemValue("RID"), "0");
  }
  server.ClearRequests();
  {
    const auto demo = Install({QStringLiteral("Settings\\TRACKING=0")});
    const FakeProductRun run = demo->RunFakeProduct({"--switches", "\\quiet"});
    ASSERT_EQ(run.Result(), "0") << Describe(run);
    EXPECT_TRUE(Reports().isEmpty());
    EXPECT_GT(server.RequestCount(), 0);
  }
}

// A hostile server: two string overrides of 10 MB and a message reply of
// 5000 distinct ids. The quiet run still ends with its status, and the hives
// stay small: the overrides are not stored, and the messages beyond the
// 1000th (a critical one among them) are not taken.
TEST_F(FakeProductStartsTest, AServerThatWouldBloatTheHivesLeavesThemSmall) {
  const QString huge(10 * 1024 * 1024, u'x');
  fixtures.Settings({QStringLiteral("STRINGTABLEOVERRIDE_ENGLISH_130=") + huge,
                     QStringLiteral("STRINGTABLEOVERRIDE_ALLLANGUAGES_132=") + huge});
  QStringList messages;
  for (int id = 1; id <= 5000; ++id) {
    QStringList block = ServerFixtures::Message(id == 1001 ? "1" : "0.5");
    block[1] = QStringLiteral("ID=%1").arg(id);
    messages << block;
  }
  fixtures.Messages(messages);
  const auto demo = Install();
  const FakeProductRun run = demo->RunFakeProduct({"--switches", "\\quiet", "--timeout-ms", "30000"});
  ASSERT_EQ(run.ExitCode, 0) << Describe(run);
  EXPECT_EQ(run.Result(), "0") << Describe(run);
  EXPECT_TRUE(run.StandardError.contains("more than 1000 messages")) << Describe(run);
  const QList<QByteArray> requests = server.Requests();
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                          [](const QByteArray& r) { return r.startsWith("GET /cgi-bin/serversettings.pl?"); }));
  for (const char* hive : {"/system.reg", "/user.reg"})
    EXPECT_LT(QFileInfo(demo->PrefixFolder() + hive).size(), 64 * 1024) << hive;
}

}  // namespace
