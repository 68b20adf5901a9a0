// The server is started through pg_ctl, which waits until it accepts
// connections, so no test sleeps or polls for it. Every server program runs
// with the rights of the unprivileged user when the tests run as root.
#include "support/PostgreSQLServer.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QUuid>
#include <QVersionNumber>

namespace {
// Limits initdb and each stop. Start allows 5 seconds more than this, so that pg_ctl's own
// --timeout=30 runs out first and its message reaches Error().
constexpr int StartTimeoutMs = 30000;

// The newest installed server's programs: Debian keeps them per major
// version under /usr/lib/postgresql.
QString ServerBinFolder() {
  QDir versions(QStringLiteral("/usr/lib/postgresql"));
  QString best;
  QVersionNumber bestVersion;
  // Versions are compared as numbers because as text "9.6" would sort after "16". A folder without
  // initdb, such as one holding just client programs, is passed over. With none left the result is
  // a null string, which the constructor turns into its error.
  for (const QString& v : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString bin = versions.filePath(v) + QStringLiteral("/bin");
    const QVersionNumber number = QVersionNumber::fromString(v);
    if (QFileInfo::exists(bin + QStringLiteral("/initdb")) && (best.isEmpty() || number > bestVersion)) {
      best = bin;
      bestVersion = number;
    }
  }
  return best;
}

// Port 0 lets the system choose. The probe closes on return, so the number is free at that moment
// but not reserved. 0 means that listening failed, and Start reports it.
int FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
}  // namespace

// Each step that fails sets error_ and returns with running_ still false, so a test must ask
// IsRunning() before it uses the server.
PostgreSQLServer::PostgreSQLServer() {
  bin_ = ServerBinFolder();
  if (bin_.isEmpty()) {
    error_ = QStringLiteral(
        "the PostgreSQL server is not installed (no /usr/lib/postgresql/*/bin/initdb); "
        "scripts/setup installs the postgresql package");
    return;
  }
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder for the server");
    return;
  }
  if (::geteuid() == 0) {
    // The server refuses to run as root; it gets the folder of its own.
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
      error_ = QStringLiteral("the tests run as root and there is no user nobody to run the server as");
      return;
    }
    // Setting serverUid_ is what makes RunAsServerUser change user from here on. The ids are
    // copied because getpwnam's record may be overwritten by a later lookup.
    serverUid_ = nobody->pw_uid;
    serverGid_ = nobody->pw_gid;
    // QTemporaryDir makes its folder accessible to its owner alone, so without the new owner
    // initdb could not create the cluster in it.
    if (::chown(QFile::encodeName(dir_.path()).constData(), *serverUid_, serverGid_) != 0) {
      error_ = QStringLiteral("cannot hand the server folder to the user nobody");
      return;
    }
  }
  // Id128 gives 32 hexadecimal digits without braces or dashes, so the password fits on one line
  // and needs no quoting.
  adminPassword_ = QUuid::createUuid().toString(QUuid::Id128);
  // Made by the test process, so under root it has to be handed over below like the password file.
  // The data folder needs no such step, since initdb creates it as the server user.
  QDir(dir_.path()).mkdir(QStringLiteral("socket"));
  const QString passwordFile = dir_.filePath(QStringLiteral("initdb-password"));
  // initdb takes the first line of the file as the password. The chown calls run just when
  // serverUid_ is set, that is, under root.
  if (!WriteFile(passwordFile, adminPassword_.toUtf8() + '\n') ||
      (serverUid_ && (::chown(QFile::encodeName(passwordFile).constData(), *serverUid_, serverGid_) != 0 ||
                      ::chown(QFile::encodeName(SocketFolder()).constData(), *serverUid_, serverGid_) != 0))) {
    error_ = QStringLiteral("cannot prepare the server folder");
    return;
  }
  // The server user can still read the file, having become its owner above.
  QFile::setPermissions(passwordFile, QFile::ReadOwner | QFile::WriteOwner);
  QString output;
  // scram-sha-256 asks for the password on the socket as well as on TCP, which is why RunPsql
  // supplies it. The C locale keeps sorting and messages the same on every machine.
  if (!RunAsServerUser(bin_ + QStringLiteral("/initdb"),
                       {QStringLiteral("--pgdata=") + dir_.filePath(QStringLiteral("data")),
                        QStringLiteral("--username=") + AdminUser(), QStringLiteral("--pwfile=") + passwordFile,
                        QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--encoding=UTF8"),
                        QStringLiteral("--locale=C"), QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")},
                       StartTimeoutMs, &output)) {
    error_ = QStringLiteral("initdb failed: ") + output;
    return;
  }
  QFile::remove(passwordFile);
  // A port found free can be taken by another program before the server
  // binds it; a second or third free port is tried then.
  for (int attempt = 0; attempt < 3 && !running_; ++attempt) running_ = Start(FreePort());
}

