// What the system asks of the machine it runs on: the screen size, and the
// machine description of the usage report (processor, operating system,
// memory) with the expansion of "%NAME%" environment references.
//
// On Windows the report reads the processor and the operating-system name
// from the registry under HKEY_LOCAL_MACHINE (HARDWARE\DESCRIPTION\...
// \CentralProcessor\0 and ...\CurrentVersion\ProductName). Those keys are
// the system's own description of the running machine, rebuilt at every
// boot, not values an installer stores, so here they come from this
// provider and never from the hive files: a stored copy would go stale with
// the prefix, and could not be made when the machine hive is not writable.
// The report asks for them where it would have read those values; an empty
// text (or no speed) is what a missing registry value gives.
#pragma once
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace SystemInfo {

// The primary screen's size in device pixels; 0 when the program has no screen.
int ScreenWidth();
int ScreenHeight();
// Tests give the screen a size of their own while set (the offscreen
// screen's is fixed); std::nullopt measures the screen again.
void SetScreenSizeForTesting(std::optional<QSize> size);

// The values of CentralProcessor\0: "Identifier" in the system's form
// ("Intel64 Family 6 Model 158 Stepping 10", "AMD64 Family 23 Model 1
// Stepping 1", "x86 Family ..."; on other processors the processor's model
// text), "~MHz" (nominal speed) and "VendorIdentifier" ("GenuineIntel").
struct ProcessorInfo {
  QString Identifier;
  std::optional<qint32> MHz;
  QString VendorIdentifier;
  bool operator==(const ProcessorInfo&) const = default;
};
ProcessorInfo Processor();

// The operating system's product name ("Debian GNU/Linux 12 (bookworm)");
// empty when the system does not name itself.
QString OperatingSystemProductName();

// What GetVersionExA answers: the kernel's version numbers and, in the place
// of the service-pack text, the kernel's build text (which names the
// distribution's update of it).
struct OsVersionInfo {
  quint32 MajorVersion = 0;
  quint32 MinorVersion = 0;
  quint32 BuildNumber = 0;
  QString ServicePack;
  bool operator==(const OsVersionInfo&) const = default;
};
OsVersionInfo OsVersion();

// Total physical memory in bytes, as GlobalMemoryStatus reports it, but
// never cut off at 4 GB.
quint64 TotalPhysicalMemory();

// ExpandEnvironmentStrings: every %NAME% whose variable is set becomes its
// value; a name that is not set stays as it is, percent signs included
// ("%OS%" stays "%OS%"). Names are looked up exactly first, then ignoring
// case, as Windows names are.
QString ExpandEnvironmentStrings(const QString& text);

// Where Processor, OperatingSystemProductName, OsVersion and
// TotalPhysicalMemory come from: the running machine, unless a test
// installs a machine of its own.
class MachineProvider {
 public:
  virtual ~MachineProvider() = default;
  virtual ProcessorInfo Processor() = 0;
  virtual QString OperatingSystemProductName() = 0;
  virtual OsVersionInfo OsVersion() = 0;
  virtual quint64 TotalPhysicalMemory() = 0;
};
// nullptr: the running machine again.
void SetMachineProviderForTesting(MachineProvider* provider);

// The readers of the Linux sources, open for tests. machine is the kernel's
// machine name (uname -m); frequencyKHz the cpufreq base or top speed
// (0 when the kernel does not tell).
ProcessorInfo ProcessorFromCpuInfo(const QByteArray& cpuinfo, const QString& machine, qint64 frequencyKHz);
QString ProductNameFromOsRelease(const QByteArray& osRelease);
OsVersionInfo OsVersionFromKernel(const QString& release, const QString& version);

}  // namespace SystemInfo
