// The refresh sequence against the loopback test server: the order of its
// screens, the offer it puts on the front panel with its estimate line, the
// usage report it tries once per process, the utility's own sequences it
// skips after a finished copy, and where a failed server step stops it.
#include "doubles/FakeMachine.h"
#include "engine/StartupFixture.h"
#include "engine/TrackingReport.h"
#include "support/ScopedEnv.h"

namespace {

// Only what the tests vary. The priority stays text because it goes into the reply as written: "1"
// makes a sequence critical, "0.5" leaves it normal.
struct Patch {
  int KBytes;
  const char* Priority;
};

// Builds the reply lines of one sequence. The critical caption is the normal one with "Urgent: "
// in front, so the caption on the offer tells which of the two was picked. Patches are numbered
// from 1, so the second gets p2.exe and version 9.0.2.
QStringList SequenceBlock(const QString& Caption, const QList<Patch>& Patches) {
  QStringList lines{QStringLiteral("BEGIN PATCHSEQUENCE"), QStringLiteral("NORMALCAPTION=") + Caption,
                    QStringLiteral("CRITICALCAPTION=Urgent: ") + Caption};
  int n = 0;
  for (const Patch& p : Patches) {
    ++n;
    lines << QStringLiteral("BEGIN PATCH") << QStringLiteral("TITLE=%1 part %2").arg(Caption).arg(n)
          << QStringLiteral("FILEURL=http://127.0.0.1/vktpatch/p%1.exe").arg(n)
          << QStringLiteral("NEWVERSION=9.0.%1").arg(n) << QStringLiteral("FILESIZE=%1").arg(p.KBytes)
          << QStringLiteral("PRIORITY=") + QLatin1String(p.Priority) << QStringLiteral("END PATCH");
  }
  lines << QStringLiteral("END PATCHSEQUENCE");
  return lines;
}

class RefreshSequenceTest : public StartupFixture {};

TEST_F(RefreshSequenceTest, AFullRefreshShowsItsScreensInOrderAndReleasesTheStart) {
  ServeProductSequences(SequenceBlock(QStringLiteral("Version 9"), {{100, "0.5"}, {250, "0.5"}}));
  run->RefreshAllDataFromServer();

  EXPECT_EQ(screens.Calls, (QStringList{"WebLink|0", "RefreshButton|0", "ShowConnectingScreen", "CancelButton|0",
                                        "ProgressBar|0", "ShowMessageList", "HideConnectingGraphics",
                                        "ShowOffer|Version 9|normal|download size:350 Kbytes.|links", "RefreshButton|1",
                                        "WebLink|1"}));
  EXPECT_TRUE(run->FinishedStartup);
  ASSERT_TRUE(run->BestPatchSequence);
  EXPECT_EQ(run->BestPatchSequence->NormalCaption, "Version 9");
  // The identity is read again from the registry before the queries.
  EXPECT_EQ(run->ProductCode, "77PC");
}

// One row holds the server's replies and the single offer call they must lead to. The bars in that
// call separate the caption, the colour, the estimate line and the links.
struct OfferCase {
  const char* title;
  QStringList settings;
  QStringList own;
  QStringList product;
  const char* offer;
};

TEST_F(RefreshSequenceTest, TheOfferItsColoursAndItsEstimateLine) {
  const OfferCase cases[] = {
      {"size by default",
       {},
       {},
       SequenceBlock("P", {{100, "0.5"}, {250, "0.5"}}),
       "ShowOffer|P|normal|download size:350 Kbytes.|links"},
      {"time in minutes, cut to one decimal",
       {"ShowEstDownloadTimeOnFirstPage=1"},
       {},
       SequenceBlock("P", {{100, "0.5"}, {250, "0.5"}}),
       "ShowOffer|P|normal|Estimated download time is 2.1 minutes.|links"},
      {"time in seconds",
       {"ShowEstDownloadTimeOnFirstPage=1"},
       {},
       SequenceBlock("P", {{50, "0.5"}}),
       "ShowOffer|P|normal|Estimated download time is 40 seconds.|links"},
      {"no estimate at all",
       {"ShowEstDownloadSizeOnFirstPage=0"},
       {},
       SequenceBlock("P", {{50, "0.5"}}),
       "ShowOffer|P|normal||links"},
      {"a critical own sequence makes the product's offer critical",
       {},
       SequenceBlock("Own", {{10, "1"}}),
       SequenceBlock("P", {{50, "0.5"}}),
       "ShowOffer|Urgent: P|critical|download size:50 Kbytes.|links"},
      {"only own sequences: no release-note links",
       {},
       SequenceBlock("Own", {{10, "0.5"}}),
       {},
       "ShowOffer|Own|normal|download size:10 Kbytes.|no links"},
      {"nothing to offer", {}, {}, {}, "ShowNoOffer|Your product is up-to-date."},
  };
  for (const OfferCase& c : cases) {
    SCOPED_TRACE(c.title);
    ServeSettings(c.settings);
    ServeOwnSequences(c.own);
    ServeProductSequences(c.product);
    RecordingView view;
    UpdateEngine engine(*tool, view);
    engine.GetServerSettingsFromServer();
    engine.RefreshAllDataFromServer();
    EXPECT_EQ(view.Calls.filter(QRegularExpression("^Show(No)?Offer")), QStringList{c.offer});
    EXPECT_EQ(engine.BestPatchSequence == nullptr, QByteArray(c.offer).startsWith("ShowNoOffer"));
    EXPECT_TRUE(engine.FinishedStartup);
  }
}

TEST_F(RefreshSequenceTest, TheUsageReportGoesOutOncePerProcessWithItsThirteenParameters) {
  // The ampersand must be escaped or it would split the query. The accented letter must go out as
  // the single byte %E8, not as the two bytes of UTF-8.
  Store(User + QStringLiteral("City"), QStringLiteral("Trois & Rivi\u00e8res"));
  Store(ProductValue(QStringLiteral("VL-2"), QStringLiteral("MarketingVariant")), QStringLiteral("LITE"));
  // No version is stored here for LITEGROUP, which is why the inventory ends in UNKNOWNVERSION for
  // that product.
  Store(ProductValue(QStringLiteral("VL-2"), QStringLiteral("MProductGroup")), QStringLiteral("LITEGROUP"));
  Store(Machine + QStringLiteral("RandomID"), Variant::Long(4242));

  run->RefreshAllDataFromServer();
  // The second refresh is there to show that the report is not sent again.
  run->RefreshAllDataFromServer();

  const QList<QByteArray> reports = RequestsFor("cgi-bin/tracking.pl");
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(QueryOf(reports[0]),
            "PD=x86%20Family%204%20Model%208%20Stepping%200&PS=100&PV=GenuineIntel"
            "&OSN=Debian%20GNU%2FLinux%2012%20%28bookworm%29&OSV=6.1.0&OSSP=%231%20SMP%20Debian%206.1.55-1"
            "&TPM=8192&RID=4242&LA=ENGLISH&CO=Canada&CI=Trois%20%26%20Rivi%E8res&PR=British%20Columbia"
            "&IP=PRO%7C8.0.0.0.0%7CLITE%7CUNKNOWNVERSION");
  // Sent before the messages are asked for.
  const QList<QByteArray> all = server.Requests();
  EXPECT_LT(all.indexOf(reports[0]), all.indexOf(RequestsFor("cgi-bin/trlnquery.pl").value(0)));
  EXPECT_TRUE(run->TRACKINGINFOTRANSMITED);
}

TEST_F(RefreshSequenceTest, NoUsageReportAndNoInventoryWhenTheUserTurnedTrackingOff) {
  Store(User + QStringLiteral("Settings\\TRACKING"), Variant::Long(0));
  // The inventory is kept in static fields, so a value that survives the refresh proves that
  // nothing was collected.
  TrackingReport::ProcessorDescription = QStringLiteral("untouched");
  run->RefreshAllDataFromServer();
  EXPECT_TRUE(RequestsFor("cgi-bin/tracking.pl").isEmpty());
  EXPECT_EQ(TrackingReport::ProcessorDescription, "untouched");
  // Tried once: turning it on later in the same process changes nothing.
  EXPECT_TRUE(run->TRACKINGINFOTRANSMITED);
  Store(User + QStringLiteral("Settings\\TRACKING"), Variant::Long(1));
  run->RefreshAllDataFromServer();
  EXPECT_TRUE(RequestsFor("cgi-bin/tracking.pl").isEmpty());
  EXPECT_TRUE(run->FinishedStartup);
}

TEST_F(RefreshSequenceTest, AFailedUsageReportDoesNotStopTheRefresh) {
  server.SetBody(QStringLiteral("/cgi-bin/tracking.pl"), "gone", 404);
  run->RefreshAllDataFromServer();
  // The failed report is sent once and not tried again, and the refresh carries on to its end.
  EXPECT_EQ(RequestsFor("cgi-bin/tracking.pl").size(), 1);
  EXPECT_EQ(screens.Count("ShowConnectFailedScreen"), 0);
  EXPECT_TRUE(run->FinishedStartup);
}

TEST_F(RefreshSequenceTest, AFailedMessageQueryStopsOnTheFailureScreen) {
  server.SetBody(QStringLiteral("/cgi-bin/trlnquery.pl"), "<html>Not Found</html>", 404);
  run->RefreshAllDataFromServer();
  EXPECT_EQ(screens.Calls, (QStringList{"WebLink|0", "RefreshButton|0", "ShowConnectingScreen", "CancelButton|0",
                                        "ProgressBar|0", "ShowConnectFailedScreen"}));
  EXPECT_FALSE(run->FinishedStartup);
}

TEST_F(RefreshSequenceTest, AReturningRunAsksForTheUtilitysOwnSequencesOnlyAfterACancelledCopy) {
  ServeOwnSequences(SequenceBlock("Own", {{10, "0.5"}}));
  // Counts the queries with the product code VKT; the ampersands on both sides keep longer codes
  // from matching. The count runs over the whole test, so 1 after the second refresh means that
  // the first one added nothing.
  const auto ownQueries = [this] {
    int n = 0;
    for (const QByteArray& r : RequestsFor("cgi-bin/trlnquery.pl")) n += QueryOf(r).contains("&PC=VKT&");
    return n;
  };
  ReturnCloneMode = true;
  run->RefreshAllDataFromServer();
  EXPECT_EQ(ownQueries(), 0);
  // A skipped query still leaves a list, only an empty one, so it can be used without a further
  // check.
  ASSERT_TRUE(run->VKTPatchSequencesFromORVServer);
  EXPECT_EQ(run->VKTPatchSequencesFromORVServer->Count(), 0);

  CancelClone = true;
  run->RefreshAllDataFromServer();
  EXPECT_EQ(ownQueries(), 1);
  EXPECT_EQ(run->VKTPatchSequencesFromORVServer->Count(), 1);
}

// The inventory of the report.
TEST(TrackingReportTest, MemoryIsReportedInMultiplesOfEightMegabytes) {
  const struct {
    double megabytes;
    // The two halfway cases go to the even multiple: 508 / 8 = 63.5 becomes 64 and gives 512,
    // while 500 / 8 = 62.5 becomes 62 and gives 496.
    const char* text;
  } cases[] = {{511.7, "512"}, {508, "512"}, {500, "496"}, {8192, "8192"}, {0, "0"}};
  for (const auto& c : cases)
    EXPECT_EQ(TrackingReport::MemoryText(static_cast<quint64>(c.megabytes * 1024 * 1024)), c.text) << c.megabytes;
}

TEST(TrackingReportTest, AnUnnamedSystemWithoutTheOSVariableReportsThePlaceholder) {
  FakeMachine machine;
  machine.Version = {5, 10, 2, QString::fromLatin1("  build\0text  ", 14)};
  SystemInfo::SetMachineProviderForTesting(&machine);
  {
    ScopedEnv noOs("OS", QByteArray());
    TrackingReport::CollectSystemInfo();
    EXPECT_EQ(TrackingReport::OSName, "%OS%");
  }
  {
    ScopedEnv os("OS", "Windows_NT");
    TrackingReport::CollectSystemInfo();
    EXPECT_EQ(TrackingReport::OSName, "Windows_NT");
  }
  SystemInfo::SetMachineProviderForTesting(nullptr);
  EXPECT_EQ(TrackingReport::OSVersion, "5.10.2");
  EXPECT_EQ(TrackingReport::OSServicePack, "build text");
  EXPECT_EQ(TrackingReport::ProcessorSpeed, "");
  EXPECT_EQ(TrackingReport::TotalPhysicalMemory, "0");
}

}  // namespace
