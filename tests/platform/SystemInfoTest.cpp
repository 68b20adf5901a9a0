// The machine description of the usage report: environment references,
// the readers of /proc/cpuinfo, os-release and the kernel version, the real
// machine, and the fake.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "doubles/FakeMachine.h"
#include "platform/SystemInfo.h"
#include "support/ScopedEnv.h"

namespace {

// OS and VKT_TEST_NOT_SET have to be absent here while VKT_TEST_EMPTY is present with no text. The
// two differ in the result: an absent name keeps its percent signs, an empty one expands to
// nothing.
TEST(SystemInfoEnvironment, ExpandsSetNamesAndLeavesOthersAsTheyStand) {
  ScopedEnv os("OS", QByteArray());
  ScopedEnv value("VKT_TEST_VALUE", "x y");
  ScopedEnv empty("VKT_TEST_EMPTY", "");
  ScopedEnv notSet("VKT_TEST_NOT_SET", QByteArray());
  // A percent sign that closes an unknown name can open the next reference. In
  // "%VKT_TEST_NOT_SET%VKT_TEST_VALUE%" the first name is not set, so "%VKT_TEST_NOT_SET" stays as
  // text, and the second percent sign then starts the reference that becomes "x y". A percent sign
  // without a partner stays as it is.
  const struct {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"%OS%", "%OS%"},
      {"a%VKT_TEST_VALUE%b", "ax yb"},
      {"%vkt_test_value%", "x y"},
      {"[%VKT_TEST_EMPTY%]", "[]"},
      {"%VKT_TEST_NOT_SET%VKT_TEST_VALUE%", "%VKT_TEST_NOT_SETx y"},
      {"%%%VKT_TEST_VALUE%%%", "%%x y%%"},
      {"100%", "100%"},
      {"%VKT_TEST_VALUE", "%VKT_TEST_VALUE"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SystemInfo::ExpandEnvironmentStrings(QString::fromLatin1(c.text)), QString::fromLatin1(c.expanded));
  }
  // Setting OS after the loop shows that the text is left alone for want of a value, not because
  // of its name. The inner ScopedEnv is destroyed before the outer one for the same name.
  ScopedEnv osSet("OS", "Linux");
  EXPECT_EQ(SystemInfo::ExpandEnvironmentStrings("%OS%"), "Linux");
}

// Environment names are case-sensitive on Linux, so both spellings can exist at once. A lookup
// that took the first match without regard to case would get one half of the result wrong.
TEST(SystemInfoEnvironment, AnExactNameWinsOverOneThatDiffersInCase) {
  ScopedEnv upper("VKT_TEST_CASE", "upper");
  ScopedEnv lower("vkt_test_case", "lower");
  EXPECT_EQ(SystemInfo::ExpandEnvironmentStrings("%vkt_test_case%/%VKT_TEST_CASE%"), "lower/upper");
}

// The second block differs from the first in vendor, family, model, stepping and speed, so a
// reader that ran on past the blank line would give itself away.
const QByteArray IntelCpuInfo =
    "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
    "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\ncpu MHz\t\t: 800.012\n\n"
    "processor\t: 1\nvendor_id\t: OtherVendor\ncpu family\t: 7\nmodel\t\t: 1\nstepping\t: 1\ncpu MHz\t\t: 4600.000\n";
// The speed has a fraction above one half: 2596.520 has to round to 2597, where cutting it off
// would give 2596.
const QByteArray AmdCpuInfo =
    "processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 26\nmodel\t\t: 2\nmodel name\t: AMD EPYC\n"
    "stepping\t: 1\ncpu MHz\t\t: 2596.520\n";
// There is no vendor, family, model name or speed here, so the identifier has to come from the
// machine name and the speed from the frequency argument.
const QByteArray Arm64CpuInfo =
    "processor\t: 0\nBogoMIPS\t: 108.00\nFeatures\t: fp asimd\nCPU implementer\t: 0x41\nCPU part\t: 0xd08\n";
// This text has a model name but no speed, and its case passes a frequency of 0, so the expected
// speed is std::nullopt rather than 0.
const QByteArray Arm32CpuInfo = "processor\t: 0\nmodel name\t: ARMv7 Processor rev 4 (v7l)\nBogoMIPS\t: 38.40\n";

