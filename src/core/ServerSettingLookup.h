// The server settings as the shared services read them. The table itself
// belongs to the server link, which sits above this library; it registers its
// lookup here when it starts, so that core reads server-controlled values
// (the browser window's size) without depending on it.
#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "core/Variant.h"

namespace ServerSettingLookup {

using Lookup = std::function<Variant(const QString& Name, VarType Type, const std::optional<Variant>& Default)>;

// An empty function removes the lookup.
void SetLookup(Lookup lookup);
// The registered lookup's answer; without one, the default (as for a setting
// the server did not send), or the empty value when none was given.
Variant GetServerSettingValue(const QString& Name, VarType Type, const std::optional<Variant>& Default = std::nullopt);

}  // namespace ServerSettingLookup
