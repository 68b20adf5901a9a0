// The usage report's inventory and its query. What Windows keeps in the
// registry's description of the running machine (processor, product name of
// the operating system) comes from the system-information provider, which
// answers an empty text where Windows would find no value.
#include "engine/TrackingReport.h"

#include <cmath>
#include <functional>

#include "core/ProcessValues.h"
#include "core/VbRuntime.h"
#include "engine/UpdateEngine.h"
#include "platform/SystemInfo.h"
#include "server/ORVWebTool.h"
#include "server/ServerQuery.h"

namespace TrackingReport {

QString ProcessorDescription;
QString ProcessorSpeed;
QString ProcessorVendor;
QString OSName;
QString OSVersion;
QString OSServicePack;
QString TotalPhysicalMemory;

namespace {

// A text the system call hands over in a fixed buffer: cut to the buffer,
// its zero characters shown as blanks, blanks around it removed.
QString FromSystemBuffer(QString Text, qsizetype MaxCharacters) {
  Text.truncate(MaxCharacters);
  Text.replace(QChar(0), u' ');
  return Vb::Trim(Text);
}

// A failing step leaves its value as it was; the next step still runs.
void Step(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const std::exception&) {
  }
}

}  // namespace

QString MemoryText(quint64 Bytes) {
  const float megabytes = static_cast<float>(Bytes) / 1024.0f / 1024.0f;
  return QString::number(static_cast<qint64>(Vb::RoundHalfEven(megabytes / 8.0f)) * 8);
}

void CollectSystemInfo() {
  const SystemInfo::ProcessorInfo processor = SystemInfo::Processor();
  ProcessorDescription = processor.Identifier;
  ProcessorSpeed = processor.MHz ? QString::number(*processor.MHz) : QString();
  ProcessorVendor = processor.VendorIdentifier;

  Step([] {
    QString name = SystemInfo::OperatingSystemProductName();
    if (name.isEmpty()) name = FromSystemBuffer(SystemInfo::ExpandEnvironmentStrings(QStringLiteral("%OS%")), 128);
    OSName = name;
  });
  Step([] {
    const SystemInfo::OsVersionInfo version = SystemInfo::OsVersion();
    OSVersion = QStringLiteral("%1.%2.%3").arg(version.MajorVersion).arg(version.MinorVersion).arg(version.BuildNumber);
    OSServicePack = FromSystemBuffer(version.ServicePack, 127);
  });
  Step([] { TotalPhysicalMemory = MemoryText(SystemInfo::TotalPhysicalMemory()); });
}

QStringList TrackingReportParameters(const UpdateEngine& Engine) {
  const QString installedProducts =
      Engine.MarketingVariant + u'|' + Engine.VersionString + u'|' + Engine.MVariantsAndVersionsOfOtherProducts;
  return {QStringLiteral("PD=") + ProcessorDescription, QStringLiteral("PS=") + ProcessorSpeed,
          QStringLiteral("PV=") + ProcessorVendor,      QStringLiteral("OSN=") + OSName,
          QStringLiteral("OSV=") + OSVersion,           QStringLiteral("OSSP=") + OSServicePack,
          QStringLiteral("TPM=") + TotalPhysicalMemory, QStringLiteral("RID=") + QString::number(RandomID),
          QStringLiteral("LA=") + Engine.Language,      QStringLiteral("CO=") + Engine.Country,
          QStringLiteral("CI=") + Engine.City,          QStringLiteral("PR=") + Engine.Province,
          QStringLiteral("IP=") + installedProducts};
}

void SendTrackingData(ORVWebTool& WebTool, const UpdateEngine& Engine) {
  if (!Engine.GetUserSettingValueAsBool(QStringLiteral("TRACKING"))) return;
  CollectSystemInfo();
  // Neither the reply nor an error matters: the next query resets the
  // client's error list.
  WebTool.QueryPerl(ServerQuery::ScriptBaseURL() + QStringLiteral("tracking.pl"), TrackingReportParameters(Engine));
}

}  // namespace TrackingReport