TEST(SystemInfoProcessor, DescribesTheFirstProcessorAsTheSystemNamesIt) {
  using SystemInfo::ProcessorInfo;
  // A frequency above 0 wins over the text: 3200000 kHz gives 3200 although IntelCpuInfo says
  // 800.012 MHz. With 0 the "cpu MHz" line is used, so the same text gives 800 in the i686 case.
  // That case also shows that the machine name, not the vendor alone, decides between "Intel64"
  // and "x86".
  const struct {
    const char* title;
    QByteArray cpuinfo;
    const char* machine;
    qint64 frequencyKHz;
    ProcessorInfo expected;
  } cases[] = {
      {"64-bit Intel, speed from cpufreq",
       IntelCpuInfo,
       "x86_64",
       3200000,
       {"Intel64 Family 6 Model 158 Stepping 10", 3200, "GenuineIntel"}},
      {"64-bit AMD, speed from cpuinfo",
       AmdCpuInfo,
       "x86_64",
       0,
       {"AMD64 Family 26 Model 2 Stepping 1", 2597, "AuthenticAMD"}},
      {"32-bit x86", IntelCpuInfo, "i686", 0, {"x86 Family 6 Model 158 Stepping 10", 800, "GenuineIntel"}},
      {"64-bit ARM without a model text", Arm64CpuInfo, "aarch64", 1800000, {"aarch64", 1800, ""}},
      {"32-bit ARM with a model text", Arm32CpuInfo, "armv7l", 0, {"ARMv7 Processor rev 4 (v7l)", std::nullopt, ""}},
      {"nothing readable", QByteArray(), "", 0, {"", std::nullopt, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(SystemInfo::ProcessorFromCpuInfo(c.cpuinfo, QString::fromLatin1(c.machine), c.frequencyKHz), c.expected);
  }
}

TEST(SystemInfoOperatingSystem, NamesItselfFromOsRelease) {
  // PRETTY_NAME wins even when NAME and VERSION are there too. Without it the two are joined by a
  // space, and NAME stands alone if VERSION is missing. Single and double quotes are both
  // stripped.
  const struct {
    const char* title;
    QByteArray osRelease;
    const char* name;
  } cases[] = {
      {"pretty name",
       "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION=\"12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"name and version", "# comment\nNAME=Fedora\nVERSION='39 (Workstation Edition)'\n",
       "Fedora 39 (Workstation Edition)"},
      {"name only", "NAME=\"Alpine Linux\"\n", "Alpine Linux"},
      {"escapes inside double quotes", "PRETTY_NAME=\"My \\\"Own\\\" OS \\\\ 1\"\n", "My \"Own\" OS \\ 1"},
      {"an empty file", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(SystemInfo::ProductNameFromOsRelease(c.osRelease), QString::fromUtf8(c.name));
  }
}

TEST(SystemInfoOperatingSystem, VersionNumbersComeFromTheKernelRelease) {
  using SystemInfo::OsVersionInfo;
  // The numbers are read from the start and stop at the first character that is neither digit nor
  // dot. A fourth number is dropped, and missing ones are 0. In "6-rc1.7" reading ends at the
  // dash, so the 7 does not become a minor version.
  const struct {
    const char* release;
    OsVersionInfo expected;
  } cases[] = {
      {"6.1.0-18-amd64", {6, 1, 0, "#1 SMP Debian 6.1.76-1"}},
      {"5.15.153.1-microsoft-standard-WSL2", {5, 15, 153, "#1 SMP Debian 6.1.76-1"}},
      {"4.19", {4, 19, 0, "#1 SMP Debian 6.1.76-1"}},
      {"6-rc1.7", {6, 0, 0, "#1 SMP Debian 6.1.76-1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    // The spaces around the kernel text are there to be trimmed, as the expected values have none.
    EXPECT_EQ(SystemInfo::OsVersionFromKernel(QString::fromLatin1(c.release), " #1 SMP Debian 6.1.76-1 "), c.expected);
  }
}

// The values depend on the machine that runs the test, so most checks ask just for something
// plausible. Memory can be compared exactly.
TEST(SystemInfoMachine, DescribesTheRealMachine) {
  EXPECT_FALSE(SystemInfo::Processor().Identifier.isEmpty());
  const SystemInfo::OsVersionInfo version = SystemInfo::OsVersion();
  EXPECT_GT(version.MajorVersion, 0u);
  EXPECT_FALSE(version.ServicePack.isEmpty());
  if (QFile::exists("/etc/os-release") || QFile::exists("/usr/lib/os-release")) {
    EXPECT_FALSE(SystemInfo::OperatingSystemProductName().isEmpty());
  }

  QFile meminfo("/proc/meminfo");
  ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
  const QRegularExpressionMatch total =
      QRegularExpression(R"(MemTotal:\s+(\d+) kB)").match(QString::fromLatin1(meminfo.readAll()));
  ASSERT_TRUE(total.hasMatch());
  // The kernel's "kB" is 1024 bytes, so a MemTotal of 16384 kB has to come back as 16777216.
  EXPECT_EQ(SystemInfo::TotalPhysicalMemory(), total.captured(1).toULongLong() * 1024);
}

TEST(SystemInfoMachine, TheFakeAnswersUntilItIsCleared) {
  // The real value is read before the fake is installed, to have something to compare with after
  // it is removed.
  const quint64 realMemory = SystemInfo::TotalPhysicalMemory();
  FakeMachine fake;
  fake.CentralProcessor = {"x86 Family 6 Model 8 Stepping 3", 733, "GenuineIntel"};
  fake.ProductName = QString();
  fake.Version = {5, 1, 2600, "Service Pack 3"};
  // The product is not a whole number and is cut to 536556339 bytes, which is no multiple of a
  // megabyte either, so rounding on the way through would show.
  fake.MemoryBytes = quint64(511.7 * 1024 * 1024);
  // The provider is a pointer to a local object and has to be cleared before fake goes out of
  // scope. The checks up to that point are EXPECT, not ASSERT, because an early return would leave
  // the pointer dangling.
  SystemInfo::SetMachineProviderForTesting(&fake);
  EXPECT_EQ(SystemInfo::Processor(), fake.CentralProcessor);
  // QString compares null and empty as equal, so this accepts either. What matters is that the
  // real system's name does not fill the gap.
  EXPECT_EQ(SystemInfo::OperatingSystemProductName(), QString());
  EXPECT_EQ(SystemInfo::OsVersion(), fake.Version);
  EXPECT_EQ(SystemInfo::TotalPhysicalMemory(), fake.MemoryBytes);
  SystemInfo::SetMachineProviderForTesting(nullptr);
  EXPECT_EQ(SystemInfo::TotalPhysicalMemory(), realMemory);
}

}  // namespace
