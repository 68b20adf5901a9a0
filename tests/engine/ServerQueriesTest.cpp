// The message and patch-sequence queries against the loopback test server:
// the exact query each sends, how the replies are filed, the choice of the
// offer, and what a failed query leaves behind.
#include <QDateTime>
#include <QFileInfo>

#include "core/VbRuntime.h"
#include "engine/EngineFixture.h"

namespace {

class ServerQueriesTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    InstallProduct();
    Store(ProductValue(QStringLiteral("VL-2"), QStringLiteral("MarketingVariant")), QStringLiteral("LITE"));
    Store(ProductValue(QStringLiteral("VL-2"), QStringLiteral("MProductGroup")), QStringLiteral("LITEGROUP"));
    CmdHWSignature = QStringLiteral("HW 9");
    engine->ReadInstalledProductInfo();
  }
  // The identity part every query shares, as it goes on the wire.
  static QByteArray Identity() { return "SN=VK1234-5678-90&MID=&PC=77PC&MG=PRODGROUP&MV=PRO&DV=DEV2&VS=8.0.0.0.0"; }
  static QByteArray PatchQueryTail() {
    return "CO=Canada&PR=British%20Columbia&CI=Montr%E9al&LA=ENGLISH&OT=LITE%7CUNKNOWNVERSION&HWS=HW%209&";
  }
  static QString Message(int id, const QString& sortOrder, const QStringList& more = {}) {
    QStringList lines{QStringLiteral("BEGIN MESSAGE"), QStringLiteral("ID=") + QString::number(id),
                      QStringLiteral("TITLE=Message ") + QString::number(id), QStringLiteral("SORTORDER=") + sortOrder};
    lines << more << QStringLiteral("END MESSAGE");
    return lines.join(QStringLiteral("\r\n"));
  }
  static QString Titles(const std::optional<UpdateEngine::MessageList>& list) {
    QStringList titles;
    if (list)
      for (const auto& m : *list) titles << m->title;
    return titles.join(u',');
  }
  static QString Finals(const std::optional<UpdateEngine::PatchSequenceList>& list) {
    QStringList finals;
    if (list)
      for (const auto& s : *list) finals << s->GetFinalVersion();
    return finals.join(u',');
  }
  qint32 StoredViews(int id) const {
    return RegistryModule::GetValueFromRegistry(User + QStringLiteral("Messages\\Viewed\\") + QString::number(id),
                                                VarType::Long, false, Variant(0))
        .AsLong();
  }
};

TEST_F(ServerQueriesTest, MessageQuerySendsTheIdentityWithoutProvince) {
  ReplyToQueries({});
  engine->GetMessagesFromServer();
  // Unlike the patch query, this one has no PR field and no closing ampersand.
  EXPECT_EQ(LastRequestLine(), "GET /cgi-bin/trlnquery.pl?OP=GETMSG&" + Identity() +
                                   "&CO=Canada&CI=Montr%E9al&LA=ENGLISH&OT=LITE%7CUNKNOWNVERSION&HWS=HW%209 HTTP/1.0");
}

TEST_F(ServerQueriesTest, PatchQueriesOfTheProductAndOfTheUtility) {
  ReplyToQueries({});
  QString latest;
  engine->GetPatchSequencesFromServer(latest, false);
  EXPECT_EQ(LastRequestLine(),
            "GET /cgi-bin/trlnquery.pl?OP=GETPATCHES&" + Identity() + '&' + PatchQueryTail() + " HTTP/1.0");

  QString requested = QStringLiteral("8.0.1");
  engine->GetPatchSequencesFromServer(requested, false);
  EXPECT_EQ(requested, QStringLiteral("8.0.1.0.0"));
  EXPECT_EQ(LastRequestLine(), "GET /cgi-bin/trlnquery.pl?OP=GETPATCHES&" + Identity() + "&GV=8.0.1.0.0&" +
                                   PatchQueryTail() + " HTTP/1.0");

  // The utility's own: its code, group and version, the product's variants.
  engine->GetPatchSequencesFromServer(QString(), true);
  EXPECT_EQ(LastRequestLine(),
            "GET /cgi-bin/trlnquery.pl?OP=GETPATCHES&SN=VK1234-5678-90&MID=&PC=VKT&MG=VKTProductGroup&MV=PRO&DV=DEV2"
            "&VS=2.1.0.0.0&" +
                PatchQueryTail() + " HTTP/1.0");
}

