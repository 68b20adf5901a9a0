// The settings the maker controls from the server: fetched once per run
// from serversettings.pl into a table of names and values, read by every
// other module through one typed lookup with the caller's own default, and
// the string-table overrides for the user's language taken out of the same
// reply (kept for the run and in the registry for later runs).
#pragma once
#include <QString>
#include <QVector>
#include <functional>

#include "core/Variant.h"

class ORVWebTool;

namespace ServerSettingsModule {

struct ServerSetting {
  QString Name;   // upper case, no surrounding blanks
  QString Value;  // no surrounding blanks
};

// Sends the settings query (errors are not tested), stores every reply line
// as a setting, then asks SelectSupportedLanguage for the language to use
// (the caller chooses it from the table just stored and returns it), takes
// the overrides for that language, resets the web tool, and reloads the
// string table when an override was taken.
void GetServerSettingsFromServer(ORVWebTool& WebTool, const QString& InstallationID, const QString& MID,
                                 const QString& ProductCode, const QString& MarketingVariant,
                                 const std::function<QString()>& SelectSupportedLanguage);

// TypeCode: 2 16-bit integer, 3 32-bit integer, 4 single and 5 double (both
// returned as double), 7 date, 8 text, 11 truth value; any other code gives
// the text. A missing setting or a value that cannot be converted gives
// the default (its kind's empty value when none is passed).
Variant GetServerSettingValue(const QString& Name, int TypeCode, const Variant& Default = Variant());

// Size of the browser window for links, in pixels.
qint32 GetPopupWidth();
qint32 GetPopupHeight();

qint32 ServerSettingsCount();
const QVector<ServerSetting>& ServerSettings();

// Tests start with an empty table.
void ResetForTesting();

}  // namespace ServerSettingsModule
