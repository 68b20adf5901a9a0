// The figures the patch runner shows while it downloads: the number of bytes
// a whole run is expected to fetch and the remaining-time text of the bar.
// The runner itself is UpdateEngine::DownloadAndExecutePatchSequence
// (PatchRunner.cpp).
#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

class PatchSequenceFromORVServer;

namespace PatchRunner {

// The bar's colour while patches run, RGB(0, 225, 0).
inline constexpr quint32 RunningBarColour = 225 * 256;

// 1, and for each patch its program and database sizes in kilobytes of 1024
// bytes, plus 1: two patches of 100 and 50 kilobytes give 153603.
double TotalBytes(const PatchSequenceFromORVServer& Sequence);

// The bar text while bytes are still to come at DataRate kilobytes of 1000
// bytes a second (not 0): StrDownloadingCaption, the estimate label and the remaining
// whole minutes (at least two digits) or, below half a minute, seconds. None
// when the figures do not fit the screen's counts (the last text stays).
std::optional<QString> RemainingTimeText(double TotalBytes, double BytesRecieved, float DataRate);

// The most bytes a part's download may bring, from the size its sequence
// announced in kilobytes: half as much again plus 1 MiB, since the figure
// is rounded and may lag behind the file; without a figure the web client's
// overall maximum.
qint64 DownloadLimitBytes(double AnnouncedKilobytes);

}  // namespace PatchRunner
