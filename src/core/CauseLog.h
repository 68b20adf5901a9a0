// Where the utility tells why something did not happen when its screens
// cannot say it: a box that only says "no rights", a cancelled screen, a
// file left unopened. Each line goes to standard error as "VKT: <text>" and,
// in debug mode, to the debug log VktDebugLog.txt in the program folder, the
// file the maker's support asks for.
#pragma once
#include <QString>

namespace CauseLog {

// The line on standard error and, in debug mode, in the debug log.
void Write(const QString& Line);
// Only the debug log (one line appended, Windows-1252, CR LF), whatever the
// mode; a log that cannot be written is left alone.
void AppendToDebugLog(const QString& Line);

}  // namespace CauseLog
