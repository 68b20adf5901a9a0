// The post wizard writing into a real PostgreSQL server, as the maker's
// server database is: a private server for each test, laid out by the
// shipped PostgreSQL schema, reached through the PostgreSQL ODBC driver by a
// data source that PostWizard.ini names, with the password in a private
// PasswordFile and a login that may only insert and read. A patch with its
// filters, notes and old versions is posted and read back with psql; a row
// the server refuses mid-submit takes the whole patch back.
#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QTabBar>

#include "CommitAnswerDropper.h"
#include "WizardHands.h"
#include "WizardServerDatabase.h"
#include "WizardTestDatabase.h"
#include "core/VbRuntime.h"
#include "support/ScopedEnv.h"

namespace {

const QString Filter = QStringLiteral("PostWizard Auto-Generated Filter");

class PostgreSQLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(database.Prepare(&error)) << error.toStdString();
    odbcIniVariable.emplace("ODBCINI", database.OdbcIni().toUtf8());
    prefixVariable.emplace("VASKOR_PREFIX", server.Folder().toUtf8() + "/prefix");
    OpenTheWizard();
  }
  // A new wizard window with the settings the data source written last names.
  void OpenTheWizard() {
    form.reset();
    QString error;
    ASSERT_TRUE(database.WriteSettings(PostWizardDatabase::SettingsFilePath(), &error)) << error.toStdString();
    const auto settings = PostWizardDatabase::LoadSettings(PostWizardDatabase::SettingsFilePath(), &error);
    ASSERT_TRUE(settings.has_value()) << error.toStdString();
    form = std::make_unique<PostWizardForm>(*settings);
    form->show();
    ASSERT_TRUE(boxes.Shown.isEmpty()) << BoxPrompts(boxes).join(u'\n').toStdString();
  }
  void TearDown() override { form.reset(); }

  QStringList Rows(const QString& sql) { return database.Rows(sql); }
  QString Count(const char* table) { return database.Count(table); }
  void Submit() { WizardHands::Click(*form, "SubmitNewPatchBtn"); }
  // Fills the whole patch page, submits, and gives the prompts of the boxes
  // that submit showed.
  QStringList FillAndSubmit() {
    WizardHands::FillPatch(*form, boxes);
    boxes.Shown.clear();
    Submit();
    return BoxPrompts(boxes);
  }
  QPlainTextEdit* Notes() { return form->findChild<QPlainTextEdit*>(QStringLiteral("Text3")); }
  QTabBar* Tabs() { return form->findChild<QTabBar*>(QStringLiteral("TabStrip1")); }
  static QString Today() { return Vb::Today().toString(QStringLiteral("yyyy-MM-dd")); }

  WizardServerDatabase database;
  PostgreSQLServer& server = database.server;
  ScriptedMessageBoxProvider boxes;
  std::optional<ScopedEnv> odbcIniVariable;
  std::optional<ScopedEnv> prefixVariable;
  std::unique_ptr<PostWizardForm> form;
};

