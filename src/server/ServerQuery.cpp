// Query strings in the form the server scripts parse.
#include "server/ServerQuery.h"

#include "core/InstallationSettings.h"
#include "platform/registry/Windows1252.h"

namespace ServerQuery {

QString ScriptBaseURL() {
  return QStringLiteral("http://") + InstallationSettings::GetServerHost() + QStringLiteral("/cgi-bin/");
}

QString EncodeParameter(const QString& Param) {
  const qsizetype eq = Param.indexOf(u'=');
  const QString key = eq < 0 ? QString() : Param.left(eq + 1);
  const QByteArray value = Windows1252::FromUnicode(eq < 0 ? Param : Param.mid(eq + 1));
  static const char hex[] = "0123456789ABCDEF";
  QString out = key;
  out.reserve(key.size() + value.size() * 3);
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                            b == '.' || b == '_' || b == '~';
    if (unreserved) {
      out += QChar(b);
    } else {
      out += u'%';
      out += QChar(hex[b >> 4]);
      out += QChar(hex[b & 0x0F]);
    }
  }
  return out;
}

QString FormatPerlString(const QString& PerlProgramURL, const QStringList& Params) {
  QString query = PerlProgramURL;
  if (!query.endsWith(u'?')) query += u'?';
  for (const QString& param : Params) query += EncodeParameter(param) + u'&';
  // Exactly one character goes: after "SN=1" and "MID=2" it is the "&" behind the 2, and without
  // parameters it is the "?".
  query.chop(1);
  return query;
}

}  // namespace ServerQuery
