// The request side of every exchange with the maker's server: the script
// base address on the installation's server host, and the query string of
// key=value parameters with each value percent-encoded byte by byte in the
// ANSI code page.
#pragma once
#include <QString>
#include <QStringList>

namespace ServerQuery {

// "http://" + the installation's server host + "/cgi-bin/".
QString ScriptBaseURL();

// One parameter as it goes on the wire: the key and the first "=" as they
// stand, every byte of the value outside A-Z a-z 0-9 - . _ ~ as "%XX".
// A parameter without "=" is all value.
QString EncodeParameter(const QString& Param);

// The script address, "?" unless it already ends with one, and each
// parameter followed by "&"; the last character of the whole (the final
// "&", or the "?" when there are no parameters) is dropped.
QString FormatPerlString(const QString& PerlProgramURL, const QStringList& Params);

}  // namespace ServerQuery
