// vkt-quietrun-bench: a quiet run of the installed utility that finds one
// critical message, started by the fake product against the test server on
// loopback. It prints the run's wall time beside the time the server itself
// needs for the same requests (each request of the run sent again, one
// connection each), and, when strace is on PATH, what the run asks of the
// file system: opens of the two hive files, access() calls and fsyncs.
//
//   vkt-quietrun-bench [--rounds N]
//
// With VKT_BENCH_KEEP_TRACE=FILE the strace output of the first traced run
// is kept in FILE, to see where the calls come from.
//
// The test server runs as its own process (vkt-testserver beside this
// program) so that its time is its own.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "TestServerProcess.h"
#include "support/DemoInstallation.h"
#include "support/ServerFixtures.h"

namespace {

// The goal for the hive files: a few dozen opens in a whole quiet run.
constexpr int kHiveOpensGoal = 36;

double Median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? 0.0 : values[values.size() / 2];
}

// The requests of the log, each as the client sent it: the server appends
// every finished request and a line end.
QList<QByteArray> LoggedRequests(const QString& logFile) {
  QFile log(logFile);
  if (!log.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = log.readAll();
  QList<QByteArray> requests;
  qsizetype start = 0;
  while (start < all.size()) {
    qsizetype next = all.indexOf("\nGET ", start + 1);
    const qsizetype post = all.indexOf("\nPOST ", start + 1);
    if (post >= 0 && (next < 0 || post < next)) next = post;
    const qsizetype end = next < 0 ? all.size() : next + 1;
    requests << all.mid(start, end - start - 1);
    start = end;
  }
  return requests;
}

// Milliseconds from connecting to the server's close, for one request.
double ServeOnce(quint16 port, const QByteArray& request) {
  QElapsedTimer clock;
  clock.start();
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  if (!socket.waitForConnected(5000)) return -1;
  socket.write(request);
  while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000)) socket.readAll();
  if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(5000);
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

struct Syscalls {
  int hiveOpens = 0;  // system.reg and user.reg themselves
  int systemOpens = 0;
  int userOpens = 0;
  int access = 0;
  int hiveAccess = 0;  // of them, on a hive file or the prefix folder: the hive store's rights test
  int fsyncs = 0;
  int renames = 0;
};

