// The post wizard's database settings: the settings file, the password kept
// out of it, the quoted connection text, and real connections through
// unixODBC, both to the built-in SQLite file and to a data source of a
// temporary odbc.ini.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>

#include "WizardTestDatabase.h"
#include "postwizard/PostWizardDatabase.h"

using PostWizardDatabase::Settings;

namespace {

// Calls the settings, password and connection functions directly and compares their results with
// literal texts. A failure comes back as a result that tests false plus a reason in error, so the
// tests check both, including that a password is absent from the reason. Input files go through
// this helper, which sets the permissions after writing because the password tests depend on the
// exact mode bits. Its ASSERTs leave the helper alone, not the calling test. Environment variables
// are shared by the whole process, so the tests that set them clear or restore them on their last
// lines.
void WriteFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  f.close();
  ASSERT_TRUE(f.setPermissions(permissions));
}

TEST(PostWizardDatabaseTest, ValuesAreBraceQuotedOnlyWhenTheyCouldEndThemselves) {
  // A semicolon, a closing brace, a leading opening brace or an outer blank brings the braces; an
  // inner blank does not. Inside them a closing brace is doubled and an opening one stays: the two
  // in p;w}}d become four, and a fifth ends the value.
  const std::pair<QString, QString> cases[] = {
      {"plain", "plain"},   {"a b", "a b"},         {"", ""},
      {"a;b", "{a;b}"},     {"x}y", "{x}}y}"},      {"{x", "{{x}"},
      {" lead", "{ lead}"}, {"trail ", "{trail }"}, {"p;w}}d", "{p;w}}}}d}"},
  };
  for (const auto& [value, quoted] : cases)
    EXPECT_EQ(PostWizardDatabase::QuoteValue(value), quoted) << value.toStdString();
}

TEST(PostWizardDatabaseTest, NoSettingCanAddKeywordsToADataSourceConnection) {
  Settings s;
  // The semicolons would start new keywords if the values stood bare. Inside braces DRIVER= and
  // UID=sa are part of a value, and the one real UID is staff.
  s.DataSource = QStringLiteral("Server DB;DRIVER=/tmp/evil.so");
  s.Database = QStringLiteral("orv}x;UID=sa");
  s.Login = QStringLiteral("staff");
  QString error;
  const auto text = PostWizardDatabase::ConnectionText(s, QStringLiteral("pa;ss}"), &error);
  ASSERT_TRUE(text) << error.toStdString();
  EXPECT_EQ(*text, QStringLiteral("DSN={Server DB;DRIVER=/tmp/evil.so};DATABASE={orv}}x;UID=sa};UID=staff;"
                                  "PWD={pa;ss}}};APP=VKTPostWizard"));
  // Qt's driver would put "DSN=" in front only when it finds no "DRIVER=";
  // here it must take the text as it stands.
  EXPECT_EQ(PostWizardDatabase::QtDatabaseName(*text, &error), *text);

  // Fresh settings leave database, login and password empty; their keywords are then left out, not
  // written with empty values.
  s = Settings();
  s.DataSource = QStringLiteral("ServerDB");
  const auto plain = PostWizardDatabase::ConnectionText(s, QString(), &error);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, QStringLiteral("DSN=ServerDB;APP=VKTPostWizard"));
  // With no DRIVER= in the text Qt adds DSN= itself, so the leading one is taken off; kept, it
  // would stand there twice.
  EXPECT_EQ(PostWizardDatabase::QtDatabaseName(*plain, &error), QStringLiteral("ServerDB;APP=VKTPostWizard"));
  // Qt's ODBC driver takes a name containing .dsn for a file data source and puts FILEDSN= in
  // front, so this text cannot be passed on unchanged.
  EXPECT_FALSE(PostWizardDatabase::QtDatabaseName(QStringLiteral("DSN={my.dsn}"), &error));
}

