// Copies the built programs into the prefix as an installer would and runs
// the fake product against it. The wait for the fake product pumps events,
// so a test server living on the test's thread keeps answering the utility.
#include "support/DemoInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "platform/Wait.h"
#include "platform/registry/Windows1252.h"

namespace {
// The constructor fills a temporary prefix from the build's output folder and records a failure in
// error_ instead of throwing, so callers check IsValid before using the object. RunFakeProduct
// then starts the fake product with an environment naming that prefix and turns its output into
// trimmed lines. First and All search those lines by keyword.
const QString BinFolder = QStringLiteral(VASKOR_BIN_DIR);

// QFile::copy refuses to overwrite, so an existing target has to go first.
bool CopyReplacing(const QString& from, const QString& to) {
  QFile::remove(to);
  return QFile::copy(from, to);
}
}  // namespace

// A missing keyword and a line with the bare keyword both give an empty text; All tells them
// apart.
QString FakeProductRun::First(const QString& keyword) const {
  const QStringList all = All(keyword);
  return all.isEmpty() ? QString() : all.first();
}

QStringList FakeProductRun::All(const QString& keyword) const {
  QStringList found;
  for (const QString& line : Lines) {
    if (line == keyword)
      found << QString();
    else if (line.startsWith(keyword + u' '))
      found << line.mid(keyword.size() + 1);
  }
  return found;
}

DemoInstallation::DemoInstallation(const QStringList& iniLines) {
  if (!prefix_.IsValid()) {
    error_ = QStringLiteral("no temporary prefix");
    return;
  }
  prefixFolder_ = QFileInfo(prefix_.DriveC()).absolutePath();
  if (!QDir().mkpath(ProgramFolder())) {
    error_ = QStringLiteral("cannot create ") + ProgramFolder();
    return;
  }
  QStringList programs{QStringLiteral("VKT.exe"), QStringLiteral("vkreg")};
  if (QFileInfo(BinFolder + QStringLiteral("/vkt-batch")).isExecutable()) {
    programs << QStringLiteral("vkt-batch");
    batchRunner_ = ProgramFolder() + QStringLiteral("/vkt-batch");
  }
  const QStringList pictures =
      QDir(BinFolder).entryList({QStringLiteral("*.png"), QStringLiteral("*.bmp")}, QDir::Files);
  if (pictures.isEmpty()) error_ = QStringLiteral("no pictures in ") + BinFolder;
  // QFile::copy keeps the permissions, so the programs stay executable.
  for (const QString& name : programs + pictures)
    if (!CopyReplacing(BinFolder + u'/' + name, ProgramFolder() + u'/' + name) && error_.isEmpty())
      error_ = QStringLiteral("cannot copy ") + name;
  // The demo's help document, where an installer puts the help file.
  if (!CopyReplacing(QStringLiteral(VASKOR_SOURCE_DIR "/demo/VKT.hlp"), ProgramFolder() + QStringLiteral("/VKT.hlp")) &&
      error_.isEmpty())
    error_ = QStringLiteral("cannot copy VKT.hlp");
  if (!iniLines.isEmpty() && !WriteIni(iniLines) && error_.isEmpty()) error_ = QStringLiteral("cannot write VKT.ini");
}

QString DemoInstallation::ProgramFolderWindows() { return QStringLiteral(R"(C:\Program Files\Ostrevia\Vaskor)"); }

QString DemoInstallation::ProgramFolder() const {
  return prefix_.DriveC() + QStringLiteral("/Program Files/Ostrevia/Vaskor");
}

QString DemoInstallation::FakeProductPath() { return BinFolder + QStringLiteral("/vkt-fakeproduct"); }

bool DemoInstallation::WriteIni(const QStringList& lines) {
  QFile ini(IniPath());
  if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray bytes;
  for (const QString& line : lines) bytes += Windows1252::FromUnicode(line) + "\r\n";
  // A short write counts as a failure, as does the -1 that write returns on an error.
  return ini.write(bytes) == bytes.size();
}