Syscalls CountSyscalls(const QString& traceFile, const QString& prefix) {
  Syscalls s;
  QFile trace(traceFile);
  if (!trace.open(QIODevice::ReadOnly)) return s;
  static const QRegularExpression open(QStringLiteral(R"(\bopen(at)?\(.*"[^"]*/(system|user)\.reg")"));
  static const QRegularExpression access(QStringLiteral(R"(\b(access|faccessat2?)\()"));
  static const QRegularExpression fsync(QStringLiteral(R"(\b(fsync|fdatasync)\()"));
  static const QRegularExpression rename(QStringLiteral(R"(\brename(at2?)?\()"));
  for (const QByteArray& raw : trace.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (const auto m = open.match(line); m.hasMatch()) {
      ++s.hiveOpens;
      (m.captured(2) == QLatin1String("system") ? s.systemOpens : s.userOpens)++;
    }
    if (access.match(line).hasMatch()) {
      ++s.access;
      if (line.contains(u'"' + prefix + QLatin1String("\"")) || line.contains(QLatin1String("/system.reg\"")) ||
          line.contains(QLatin1String("/user.reg\"")))
        ++s.hiveAccess;
    }
    if (fsync.match(line).hasMatch()) ++s.fsyncs;
    if (rename.match(line).hasMatch()) ++s.renames;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int rounds = 5;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2)
    if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[i + 1].toInt());

  ServerFixtures fixtures(QStringLiteral("CIR8"));
  fixtures.Messages(ServerFixtures::Message("1"));
  QTemporaryDir work;
  if (!fixtures.IsValid() || !work.isValid()) return 1;
  const QString requestLog = work.path() + QStringLiteral("/requests.log");

  QProcess server;
  const quint16 port = StartTestServer(
      server, {QStringLiteral("--fixtures"), fixtures.Folder(), QStringLiteral("--request-log"), requestLog},
      "vkt-quietrun-bench");
  if (port == 0) return 1;

  DemoInstallation demo({QStringLiteral("Settings\\ServerHost=127.0.0.1"),
                         QStringLiteral("Settings\\ServerPort=%1").arg(port), QStringLiteral("Country=Canada"),
                         QStringLiteral("Province=Ontario"), QStringLiteral("Language=English")});
  if (!demo.IsValid()) {
    std::fprintf(stderr, "vkt-quietrun-bench: %s\n", qPrintable(demo.Error()));
    return 1;
  }
  if (demo.RunFakeProduct({QStringLiteral("--install-only")}).ExitCode != 0) {
    std::fprintf(stderr, "vkt-quietrun-bench: the fake product could not install\n");
    return 1;
  }
  const QStringList quiet{QStringLiteral("--no-install"), QStringLiteral("--switches"), QStringLiteral("\\quiet"),
                          QStringLiteral("--timeout-ms"), QStringLiteral("60000")};

  std::printf("quiet run of the installed utility, one critical message, test server on 127.0.0.1:%u, %d rounds\n",
              static_cast<unsigned>(port), rounds);
  // What one quiet run asks of the file system, traced with strace.
  const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
  const auto traceOneRun = [&](const char* which) {
    if (strace.isEmpty()) {
      std::printf("strace not found on PATH (scripts/setup installs it): no file-system figures\n");
      return;
    }
    const QString traceFile = work.path() + QStringLiteral("/trace.txt");
    QFile::remove(traceFile);
    QProcess traced;
    traced.setProcessEnvironment(demo.Environment());
    traced.start(strace,
                 QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), traceFile,
                             QStringLiteral("-e"),
                             QStringLiteral("trace=open,openat,access,faccessat,faccessat2,fsync,fdatasync,"
                                            "rename,renameat,renameat2"),
                             DemoInstallation::FakeProductPath(), QStringLiteral("--prefix"), demo.PrefixFolder()} +
                     quiet);
    traced.waitForFinished(120000);
    if (qEnvironmentVariableIsSet("VKT_BENCH_KEEP_TRACE"))
      QFile::copy(traceFile, qEnvironmentVariable("VKT_BENCH_KEEP_TRACE"));
    const Syscalls s = CountSyscalls(traceFile, demo.PrefixFolder());
    std::printf("%s, traced (the fake product and the utility):\n", which);
    std::printf("  hive file opens: %d (system.reg %d, user.reg %d); goal at most %d (a few dozen)  %s\n", s.hiveOpens,
                s.systemOpens, s.userOpens, kHiveOpensGoal, s.hiveOpens <= kHiveOpensGoal ? "met" : "NOT MET");
    std::printf("  access() calls: %d, %d of them on the hives and their folder\n", s.access, s.hiveAccess);
    std::printf("  fsyncs: %d, renames: %d\n", s.fsyncs, s.renames);
  };

  // The first run after the installation imports the ini defaults too.
  traceOneRun("the first quiet run after the installation");
  QList<double> wall, served;
  bool allGood = true;
  for (int round = 1; round <= rounds; ++round) {
    QFile::remove(requestLog);
    QElapsedTimer clock;
    clock.start();
    const FakeProductRun run = demo.RunFakeProduct(quiet);
    wall << static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const bool good = run.ExitCode == 0 && run.Result() == QLatin1String("1");
    allGood = allGood && good;
    double serverMs = 0;
    const QList<QByteArray> requests = LoggedRequests(requestLog);
    for (const QByteArray& request : requests) serverMs += ServeOnce(port, request);
    served << serverMs;
    std::printf("  round %d: %7.1f ms wall, %5.1f ms of it the server's (%lld requests)  %s\n", round, wall.last(),
                serverMs, static_cast<long long>(requests.size()),
                good ? "status 1: the critical message was found" : "WRONG STATUS");
    if (!good) std::printf("%s\n%s\n", qPrintable(run.Lines.join(u'\n')), qPrintable(run.StandardError));
  }
  std::printf("median wall time: %.1f ms, the server's own time: %.1f ms\n", Median(wall), Median(served));
  traceOneRun("a later quiet run");

  server.terminate();
  server.waitForFinished(5000);
  return allGood ? 0 : 1;
}
