// The screen through the toolkit, counted in device pixels as the display
// driver reports them, whatever scaling the desktop applies. The machine
// description from the kernel's files (/proc/cpuinfo, cpufreq, uname,
// sysinfo) and the distribution's os-release.
#include "platform/SystemInfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QProcessEnvironment>
#include <QScreen>
#include <cmath>

namespace {
// Reports screen size, processor, system version and memory, and expands environment references in
// text. The functions that ask the system are kept apart from those that interpret what it says,
// such as ProcessorFromCpuInfo and OsVersionFromKernel, which work on the text they are given.
// Values set for testing are looked at first and bypass the system. What cannot be found out
// becomes zero or an empty text rather than an error; without a GUI application, for instance,
// there is no screen and both sizes are 0.
QScreen* PrimaryScreen() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return QGuiApplication::primaryScreen();
}

SystemInfo::MachineProvider* g_machine = nullptr;
std::optional<QSize> g_screenSize;

// An unreadable file gives the same empty result as an empty one, and the parsers accept that as
// "nothing known".
QByteArray ReadWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// "key<tabs>: value" lines of the first processor's block.
QHash<QString, QString> FirstProcessorFields(const QByteArray& cpuinfo) {
  QHash<QString, QString> fields;
  for (const QByteArray& line : cpuinfo.split('\n')) {
    const QString text = QString::fromUtf8(line);
    if (text.trimmed().isEmpty()) {
      // A blank line ends a processor's block; blank lines before the first field are skipped.
      if (!fields.isEmpty()) break;
      continue;
    }
    const int colon = text.indexOf(u':');
    if (colon < 0) continue;
    const QString key = text.left(colon).trimmed();
    // Only the first colon separates, so a value may contain more of them. If a key repeats, its
    // first value stays.
    if (!fields.contains(key)) fields.insert(key, text.mid(colon + 1).trimmed());
  }
  return fields;
}

