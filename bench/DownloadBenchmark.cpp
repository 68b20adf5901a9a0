// vkt-download-bench: the web client's file download against curl, each as
// a whole process (vkt-fetch, the client exactly as the patch runner drives
// it, and curl) fetching the same file from the same test server on
// loopback, paired round by round with the order changed every round, so a
// drift of the machine's speed hits both alike. For every size it prints
// each round's times and peak resident memory (the kernel's own figure of
// each finished process), the median throughput ratio, and the goals: a
// ratio of at least 1.0 (streaming to disk lets network and disk overlap),
// and a peak within 64 MiB of the client fetching a 1 KiB file.
//
//   vkt-download-bench [--mib N]... [--rounds N] [--folder DIR] [--fetch PROGRAM]
//
// Defaults: 64 and 1024 MiB, 3 rounds, files below the system's temporary
// folder. The test server runs as its own process (vkt-testserver beside
// this program); vkt-fetch sits beside it too (--fetch names another build
// of it, to compare one version of the client with another); curl comes
// from PATH.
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

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestServerProcess.h"
#include "core/ConstantsModule.h"
#include "core/RegistryModule.h"

extern char** environ;

namespace {

struct ProcessFigures {
  bool Ok = false;
  double Seconds = 0;
  double PeakMiB = 0;
};

// Runs a program to its end with its output thrown away; the wall time from
// the start to the end and the kernel's peak resident memory of it.
ProcessFigures RunWhole(const QStringList& command) {
  QList<QByteArray> bytes;
  for (const QString& part : command) bytes << QFile::encodeName(part);
  std::vector<char*> argv;
  for (QByteArray& part : bytes) argv.push_back(part.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ProcessFigures figures;
  QElapsedTimer clock;
  clock.start();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return figures;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return figures;
  figures.Seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  figures.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  figures.PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return figures;
}

QByteArray FileHash(const QString& path) {
  QFile file(path);
  // An unreadable file gives an empty hash, which equals no real digest, so a download that never
  // reached the disk counts as different.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Hashing from the device reads in small pieces. Loading the whole file here would raise the
  // very peak that is being measured.
  hash.addData(&file);
  return hash.result();
}

// Random bytes, written in pieces so this process never holds the file.
bool WriteRandomFile(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray block(1024 * 1024, '\0');
  for (qint64 written = 0; written < size; written += block.size()) {
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    const qint64 n = qMin<qint64>(block.size(), size - written);
    if (file.write(block.constData(), n) != n) return false;
  }
  return true;
}

double Median(QList<double> values) {
  std::sort(values.begin(), values.end());
  if (values.isEmpty()) return 0.0;
  const qsizetype n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double MegabytesPerSecond(qint64 bytes, double seconds) { return seconds > 0 ? bytes / 1e6 / seconds : 0.0; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QList<qint64> sizesMiB;
  int rounds = 3;
  QString folder;
  QString fetch = QCoreApplication::applicationDirPath() + QStringLiteral("/vkt-fetch");
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--mib")) sizesMiB << args[i + 1].toLongLong();
    if (args[i] == QLatin1String("--rounds")) rounds = qMax(1, args[i + 1].toInt());
    if (args[i] == QLatin1String("--folder")) folder = args[i + 1];
    if (args[i] == QLatin1String("--fetch")) fetch = args[i + 1];
  }
  if (sizesMiB.isEmpty()) sizesMiB = {64, 1024};

  QTemporaryDir work(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/vkt-download-bench-XXXXXX")
                                      : folder + QStringLiteral("/vkt-download-bench-XXXXXX"));
  if (!work.isValid()) return 1;
  qputenv("VASKOR_PREFIX", QFile::encodeName(work.path() + QStringLiteral("/prefix")));
  const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));

  QStringList serverArgs;
  const QString idleSource = work.path() + QStringLiteral("/idle.bin");
  if (!WriteRandomFile(idleSource, 1024)) return 1;
  serverArgs << QStringLiteral("--file") << QStringLiteral("/bench/idle.bin=") + idleSource;
  // The server reads each file's size when it starts: every file is made first.
  QList<QByteArray> sourceHashes;
  for (const qint64 mib : sizesMiB) {
    const QString source = work.path() + QStringLiteral("/source-%1.bin").arg(mib);
    if (!WriteRandomFile(source, mib * 1024 * 1024)) {
      std::fprintf(stderr, "vkt-download-bench: no room for the %lld MiB file\n", static_cast<long long>(mib));
      return 1;
    }
    sourceHashes << FileHash(source);
    serverArgs << QStringLiteral("--file") << QStringLiteral("/bench/%1.bin=").arg(mib) + source;
  }

  QProcess server;
  const quint16 port = StartTestServer(server, serverArgs, "vkt-download-bench");
  if (port == 0) return 1;
  RegistryModule::StoreStringInRegistry(ConstantsModule::MachineBaseKey + QStringLiteral("Settings\\ServerHost"),
                                        Variant(QStringLiteral("127.0.0.1")), true, false);
  RegistryModule::StoreStringInRegistry(ConstantsModule::MachineBaseKey + QStringLiteral("Settings\\ServerPort"),
                                        Variant(QString::number(port)), true, false);