TEST_F(ServerQueriesTest, RequestedVersionKeepsOnlySequencesEndingThere) {
  QStringList reply = Sequence({{100, QStringLiteral("8.0.1")}});
  // This sequence passes through 8.0.1 but ends at 8.0.2, so it shows that the filter looks at the
  // final version only.
  reply << Sequence({{100, QStringLiteral("8.0.1")}, {100, QStringLiteral("8.0.2")}});
  reply << QStringLiteral("END PATCHSEQUENCE");  // a closing line with nothing open adds nothing
  reply << QStringLiteral("BEGIN PATCHSEQUENCE") << QStringLiteral("END PATCHSEQUENCE");  // no patches: dropped
  ReplyToQueries(reply);

  engine->GetPatchSequencesFromServer(QString(), false);
  EXPECT_EQ(Finals(engine->PatchSequencesFromORVServer), QStringLiteral("8.0.1.0.0,8.0.2.0.0"));
  // The leading v is ignored: "v8.0.1" still matches the sequence that ends at 8.0.1.0.0.
  QString requested = QStringLiteral("v8.0.1");
  engine->GetPatchSequencesFromServer(requested, false);
  EXPECT_EQ(Finals(engine->PatchSequencesFromORVServer), QStringLiteral("8.0.1.0.0"));
  // The product's queries leave the utility's list absent, not merely empty.
  EXPECT_FALSE(engine->VKTPatchSequencesFromORVServer.has_value());
}

TEST_F(ServerQueriesTest, MessagesAreFiledByTheirCountersAndSortedStably) {
  // 32 has been shown in three earlier runs and allows three; 33 was clicked.
  Store(User + QStringLiteral("Messages\\Viewed\\32"), Variant::Long(3));
  Store(User + QStringLiteral("Messages\\Clicked\\33"), Variant::Long(1));
  ReplyToQueries({Message(21, QStringLiteral("5")), Message(32, QStringLiteral("7"), {QStringLiteral("TIMESTOVIEW=3")}),
                  Message(22, QStringLiteral("9")), Message(33, QStringLiteral("8")), Message(23, QStringLiteral("5")),
                  // Not recognised in lower case: the block is ignored.
                  QStringLiteral("begin message\r\nTITLE=lower\r\nEND MESSAGE"),
                  // Two openings before one end: only the second is filed.
                  QStringLiteral("BEGIN MESSAGE\r\nTITLE=dropped\r\nBEGIN MESSAGE\r\nTITLE=second\r\nEND MESSAGE")});
  engine->GetMessagesFromServer();
  // Both lists keep the order of arrival; the sort order only shows in the index below.
  EXPECT_EQ(Titles(engine->MessagesFromORVServer), QStringLiteral("Message 21,Message 22,Message 23,second"));
  EXPECT_EQ(Titles(engine->OldMessagesFromORVServer), QStringLiteral("Message 32,Message 33"));
  // "second" has no sort order and comes last.
  EXPECT_EQ(engine->MessageSortIndex(), (QVector<qint32>{2, 1, 3, 4}));
  EXPECT_EQ(StoredViews(32), 4);
}

TEST_F(ServerQueriesTest, ViewsCountOnlyInTheFirstSuccessfulQueryOfAnInteractiveRun) {
  ReplyToQueries({Message(41, QStringLiteral("1"))});
  FailQueries();
  engine->GetMessagesFromServer();
  EXPECT_EQ(StoredViews(41), 0);
  // A failed query must not use up the one counting of the run, or the first real answer would go
  // uncounted.
  EXPECT_FALSE(engine->DontIncrementMessageViewedCounters);

  ReplyToQueries({Message(41, QStringLiteral("1"))});
  engine->GetMessagesFromServer();
  // The second answer in the same run brings the message again but leaves its counter at 1.
  engine->GetMessagesFromServer();
  EXPECT_EQ(StoredViews(41), 1);
  EXPECT_EQ(engine->MessagesFromORVServer->Item(1)->TimesViewed, 1);

  // A background run sets the flag before its first query.
  UpdateEngine background(*tool, view);
  background.DontIncrementMessageViewedCounters = true;
  background.ReadInstalledProductInfo();
  background.GetMessagesFromServer();
  EXPECT_EQ(StoredViews(41), 1);
}

