// The registry type and bytes of one stored value, read straight through the
// registry stand-in, for tests that check what a writer really stored.
#pragma once
#include <QByteArray>
#include <QString>
#include <utility>

#include "platform/registry/RegistryHive.h"

// {0, "<missing>"} when the key or the value is missing.
inline std::pair<quint32, QByteArray> StoredRegistryValue(RegistryHive::HKEY root, const QString& key,
                                                          const QString& name) {
  using namespace RegistryHive;
  HKEY h = 0;
  if (OpenKey(root, key, KEY_READ, &h) != ERROR_SUCCESS) return {0, "<missing>"};
  quint32 type = 0, size = 0;
  QByteArray data = "<missing>";
  if (QueryValue(h, name, &type, nullptr, &size) == ERROR_SUCCESS) {
    data = QByteArray(static_cast<int>(size), '\0');
    QueryValue(h, name, &type, reinterpret_cast<unsigned char*>(data.data()), &size);
  } else {
    type = 0;
  }
  CloseKey(h);
  return {type, data};
}
