// Key lines of the message, patch and patch-sequence blocks: an upper-case
// key with its "=", matched exactly at the start of the line, and the rest
// of the line as the value.
#pragma once
#include <QString>

namespace ReplyBlockLine {

// True when Line begins with Key (case included); Value is then the rest.
inline bool TakeKeyValue(const QString& Line, QLatin1String Key, QString& Value) {
  if (!Line.startsWith(Key, Qt::CaseSensitive)) return false;
  Value = Line.mid(Key.size());
  return true;
}

}  // namespace ReplyBlockLine
