// The one gateway between the utility and the registry: every value is
// addressed by one path text ("HKLM\Software\...\Name") and written or read
// through a typed write, a typed read with a default, and a key query.
#pragma once
#include <QString>
#include <optional>

#include "core/KeyedList.h"
#include "core/Variant.h"

namespace RegistryModule {

// What 1: Count holds the subkey count; What 2: Names holds the subkey
// names. IsEmpty when the query failed silently or What was neither.
struct QueryResult {
  bool IsEmpty = true;
  qint32 Count = 0;
  KeyedList<QString> Names;
};

void StoreStringInRegistry(const QString& Path, const Variant& Value, bool CreateMissingKeys, bool RaiseErrors);
Variant GetValueFromRegistry(const QString& Path, VarType ValueType, bool RaiseErrors,
                             const std::optional<Variant>& Default = std::nullopt);
QueryResult QueryFromRegistry(const QString& KeyPath, int What, bool RaiseErrors);
// The predefined key of a root name; raises 10001 for a name not in the table.
quint32 ConvertHKeyStringNameToHKeyConstant(const QString& RootName);

// The registry type a value is stored with (REG_SZ 1, REG_EXPAND_SZ 2,
// REG_BINARY 3, REG_DWORD 4), as the Windows query reports it; none when
// the value or a key on the path is missing. The user settings store uses
// it to read a preset text as the number it spells.
std::optional<quint32> GetStoredValueType(const QString& Path);

// The longest text, in ANSI bytes, that the read gives back: its buffer
// holds the text and one zero byte.
inline constexpr qsizetype LongestReadableText = 10000;
// Whether the read would give Text back once it is stored; a longer text
// would be stored whole and read as the default, so writers keep it out.
bool TextFitsRead(const QString& Text);

// While it lives, the writes made through this module go to the hives once
// at its end, one write a hive, instead of once a value (reads see them at
// once). For many values written together, such as a reply's counters.
class WriteBatch {
 public:
  WriteBatch();
  ~WriteBatch();
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;
};

}  // namespace RegistryModule