// A hostile reply of 5000 new messages in the first query of an interactive
// run: the first 1000 are taken, and their views go to the user's hive in
// one write, which leaves it small.
TEST_F(ServerQueriesTest, AReplyOfThousandsOfMessagesIsCutAtTheBoundAndCountedInOneWrite) {
  QStringList reply;
  for (int id = 1; id <= 5000; ++id) reply << Message(id, QStringLiteral("1"));
  ReplyToQueries(reply);
  const RegistryHive::FileActivity before = RegistryHive::Activity();
  engine->GetMessagesFromServer();
  EXPECT_EQ(RegistryHive::Activity().Writes, before.Writes + 1);
  EXPECT_EQ(engine->MessagesFromORVServer->Count(), 1000);
  EXPECT_EQ(engine->MessagesFromORVServer->Item(1000)->title, QStringLiteral("Message 1000"));
  EXPECT_EQ(engine->OldMessagesFromORVServer->Count(), 0);
  EXPECT_EQ(StoredViews(1), 1);
  EXPECT_EQ(StoredViews(1000), 1);
  EXPECT_EQ(StoredViews(1001), 0);
  EXPECT_LT(QFileInfo(VirtualDrive::PrefixFolder() + QStringLiteral("/user.reg")).size(), 100 * 1024);
}

TEST_F(ServerQueriesTest, FailedMessageQueryLeavesBothListsEmpty) {
  ReplyToQueries({Message(51, QStringLiteral("1"))});
  engine->GetMessagesFromServer();
  ASSERT_EQ(engine->MessagesFromORVServer->Count(), 1);
  FailQueries();
  engine->GetMessagesFromServer();
  EXPECT_EQ(engine->MessagesFromORVServer->Count(), 0);
  EXPECT_EQ(engine->OldMessagesFromORVServer->Count(), 0);
  EXPECT_TRUE(engine->ShowErrorMessages());
  EXPECT_EQ(view.Count("ShowConnectFailedScreen"), 1);
}

// Sizes that give the estimates below at the assumed 5 KB/s plus 30 s a
// patch (sequences of 4 patches cannot cost less than 120 s).
struct BestCase {
  const char* title;
  QList<QList<int>> sequences;  // patch sizes in kilobytes, one list a sequence
  // Seconds expected for each sequence. For the first case: 1500 KB / 5 + 3 * 30 = 390, 1200 / 5 +
  // 4 * 30 = 360 and 1500 / 5 + 2 * 30 = 360, so the last two tie and the shorter wins.
  QList<float> costs;
  int best;  // 1-based
};

TEST_F(ServerQueriesTest, BestSequenceIsTheCheapestThenTheShortest) {
  const BestCase cases[] = {
      {"equal cost, fewer patches wins", {{500, 500, 500}, {300, 300, 300, 300}, {750, 750}}, {390, 360, 360}, 3},
      {"equal cost and length, the earlier stays",
       {{500, 500, 500}, {300, 300, 300, 300}, {300, 300, 300, 300}},
       {390, 360, 360},
       2},
      {"the cheapest wins over the shortest", {{100}, {0, 0}}, {50, 60}, 1},
  };
  for (const BestCase& c : cases) {
    QStringList reply;
    int version = 1;
    for (const QList<int>& sizes : c.sequences) {
      QList<PatchLine> patches;
      for (int kb : sizes) patches << PatchLine{kb, QStringLiteral("9.0.%1").arg(version++)};
      reply << Sequence(patches);
    }
    ReplyToQueries(reply);
    engine->GetPatchSequencesFromServer(QString(), false);
    ASSERT_EQ(engine->PatchSequencesFromORVServer->Count(), c.sequences.size()) << c.title;
    for (int i = 0; i < c.costs.size(); ++i) {
      float speed = 0;
      EXPECT_EQ(engine->PatchSequencesFromORVServer->Item(i + 1)->EstimateCostInSeconds(speed), c.costs[i]) << c.title;
    }
    float speed = 0;
    const auto best = engine->GetBestPatchSequence(speed, false);
    EXPECT_EQ(best, engine->PatchSequencesFromORVServer->Item(c.best)) << c.title;
    EXPECT_EQ(speed, 5.0f) << c.title;
  }
}

TEST_F(ServerQueriesTest, OwnAndProductListsAreChosenFromSeparately) {
  ReplyToQueries(Sequence({{10, QStringLiteral("3.0")}}));
  engine->GetPatchSequencesFromServer(QString(), true);
  float speed = 0;
  // Only the utility's list has been fetched, so the product's side has nothing to choose from and
  // gives null.
  EXPECT_EQ(engine->GetBestPatchSequence(speed, false), nullptr);
  const auto own = engine->GetBestPatchSequence(speed, true);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetFinalVersion(), QStringLiteral("3.0.0.0.0"));
}