bool PostgreSQLServer::Stop() {
  if (!running_) return true;
  QString output;
  // "fast" ends every session, as a server shut down for maintenance does.
  if (!RunAsServerUser(bin_ + QStringLiteral("/pg_ctl"),
                       {QStringLiteral("stop"), QStringLiteral("--wait"), QStringLiteral("--silent"),
                        QStringLiteral("--mode=fast"),
                        QStringLiteral("--pgdata=") + dir_.filePath(QStringLiteral("data"))},
                       StartTimeoutMs, &output)) {
    error_ = QStringLiteral("the server did not stop: ") + output;
    return false;
  }
  // Cleared only after pg_ctl succeeded; after a failed stop the destructor therefore tries once
  // more.
  running_ = false;
  return true;
}

bool PostgreSQLServer::StartAgain() {
  // Reuses port_, so clients that stored the port find the server again. No other port is tried
  // here.
  if (!running_) running_ = Start(port_);
  return running_;
}

// Sets port_ and, on failure, error_, but not running_: the callers assign the result to it.
bool PostgreSQLServer::Start(int port) {
  port_ = port;
  if (port_ == 0) {
    error_ = QStringLiteral("no free port on 127.0.0.1");
    return false;
  }
  // wal_level=minimal needs max_wal_senders=0, or the server refuses to start. The durability
  // settings matter in a crash; data still survives Stop and StartAgain, because a fast stop
  // writes everything out.
  const QString options = QStringLiteral(
                              "-c listen_addresses=127.0.0.1 -p %1 -k %2 -c shared_buffers=1MB -c max_connections=10 "
                              "-c fsync=off -c synchronous_commit=off -c full_page_writes=off -c wal_level=minimal "
                              "-c max_wal_senders=0 -c autovacuum=off")
                              .arg(port_)
                              .arg(SocketFolder());
  QString output;
  if (RunAsServerUser(bin_ + QStringLiteral("/pg_ctl"),
                      {QStringLiteral("start"), QStringLiteral("--wait"), QStringLiteral("--timeout=30"),
                       QStringLiteral("--silent"), QStringLiteral("--pgdata=") + dir_.filePath(QStringLiteral("data")),
                       QStringLiteral("--log=") + dir_.filePath(QStringLiteral("server.log")),
                       QStringLiteral("--options=") + options},
                      StartTimeoutMs + 5000, &output))
    return true;
  // pg_ctl appends to the log, so the text can include earlier starts of this cluster.
  QFile log(dir_.filePath(QStringLiteral("server.log")));
  error_ = QStringLiteral("the server did not start: ") + output +
           (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString());
  return false;
}

// An immediate stop skips the final checkpoint, which is fine as the data is about to be deleted.
// It must end before dir_ is destroyed, which happens after this body.
PostgreSQLServer::~PostgreSQLServer() {
  if (!running_) return;
  QString output;
  RunAsServerUser(bin_ + QStringLiteral("/pg_ctl"),
                  {QStringLiteral("stop"), QStringLiteral("--wait"), QStringLiteral("--silent"),
                   QStringLiteral("--mode=immediate"),
                   QStringLiteral("--pgdata=") + dir_.filePath(QStringLiteral("data"))},
                  StartTimeoutMs, &output);
}

