// Text lookup with the per-user and server overrides, and the slots that the
// windows read. The per-user override is looked at first and wins even when it
// is empty (then the built-in text stays and the server's is hidden), so a
// user or an administrator can pin a text against the server.
#include "core/StringTable.h"

#include <map>
#include <memory>

#include "core/ConstantsModule.h"
#include "core/NumberedError.h"
#include "core/RegistryModule.h"
#include "core/ResourceStringTable.h"

namespace StringTable {
namespace {
// The runtime's error for a resource number the program does not carry.
constexpr int ResourceNotFound = 326;
// Read when it is needed, never kept in a slot.
constexpr int NotInSlots = StrNoCompatibleProductsInstalled;

std::unique_ptr<KeyedList<QString>>& OverrideList() {
  static std::unique_ptr<KeyedList<QString>> list;
  return list;
}

std::map<int, QString>& Slots() {
  static std::map<int, QString> texts;
  return texts;
}

bool& Loaded() {
  static bool loaded = false;
  return loaded;
}

[[noreturn]] void RaiseNotFound(int Number) {
  throw NumberedError(ResourceNotFound, QStringLiteral("StringTable"),
                      QStringLiteral("Resource with identifier '%1' not found").arg(Number));
}
}  // namespace

QString GetResourceString(int Number) {
  const std::optional<QString> resource = ResourceStringTable::Lookup(Number);
  if (!resource) RaiseNotFound(Number);
  QString text = *resource;
  const QString key = QString::number(Number);

  QString userOverride;
  try {
    userOverride = RegistryModule::GetValueFromRegistry(
                       ConstantsModule::GetRegistryBasePath(false) + QStringLiteral("STBL\\") + key, VarType::String,
                       false, Variant(QString::fromLatin1(OverrideNotFoundMarker)))
                       .AsString();
  } catch (...) {
    userOverride = QString::fromLatin1(OverrideNotFoundMarker);
  }

  if (userOverride != QLatin1String(OverrideNotFoundMarker)) {
    if (!userOverride.isEmpty()) text = userOverride;
  } else if (const auto& list = OverrideList(); list && list->Exists(key)) {
    text = list->Item(key);
  }
  // Only the lower-case pair stands for a line break.
  text.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
  return text;
}

void LoadStringTable() {
  if (!OverrideList()) OverrideList() = std::make_unique<KeyedList<QString>>();
  for (const int number : ResourceStringTable::Numbers()) {
    if (number == NotInSlots) continue;
    Slots()[number] = GetResourceString(number);
  }
  Loaded() = true;
}

QString LoadedString(int Number) {
  if (Number == NotInSlots) return GetResourceString(Number);
  if (!Loaded()) LoadStringTable();
  const auto it = Slots().find(Number);
  if (it == Slots().end()) RaiseNotFound(Number);
  return it->second;
}

KeyedList<QString>& StringOverrides() {
  if (!OverrideList()) OverrideList() = std::make_unique<KeyedList<QString>>();
  return *OverrideList();
}

void ResetForTesting() {
  OverrideList().reset();
  Slots().clear();
  Loaded() = false;
}

}  // namespace StringTable
