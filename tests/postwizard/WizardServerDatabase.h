// The server database of the wizard's tests on a private PostgreSQL server,
// as the maker's is: laid out by the shipped PostgreSQL schema, with a login
// for the wizard that may only insert and read, reached through the
// PostgreSQL ODBC driver by a data source of an odbc.ini, the password in a
// private PasswordFile. Rows are read back with psql.
#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include "postwizard/PostWizardDatabase.h"
#include "support/PostgreSQLServer.h"

class WizardServerDatabase {
 public:
  static QString Name() { return QStringLiteral("vaskorserver"); }

  // Creates the database, its tables and the login, and writes the odbc.ini
  // (OdbcIni(), for the variable ODBCINI) and the password file; false with
  // the reason when the server or the driver is missing or a step fails.
  bool Prepare(QString* error) {
    if (!server.IsRunning()) return Fail(error, QStringLiteral("no PostgreSQL server for the test: ") + server.Error());
    const QString driver = PostWizardDatabase::OdbcDriverLibrary(QStringLiteral("psqlodbcw.so"));
    if (driver.isEmpty())
      return Fail(error, QStringLiteral("the PostgreSQL ODBC driver (psqlodbcw.so) is not installed; scripts/setup "
                                        "installs the odbc-postgresql package"));
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    if (!server.Psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE ") + Name(), error) ||
        !server.PsqlFile(Name(), QStringLiteral(VASKOR_SOURCE_DIR "/src/postwizard/schema-postgresql.sql"), error) ||
        !server.Psql(Name(),
                     QStringLiteral("CREATE ROLE postwizard LOGIN PASSWORD '%1'; GRANT SELECT, INSERT ON "
                                    "orv_TLN_Patches, orv_TLN_Filters, orv_TLN_OldVersionPatterns, "
                                    "orv_TLN_ReleaseNotes TO postwizard")
                         .arg(password),
                     error))
      return false;
    driver_ = driver;
    passwordFile_ = server.Folder() + QStringLiteral("/wizard.password");
    return AddDataSource(server.Port(), error) && Write(passwordFile_, password.toUtf8() + '\n', error) &&
           QFile::setPermissions(passwordFile_, QFile::ReadOwner | QFile::WriteOwner);
  }
  // A data source of the odbc.ini that reaches the server at this port of
  // 127.0.0.1 (the server's own, or a relay's); the settings written after
  // it name it.
  bool AddDataSource(int port, QString* error) {
    // The driver manager keeps what it read of a data source for the
    // process, so each port gets a name of its own.
    dataSource_ = QStringLiteral("VaskorServer%1").arg(port);
    QFile ini(OdbcIni());
    const QByteArray before = ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    ini.close();
    return Write(OdbcIni(),
                 before + QStringLiteral("[%1]\nDriver=%2\nServername=127.0.0.1\nPort=%3\n")
                              .arg(dataSource_, driver_)
                              .arg(port)
                              .toUtf8(),
                 error);
  }
  QString OdbcIni() const { return server.Folder() + QStringLiteral("/odbc.ini"); }
  // Writes the wizard's PostWizard.ini that names the data source, its login
  // and the password file.
  bool WriteSettings(const QString& iniPath, QString* error) const {
    return Write(iniPath,
                 QStringLiteral("[Database]\nDataSource=%1\nDatabase=%2\nLogin=postwizard\nPasswordFile=%3\n")
                     .arg(dataSource_, Name(), passwordFile_)
                     .toUtf8(),
                 error);
  }

  // The rows as psql prints them, fields joined with "|", null as "".
  QStringList Rows(const QString& sql, const QString& database = Name()) {
    QString error;
    const std::optional<QStringList> rows = server.Psql(database, sql, &error);
    return rows ? *rows : QStringList{QStringLiteral("<psql failed: ") + error + u'>'};
  }
  QString Count(const char* table) {
    return Rows(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(table))).value(0);
  }

  PostgreSQLServer server;

 private:
  static bool Fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
  }
  static bool Write(const QString& path, const QByteArray& bytes, QString* error) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()) return true;
    return Fail(error, QStringLiteral("cannot write ") + path);
  }

  QString driver_;
  QString dataSource_;
  QString passwordFile_;
};
