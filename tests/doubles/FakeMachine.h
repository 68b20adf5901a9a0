// A machine for tests: the usage report's processor, operating system and
// memory answered from the fields, while installed with
// SystemInfo::SetMachineProviderForTesting.
#pragma once
#include "platform/SystemInfo.h"

class FakeMachine : public SystemInfo::MachineProvider {
 public:
  SystemInfo::ProcessorInfo Processor() override { return CentralProcessor; }
  QString OperatingSystemProductName() override { return ProductName; }
  SystemInfo::OsVersionInfo OsVersion() override { return Version; }
  quint64 TotalPhysicalMemory() override { return MemoryBytes; }

  SystemInfo::ProcessorInfo CentralProcessor;
  QString ProductName;
  SystemInfo::OsVersionInfo Version;
  quint64 MemoryBytes = 0;
};