bool DemoInstallation::MarkMachineHiveReadOnly(bool readOnly) {
  const QString mark = prefixFolder_ + QStringLiteral("/machine.readonly");
  // Clearing a mark that is not there succeeds.
  if (!readOnly) return !QFile::exists(mark) || QFile::remove(mark);
  QFile file(mark);
  return file.open(QIODevice::WriteOnly);
}

QProcessEnvironment DemoInstallation::Environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VASKOR_PREFIX"), prefixFolder_);
  // A DISPLAY that is set but empty counts as no display. The offscreen platform then replaces any
  // value inherited for QT_QPA_PLATFORM.
  if (environment.value(QStringLiteral("DISPLAY")).isEmpty())
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return environment;
}

QProcessEnvironment DemoInstallation::EnvironmentOnDisplay(const QByteArray& displayName) const {
  QProcessEnvironment environment = Environment();
  environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(displayName));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  return environment;
}

QProcessEnvironment DemoInstallation::EnvironmentWithoutDisplay() const {
  QProcessEnvironment environment = Environment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return environment;
}

QStringList DemoInstallation::LoopbackServerIni(quint16 port) {
  return {QStringLiteral("Settings\\ServerHost=127.0.0.1"), QStringLiteral("Settings\\ServerPort=%1").arg(port)};
}

FakeProductRun DemoInstallation::RunFakeProduct(const QStringList& arguments, int timeoutMs) const {
  return RunFakeProduct(arguments, Environment(), timeoutMs);
}

namespace {
FakeProductRun RunProduct(const QString& prefix, const QStringList& arguments, const QProcessEnvironment& environment,
                          int timeoutMs, bool outputFiles) {
  FakeProductRun run;
  QProcess product;
  product.setProcessEnvironment(environment);
  const QString out = prefix + QStringLiteral("/product.out");
  const QString err = prefix + QStringLiteral("/product.err");
  if (outputFiles) {
    product.setStandardOutputFile(out);
    product.setStandardErrorFile(err);
  }
  product.start(DemoInstallation::FakeProductPath(), QStringList{QStringLiteral("--prefix"), prefix} + arguments);
  const bool ended = product.waitForStarted(10000) &&
                     Wait::PumpUntil([&] { return product.state() == QProcess::NotRunning; }, timeoutMs);
  if (!ended) {
    product.kill();
    product.waitForFinished(5000);
  } else if (product.exitStatus() == QProcess::NormalExit) {
    run.ExitCode = product.exitCode();
  }
  const auto read = [&](const QString& file, QByteArray fromPipe) {
    if (!outputFiles) return QString::fromUtf8(fromPipe);
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  const QString output = read(out, outputFiles ? QByteArray() : product.readAllStandardOutput());
  for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) run.Lines << line.trimmed();
  run.StandardError = read(err, outputFiles ? QByteArray() : product.readAllStandardError());
  return run;
}
}  // namespace

FakeProductRun DemoInstallation::RunFakeProduct(const QStringList& arguments, const QProcessEnvironment& environment,
                                                int timeoutMs) const {
  return RunProduct(prefixFolder_, arguments, environment, timeoutMs, false);
}

FakeProductRun DemoInstallation::RunFakeProductWithOutputFiles(const QStringList& arguments,
                                                               const QProcessEnvironment& environment,
                                                               int timeoutMs) const {
  return RunProduct(prefixFolder_, arguments, environment, timeoutMs, true);
}

bool DemoInstallation::CopyBaseServerFixtures(const QString& fixtureFolder) {
  if (!QDir().mkpath(fixtureFolder + QStringLiteral("/cgi-bin")) ||
      !QDir().mkpath(fixtureFolder + QStringLiteral("/vktpatch")))
    return false;
  const QString base = QStringLiteral(VASKOR_SOURCE_DIR "/tests/support/fixtures/server/");
  for (const char* name : {"cgi-bin/serversettings.pl", "cgi-bin/tracking.pl", "cgi-bin/trlnquery.pl@OP=GETMSG",
                           "vktpatch/ConnectTest.txt"})
    if (!QFile::copy(base + QLatin1String(name), fixtureFolder + u'/' + QLatin1String(name))) return false;
  return true;
}