TEST_F(ServerQueriesTest, ProductQueryForgetsTheOfferAndRecordsTheCheck) {
  const QString lastCheckPath = ProductValue(Serial, QStringLiteral("LastCheck"));
  ReplyToQueries(Sequence({{10, QStringLiteral("8.1")}}));
  engine->GetPatchSequencesFromServer(QString(), false);
  float speed = 0;
  engine->BestPatchSequence = engine->GetBestPatchSequence(speed, false);
  ASSERT_NE(engine->BestPatchSequence, nullptr);

  // The utility's own query leaves the offer alone.
  engine->GetPatchSequencesFromServer(QString(), true);
  EXPECT_NE(engine->BestPatchSequence, nullptr);

  // A failed product query changes neither the offer nor the recorded check.
  const auto offered = engine->BestPatchSequence;
  Store(lastCheckPath, QStringLiteral("2001-02-03 04:05:06"));
  FailQueries();
  engine->GetPatchSequencesFromServer(QString(), false);
  EXPECT_EQ(engine->PatchSequencesFromORVServer->Count(), 0);
  EXPECT_EQ(engine->BestPatchSequence, offered);
  EXPECT_EQ(ReadText(lastCheckPath), QStringLiteral("2001-02-03 04:05:06"));
  EXPECT_TRUE(engine->ShowErrorMessages());

  // An answer without sequences: nothing offered, the check recorded now.
  ReplyToQueries({});
  engine->GetPatchSequencesFromServer(QString(), false);
  EXPECT_FALSE(engine->ShowErrorMessages());
  EXPECT_EQ(engine->PatchSequencesFromORVServer->Count(), 0);
  EXPECT_EQ(engine->BestPatchSequence, nullptr);
  const QDateTime recorded = GeneralFunctions::ParseDateString(ReadText(lastCheckPath));
  EXPECT_LE(std::abs(recorded.secsTo(Vb::Now())), 5);
  EXPECT_EQ(view.Count("ShowConnectFailedScreen"), 1);
}

TEST_F(ServerQueriesTest, OfferSurvivesTheHandOverFile) {
  QStringList reply = Sequence({{120, QStringLiteral("2.2")}, {80, QStringLiteral("2.3")}}, QStringLiteral("New tool"));
  // indexOf matches whole lines, so it finds the first END PATCH and not END PATCHSEQUENCE. Both
  // inserted lines therefore end up in the first patch.
  reply.insert(reply.indexOf(QStringLiteral("END PATCH")), QStringLiteral("COMMANDLINEARGS=/q /VKTSILENT"));
  reply.insert(reply.indexOf(QStringLiteral("END PATCH")), QStringLiteral("DBFILEURL=http://127.0.0.1/db.zip"));
  ReplyToQueries(reply);
  engine->GetPatchSequencesFromServer(QString(), true);
  float speed = 0;
  const auto own = engine->GetBestPatchSequence(speed, true);
  ASSERT_NE(own, nullptr);
  own->SaveToFile(PatchSequenceFromORVServer::HandOverFilePath());

  PatchSequenceFromORVServer copy;
  copy.LoadFromFile(PatchSequenceFromORVServer::HandOverFilePath());
  EXPECT_EQ(copy.NormalCaption, QStringLiteral("New tool"));
  EXPECT_EQ(copy.CriticalCaption, own->CriticalCaption);
  ASSERT_EQ(copy.NumPatches(), 2);
  // Patch() counts from 0, unlike Item() of the lists, which counts from 1.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(copy.Patch(i)->title, own->Patch(i)->title);
    EXPECT_EQ(copy.Patch(i)->FileURL, own->Patch(i)->FileURL);
    EXPECT_EQ(copy.Patch(i)->DBFileURL, own->Patch(i)->DBFileURL);
    EXPECT_EQ(copy.Patch(i)->NewVersion, own->Patch(i)->NewVersion);
    EXPECT_EQ(copy.Patch(i)->CommandLineArgs, own->Patch(i)->CommandLineArgs);
    EXPECT_EQ(copy.Patch(i)->Filesize(), own->Patch(i)->Filesize());
  }
  // /VKTSILENT is taken out of the arguments, and the space before it stays.
  EXPECT_EQ(copy.Patch(0)->CommandLineArgs, QStringLiteral("/q "));

  // Cut short, the file is refused as a whole.
  QFile file(VirtualDrive::ToLinuxPath(PatchSequenceFromORVServer::HandOverFilePath()));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.resize(file.size() - 3));
  file.close();
  PatchSequenceFromORVServer damaged;
  EXPECT_THROW(damaged.LoadFromFile(PatchSequenceFromORVServer::HandOverFilePath()), NumberedError);
  // Nothing read before the error is kept, so a caller that catches it does not hold half a
  // sequence.
  EXPECT_EQ(damaged.NumPatches(), 0);
}

}  // namespace
