// The in-memory form of a hive: keys with their values and subkeys, the
// lookups and edits on them, their conversion from and to the REGEDIT4 text
// (RegFile.h), and a change kept as data so that a batch can apply it again
// to the hive as it is when the batch ends. Used only by the registry
// sources; everybody else includes RegistryHive.h.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/registry/RegistryHive.h"

namespace RegistryHive {

enum class Hive { None, Machine, User };

struct Value {
  QString name;
  quint32 type = REG_NONE;
  QByteArray data;
};

struct Key {
  QString name;
  QString className;
  std::vector<Value> values;
  std::vector<Key> children;
};

inline bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

template <typename K>
K* Child(K* key, const QString& name) {
  if (!key) return nullptr;
  for (auto& c : key->children)
    if (SameName(c.name, name)) return &c;
  return nullptr;
}

template <typename K>
K* Find(K& root, const QStringList& path) {
  K* k = &root;
  for (const QString& p : path) {
    k = Child(k, p);
    if (!k) return nullptr;
  }
  return k;
}

template <typename K>
auto FindValue(K* key, const QString& name) -> decltype(&key->values[0]) {
  for (auto& v : key->values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

// Creates what is missing of path below key; the keys it creates get
// className. Returns the last key; *made gets the stored spelling of path.
Key* Ensure(Key& root, const QStringList& path, const QString& className, bool* created = nullptr,
            QStringList* made = nullptr);

void PutValue(Key& key, const QString& name, quint32 type, const QByteArray& data, bool* changed = nullptr);
bool RemoveValue(Key& key, const QString& name);
bool RemoveKey(Key& root, QStringList path);

// The hive a file's bytes hold; none, with *error saying where, when they
// cannot be read as its text form.
std::optional<Key> ParseHive(const QByteArray& raw, Hive hive, QString* error);
QByteArray SerializeHive(const Key& root, Hive hive);

// One change of a hive, kept as data so that a batch can apply it again to
// the hive as it is when the batch ends.
struct Change {
  enum class Kind { CreateKeys, SetValue, DeleteValue, DeleteKey } kind;
  QStringList base;  // the handle's path
  bool predefined = false;
  QStringList names;  // keys below base (CreateKeys, DeleteKey)
  QString className;
  QString valueName;
  quint32 type = REG_NONE;
  QByteArray data;
};

// What applying a CreateKeys change found.
struct Created {
  QStringList path;
  bool any = false;
};

// Applies c to root, setting changed when it changed something; the result
// code of the call that made the change.
qint32 Apply(Key& root, const Change& c, bool& changed, Created* created = nullptr);

}  // namespace RegistryHive