TEST(PostWizardDatabaseTest, BuiltInDatabaseNamesTheSqliteDriverAndRefusesUnquotableFiles) {
  ASSERT_FALSE(PostWizardDatabase::SqliteDriverPath().isEmpty()) << "libsqliteodbc is not installed";
  Settings s;
  // An empty DataSource chooses the SQLite file. Login and password are set to show that they do
  // not reach the text.
  s.Database = QStringLiteral("/srv/wizard/server file.db");
  s.Login = QStringLiteral("ignored");
  QString error;
  EXPECT_EQ(PostWizardDatabase::ConnectionText(s, QStringLiteral("ignored too"), &error),
            QStringLiteral("DRIVER=") + PostWizardDatabase::SqliteDriverPath() +
                QStringLiteral(";Database=/srv/wizard/server file.db"));
  // The file name is written without quotes here, so a semicolon or brace in it cannot be
  // expressed and the whole text is refused.
  for (const char* bad : {"/tmp/a;LoadExt=/tmp/x.so", "/tmp/{a}.db"}) {
    s.Database = QString::fromLatin1(bad);
    EXPECT_FALSE(PostWizardDatabase::ConnectionText(s, QString(), &error)) << bad;
  }
}

TEST(PostWizardDatabaseTest, SettingsFileIsReadAndAPasswordInTheClearIsRefused) {
  QTemporaryDir dir;
  QString error;
  // A missing settings file is no error: it gives the defaults, whose empty DataSource means the
  // built-in database.
  const auto defaults = PostWizardDatabase::LoadSettings(dir.filePath(QStringLiteral("missing.ini")), &error);
  ASSERT_TRUE(defaults);
  EXPECT_TRUE(defaults->DataSource.isEmpty());
  EXPECT_TRUE(defaults->Database.isEmpty());

  const QString ini = dir.filePath(QStringLiteral("PostWizard.ini"));
  WriteFile(ini, "[Database]\nDataSource=ORV Server\nDatabase=orv\nLogin=staff\nPasswordFile=/home/staff/.orvpass\n",
            QFile::ReadOwner | QFile::WriteOwner);
  const auto read = PostWizardDatabase::LoadSettings(ini, &error);
  ASSERT_TRUE(read) << error.toStdString();
  EXPECT_EQ(read->DataSource, QStringLiteral("ORV Server"));
  EXPECT_EQ(read->Database, QStringLiteral("orv"));
  EXPECT_EQ(read->Login, QStringLiteral("staff"));
  EXPECT_EQ(read->PasswordFile, QStringLiteral("/home/staff/.orvpass"));

  WriteFile(ini, "[Database]\nDataSource=ORV Server\nPassword=hunter2\n", QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_FALSE(PostWizardDatabase::LoadSettings(ini, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("PasswordFile")));
  EXPECT_FALSE(error.contains(QStringLiteral("hunter2")));
}

TEST(PostWizardDatabaseTest, PasswordComesFromAPrivateFileOrAnEnvironmentVariable) {
  QTemporaryDir dir;
  QString error;
  Settings s;
  // With neither a file nor a variable named the result is present and empty: no password, but no
  // failure.
  EXPECT_EQ(PostWizardDatabase::ReadPassword(s, &error), QString());

  s.PasswordFile = dir.filePath(QStringLiteral("pass"));
  EXPECT_FALSE(PostWizardDatabase::ReadPassword(s, &error));
  WriteFile(s.PasswordFile, "s3cr;et}\n", QFile::ReadOwner | QFile::WriteOwner);
  // The line end is dropped. The semicolon and brace come back bare, since quoting is left to
  // ConnectionText.
  EXPECT_EQ(PostWizardDatabase::ReadPassword(s, &error), QStringLiteral("s3cr;et}"));
  // The content is the same as before; the added read bits for group and others (mode 0644) are
  // what causes the refusal.
  WriteFile(s.PasswordFile, "s3cr;et}\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  EXPECT_FALSE(PostWizardDatabase::ReadPassword(s, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("chmod 600")));
  EXPECT_FALSE(error.contains(QStringLiteral("s3cr")));

  s = Settings();
  s.PasswordVariable = QStringLiteral("VKT_POSTWIZARD_TEST_PASSWORD");
  // Unset first, so that a value inherited from the shell cannot hide the failure expected for a
  // named but missing variable.
  qunsetenv("VKT_POSTWIZARD_TEST_PASSWORD");
  EXPECT_FALSE(PostWizardDatabase::ReadPassword(s, &error));
  qputenv("VKT_POSTWIZARD_TEST_PASSWORD", "from the environment");
  EXPECT_EQ(PostWizardDatabase::ReadPassword(s, &error), QStringLiteral("from the environment"));
  qunsetenv("VKT_POSTWIZARD_TEST_PASSWORD");
}

// A password file that is no regular file (a FIFO, a device) must not hang
// the wizard before its window appears; the reason is named.
TEST(PostWizardDatabaseTest, APasswordFileThatIsNoRegularFileIsRefusedAtOnce) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("pass"));
  // The plant functions run inside the loop, because all cases use the same path; reason is a word
  // the error text must contain.
  const struct {
    const char* what;
    std::function<void()> plant;
    const char* reason;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }, "FIFO"},
      {"a device", [&] { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(path).constData()), 0); }, "device"},
      {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }, "folder"},
      {"a file far too large", [&] { WriteFile(path, QByteArray(1 << 20, 'x'), QFile::ReadOwner | QFile::WriteOwner); },
       "larger"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    Settings s;
    s.PasswordFile = path;
    QString error;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(PostWizardDatabase::ReadPassword(s, &error));
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so a plain
    // read would not return.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    // The first call removes the folder, the second the other kinds, and the link rather than the
    // device. mkfifo and symlink fail if the path still exists.
    QDir(path).removeRecursively();
    QFile::remove(path);
  }
}

