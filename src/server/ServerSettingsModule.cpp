// The server-settings table, its lookup, and the string overrides.
#include "server/ServerSettingsModule.h"

#include <QDate>
#include <cmath>

#include "core/ConstantsModule.h"
#include "core/GeneralFunctions.h"
#include "core/RegistryModule.h"
#include "core/ResourceStringTable.h"
#include "core/ServerSettingLookup.h"
#include "core/StringTable.h"
#include "core/VbRuntime.h"
#include "server/ORVWebTool.h"
#include "server/ServerQuery.h"

namespace ServerSettingsModule {
namespace {

// Refilled by each fetch and read by each lookup. While it is empty, lookups give their defaults.
QVector<ServerSetting> g_settings;

const QString OverridePrefix = QStringLiteral("STRINGTABLEOVERRIDE_");
const QString AllLanguages = QStringLiteral("ALLLANGUAGES_");
// Tells a missing registry value from a stored one when deciding whether
// an override needs writing.
const QString NotStoredMarker = QStringLiteral("@@VKTERROR@@STBLOVERIDENOTFOUND@@");

ServerSetting ParseLine(const QString& line) {
  const qsizetype eq = line.indexOf(u'=');
  // A line without "=" still takes its place in the table, so the count matches the reply, but its
  // empty name keeps it out of lookups.
  if (eq < 0) return ServerSetting{QString(), Vb::Trim(line)};
  // The name is upper-cased here because the lookup upper-cases the wanted name and then compares
  // exactly. Only the first "=" splits, so a value may contain more of them.
  return ServerSetting{Vb::Trim(Vb::UCase(line.left(eq))), Vb::Trim(line.mid(eq + 1))};
}

// The string id a setting name overrides for this language, 0 when the
// name is no override for it.
int OverrideId(const QString& name, const QString& language) {
  if (!name.contains(QLatin1String("STRINGTABLEOVERRIDE"))) return 0;
  QString rest = name;
  const qsizetype prefix = rest.indexOf(OverridePrefix);
  if (prefix >= 0) rest.remove(prefix, OverridePrefix.size());
  // With language DUTCH, STRINGTABLEOVERRIDE_DUTCH_105 is cut to DUTCH_105 and then to 105. The
  // stored names are upper case and the match is case-sensitive, so the language has to be given
  // in upper case too.
  const QString languageTag = language + u'_';
  if (!rest.contains(languageTag) && !rest.contains(AllLanguages)) return 0;
  if (const qsizetype at = rest.indexOf(languageTag); at >= 0) rest.remove(at, languageTag.size());
  if (const qsizetype at = rest.indexOf(AllLanguages); at >= 0) rest.remove(at, AllLanguages.size());
  // What remains must convert to a 16-bit integer as a whole; otherwise the result is 0, which the
  // caller takes as no override.
  return Variant(rest).ToInteger().value_or(0);
}

// Writes the override only where it differs from what is stored, so a
// reply repeated every run does not rewrite the hives. A text longer than
// the registry read gives back is not stored: later runs could not read it,
// and a server could fill the hives with it.
void StoreOverride(const QString& basePath, const QString& key, const QString& value) {
  if (!RegistryModule::TextFitsRead(value)) return;
  try {
    const QString path = basePath + QStringLiteral("STBL\\") + key;
    const Variant stored = RegistryModule::GetValueFromRegistry(path, VarType::String, false, Variant(NotStoredMarker));
    if (stored.Type() == VarType::String && stored.AsString() == value) return;
    RegistryModule::StoreStringInRegistry(path, Variant(value), true, false);
  } catch (...) {
    // A failed write leaves the override for this run only.
  }
}

// Val's reading, but only when the text starts with a number at all.
std::optional<double> LeadingNumber(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n')) ++i;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  if (i < text.size() && text[i] == u'.') ++i;
  const bool radixPrefix = text.mid(i, 2).compare(QLatin1String("&H"), Qt::CaseInsensitive) == 0 ||
                           text.mid(i, 2).compare(QLatin1String("&O"), Qt::CaseInsensitive) == 0;
  // Val gives 0 for text that holds no number, which would look like a real setting. Refusing such
  // text here lets the caller's default apply: "abc" gives no value, while "12px" passes and reads
  // as 12. A radix prefix passes without a digit check because hexadecimal digits may be letters.
  if (!radixPrefix && (i >= text.size() || !text[i].isDigit())) return std::nullopt;
  const double value = Vb::Val(text);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<Variant> Convert(const QString& value, int typeCode) {
  const Variant text(value);
  switch (static_cast<VarType>(typeCode)) {
    case VarType::Integer:
      if (auto v = text.ToInteger()) return Variant::Integer(*v);
      return std::nullopt;
    case VarType::Long:
      if (auto v = text.ToLong()) return Variant::Long(*v);
      return std::nullopt;
    case VarType::Single:
    case VarType::Double:
      if (auto v = LeadingNumber(value)) return Variant::Double(*v);
      return std::nullopt;
    case VarType::Date: try { return Variant::Date(GeneralFunctions::ParseDateString(value));
      } catch (...) {
        return std::nullopt;
      }
    case VarType::Boolean:
      if (value.isEmpty() || value == QLatin1String("0")) return Variant::Boolean(false);
      if (value == QLatin1String("1")) return Variant::Boolean(true);
      if (auto v = text.ToBoolean()) return Variant::Boolean(*v);
      return std::nullopt;
    default: return text;
  }
}

// The caller's default, or without one the empty value of the kind.
Variant DefaultFor(int typeCode, const Variant& Default) {
  // An Empty variant stands for no default passed. A real default is returned as it is, without
  // conversion to the requested kind.
  if (!Default.IsEmpty()) return Default;
  switch (static_cast<VarType>(typeCode)) {
    case VarType::Integer: return Variant::Integer(0);
    case VarType::Long: return Variant::Long(0);
    case VarType::Single: return Variant::Single(0.0f);
    case VarType::Double: return Variant::Double(0.0);
    case VarType::Date: return Variant::Date(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    case VarType::Boolean: return Variant::Boolean(false);
    case VarType::Byte: return Variant::Byte(0);
    default: return Variant::String(QString());
  }
}

// Adapts the lookup to the signature the core expects. A missing default becomes an Empty variant,
// which DefaultFor answers with the empty value of the kind.
Variant LookupForCore(const QString& Name, VarType Type, const std::optional<Variant>& Default) {
  return GetServerSettingValue(Name, static_cast<int>(Type), Default.value_or(Variant()));
}

}  // namespace

Variant GetServerSettingValue(const QString& Name, int TypeCode, const Variant& Default) {
  const QString wanted = Vb::UCase(Name);
  for (const ServerSetting& setting : g_settings) {
    // A line without "=" has no name and is never found.
    if (setting.Name.isEmpty() || setting.Name != wanted) continue;
    if (auto converted = Convert(setting.Value, TypeCode)) return *converted;
    // The first line with the name decides. If its value does not convert, a later duplicate is
    // not tried and the default is used.
    break;
  }
  return DefaultFor(TypeCode, Default);
}

void GetServerSettingsFromServer(ORVWebTool& WebTool, const QString& InstallationID, const QString& MID,
                                 const QString& ProductCode, const QString& MarketingVariant,
                                 const std::function<QString()>& SelectSupportedLanguage) {
  ServerSettingLookup::SetLookup(&LookupForCore);
  WebTool.QueryPerl(ServerQuery::ScriptBaseURL() + QStringLiteral("serversettings.pl"),
                    {QStringLiteral("setting=ALL"), QStringLiteral("SN=") + InstallationID,
                     QStringLiteral("MID=") + MID, QStringLiteral("PC=") + ProductCode,
                     QStringLiteral("MV=") + Vb::LCase(MarketingVariant)});

  const qint32 count = WebTool.PerlResultsCount();
  g_settings.clear();
  g_settings.reserve(count);
  for (qint32 i = 0; i < count; ++i) g_settings.append(ParseLine(WebTool.PerlResult(i)));

  const QString language = SelectSupportedLanguage ? SelectSupportedLanguage() : QString();

  bool tookOverride = false;
  for (const ServerSetting& setting : g_settings) {
    const int id = OverrideId(setting.Name, language);
    if (id == 0) continue;
    const QString key = QString::number(id);
    try {
      if (!StringTable::StringOverrides().Exists(key)) StringTable::StringOverrides().Add(setting.Value, key);
      tookOverride = true;
    } catch (...) {
    }
    // Only the table's own numbers are kept beyond the run.
    if (id >= FirstStringId && id <= LastStringId && ResourceStringTable::Lookup(id)) {
      StoreOverride(ConstantsModule::UserBaseKey, key, setting.Value);
      StoreOverride(ConstantsModule::MachineBaseKey, key, setting.Value);
    }
  }

  WebTool.Reset();
  if (tookOverride) {
    try {
      StringTable::LoadStringTable();
    } catch (...) {
    }
  }
}

qint32 GetPopupWidth() {
  // Read as a 16-bit integer and then widened. A missing or unconvertible setting gives 640.
  return GetServerSettingValue(QStringLiteral("PopupWidth"), static_cast<int>(VarType::Integer), Variant::Integer(640))
      .AsLong();
}

qint32 GetPopupHeight() {
  return GetServerSettingValue(QStringLiteral("PopupHeight"), static_cast<int>(VarType::Integer), Variant::Integer(480))
      .AsLong();
}

qint32 ServerSettingsCount() { return static_cast<qint32>(g_settings.size()); }

// This is the live table, not a copy: the next fetch clears it, so references to its elements must
// not be kept across one.
const QVector<ServerSetting>& ServerSettings() { return g_settings; }

void ResetForTesting() {
  g_settings.clear();
  // The core's lookup is taken out as well, so a test does not reach this module through a
  // registration left by an earlier one.
  ServerSettingLookup::SetLookup(nullptr);
}

}  // namespace ServerSettingsModule
