// Finds running programs by the titles of their top-level windows. A table
// of "|"-separated pairs (a pattern in the Like syntax, then the name to
// report) is matched against every title, without regard to case; an empty
// table means the default one, StrRunningProductWindowTitles.
#pragma once
#include <QString>
#include <QtGlobal>

namespace WindowWatchingModule {

// True when at least one window matched. ListOfProducts receives the names
// found (each once, joined by " ,"); FoundHwnd the window of the last match,
// left unchanged when nothing matched. With both tables empty nothing
// changes and the result is false. A malformed pattern matches nothing; a
// last pattern without a name is ignored, and so are pairs beyond 1001.
bool FindRunningProducts(QString& ListOfProducts, const QString& Table, quint32& FoundHwnd);

}  // namespace WindowWatchingModule