// A shell-style value of os-release: quotes removed, backslash escapes undone.
QString OsReleaseValue(QString value) {
  value = value.trimmed();
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
    const bool doubleQuoted = value.front() == u'"';
    value = value.mid(1, value.size() - 2);
    // Single quotes take everything literally, so backslashes inside them stay.
    if (!doubleQuoted) return value;
  }
  QString out;
  for (int i = 0; i < value.size(); ++i) {
    // The character after a backslash is taken as it is, so \$ becomes $. A lone backslash at the
    // very end is kept.
    if (value[i] == u'\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

qint64 CpuFrequencyKHz() {
  for (const char* name : {"base_frequency", "cpuinfo_max_freq"}) {
    bool ok = false;
    const qint64 khz = ReadWholeFile(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/") + QLatin1String(name))
                           .trimmed()
                           .toLongLong(&ok);
    if (ok && khz > 0) return khz;
  }
  return 0;
}

// The value of an environment variable, or nothing when it is not set.
std::optional<QString> EnvironmentValue(const QString& name) {
  // No variable can have such a name. The empty one comes from "%%", which therefore stays as it
  // is in expanded text.
  if (name.isEmpty() || name.contains(u'=')) return std::nullopt;
  const QByteArray exact = name.toLocal8Bit();
  // The exact spelling wins where two variables differ only in case; the scan below gives other
  // spellings the case-blind lookup of Windows. A variable set to an empty text is returned as
  // such, not as missing.
  if (qEnvironmentVariableIsSet(exact.constData())) return qEnvironmentVariable(exact.constData());
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const QString& key : environment.keys())
    if (key.compare(name, Qt::CaseInsensitive) == 0) return environment.value(key);
  return std::nullopt;
}
}  // namespace

namespace SystemInfo {

void SetScreenSizeForTesting(std::optional<QSize> size) { g_screenSize = size; }

int ScreenWidth() {
  if (g_screenSize) return g_screenSize->width();
  QScreen* screen = PrimaryScreen();
  // Qt gives the geometry in scaled units: a width of 1536 at a ratio of 1.25 is 1920 device
  // pixels. Rounding absorbs the error of fractional ratios.
  return screen ? static_cast<int>(std::lround(screen->geometry().width() * screen->devicePixelRatio())) : 0;
}

int ScreenHeight() {
  if (g_screenSize) return g_screenSize->height();
  QScreen* screen = PrimaryScreen();
  return screen ? static_cast<int>(std::lround(screen->geometry().height() * screen->devicePixelRatio())) : 0;
}

ProcessorInfo ProcessorFromCpuInfo(const QByteArray& cpuinfo, const QString& machine, qint64 frequencyKHz) {
  const QHash<QString, QString> fields = FirstProcessorFields(cpuinfo);
  ProcessorInfo info;
  info.VendorIdentifier = fields.value(QStringLiteral("vendor_id"));

  const bool x86_64 = machine == QLatin1String("x86_64");
  const bool x86_32 = machine.size() == 4 && machine.startsWith(u'i') && machine.endsWith(QLatin1String("86"));
  const QString family = fields.value(QStringLiteral("cpu family"));
  const QString model = fields.value(QStringLiteral("model"));
  const QString stepping = fields.value(QStringLiteral("stepping"));
  if ((x86_64 || x86_32) && !family.isEmpty() && !model.isEmpty() && !stepping.isEmpty()) {
    // The architecture word Windows puts first: a 64-bit Intel processor
    // calls itself Intel64, every other 64-bit x86 AMD64.
    const QString architecture = x86_32                                                   ? QStringLiteral("x86")
                                 : info.VendorIdentifier == QLatin1String("GenuineIntel") ? QStringLiteral("Intel64")
                                                                                          : QStringLiteral("AMD64");
    info.Identifier = QStringLiteral("%1 Family %2 Model %3 Stepping %4").arg(architecture, family, model, stepping);
  } else {
    for (const char* key : {"model name", "Processor", "cpu model", "cpu"}) {
      info.Identifier = fields.value(QLatin1String(key));
      if (!info.Identifier.isEmpty()) break;
    }
    if (info.Identifier.isEmpty()) info.Identifier = machine;
  }

  if (frequencyKHz > 0) {
    info.MHz = static_cast<qint32>(std::lround(frequencyKHz / 1000.0));
  } else {
    bool ok = false;
    const double mhz = fields.value(QStringLiteral("cpu MHz")).toDouble(&ok);
    if (ok && mhz > 0 && mhz < 2147483647.0) info.MHz = static_cast<qint32>(std::lround(mhz));
  }
  return info;
}

QString ProductNameFromOsRelease(const QByteArray& osRelease) {
  QHash<QString, QString> values;
  for (const QByteArray& line : osRelease.split('\n')) {
    const QString text = QString::fromUtf8(line).trimmed();
    const int equals = text.indexOf(u'=');
    if (text.startsWith(u'#') || equals <= 0) continue;
    // A repeated name takes its last value, as it would when a shell reads the file.
    values.insert(text.left(equals), OsReleaseValue(text.mid(equals + 1)));
  }
  const QString pretty = values.value(QStringLiteral("PRETTY_NAME")).trimmed();
  if (!pretty.isEmpty()) return pretty;
  const QString name = values.value(QStringLiteral("NAME")).trimmed();
  const QString version = values.value(QStringLiteral("VERSION")).trimmed();
  // A version without a name is not worth showing, so the result is then empty; a name without a
  // version stands alone.
  if (name.isEmpty() || version.isEmpty()) return name;
  return name + u' ' + version;
}

// Takes up to three leading numbers of the release: "6.8.0-45-generic" gives 6, 8 and 0. Parts
// that are absent keep their initial values, and the kernel's build text goes into ServicePack.
OsVersionInfo OsVersionFromKernel(const QString& release, const QString& version) {
  OsVersionInfo info;
  const QStringList parts = release.split(u'.');
  quint32* targets[] = {&info.MajorVersion, &info.MinorVersion, &info.BuildNumber};
  for (int i = 0; i < 3 && i < parts.size(); ++i) {
    int digits = 0;
    while (digits < parts[i].size() && parts[i][digits].isDigit()) ++digits;
    *targets[i] = parts[i].left(digits).toUInt();
    if (digits < parts[i].size()) break;  // "0-18-amd64": what follows is no version number
  }
  info.ServicePack = version.trimmed();
  return info;
}

ProcessorInfo Processor() {
  if (g_machine) return g_machine->Processor();
  utsname names{};
  const QString machine = uname(&names) == 0 ? QString::fromLocal8Bit(names.machine) : QString();
  return ProcessorFromCpuInfo(ReadWholeFile(QStringLiteral("/proc/cpuinfo")), machine, CpuFrequencyKHz());
}

QString OperatingSystemProductName() {
  if (g_machine) return g_machine->OperatingSystemProductName();
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    QFile file(QString::fromLatin1(path));
    if (file.exists()) return ProductNameFromOsRelease(ReadWholeFile(file.fileName()));
  }
  return QString();
}

OsVersionInfo OsVersion() {
  if (g_machine) return g_machine->OsVersion();
  utsname names{};
  if (uname(&names) != 0) return {};
  return OsVersionFromKernel(QString::fromLocal8Bit(names.release), QString::fromLocal8Bit(names.version));
}

quint64 TotalPhysicalMemory() {
  if (g_machine) return g_machine->TotalPhysicalMemory();
  struct sysinfo memory {};
  if (sysinfo(&memory) != 0) return 0;
  return static_cast<quint64>(memory.totalram) * memory.mem_unit;
}

// Goes through the text once from left to right. Inserted values are not scanned again, so a
// percent sign inside a variable's value is not expanded and cannot cause a loop.
QString ExpandEnvironmentStrings(const QString& text) {
  QString out;
  int i = 0;
  while (i < text.size()) {
    if (text[i] != u'%') {
      out += text[i++];
      continue;
    }
    const int close = text.indexOf(u'%', i + 1);
    // Without a closing sign indexOf gives -1, so the percent in "100%" falls through and is
    // copied.
    if (close > i) {
      if (const std::optional<QString> value = EnvironmentValue(text.mid(i + 1, close - i - 1))) {
        out += *value;
        i = close + 1;
        continue;
      }
    }
    // Not a reference: the percent sign stays, and the closing one may
    // still open the next name, as on Windows ("%NOTSET%PATH%").
    out += u'%';
    ++i;
  }
  return out;
}

void SetMachineProviderForTesting(MachineProvider* provider) { g_machine = provider; }

}  // namespace SystemInfo