TEST_F(PostgreSQLTest, APatchWithFiltersNotesAndOldVersionsLandsWithItsOwnId) {
  // Another writer's patch, equal in every column to the one about to be
  // posted, already stands at a higher ID: looking the new row up again
  // would hand the filters and old versions to that patch.
  Rows(QStringLiteral("INSERT INTO orv_TLN_Patches (ID, SENDDATE, TITLE, PRIORITY, FILEURL, NEWVERSION, FILESIZE, "
                      "COMMANDLINEARGS) VALUES (5000, '%1', 'Spring update', 0.5, "
                      "'http://downloads.example/patch81.exe', ' 8.1 ', 1536.5, '')")
           .arg(Today()));

  WizardHands::FillPatch(*form, boxes);
  WizardHands::Box(*form, 5)->setText(QStringLiteral("1536.5"));
  WizardHands::Box(*form, 8)->setText(QStringLiteral("Canada, France"));
  WizardHands::Box(*form, 10)->setText(QStringLiteral("ALL,"));
  Notes()->setPlainText(QStringLiteral("Faster downloads."));
  Tabs()->setCurrentIndex(1);
  Notes()->setPlainText(QStringLiteral("Téléchargements plus rapides."));
  Submit();
  ASSERT_EQ(BoxPrompts(boxes), QStringList{QStringLiteral("Posted Successfully")});

  EXPECT_EQ(Rows(QStringLiteral("SELECT ID, SENDDATE, TITLE, PRIORITY, FILEURL, NEWVERSION, FILESIZE, "
                                "COMMANDLINEARGS FROM orv_TLN_Patches ORDER BY ID")),
            (QStringList{"1|" + Today() + "|Spring update|0.5|http://downloads.example/patch81.exe| 8.1 |1536.5|",
                         "5000|" + Today() + "|Spring update|0.5|http://downloads.example/patch81.exe| 8.1 |1536.5|"}));
  EXPECT_EQ(Rows(QStringLiteral("SELECT pg_typeof(FILESIZE), pg_typeof(PRIORITY) FROM orv_TLN_Patches LIMIT 1")),
            QStringList{"real|real"});
  EXPECT_EQ(Rows(QStringLiteral("SELECT PATCHID, MESSAGEID IS NULL, DESCRIPTION, PERLEXP FROM orv_TLN_Filters "
                                "ORDER BY ID")),
            (QStringList{"1|t|" + Filter + "|$MarketingVariant =~ m/.*?((ALL)).*?/i",
                         "1|t|" + Filter + "|$Country =~ m/.*?((Canada)|(France)).*?/i",
                         "1|t|" + Filter + "|$City =~ m/.*?((ALL)).*?/i",
                         "1|t|" + Filter + "|$Language =~ m/.*?((ALL)).*?/i"}));
  EXPECT_EQ(Rows(QStringLiteral("SELECT PATCHID, VERSIONPATTERN FROM orv_TLN_OldVersionPatterns ORDER BY ID")),
            (QStringList{"1|6.0.*.*.*", "1|7.1.2.*.*"}));
  EXPECT_EQ(Rows(QStringLiteral("SELECT PRODUCTGROUP, ENNOTES, FRNOTES, GENOTES, VERSION FROM orv_TLN_ReleaseNotes")),
            QStringList{"VKT Suite|Faster downloads.|Téléchargements plus rapides.||8.1"});
}

TEST_F(PostgreSQLTest, ARowRefusedMidSubmitTakesTheWholePatchBack) {
  Rows(
      QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                     "$$ BEGIN RAISE EXCEPTION 'refused by the server'; END $$; "
                     "CREATE TRIGGER refuse BEFORE INSERT ON orv_TLN_OldVersionPatterns "
                     "FOR EACH ROW EXECUTE FUNCTION refuse()"));
  const QStringList prompts = FillAndSubmit();
  ASSERT_EQ(prompts.size(), 2) << prompts.join(u'\n').toStdString();
  EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("Error posting data to server: "))) << prompts[0].toStdString();
  EXPECT_TRUE(prompts[0].contains(QStringLiteral("refused by the server"))) << prompts[0].toStdString();
  EXPECT_EQ(prompts[1], QStringLiteral("Nothing of this patch was written - NOT POSTED"));
  for (const char* table : {"orv_TLN_Patches", "orv_TLN_Filters", "orv_TLN_OldVersionPatterns", "orv_TLN_ReleaseNotes"})
    EXPECT_EQ(Count(table), QStringLiteral("0")) << table;

  // With the server willing again the same patch goes in whole, over the
  // same connection.
  Rows(QStringLiteral("DROP TRIGGER refuse ON orv_TLN_OldVersionPatterns"));
  boxes.Shown.clear();
  Submit();
  EXPECT_EQ(BoxPrompts(boxes), QStringList{QStringLiteral("Posted Successfully")});
  EXPECT_EQ(Count("orv_TLN_Patches"), QStringLiteral("1"));
  EXPECT_EQ(Count("orv_TLN_Filters"), QStringLiteral("5"));
  EXPECT_EQ(Count("orv_TLN_ReleaseNotes"), QStringLiteral("1"));
  EXPECT_EQ(Rows(QStringLiteral("SELECT DISTINCT PATCHID FROM orv_TLN_OldVersionPatterns")),
            Rows(QStringLiteral("SELECT ID FROM orv_TLN_Patches")));
}

