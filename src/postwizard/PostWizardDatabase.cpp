// Settings, connection text and opening of the post wizard's database.
#include "postwizard/PostWizardDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sql.h>
#include <sqlext.h>

#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"

namespace PostWizardDatabase {
namespace {
const QString ApplicationName = QStringLiteral("VKTPostWizard");
// A password is one line; a file far larger is not a password file.
constexpr qint64 LargestPasswordFile = 64 * 1024;

bool HoldsAny(const QString& text, const QString& chars) {
  for (QChar c : chars)
    if (text.contains(c)) return true;
  return false;
}

// A null pointer is allowed, so a caller that does not want the reason can leave it out.
void SetError(QString* error, const QString& text) {
  if (error) *error = text;
}
}  // namespace

QString SettingsFilePath() { return VirtualDrive::PrefixFolder() + QStringLiteral("/PostWizard.ini"); }

QString DefaultDatabaseFile() { return VirtualDrive::PrefixFolder() + QStringLiteral("/PostWizard.db"); }

QString OdbcDriverLibrary(const QString& fileName) {
  static const char* const folders[] = {
      "/usr/lib/x86_64-linux-gnu/odbc",
      "/usr/lib/aarch64-linux-gnu/odbc",
      "/usr/lib/i386-linux-gnu/odbc",
      "/usr/lib/odbc",
      "/usr/lib64",
  };
  for (const char* folder : folders) {
    const QString path = QString::fromLatin1(folder) + u'/' + fileName;
    if (QFileInfo::exists(path)) return path;
  }
  return QString();
}

QString SqliteDriverPath() { return OdbcDriverLibrary(QStringLiteral("libsqlite3odbc.so")); }

std::optional<Settings> LoadSettings(const QString& iniPath, QString* error) {
  Settings s;
  // The untouched Settings have an empty DataSource, which leads ConnectionText to the built-in
  // SQLite file.
  if (!QFileInfo::exists(iniPath)) return s;
  QSettings ini(iniPath, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) {
    SetError(error, QStringLiteral("The settings file %1 cannot be read.").arg(iniPath));
    return std::nullopt;
  }
  ini.beginGroup(QStringLiteral("Database"));
  // The mere presence of the key is refused, even with an empty value, and before any other key is
  // read.
  if (ini.contains(QStringLiteral("Password"))) {
    SetError(error, QStringLiteral("The settings file %1 must not hold the password itself: name a PasswordFile or "
                                   "a PasswordVariable that holds it.")
                        .arg(iniPath));
    return std::nullopt;
  }
  s.DataSource = ini.value(QStringLiteral("DataSource")).toString();
  s.Database = ini.value(QStringLiteral("Database")).toString();
  s.Login = ini.value(QStringLiteral("Login")).toString();
  s.PasswordFile = ini.value(QStringLiteral("PasswordFile")).toString();
  s.PasswordVariable = ini.value(QStringLiteral("PasswordVariable")).toString();
  return s;
}

std::optional<QString> ReadPassword(const Settings& settings, QString* error) {
  if (!settings.PasswordVariable.isEmpty()) {
    if (!qEnvironmentVariableIsSet(settings.PasswordVariable.toLocal8Bit().constData())) {
      SetError(error, QStringLiteral("The environment variable %1 that should hold the password is not set.")
                          .arg(settings.PasswordVariable));
      return std::nullopt;
    }
    return qEnvironmentVariable(settings.PasswordVariable.toLocal8Bit().constData());
  }
  if (!settings.PasswordFile.isEmpty()) {
    // Opened without blocking: a FIFO or a device named there must not hang
    // the wizard before its window appears.
    SafeFile::RegularFile file(settings.PasswordFile, SafeFile::Links::Follow);
    if (file.IsMissing()) {
      SetError(error, QStringLiteral("The password file %1 does not exist.").arg(settings.PasswordFile));
      return std::nullopt;
    }
    if (!file.IsOpen()) {
      SetError(error,
               QStringLiteral("The password file %1 cannot be read: %2.").arg(settings.PasswordFile, file.ErrorText()));
      return std::nullopt;
    }
    // As ssh and libpq do: a secret that others can read is no secret, and
    // using it would hide that from the owner.
    if (file.Mode() & 077) {
      SetError(error, QStringLiteral("The password file %1 may be read by other users; make it private "
                                     "(chmod 600).")
                          .arg(settings.PasswordFile));
      return std::nullopt;
    }
    const std::optional<QByteArray> bytes = file.ReadAll(LargestPasswordFile);
    if (!bytes) {
      SetError(error,
               QStringLiteral("The password file %1 cannot be read: %2.").arg(settings.PasswordFile, file.ErrorText()));
      return std::nullopt;
    }
    const qsizetype end = bytes->indexOf('\n');
    QByteArray line = end < 0 ? *bytes : bytes->left(end);
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
  }
  return QString();
}

// For example, a;b} becomes {a;b}}}: the inner brace is doubled and the last one closes the value.
// An empty value stays empty.
QString QuoteValue(const QString& value) {
  const bool outerBlank = !value.isEmpty() && (value.front() == u' ' || value.back() == u' ');
  if (!outerBlank && !HoldsAny(value, QStringLiteral(";{}"))) return value;
  QString doubled = value;
  doubled.replace(u'}', QStringLiteral("}}"));
  return u'{' + doubled + u'}';
}

// With data source Web, login ann and no password the text is DSN=Web;UID=ann;APP=VKTPostWizard.
// Empty settings add no keyword at all. The SQLite branch uses neither login nor password.
std::optional<QString> ConnectionText(const Settings& settings, const QString& password, QString* error) {
  if (settings.DataSource.isEmpty()) {
    const QString driver = SqliteDriverPath();
    if (driver.isEmpty()) {
      SetError(error, QStringLiteral("The SQLite ODBC driver (libsqlite3odbc.so) is not installed."));
      return std::nullopt;
    }
    const QString file = settings.Database.isEmpty() ? DefaultDatabaseFile() : settings.Database;
    // The SQLite driver reads a value up to the next ";" and knows no braces,
    // so a quoted file name would reach it as several keywords.
    if (HoldsAny(file, QStringLiteral(";{}"))) {
      SetError(error, QStringLiteral("The database file name %1 may not hold \";\", \"{\" or \"}\".").arg(file));
      return std::nullopt;
    }
    return QStringLiteral("DRIVER=") + QuoteValue(driver) + QStringLiteral(";Database=") + file;
  }
  QStringList parts{QStringLiteral("DSN=") + QuoteValue(settings.DataSource)};
  if (!settings.Database.isEmpty()) parts << QStringLiteral("DATABASE=") + QuoteValue(settings.Database);
  if (!settings.Login.isEmpty()) parts << QStringLiteral("UID=") + QuoteValue(settings.Login);
  if (!password.isEmpty()) parts << QStringLiteral("PWD=") + QuoteValue(password);
  parts << QStringLiteral("APP=") + ApplicationName;
  return parts.join(u';');
}

std::optional<QString> QtDatabaseName(const QString& connectionText, QString* error) {
  // Qt's driver takes a name holding ".dsn" for a file data source, passes
  // one holding "DRIVER=" or "SERVER=" unchanged and puts "DSN=" before the rest.
  if (connectionText.contains(QStringLiteral(".dsn"), Qt::CaseInsensitive)) {
    SetError(error, QStringLiteral("The database settings may not hold \".dsn\", which the ODBC layer would read as "
                                   "a file data source."));
    return std::nullopt;
  }
  // This test has to come before the DSN one. If a value of a DSN text held "SERVER=", Qt would
  // pass the text on unchanged, so cutting off "DSN=" first would lose it for good.
  if (connectionText.contains(QStringLiteral("DRIVER="), Qt::CaseInsensitive) ||
      connectionText.contains(QStringLiteral("SERVER="), Qt::CaseInsensitive))
    return connectionText;
  // DSN=Web;UID=ann is handed on as Web;UID=ann, and Qt puts the four characters back.
  if (connectionText.startsWith(QStringLiteral("DSN="), Qt::CaseInsensitive)) return connectionText.mid(4);
  SetError(error, QStringLiteral("The connection text names neither a driver nor a data source."));
  return std::nullopt;
}

// Whole comment lines go before the split, so a semicolon inside one does not cut a statement. The
// split knows no SQL quoting: the schema must keep semicolons out of string literals and out of
// comments at the end of a line.
QStringList SchemaStatements() {
  QFile file(QStringLiteral(":/postwizard/schema.sql"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
    if (!line.trimmed().startsWith(QStringLiteral("--"))) text += line + u'\n';
  QStringList statements;
  for (const QString& s : text.split(u';'))
    if (!s.trimmed().isEmpty()) statements << s.trimmed();
  return statements;
}

namespace {
QString InfoText(SQLHDBC connection, SQLUSMALLINT item) {
  SQLCHAR text[256] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfo(connection, item, text, sizeof text, &length))) return QString();
  return QString::fromLatin1(reinterpret_cast<const char*>(text));
}
}  // namespace

QString ProductName(const QSqlDatabase& db) {
  if (!db.isOpen() || !db.driver()) return QString();
  // Qt's ODBC driver hands out its connection handle, so the driver manager
  // can be asked what it is connected to.
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || handle.metaType() != QMetaType::fromType<SQLHANDLE>()) return QString();
  const SQLHDBC connection = *static_cast<const SQLHANDLE*>(handle.constData());
  if (!connection) return QString();
  return InfoText(connection, SQL_DBMS_NAME);
}

