// A private PostgreSQL server for one test: a new cluster made by initdb in
// a temporary folder, listening on 127.0.0.1 at a free port and on a socket
// in its own folder, with a password-protected superuser. It runs as an
// unprivileged user when the tests run as root (the server refuses root),
// is tuned for speed over safety (tiny shared memory, no fsync) and is
// stopped, with its files removed, when the object goes.
#pragma once
#include <sys/types.h>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

class PostgreSQLServer {
 public:
  PostgreSQLServer();
  ~PostgreSQLServer();
  PostgreSQLServer(const PostgreSQLServer&) = delete;
  PostgreSQLServer& operator=(const PostgreSQLServer&) = delete;

  bool IsRunning() const { return running_; }
  // Stops the server, ending every session; StartAgain starts it on the same
  // port with the same data. Both wait until it is done.
  bool Stop();
  bool StartAgain();
  // Why the server is not running, naming what is missing.
  QString Error() const { return error_; }

  int Port() const { return port_; }
  QString SocketFolder() const;
  // The superuser and its password.
  static QString AdminUser() { return QStringLiteral("vaskor_admin"); }
  QString AdminPassword() const { return adminPassword_; }
  // A folder of the test's own, for its settings files.
  QString Folder() const { return dir_.path(); }

  // Runs SQL text (-c) or a file (-f) through psql as the superuser on the
  // database; the rows come back as lines, fields separated by "|". Fails
  // with psql's message.
  std::optional<QStringList> Psql(const QString& database, const QString& sql, QString* error = nullptr) const;
  std::optional<QStringList> PsqlFile(const QString& database, const QString& file, QString* error = nullptr) const;

 private:
  std::optional<QStringList> RunPsql(const QString& database, const QStringList& arguments, QString* error) const;
  bool RunAsServerUser(const QString& program, const QStringList& arguments, int timeoutMs, QString* output);
  bool Start(int port);

  QTemporaryDir dir_;
  QString bin_;
  QString adminPassword_;
  int port_ = 0;
  bool running_ = false;
  QString error_;
  std::optional<uid_t> serverUid_;
  gid_t serverGid_ = 0;
};
