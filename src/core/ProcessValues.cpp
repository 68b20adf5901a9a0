// Storage of the process-wide values; see ProcessValues.h for who sets each.
#include "core/ProcessValues.h"

bool DebugMode = false;
bool DisableWindowHooking = false;
QString CurrentID;
qint32 LastStatusCode = -1;
QString ProductGroup;
qint32 RandomID = 0;
quint32 MainWindowHandle = 0;

namespace ProcessValues {

void ResetForTesting() {
  DebugMode = false;
  DisableWindowHooking = false;
  CurrentID.clear();
  LastStatusCode = -1;
  ProductGroup.clear();
  RandomID = 0;
  MainWindowHandle = 0;
}

}  // namespace ProcessValues
