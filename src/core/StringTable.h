// The localisable texts of the utility, numbered 101 to 199. Each text can be
// replaced per user (registry value STBL\<number> under the per-user base
// key, which wins even when empty) or for the run by the server's overrides;
// "\n" in a text becomes a line break. The loaded texts are kept in one slot
// per number, which the windows read.
#pragma once
#include <QString>

#include "core/KeyedList.h"
#include "core/StringIds.h"

namespace StringTable {

// The registry read's default that tells "no per-user override stored".
inline constexpr const char* OverrideNotFoundMarker = "@@VKTERROR@@STBLOVERIDENOTFOUND@@";

// The text of a number with its overrides and line breaks applied. A number
// without a built-in text raises NumberedError 326.
QString GetResourceString(int Number);

// Fills every slot (StrNoCompatibleProductsInstalled excepted, which is read
// when needed) and creates the server override list when it does not exist
// yet.
void LoadStringTable();

// The slot of a number as the last LoadStringTable filled it (the table is
// loaded on first use); StrNoCompatibleProductsInstalled is fetched anew. A
// number without a built-in text raises NumberedError 326.
QString LoadedString(int Number);

// The server's overrides for this run, keyed by the number in decimal; the
// server-settings fetch adds to it. Lives for the process.
KeyedList<QString>& StringOverrides();

// Tests start from a process without overrides and without loaded slots.
void ResetForTesting();

}  // namespace StringTable
