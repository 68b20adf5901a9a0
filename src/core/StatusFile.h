// How a run reports back to the product that started it: one status digit
// in the status file named by "m{", and, just before the product's patches
// run, a window message to the product window named by "c{". The product
// is built against the constants below.
#pragma once
#include <QtGlobal>

namespace StatusFile {

enum StatusCode : qint32 {
  StatusCodeNone = 0,
  StatusCodeCriticalMessages = 1,
  StatusCodeUpdatesAvailable = 2,
  StatusCodeFailed = 3,
};

// PatchStartingMessage: message number, word parameter, and the long
// parameter by which the product knows the message is the utility's ("VKTU").
inline constexpr quint32 PatchStartingMessageNumber = 7641;
inline constexpr quint32 PatchStartingWordParameter = 105;
inline constexpr quint32 NotificationMark = 0x564B5455;

// Replaces the status file with the code's digit and a 0 byte and records
// the code in LastStatusCode; without a status file path it does nothing.
// Never fails.
void WriteStatusToMessageFile(qint32 StatusCode);
// In an automatic run that did not report 2, gives the product up to 30 s
// (1 s in debug mode) to take the status file, pumping events meanwhile.
void WaitForMessageFileConsumed();
// Posts PatchStartingMessage to CallerWindowHandle unless it is 0.
void NotifyCallingProduct();

}  // namespace StatusFile
