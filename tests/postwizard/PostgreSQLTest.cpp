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
#include <QUuid>

#include "WizardHands.h"
#include "WizardTestDatabase.h"
#include "core/VbRuntime.h"
#include "support/PostgreSQLServer.h"
#include "support/ScopedEnv.h"

namespace {

const QString Database = QStringLiteral("vaskorserver");
const QString Filter = QStringLiteral("PostWizard Auto-Generated Filter");

class PostgreSQLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.IsRunning()) << "no PostgreSQL server for the test: " << server.Error().toStdString();
    const QString driver = PostWizardDatabase::OdbcDriverLibrary(QStringLiteral("psqlodbcw.so"));
    ASSERT_FALSE(driver.isEmpty()) << "the PostgreSQL ODBC driver (psqlodbcw.so) is not installed; scripts/setup "
                                      "installs the odbc-postgresql package";
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    Sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE ") + Database);
    QString error;
    ASSERT_TRUE(server.PsqlFile(Database, QStringLiteral(VASKOR_SOURCE_DIR "/src/postwizard/schema-postgresql.sql"),
                                &error))
        << error.toStdString();
    Sql(Database, QStringLiteral("CREATE ROLE postwizard LOGIN PASSWORD '%1'; GRANT SELECT, INSERT ON "
                                 "orv_TLN_Patches, orv_TLN_Filters, orv_TLN_OldVersionPatterns, orv_TLN_ReleaseNotes "
                                 "TO postwizard")
                      .arg(password));

    // The data source, as the maker's staff define it in their odbc.ini. The
    // driver manager keeps what it read of a data source for the process, so
    // each server gets a name of its own.
    const QString dataSource = QStringLiteral("VaskorServer%1").arg(server.Port());
    const QString odbcIni = server.Folder() + QStringLiteral("/odbc.ini");
    Write(odbcIni, QStringLiteral("[%1]\nDriver=%2\nServername=127.0.0.1\nPort=%3\n")
                       .arg(dataSource, driver)
                       .arg(server.Port())
                       .toUtf8());
    odbcIniVariable.emplace("ODBCINI", odbcIni.toUtf8());
    const QString passwordFile = server.Folder() + QStringLiteral("/wizard.password");
    Write(passwordFile, password.toUtf8() + '\n');
    ASSERT_TRUE(QFile::setPermissions(passwordFile, QFile::ReadOwner | QFile::WriteOwner));
    prefixVariable.emplace("VASKOR_PREFIX", server.Folder().toUtf8() + "/prefix");
    Write(PostWizardDatabase::SettingsFilePath(),
          QStringLiteral("[Database]\nDataSource=%1\nDatabase=%2\nLogin=postwizard\nPasswordFile=%3\n")
              .arg(dataSource, Database, passwordFile)
              .toUtf8());

    QString settingsError;
    const auto settings = PostWizardDatabase::LoadSettings(PostWizardDatabase::SettingsFilePath(), &settingsError);
    ASSERT_TRUE(settings.has_value()) << settingsError.toStdString();
    form = std::make_unique<PostWizardForm>(*settings);
    form->show();
    ASSERT_TRUE(boxes.Shown.isEmpty()) << BoxPrompts(boxes).join(u'\n').toStdString();
  }
  void TearDown() override { form.reset(); }

  void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
  }
  // The server's rows as psql prints them, fields joined with "|", null as "".
  QStringList Sql(const QString& database, const QString& sql) {
    QString error;
    const std::optional<QStringList> rows = server.Psql(database, sql, &error);
    EXPECT_TRUE(rows.has_value()) << sql.toStdString() << ": " << error.toStdString();
    return rows.value_or(QStringList{});
  }
  QStringList Rows(const QString& sql) { return Sql(Database, sql); }
  QString Count(const char* table) {
    const QStringList rows = Rows(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(table)));
    return rows.value(0);
  }
  void Submit() { WizardHands::Click(*form, "SubmitNewPatchBtn"); }
  QPlainTextEdit* Notes() { return form->findChild<QPlainTextEdit*>(QStringLiteral("Text3")); }
  QTabBar* Tabs() { return form->findChild<QTabBar*>(QStringLiteral("TabStrip1")); }
  static QString Today() { return Vb::Today().toString(QStringLiteral("yyyy-MM-dd")); }

  PostgreSQLServer server;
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
  Rows(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                      "$$ BEGIN RAISE EXCEPTION 'refused by the server'; END $$; "
                      "CREATE TRIGGER refuse BEFORE INSERT ON orv_TLN_OldVersionPatterns "
                      "FOR EACH ROW EXECUTE FUNCTION refuse()"));
  WizardHands::FillPatch(*form, boxes);
  boxes.Shown.clear();
  Submit();
  const QStringList prompts = BoxPrompts(boxes);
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

}  // namespace
