// The questions start-up, the front page and the pop-ups ask after a
// refresh, answered from what the test server offered, with the server's
// critical thresholds and without them.
#include "engine/EngineFixture.h"

namespace {

class AvailabilityTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    InstallProduct();
    // A background run: views are not counted, so unseen messages stay new.
    engine->DontIncrementMessageViewedCounters = true;
    engine->ReadInstalledProductInfo();
  }
  void OfferProduct(const QString& priority) {
    ReplyToQueries(
        Sequence({{10, QStringLiteral("8.1"), QStringLiteral("0.5")}, {10, QStringLiteral("8.2"), priority}}));
    engine->GetPatchSequencesFromServer(QString(), false);
  }
  void OfferOwn(const QString& priority) {
    ReplyToQueries(Sequence({{10, QStringLiteral("3.0"), priority}}));
    engine->GetPatchSequencesFromServer(QString(), true);
  }
  void SendMessages(const QList<std::pair<int, QString>>& idAndPriority) {
    QStringList lines;
    for (const auto& [id, priority] : idAndPriority)
      lines << QStringLiteral("BEGIN MESSAGE") << QStringLiteral("ID=") + QString::number(id)
            << QStringLiteral("TITLE=t") << QStringLiteral("PRIORITY=") + priority << QStringLiteral("END MESSAGE");
    ReplyToQueries(lines);
    engine->GetMessagesFromServer();
  }
  void UseServerSettings(const QStringList& lines) {
    ReplyToSettings(lines);
    engine->GetServerSettingsFromServer();
  }
};

TEST_F(AvailabilityTest, NothingQueriedYetMeansNothingExists) {
  // Starting at 7 shows that the count is set to 0 even when the answer is false.
  qint16 count = 7;
  EXPECT_FALSE(engine->PatchesOrMessagesExist());
  EXPECT_FALSE(engine->PatchesExist());
  EXPECT_FALSE(engine->CriticalPatchesExist());
  EXPECT_FALSE(engine->CriticalMessagesExist(count));
  EXPECT_EQ(count, 0);
  count = 7;
  EXPECT_FALSE(engine->NewMessagesExist(count));
  EXPECT_EQ(count, 0);
}

// One row of the critical-patch table: what is offered, the threshold and the expected answer.
struct PatchCase {
  const char* title;
  const char* productPriority;  // nullptr: no product sequence
  const char* ownPriority;      // nullptr: no own sequence
  const char* threshold;        // nullptr: the server sent none
  bool critical;
};

TEST_F(AvailabilityTest, CriticalPatchesByTheHighestPriorityOfASequence) {
  const PatchCase cases[] = {
      {"default priority 1 is critical", "1", nullptr, nullptr, true},
      {"a highest priority of 0.9 is not", "0.9", nullptr, nullptr, false},
      {"0.9999999 reaches the single-precision default", "0.9999999", nullptr, nullptr, true},
      {"an own critical sequence counts", "0.9", "1", nullptr, true},
      {"a server threshold of 2 makes nothing critical", "1", "1", "2", false},
      {"a server threshold of 0.5 makes 0.9 critical", "0.9", nullptr, "0.5", true},
  };
  for (const PatchCase& c : cases) {
    UseServerSettings(c.threshold
                          ? QStringList{QStringLiteral("PatchCriticalPriorityValue=") + QLatin1String(c.threshold)}
                          : QStringList{QStringLiteral("Other=1")});
    engine->PatchSequencesFromORVServer.reset();
    engine->VKTPatchSequencesFromORVServer.reset();
    if (c.productPriority) OfferProduct(QLatin1String(c.productPriority));
    if (c.ownPriority) OfferOwn(QLatin1String(c.ownPriority));
    EXPECT_EQ(engine->CriticalPatchesExist(), c.critical) << c.title;
    EXPECT_TRUE(engine->PatchesExist()) << c.title;
  }
}

TEST_F(AvailabilityTest, OwnSequencesAloneAreUpdates) {
  OfferOwn(QStringLiteral("0.2"));
  // The product query and the message query both get this empty reply. Neither may wipe out the
  // own sequence fetched before.
  ReplyToQueries({});
  engine->GetPatchSequencesFromServer(QString(), false);
  engine->GetMessagesFromServer();
  EXPECT_TRUE(engine->PatchesExist());
  EXPECT_TRUE(engine->PatchesOrMessagesExist());
  EXPECT_FALSE(engine->CriticalPatchesExist());
}

TEST_F(AvailabilityTest, NewAndCriticalMessagesAreCounted) {
  // 1234567 is a notice of the utility's own and never new.
  SendMessages({{11, QStringLiteral("0.9999999")},
                {999999, QStringLiteral("1")},
                {1234567, QStringLiteral("0.2")},
                {12, QStringLiteral("0.9")}});
  qint16 critical = 0, fresh = 0;
  EXPECT_TRUE(engine->CriticalMessagesExist(critical));
  EXPECT_EQ(critical, 2);
  EXPECT_TRUE(engine->NewMessagesExist(fresh));
  EXPECT_EQ(fresh, 3);
  EXPECT_TRUE(engine->PatchesOrMessagesExist());
  EXPECT_FALSE(engine->PatchesExist());

  UseServerSettings({QStringLiteral("PopupCriticalPriorityValue=1")});
  EXPECT_TRUE(engine->CriticalMessagesExist(critical));
  EXPECT_EQ(critical, 1);

  // Seen in an earlier run: no longer new.
  Store(User + QStringLiteral("Messages\\Viewed\\11"), Variant::Long(1));
  Store(User + QStringLiteral("Messages\\Viewed\\12"), Variant::Long(1));
  Store(User + QStringLiteral("Messages\\Viewed\\999999"), Variant::Long(1));
  SendMessages({{11, QStringLiteral("0")}, {12, QStringLiteral("0")}, {999999, QStringLiteral("0")}});
  EXPECT_FALSE(engine->NewMessagesExist(fresh));
  EXPECT_EQ(fresh, 0);
}

}  // namespace
