// vkt-patchrun-bench: the peak memory of a whole patch run by the installed
// utility, with a large patch and with a 1 KiB one. Each case is a demo
// installation of its own: the fake product starts the utility (the whole
// program with a person at a window without screens, who presses
// DOWNLOAD), which queries the loopback test server, downloads the product's
// one patch and runs it through run.bat. The patch is a small script that
// hands its arguments on to the test patch program, padded to the size
// asked for, so both cases run the same patch and differ only in the bytes
// downloaded. Each case runs in a process of its own that adopts the
// utility (and everything it starts) as its own descendants, so the
// kernel's peak resident memory of the largest of them is that case's alone.
//
//   vkt-patchrun-bench [--mib N] [--rounds N]
//   vkt-patchrun-bench --case BYTES   (one case; prints "case BYTES SECONDS
//                                      PEAK_KIB RAN ADOPTED_PROCESSES")
//
// Default: 1024 MiB against 1 KiB, 1 round. Goal: the large patch's peak
// within 64 MiB of the small one's.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "support/DemoInstallation.h"
#include "support/TestServer.h"

namespace {

const QString Bin = QStringLiteral(VASKOR_BIN_DIR);

QByteArray Wrapped(const QStringList& lines) {
  QByteArray body = "<ORVVKT>\r\n";
  for (const QString& line : lines) body += line.toLatin1() + "\r\n";
  return body + "</ORVVKT>\r\n";
}

// A patch of exactly `size` bytes: a shell script that starts the test patch
// program with its own arguments, then comment lines; the shell has replaced
// itself before it reads them.
bool WritePatch(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray head = "#!/bin/sh\nexec '" + QFile::encodeName(Bin) + "/vkt-patch' \"$@\"\n";
  if (file.write(head) != head.size()) return false;
  QByteArray line(1023, 'x');
  line.prepend('#');
  line.append('\n');
  qint64 left = size - head.size();
  QByteArray block;
  while (block.size() < 1024 * 1024) block += line;
  while (left > 0) {
    const qint64 n = qMin<qint64>(left, block.size());
    QByteArray piece = block.left(n);
    piece[n - 1] = '\n';
    if (file.write(piece) != n) return false;
    left -= n;
  }
  return true;
}

QStringList Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// One case, in this process: prints "case <bytes> <seconds> <peak KiB> <ran>".
int RunCase(qint64 patchBytes) {
  // Orphans of the fake product (the utility starts detached) come to us.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  DemoInstallation demo;
  TestServer server;
  if (!demo.IsValid() || !server.Listen()) {
    std::fprintf(stderr, "no demo installation: %s\n", qPrintable(demo.Error()));
    return 1;
  }
  demo.WriteIni({QStringLiteral(R"(Settings\ServerHost=127.0.0.1)"),
                 QStringLiteral("Settings\\ServerPort=") + QString::number(server.Port())});
  const QString scripted = demo.ProgramFolder() + QStringLiteral("/vkt-scriptedutility");
  QFile::copy(Bin + QStringLiteral("/vkt-scriptedutility"), scripted);
  const QString patch = demo.PrefixFolder() + QStringLiteral("/served-sp1.exe");
  if (!WritePatch(patch, patchBytes)) {
    std::fprintf(stderr, "no room for the patch\n");
    return 1;
  }
  const auto serve = [&](const QString& route, const QByteArray& body) {
    server.SetReply(route, TestServer::HttpReply(200, body));
  };
  serve(QStringLiteral("/vktpatch/ConnectTest.txt"), "OK\r\n");
  serve(QStringLiteral("/cgi-bin/serversettings.pl"),
        Wrapped({"SupportedLanguageList=ENGLISH", "AllowPopups=0", "MinimumTimeBetweenChecks=0"}));
  serve(QStringLiteral("/cgi-bin/tracking.pl"), Wrapped({}));
  serve(QStringLiteral("/cgi-bin/trlnquery.pl?OP=GETMSG"), Wrapped({}));
  serve(QStringLiteral("/cgi-bin/trlnquery.pl?OP=GETPATCHES&PC=VKT"), Wrapped({}));
  serve(QStringLiteral("/cgi-bin/trlnquery.pl?OP=GETPATCHES&PC=CIR8"),
        Wrapped({"BEGIN PATCHSEQUENCE", "NORMALCAPTION=Cirvanta 8.1", "BEGIN PATCH", "TITLE=Service Pack 1",
                 "FILEURL=http://127.0.0.1/vktpatch/sp1.exe", "NEWVERSION=8.1.0.0.0",
                 "FILESIZE=" + QString::number((patchBytes + 1023) / 1024), "PRIORITY=0.5",
                 "COMMANDLINEARGS=/s /group=CIRVANTA /version=8.1.0.0.0", "END PATCH", "END PATCHSEQUENCE"}));
  server.SetFile(QStringLiteral("/vktpatch/sp1.exe"), patch);

  QProcessEnvironment env = demo.Environment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  const QString record = demo.PrefixFolder() + QStringLiteral("/patches.txt");
  env.insert("VKT_PATCH_RECORD", record);
  env.insert("VKT_SCRIPT_RECORD", demo.PrefixFolder() + QStringLiteral("/script.txt"));
  // The product's installer and a first quiet run, as any installation has.
  demo.RunFakeProduct({"--no-window", "--until", "exit", "--timeout-ms", "30000", "--switches", R"(\quiet)"}, env,
                      40000);

  QElapsedTimer clock;
  clock.start();
  const FakeProductRun run = demo.RunFakeProduct(
      {"--no-window", "--until", "exit", "--timeout-ms", "1200000", "--no-install", "--utility", scripted}, env,
      1300000);
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  // Every descendant that has ended is taken in, so its peak counts.
  int adopted = 0;
  while (waitpid(-1, nullptr, WNOHANG) > 0) ++adopted;
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  // The script hands on to the test patch program, which records its run.
  const QString ranLines = Lines(record).join(u'\n');
  const bool ran = ranLines.contains(QLatin1String("ran ")) && ranLines.contains(QLatin1String("/version=8.1.0.0.0"));
  if (!ran)
    std::fprintf(stderr, "the patch did not run:\n%s\n%s\n%s\n", qPrintable(run.Lines.join(u'\n')),
                 qPrintable(run.StandardError),
                 qPrintable(Lines(demo.PrefixFolder() + QStringLiteral("/script.txt")).join(u'\n')));
  std::printf("case %lld %.2f %ld %d %d\n", static_cast<long long>(patchBytes), seconds, usage.ru_maxrss, ran ? 1 : 0,
              adopted);
  return ran ? 0 : 1;
}

struct CaseFigures {
  bool Ok = false;
  double Seconds = 0;
  double PeakMiB = 0;
};

CaseFigures RunCaseProcess(qint64 patchBytes) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), QString::number(patchBytes)});
  child.waitForFinished(1500000);
  CaseFigures figures;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 5 || parts[0] != "case") continue;
    figures.Seconds = parts[2].toDouble();
    figures.PeakMiB = parts[3].toDouble() / 1024.0;
    figures.Ok = parts[4] == "1";
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  qint64 mib = 1024;
  int rounds = 1;
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--case")) return RunCase(args[i + 1].toLongLong());
    if (args[i] == QLatin1String("--mib")) mib = args[i + 1].toLongLong();
    if (args[i] == QLatin1String("--rounds")) rounds = qMax(1, args[i + 1].toInt());
  }
  const qint64 large = mib * 1024 * 1024;
  std::printf("a whole patch run of the installed utility: a %lld MiB patch against a 1 KiB one, %d round(s)\n",
              static_cast<long long>(mib), rounds);
  bool ok = true;
  double worst = -1e9;
  for (int round = 1; round <= rounds; ++round) {
    const CaseFigures small = RunCaseProcess(1024);
    const CaseFigures big = RunCaseProcess(large);
    ok = ok && small.Ok && big.Ok;
    worst = std::max(worst, big.PeakMiB - small.PeakMiB);
    std::printf(
        "  round %d: 1 KiB patch %s in %.2f s, peak %.1f MiB | %lld MiB patch %s in %.2f s (%.1f MB/s), peak "
        "%.1f MiB | difference %+.1f MiB\n",
        round, small.Ok ? "ran" : "DID NOT RUN", small.Seconds, small.PeakMiB, static_cast<long long>(mib),
        big.Ok ? "ran" : "DID NOT RUN", big.Seconds, big.Seconds > 0 ? large / 1e6 / big.Seconds : 0.0, big.PeakMiB,
        big.PeakMiB - small.PeakMiB);
  }
  std::printf("largest difference %+.1f MiB (goal at most 64 MiB: %s)\n", worst, worst <= 64.0 ? "met" : "NOT MET");
  return ok ? 0 : 1;
}
