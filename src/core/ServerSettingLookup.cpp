// Holds the one lookup the server link registers.
#include "core/ServerSettingLookup.h"

namespace ServerSettingLookup {
namespace {
Lookup& Registered() {
  static Lookup lookup;
  return lookup;
}
}  // namespace

void SetLookup(Lookup lookup) { Registered() = std::move(lookup); }

Variant GetServerSettingValue(const QString& Name, VarType Type, const std::optional<Variant>& Default) {
  if (Registered()) return Registered()(Name, Type, Default);
  return Default.value_or(Variant());
}

}  // namespace ServerSettingLookup
