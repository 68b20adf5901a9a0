// vkt-download-bench: how fast the web client's asynchronous file fetch
// downloads a large file from the test server on loopback, next to curl
// fetching the same file from the same server in the same run, and how much
// memory the client's process needed at its peak.
//
//   vkt-download-bench [--mib N] [--rounds N]
//
// The test server runs as its own process (vkt-testserver beside this
// program), so the peak memory is the client's alone.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "core/ConstantsModule.h"
#include "core/RegistryModule.h"
#include "platform/VirtualDrive.h"
#include "platform/Wait.h"
#include "server/ORVWebTool.h"
#include "TestServerProcess.h"

namespace {

// Peak resident memory of this process in bytes (VmHWM).
qint64 PeakResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
}

QByteArray FileHash(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return hash.result();
}

double MegabytesPerSecond(qint64 bytes, qint64 nanoseconds) {
  return nanoseconds > 0 ? (static_cast<double>(bytes) / 1e6) / (static_cast<double>(nanoseconds) / 1e9) : 0.0;
}

double Median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qint64 mib = 64;
  int rounds = 3;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--mib")) mib = args[i + 1].toLongLong();
    if (args[i] == QLatin1String("--rounds")) rounds = args[i + 1].toInt();
  }
  const qint64 fileBytes = mib * 1024 * 1024;

  QTemporaryDir work;
  if (!work.isValid()) return 1;
  qputenv("VASKOR_PREFIX", (work.path() + QStringLiteral("/prefix")).toUtf8());
  VirtualDrive::SetProgramFolderForTesting(QStringLiteral("C:\\Vaskor"));
  QDir().mkpath(VirtualDrive::ToLinuxPath(QStringLiteral("C:\\Vaskor\\DownloadedPatches")));

  // A file of random bytes, written in pieces so this process never holds it.
  const QString source = work.path() + QStringLiteral("/source.bin");
  {
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    QByteArray block(1024 * 1024, '\0');
    for (qint64 written = 0; written < fileBytes; written += block.size()) {
      QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
      file.write(block);
    }
  }
  const QByteArray sourceHash = FileHash(source);

  QProcess server;
  const quint16 port = StartTestServer(
      server, {QStringLiteral("--file"), QStringLiteral("/bench/large.bin=") + source}, "vkt-download-bench");
  if (port == 0) return 1;
  RegistryModule::StoreStringInRegistry(ConstantsModule::MachineBaseKey + QStringLiteral("Settings\\ServerHost"),
                                        Variant(QStringLiteral("127.0.0.1")), true, false);
  RegistryModule::StoreStringInRegistry(ConstantsModule::MachineBaseKey + QStringLiteral("Settings\\ServerPort"),
                                        Variant(QString::number(port)), true, false);
  const QString url = QStringLiteral("http://127.0.0.1/bench/large.bin");
  const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));

  std::printf("file: %lld MiB from the test server on 127.0.0.1:%u, %d rounds each\n", static_cast<long long>(mib),
              static_cast<unsigned>(port), rounds);
  std::printf("peak memory before the downloads: %.1f MiB\n", PeakResidentBytes() / 1048576.0);

  ORVWebTool tool;
  QList<double> ours, theirs;
  bool allGood = true;
  for (int round = 1; round <= rounds; ++round) {
    QElapsedTimer clock;
    clock.start();
    tool.ResetBytesRecievedCounter();
    const QString name = tool.FetchFromURLtoFile(url, QStringLiteral("C:\\Vaskor\\DownloadedPatches\\*"), true);
    while (!tool.AsyncTransferDone()) Wait::PumpOnce();
    const qint64 elapsed = clock.nsecsElapsed();
    const QString saved = VirtualDrive::ToLinuxPath(name);
    const bool good = tool.ErrorsCount() == 0 && FileHash(saved) == sourceHash;
    allGood = allGood && good;
    ours << MegabytesPerSecond(fileBytes, elapsed);
    std::printf("  ORVWebTool round %d: %8.1f MB/s  %s  (peak memory so far %.1f MiB)\n", round, ours.last(),
                good ? "file identical" : "FILE DIFFERS OR ERRORS", PeakResidentBytes() / 1048576.0);

    if (curl.isEmpty()) continue;
    const QString curlOut = work.path() + QStringLiteral("/curl.bin");
    QProcess fetch;
    clock.restart();
    fetch.start(curl, {QStringLiteral("-s"), QStringLiteral("-o"), curlOut, QStringLiteral("-w"),
                       QStringLiteral("%{speed_download}"),
                       QStringLiteral("http://127.0.0.1:%1/bench/large.bin").arg(port)});
    fetch.waitForFinished(120000);
    const qint64 curlElapsed = clock.nsecsElapsed();
    const double curlSpeed = fetch.readAllStandardOutput().trimmed().toDouble() / 1e6;
    const bool curlGood = FileHash(curlOut) == sourceHash;
    theirs << curlSpeed;
    std::printf("  curl       round %d: %8.1f MB/s  %s  (%.1f MB/s with its start-up)\n", round, curlSpeed,
                curlGood ? "file identical" : "FILE DIFFERS", MegabytesPerSecond(fileBytes, curlElapsed));
    QFile::remove(curlOut);
  }

  const double peak = PeakResidentBytes() / 1048576.0;
  std::printf("median ORVWebTool: %.1f MB/s\n", Median(ours));
  if (!theirs.isEmpty()) {
    std::printf("median curl:       %.1f MB/s\n", Median(theirs));
    std::printf("ORVWebTool / curl: %.2f (goal at least 0.50)\n", Median(ours) / Median(theirs));
  } else {
    std::printf("curl not found on PATH: no comparison\n");
  }
  std::printf("peak memory: %.1f MiB (goal at most %lld MiB: the file plus 64 MiB)\n", peak,
              static_cast<long long>(mib + 64));

  server.terminate();
  server.waitForFinished(5000);
  return allGood ? 0 : 1;
}