TEST(PostWizardDatabaseTest, BuiltInDatabaseGetsTheSchemaTables) {
  WizardTestDatabase base;
  ASSERT_TRUE(base.opened) << base.openError.toStdString();
  EXPECT_EQ(PostWizardDatabase::SchemaStatements().size(), 4);
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'orv%' "
                                     "ORDER BY name")),
            (QList<QStringList>{
                {"orv_TLN_Filters"}, {"orv_TLN_OldVersionPatterns"}, {"orv_TLN_Patches"}, {"orv_TLN_ReleaseNotes"}}));
}

// A data source defined in a temporary odbc.ini reaches the same SQLite file
// through the driver manager's DSN lookup; the password travels in the
// connection text but never shows in a failure.
TEST(PostWizardDatabaseTest, DataSourceOfAnOdbcIniConnects) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("dsn.db"));
  WriteFile(dir.filePath(QStringLiteral("odbc.ini")),
            QStringLiteral("[Wizard Test]\nDriver=%1\nDatabase=%2\n")
                .arg(PostWizardDatabase::SqliteDriverPath(), file)
                .toUtf8(),
            QFile::ReadOwner | QFile::WriteOwner);
  // ODBCSYSINI points at this folder, so the machine's own driver list plays no part; odbc.ini
  // names the driver by its path.
  WriteFile(dir.filePath(QStringLiteral("odbcinst.ini")), "", QFile::ReadOwner | QFile::WriteOwner);
  // A null array means the variable was unset, which the last lines tell apart from an empty
  // value.
  const QByteArray oldIni = qgetenv("ODBCINI"), oldSys = qgetenv("ODBCSYSINI");
  qputenv("ODBCINI", dir.filePath(QStringLiteral("odbc.ini")).toUtf8());
  qputenv("ODBCSYSINI", dir.path().toUtf8());
  qputenv("VKT_POSTWIZARD_TEST_PASSWORD", "s3cret;pw");

  Settings s;
  s.DataSource = QStringLiteral("Wizard Test");
  s.Login = QStringLiteral("staff");
  s.PasswordVariable = QStringLiteral("VKT_POSTWIZARD_TEST_PASSWORD");
  {
    // The block ends the life of db before removeDatabase, which warns about a connection still in
    // use otherwise.
    QSqlDatabase db;
    QString error;
    ASSERT_TRUE(PostWizardDatabase::Open(db, QStringLiteral("dsn-test"), s, &error)) << error.toStdString();
    EXPECT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE probe (ID INTEGER)")));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("dsn-test"));
  // The settings name no database, so the file can only come from the Database entry in odbc.ini.
  EXPECT_TRUE(QFile::exists(file));

  s.DataSource = QStringLiteral("No Such Source");
  {
    QSqlDatabase db;
    QString error;
    EXPECT_FALSE(PostWizardDatabase::Open(db, QStringLiteral("dsn-missing"), s, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(QStringLiteral("s3cret")));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("dsn-missing"));

  qunsetenv("VKT_POSTWIZARD_TEST_PASSWORD");
  oldIni.isNull() ? qunsetenv("ODBCINI") : qputenv("ODBCINI", oldIni);
  oldSys.isNull() ? qunsetenv("ODBCSYSINI") : qputenv("ODBCSYSINI", oldSys);
}

}  // namespace
