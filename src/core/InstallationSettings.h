// Settings of one installation that the installer (or VKT.ini, through the
// ini import) presets under the machine-wide base key: the maker's server
// host, the port that server listens on, and the maker's web address shown
// when the server cannot be reached. All three are kept as text.
#pragma once
#include <QString>
#include <QtGlobal>

namespace InstallationSettings {

// Used when a value is missing or empty.
inline const QString DefaultServerHost = QStringLiteral("www.ostrevia.com");
inline constexpr quint16 DefaultServerPort = 80;
inline const QString DefaultMakerWebAddress = QStringLiteral("www.ostrevia.com");

// Settings\ServerHost under the machine base key, blanks around it removed.
QString GetServerHost();
// Settings\ServerPort: a whole number 1 to 65535; anything else gives 80.
quint16 GetServerPort();
// Settings\MakerWebAddress, blanks around it removed.
QString GetMakerWebAddress();

}  // namespace InstallationSettings