TEST_F(PostgreSQLTest, AServerThatWentAwayAndCameBackGetsThePatchOnceWithEveryField) {
  WizardHands::FillPatch(*form, boxes);
  const QString english = QString(3990, u'e') + QStringLiteral(" done.");
  Notes()->setPlainText(english);
  Tabs()->setCurrentIndex(2);
  Notes()->setPlainText(QStringLiteral("Schnellere Downloads."));
  const auto fields = [this] {
    QStringList texts;
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}) texts << WizardHands::Box(*form, i)->text();
    Tabs()->setCurrentIndex(0);
    texts << Notes()->toPlainText();
    Tabs()->setCurrentIndex(2);
    return texts << Notes()->toPlainText();
  };
  const QStringList typed = fields();
  ASSERT_EQ(typed[12], english.left(4000));

  ASSERT_TRUE(server.Stop()) << server.Error().toStdString();
  boxes.Shown.clear();
  Submit();
  const QStringList prompts = BoxPrompts(boxes);
  ASSERT_EQ(prompts.size(), 1) << prompts.join(u'\n').toStdString();
  EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("The server database cannot be reached: ")))
      << prompts[0].toStdString();
  EXPECT_TRUE(
      prompts[0].endsWith(QStringLiteral("\nNothing of this patch was written. Every field is kept, and a "
                                         "later Submit will try again - NOT POSTED")))
      << prompts[0].toStdString();
  EXPECT_EQ(fields(), typed);

  // The same server, on the same port with the same data, is back.
  ASSERT_TRUE(server.StartAgain()) << server.Error().toStdString();
  EXPECT_EQ(Count("orv_TLN_Patches"), QStringLiteral("0"));
  boxes.Shown.clear();
  Submit();
  ASSERT_EQ(BoxPrompts(boxes), QStringList{QStringLiteral("Posted Successfully")});
  EXPECT_EQ(fields(), typed);
  EXPECT_EQ(Rows(QStringLiteral("SELECT ID, SENDDATE, TITLE, PRIORITY, FILEURL, NEWVERSION, FILESIZE, "
                                "COMMANDLINEARGS FROM orv_TLN_Patches")),
            QStringList{"1|" + Today() + "|Spring update|0.5|http://downloads.example/patch81.exe| 8.1 |2048|"});
  EXPECT_EQ(Rows(QStringLiteral("SELECT PATCHID, MESSAGEID IS NULL, DESCRIPTION, PERLEXP FROM orv_TLN_Filters "
                                "ORDER BY ID")),
            (QStringList{
                "1|t|" + Filter + "|$MarketingVariant =~ m/.*?((ALL)).*?/i",
                "1|t|" + Filter + "|$Country =~ m/.*?((ALL)).*?/i", "1|t|" + Filter + "|$City =~ m/.*?((ALL)).*?/i",
                "1|t|" + Filter + "|$MID =~ m/.*?((ALL)).*?/i", "1|t|" + Filter + "|$Language =~ m/.*?((ALL)).*?/i"}));
  EXPECT_EQ(Rows(QStringLiteral("SELECT PATCHID, VERSIONPATTERN FROM orv_TLN_OldVersionPatterns ORDER BY ID")),
            (QStringList{"1|6.0.*.*.*", "1|7.1.2.*.*"}));
  EXPECT_EQ(Rows(QStringLiteral("SELECT PRODUCTGROUP, ENNOTES, FRNOTES, GENOTES, VERSION FROM orv_TLN_ReleaseNotes")),
            QStringList{"VKT Suite|" + english.left(4000) + "||Schnellere Downloads.|8.1"});
}