InsertedIdReading HowToReadInsertedId(const QSqlDatabase& db) {
  const QString product = ProductName(db);
  if (product.compare(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive) == 0) return InsertedIdReading::Returning;
  if (product.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0) return InsertedIdReading::LastInsertRowId;
  if (db.driver() && db.driver()->hasFeature(QSqlDriver::LastInsertId)) return InsertedIdReading::DriverLastInsertId;
  return InsertedIdReading::LookUp;
}

namespace {
// Opens an added connection with the settings as they stand now: the
// password is read again from its file or variable, so a connection opened
// again later uses what the staff keep there, never a copy held in memory.
bool Connect(QSqlDatabase& db, const Settings& settings, QString* error) {
  const std::optional<QString> password = ReadPassword(settings, error);
  if (!password) return false;
  const std::optional<QString> text = ConnectionText(settings, *password, error);
  if (!text) return false;
  const std::optional<QString> name = QtDatabaseName(*text, error);
  if (!name) return false;
  // The name carries the whole connection text; Qt's own user and password
  // fields stay empty, since Qt would append them without quoting.
  db.setDatabaseName(*name);
  db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10;SQL_ATTR_CONNECTION_TIMEOUT=10"));
  const bool opened = db.open();
  // The text held the password; the connection no longer needs it.
  db.setDatabaseName(QString());
  if (!opened) {
    SetError(error, db.lastError().text());
    return false;
  }
  if (settings.DataSource.isEmpty()) {
    for (const QString& statement : SchemaStatements()) {
      QSqlQuery q(db);
      if (!q.exec(statement)) {
        SetError(error, q.lastError().text());
        db.close();
        return false;
      }
    }
  }
  return true;
}
}  // namespace

bool Open(QSqlDatabase& db, const QString& connectionName, const Settings& settings, QString* error) {
  db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
  if (!db.isValid()) {
    SetError(error, QStringLiteral("Qt's ODBC driver (libqt6sql6-odbc) is not installed."));
    return false;
  }
  return Connect(db, settings, error);
}

bool IsReachable(QSqlDatabase& db) {
  if (!db.isOpen()) return false;
  // A driver learns that its server went away only when it next talks to
  // it; the smallest statement every SQL database knows asks.
  QSqlQuery probe(db);
  probe.setForwardOnly(true);
  return probe.exec(QStringLiteral("SELECT 1")) && probe.next();
}

bool Reopen(QSqlDatabase& db, const QString& connectionName, const Settings& settings, QString* error) {
  if (!db.isValid()) return Open(db, connectionName, settings, error);
  db.close();
  return Connect(db, settings, error);
}

}  // namespace PostWizardDatabase