// Serves both as the server's -k folder and as psql's --host, where a value beginning with a slash
// means a socket folder.
QString PostgreSQLServer::SocketFolder() const { return dir_.filePath(QStringLiteral("socket")); }

bool PostgreSQLServer::RunAsServerUser(const QString& program, const QStringList& arguments, int timeoutMs,
                                       QString* output) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  // The test's current folder may be closed to the server user.
  process.setWorkingDirectory(dir_.path());
  if (serverUid_) {
    const uid_t uid = *serverUid_;
    const gid_t gid = serverGid_;
    // Runs in the child between fork and exec. Groups go first and the user last, because after
    // setuid the process has no right to change its groups. Exit code 126 makes the final check
    // below fail.
    process.setChildProcessModifier([uid, gid] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
    });
  }
  // pg_ctl's server goes on after pg_ctl ends; its output goes to the log
  // file, so nothing holds this process's pipe open.
  process.start(program, arguments);
  // Each wait has the full timeoutMs. A program that cannot be started also counts as not
  // finished.
  const bool finished = process.waitForStarted(timeoutMs) && process.waitForFinished(timeoutMs);
  if (output) *output = QString::fromLocal8Bit(process.readAll());
  if (!finished) {
    process.kill();
    process.waitForFinished(5000);
    return false;
  }
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::optional<QStringList> PostgreSQLServer::RunPsql(const QString& database, const QStringList& arguments,
                                                     QString* error) const {
  QProcess psql;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Passed by environment because command lines are visible to other users of the machine.
  env.insert(QStringLiteral("PGPASSWORD"), adminPassword_);
  env.remove(QStringLiteral("PGSERVICE"));
  psql.setProcessEnvironment(env);
  // ON_ERROR_STOP makes a script given by --file end with a failure status at its first error;
  // otherwise psql would go on and exit with 0.
  QStringList all{QStringLiteral("--no-psqlrc"),
                  QStringLiteral("--quiet"),
                  QStringLiteral("--no-align"),
                  QStringLiteral("--tuples-only"),
                  QStringLiteral("--field-separator=|"),
                  QStringLiteral("--set=ON_ERROR_STOP=1"),
                  QStringLiteral("--host=") + SocketFolder(),
                  QStringLiteral("--port=") + QString::number(port_),
                  QStringLiteral("--username=") + AdminUser(),
                  QStringLiteral("--dbname=") + database};
  psql.start(bin_ + QStringLiteral("/psql"), all + arguments);
  if (!psql.waitForStarted(10000) || !psql.waitForFinished(30000) || psql.exitStatus() != QProcess::NormalExit ||
      psql.exitCode() != 0) {
    if (error) *error = QString::fromLocal8Bit(psql.readAllStandardError());
    return std::nullopt;
  }
  // "1|a\n2|b\n" gives the two entries "1|a" and "2|b". A statement without rows gives an empty
  // list, distinct from nullopt; a row whose text is empty is dropped too.
  return QString::fromUtf8(psql.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

std::optional<QStringList> PostgreSQLServer::Psql(const QString& database, const QString& sql, QString* error) const {
  // psql sends the text as one request, so several statements share a transaction unless the text
  // controls it itself. CREATE DATABASE therefore needs a call of its own.
  return RunPsql(database, {QStringLiteral("--command=") + sql}, error);
}

std::optional<QStringList> PostgreSQLServer::PsqlFile(const QString& database, const QString& file,
                                                      QString* error) const {
  // Statements are sent one at a time, so those before a failing one stay in effect unless the
  // file opens a transaction.
  return RunPsql(database, {QStringLiteral("--file=") + file}, error);
}
