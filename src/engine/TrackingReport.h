// The usage report: once per process the maker's server script tracking.pl
// learns the machine (processor, operating system, memory), the user's
// location and language, the anonymous installation number and the
// installed products with their versions. It goes out unless the user turned
// TRACKING off; its reply is not read and its failures change nothing.
#pragma once
#include <QString>
#include <QStringList>

class ORVWebTool;
class UpdateEngine;

namespace TrackingReport {

// The inventory of the machine, filled by CollectSystemInfo before each
// report. Each keeps its value when a later collection step fails.
extern QString ProcessorDescription;
extern QString ProcessorSpeed;
extern QString ProcessorVendor;
extern QString OSName;
extern QString OSVersion;
extern QString OSServicePack;
extern QString TotalPhysicalMemory;

void CollectSystemInfo();

// TotalPhysicalMemory's text: megabytes rounded to a multiple of 8 (512 for
// 511.7 MB and for 508 MB, 496 for 500 MB).
QString MemoryText(quint64 Bytes);

// The thirteen parameters of the report, in their order, from the
// inventory and the window's identity fields (Engine).
QStringList TrackingReportParameters(const UpdateEngine& Engine);

// Sends the report through the window's web client when the user allows
// it (TRACKING not 0); waits for the reply or the time-out like every
// query and ignores what comes back.
void SendTrackingData(ORVWebTool& WebTool, const UpdateEngine& Engine);

}  // namespace TrackingReport