TEST_F(PostgreSQLTest, ACommitWithoutAnAnswerIsNotRepeatedBlindly) {
  // The session ends inside COMMIT: the server writes nothing, and the
  // wizard cannot tell that from a COMMIT whose answer was lost.
  Rows(
      QStringLiteral("CREATE FUNCTION drop_session() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS "
                     "$$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NULL; END $$; "
                     "CREATE CONSTRAINT TRIGGER drop_session AFTER INSERT ON orv_TLN_ReleaseNotes "
                     "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION drop_session()"));
  const QStringList prompts = FillAndSubmit();
  ASSERT_EQ(prompts.size(), 1) << prompts.join(u'\n').toStdString();
  EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("Error posting data to server: "))) << prompts[0].toStdString();
  EXPECT_TRUE(prompts[0].contains(QStringLiteral("(patch 1), so it may or may not have been written")))
      << prompts[0].toStdString();
  EXPECT_TRUE(prompts[0].endsWith(QStringLiteral(" - NOT CONFIRMED"))) << prompts[0].toStdString();
  EXPECT_EQ(Count("orv_TLN_Patches"), QStringLiteral("0"));

  // The next Submit finds that patch 1 is not there and posts it, once.
  Rows(QStringLiteral("DROP TRIGGER drop_session ON orv_TLN_ReleaseNotes"));
  boxes.Shown.clear();
  Submit();
  ASSERT_EQ(BoxPrompts(boxes), QStringList{QStringLiteral("Posted Successfully")});
  EXPECT_EQ(Count("orv_TLN_Patches"), QStringLiteral("1"));
  EXPECT_EQ(Count("orv_TLN_Filters"), QStringLiteral("5"));
  EXPECT_EQ(Count("orv_TLN_OldVersionPatterns"), QStringLiteral("2"));
  EXPECT_EQ(Count("orv_TLN_ReleaseNotes"), QStringLiteral("1"));
  EXPECT_EQ(Rows(QStringLiteral("SELECT DISTINCT PATCHID FROM orv_TLN_Filters")),
            Rows(QStringLiteral("SELECT ID FROM orv_TLN_Patches")));
}

TEST_F(PostgreSQLTest, APatchWhoseCommitAnswerWasLostIsFoundAndNotPostedAgain) {
  // The wizard reaches the server through a relay that loses the answer to
  // the next COMMIT, after the server wrote the patch.
  CommitAnswerDropper relay(server.Port());
  ASSERT_NE(relay.Port(), 0);
  QString error;
  ASSERT_TRUE(database.AddDataSource(relay.Port(), &error)) << error.toStdString();
  OpenTheWizard();
  relay.Arm();
  const QStringList prompts = FillAndSubmit();
  ASSERT_TRUE(relay.Dropped());
  ASSERT_EQ(prompts.size(), 1) << prompts.join(u'\n').toStdString();
  EXPECT_TRUE(prompts[0].contains(QStringLiteral("(patch 1), so it may or may not have been written")))
      << prompts[0].toStdString();
  EXPECT_TRUE(prompts[0].endsWith(QStringLiteral(" - NOT CONFIRMED"))) << prompts[0].toStdString();
  EXPECT_EQ(Count("orv_TLN_Patches"), QStringLiteral("1"));

  // Submit again with the same fields: the wizard finds patch 1 on the
  // server and writes nothing more.
  boxes.Shown.clear();
  Submit();
  EXPECT_EQ(BoxPrompts(boxes), QStringList{QStringLiteral("This patch was written by the last Submit (patch 1), whose "
                                                          "answer was lost on the way; it is not posted again.")});
  EXPECT_EQ(Count("orv_TLN_Patches"), QStringLiteral("1"));
  EXPECT_EQ(Count("orv_TLN_Filters"), QStringLiteral("5"));
  EXPECT_EQ(Count("orv_TLN_OldVersionPatterns"), QStringLiteral("2"));
  EXPECT_EQ(Count("orv_TLN_ReleaseNotes"), QStringLiteral("1"));

  // A patch typed after that is a new one and is posted.
  WizardHands::FillPatch(*form, boxes);
  WizardHands::Box(*form, 1)->setText(QStringLiteral("Summer update"));
  boxes.Shown.clear();
  Submit();
  EXPECT_EQ(BoxPrompts(boxes), QStringList{QStringLiteral("Posted Successfully")});
  EXPECT_EQ(Rows(QStringLiteral("SELECT ID, TITLE FROM orv_TLN_Patches ORDER BY ID")),
            (QStringList{"1|Spring update", "2|Summer update"}));
}

}  // namespace
