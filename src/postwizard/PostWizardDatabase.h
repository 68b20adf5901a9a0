// Where the post wizard's rows go: its own settings file, the ODBC connection
// text built from it, and the opening of the connection through Qt's ODBC
// driver over unixODBC. Without a data source the wizard writes into a
// SQLite file through the SQLite ODBC driver, laid out by the shipped schema.
#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace PostWizardDatabase {

// The settings of the [Database] group of PostWizard.ini. The password never
// stands in the file: it names a file (private to its owner) or an
// environment variable that holds it.
struct Settings {
  QString DataSource;  // an ODBC data source name; empty: the built-in SQLite file
  QString Database;    // the database of the data source, or the SQLite file
  QString Login;
  QString PasswordFile;
  QString PasswordVariable;
};

// "<installation prefix>/PostWizard.ini".
QString SettingsFilePath();
// The built-in SQLite file, "<installation prefix>/PostWizard.db".
QString DefaultDatabaseFile();
// An ODBC driver library by its file name in the system's driver folders;
// empty when it is not installed.
QString OdbcDriverLibrary(const QString& fileName);
// The SQLite ODBC driver library, named by path so that nothing has to be
// registered with the driver manager; empty when it is not installed.
QString SqliteDriverPath();

// Reads the settings file; a missing file gives the built-in defaults.
// Fails (with the reason in error) on a password written in the clear.
std::optional<Settings> LoadSettings(const QString& iniPath, QString* error);
// The password the settings point to (empty when they name none); fails on a
// missing variable or file, or a file that others may read.
std::optional<QString> ReadPassword(const Settings& settings, QString* error);

// One value of a connection text. Values holding ";", braces or outer
// blanks are wrapped in braces with "}" doubled, so no value can end itself
// early and add keywords; plain values stay bare.
QString QuoteValue(const QString& value);
// The whole ODBC connection text for the settings and password.
std::optional<QString> ConnectionText(const Settings& settings, const QString& password, QString* error);
// The text to give Qt's ODBC driver as database name so that the driver
// manager receives exactly connectionText (Qt puts "DSN=" or "FILEDSN=" in
// front of some texts on its own).
std::optional<QString> QtDatabaseName(const QString& connectionText, QString* error);

// The statements of the shipped schema, in order.
QStringList SchemaStatements();

// How the ID the database gives a new row is learnt on this connection: from
// the insert itself where the database returns it (PostgreSQL), from this
// connection's own last row (SQLite, whose ODBC driver returns no rows from
// an insert), else from the driver's last-insert id, else only by looking the
// row up again, which can find another writer's identical row.
enum class InsertedIdReading { Returning, LastInsertRowId, DriverLastInsertId, LookUp };
InsertedIdReading HowToReadInsertedId(const QSqlDatabase& db);
// The database product behind an open ODBC connection ("PostgreSQL",
// "SQLite", ...), empty when it cannot be told.
QString ProductName(const QSqlDatabase& db);

// Adds an ODBC connection under connectionName and opens it with the 10-second
// time-outs; the built-in SQLite file gets the schema's tables when missing.
bool Open(QSqlDatabase& db, const QString& connectionName, const Settings& settings, QString* error);
// Whether an open connection still reaches its database: a server that
// went away since is noticed only by talking to it, which this does with a
// statement that reads and writes nothing.
bool IsReachable(QSqlDatabase& db);
// Opens the connection again with the same settings (the password read
// again as at the first opening), or for the first time when it was never
// added under connectionName.
bool Reopen(QSqlDatabase& db, const QString& connectionName, const Settings& settings, QString* error);

}  // namespace PostWizardDatabase