  std::printf("test server on 127.0.0.1:%u; %d paired rounds per size; curl: %s\n", static_cast<unsigned>(port), rounds,
              curl.isEmpty() ? "not found on PATH" : qPrintable(curl));

  // The client fetching a file of 1 KiB: what it needs whatever it fetches.
  const QString out = work.path() + QStringLiteral("/out.bin");
  QList<double> idlePeaks;
  for (int i = 0; i < 3; ++i) {
    const ProcessFigures idle = RunWhole({fetch, QStringLiteral("http://127.0.0.1/bench/idle.bin"), out});
    if (!idle.Ok) {
      std::fprintf(stderr, "vkt-download-bench: the 1 KiB fetch failed\n");
      return 1;
    }
    idlePeaks << idle.PeakMiB;
  }
  const double idlePeak = Median(idlePeaks);
  std::printf("vkt-fetch of 1 KiB: peak memory %.1f MiB\n", idlePeak);

  bool allGood = true;
  bool goalsMet = true;
  for (qsizetype s = 0; s < sizesMiB.size(); ++s) {
    const qint64 mib = sizesMiB[s];
    const qint64 bytes = mib * 1024 * 1024;
    const QString source = work.path() + QStringLiteral("/source-%1.bin").arg(mib);
    const QByteArray sourceHash = sourceHashes[s];
    const QString path = QStringLiteral("/bench/%1.bin").arg(mib);
    std::printf("\n%lld MiB:\n", static_cast<long long>(mib));
    QList<double> ratios, ourPeaks, curlPeaks, ourSpeeds, curlSpeeds;
    for (int round = 1; round <= rounds; ++round) {
      const auto ours = [&] {
        const ProcessFigures f = RunWhole({fetch, QStringLiteral("http://127.0.0.1") + path, out});
        const bool same = f.Ok && FileHash(out) == sourceHash;
        QFile::remove(out);
        return std::pair{f, same};
      };
      const auto theirs = [&] {
        ProcessFigures f;
        bool same = false;
        if (!curl.isEmpty()) {
          f = RunWhole({curl, QStringLiteral("-s"), QStringLiteral("-o"), out,
                        QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)});
          same = f.Ok && FileHash(out) == sourceHash;
          QFile::remove(out);
        }
        return std::pair{f, same};
      };
      std::pair<ProcessFigures, bool> a, b;
      if (round % 2) {
        a = ours();
        b = theirs();
      } else {
        b = theirs();
        a = ours();
      }
      allGood = allGood && a.second && (curl.isEmpty() || b.second);
      ourPeaks << a.first.PeakMiB;
      ourSpeeds << MegabytesPerSecond(bytes, a.first.Seconds);
      std::printf("  round %d (%s first): vkt-fetch %6.2f s %7.1f MB/s peak %6.1f MiB %s", round,
                  round % 2 ? "vkt-fetch" : "curl", a.first.Seconds, ourSpeeds.last(), a.first.PeakMiB,
                  a.second ? "identical" : "FILE DIFFERS OR FAILED");
      if (!curl.isEmpty()) {
        curlPeaks << b.first.PeakMiB;
        curlSpeeds << MegabytesPerSecond(bytes, b.first.Seconds);
        ratios << (a.first.Seconds > 0 ? b.first.Seconds / a.first.Seconds : 0.0);
        std::printf(" | curl %6.2f s %7.1f MB/s peak %6.1f MiB %s | ratio %.2f", b.first.Seconds, curlSpeeds.last(),
                    b.first.PeakMiB, b.second ? "identical" : "FILE DIFFERS OR FAILED", ratios.last());
      }
      std::printf("\n");
    }
    const double peak = *std::max_element(ourPeaks.begin(), ourPeaks.end());
    std::printf("  median vkt-fetch %.1f MB/s", Median(ourSpeeds));
    if (!ratios.isEmpty()) {
      const double ratio = Median(ratios);
      std::printf(", curl %.1f MB/s; throughput vkt-fetch/curl: median %.2f, lowest %.2f (goal at least 1.00: %s)\n",
                  Median(curlSpeeds), ratio, *std::min_element(ratios.begin(), ratios.end()),
                  ratio >= 1.0 ? "met" : "NOT MET");
      goalsMet = goalsMet && ratio >= 1.0;
      std::printf("  peak memory: vkt-fetch %.1f MiB, curl %.1f MiB\n", peak,
                  *std::max_element(curlPeaks.begin(), curlPeaks.end()));
    } else {
      std::printf("\n  peak memory: vkt-fetch %.1f MiB\n", peak);
    }
    std::printf("  vkt-fetch peak over the 1 KiB fetch: %+.1f MiB (goal at most 64 MiB: %s)\n", peak - idlePeak,
                peak - idlePeak <= 64.0 ? "met" : "NOT MET");
    goalsMet = goalsMet && peak - idlePeak <= 64.0;
    QFile::remove(source);
  }

  server.terminate();
  server.waitForFinished(5000);
  std::printf("\n%s\n", !allGood ? "SOME FILES DIFFER OR FAILED" : goalsMet ? "all goals met" : "some goals not met");
  return allGood ? 0 : 1;
}
