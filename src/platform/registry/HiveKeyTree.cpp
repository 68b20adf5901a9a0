// The key tree of a hive and its text form (see HiveKeyTree.h).
#include "platform/registry/HiveKeyTree.h"

#include "platform/registry/RegFile.h"

namespace RegistryHive {
namespace {

// The name of the hive's root as its text form writes it.
QString RootName(Hive hive) {
  return hive == Hive::Machine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

// Walks depth first, so a key's section comes before those of its subkeys. The root gets a section
// only when it holds values or a class name, while a subkey gets one even when empty, because
// otherwise it would be gone after the next parse.
void AddSections(const Key& key, const QString& path, QVector<RegFile::Section>& out, bool isRoot) {
  if (!isRoot || !key.values.empty() || !key.className.isEmpty()) {
    RegFile::Section s;
    s.KeyPath = path;
    if (!key.className.isEmpty()) s.ClassName = key.className;
    for (const Value& v : key.values) s.Values.push_back(RegFile::Value{v.name, v.type, v.data, false});
    out.push_back(s);
  }
  for (const Key& c : key.children) AddSections(c, path + u'\\' + c.name, out, false);
}

}  // namespace

// Follows path down from root, adding each missing key. className goes only to keys made here; one
// already there keeps its own. *created is raised but never cleared, so the caller starts it at
// false. An empty path yields root itself.
Key* Ensure(Key& root, const QStringList& path, const QString& className, bool* created, QStringList* made) {
  Key* k = &root;
  for (const QString& p : path) {
    Key* c = Child(k, p);
    if (!c) {
      k->children.push_back(Key{p, className, {}, {}});
      c = &k->children.back();
      if (created) *created = true;
    }
    // The stored spelling is reported, which for an existing key may differ from the one asked
    // for.
    if (made) *made << c->name;
    k = c;
  }
  return k;
}

// Writing the same type and data again leaves *changed alone. A replaced value keeps its place and
// the spelling of its name.
void PutValue(Key& key, const QString& name, quint32 type, const QByteArray& data, bool* changed) {
  if (Value* v = FindValue(&key, name)) {
    if (v->type == type && v->data == data) return;
    v->type = type;
    v->data = data;
  } else {
    key.values.push_back(Value{name, type, data});
  }
  if (changed) *changed = true;
}

bool RemoveValue(Key& key, const QString& name) {
  for (auto it = key.values.begin(); it != key.values.end(); ++it)
    if (SameName(it->name, name)) {
      key.values.erase(it);
      return true;
    }
  return false;
}

// An empty path is refused, so the root itself cannot be removed. The key's whole subtree goes
// with it.
bool RemoveKey(Key& root, QStringList path) {
  if (path.isEmpty()) return false;
  const QString last = path.takeLast();
  Key* parent = Find(root, path);
  if (!parent) return false;
  for (auto it = parent->children.begin(); it != parent->children.end(); ++it)
    if (SameName(it->name, last)) {
      parent->children.erase(it);
      return true;
    }
  return false;
}

// Sections are applied in file order onto an empty tree: a repeated key is merged and its later
// values win. One bad section fails the whole hive, so no partial tree is returned.
std::optional<Key> ParseHive(const QByteArray& raw, Hive hive, QString* error) {
  Key root;
  int line = 0;
  const auto sections = RegFile::Parse(raw, &line);
  if (!sections) {
    *error = QStringLiteral("line %1 cannot be read").arg(line);
    return std::nullopt;
  }
  for (const RegFile::Section& s : *sections) {
    QStringList path = s.KeyPath.split(u'\\', Qt::SkipEmptyParts);
    if (path.isEmpty() || !SameName(path.front(), RootName(hive))) {
      *error = QStringLiteral("the key [%1] is not under %2").arg(s.KeyPath, RootName(hive));
      return std::nullopt;
    }
    // "HKEY_LOCAL_MACHINE\A\B" leaves A, B; the root's own section leaves an empty path, for which
    // Ensure returns the root.
    path.removeFirst();
    if (s.Delete) {
      RemoveKey(root, path);
      continue;
    }
    Key* k = Ensure(root, path, QString());
    if (s.ClassName) k->className = *s.ClassName;
    for (const RegFile::Value& v : s.Values) {
      if (v.Delete)
        RemoveValue(*k, v.Name);
      else
        PutValue(*k, v.Name, v.Type, v.Data);
    }
  }
  return root;
}

QByteArray SerializeHive(const Key& root, Hive hive) {
  QVector<RegFile::Section> sections;
  AddSections(root, RootName(hive), sections, true);
  return RegFile::Write(sections);
}

// Edits root in place; changed is only ever raised, so one flag can serve several calls.
qint32 Apply(Key& root, const Change& c, bool& changed, Created* created) {
  // A predefined root's place is made when something is put there.
  const bool puts = c.kind == Change::Kind::CreateKeys || c.kind == Change::Kind::SetValue;
  // Any other change only looks the base up, so deleting below an absent predefined root creates
  // nothing and gives ERROR_FILE_NOT_FOUND.
  Key* base = c.predefined && puts ? Ensure(root, c.base, QString()) : Find(root, c.base);
  if (!base) return c.predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  switch (c.kind) {
    case Change::Kind::CreateKeys: {
      Created made;
      // Keys that all exist already still succeed, with made.any false.
      Ensure(*base, c.names, c.className, &made.any, &made.path);
      changed = changed || made.any;
      if (created) *created = made;
      return ERROR_SUCCESS;
    }
    case Change::Kind::SetValue: PutValue(*base, c.valueName, c.type, c.data, &changed); return ERROR_SUCCESS;
    case Change::Kind::DeleteValue:
      if (!RemoveValue(*base, c.valueName)) return ERROR_FILE_NOT_FOUND;
      changed = true;
      return ERROR_SUCCESS;
    case Change::Kind::DeleteKey: {
      // Base A with names B, C removes A\B\C; with no names the base itself goes.
      QStringList path = c.base + c.names;
      if (!RemoveKey(root, path)) return ERROR_FILE_NOT_FOUND;
      changed = true;
      return ERROR_SUCCESS;
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace RegistryHive
