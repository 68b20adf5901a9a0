// The registry stand-in over the two hive files of the prefix (see
// RegistryHive.h for the storage, sharing and rights rules it keeps).
#include "platform/registry/RegistryHive.h"

#include <QStringList>
#include <cstring>
#include <map>
#include <optional>

#include "platform/registry/HiveKeyTree.h"
#include "platform/registry/HiveWrite.h"
#include "platform/registry/Windows1252.h"

namespace RegistryHive {
namespace {

// A handle keeps the path as names rather than a pointer into a loaded hive, so each call looks
// the key up again in the current tree and a reload leaves no handle dangling.
struct Handle {
  Hive hive = Hive::None;
  QStringList path;  // below the hive's root, in the stored spelling
  quint32 access = 0;
  // The predefined roots exist even when their place in the hive does not
  // (HKEY_CLASSES_ROOT before anything was written below it).
  bool predefined = false;
  // The write rights of access were found allowed when the handle was
  // opened; keys opened below it with no more rights need no new test.
  bool writeChecked = false;
};

// An open that asks for none of these bits skips the Writable test, so reading works in a prefix
// this user cannot write.
constexpr quint32 kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x0020u /* create link */ |
                                 0x10000u /* delete */ | 0x40000u /* write DAC */ | 0x80000u /* write owner */;

// Only keys opened or created here get an entry; the predefined roots are answered by Resolve
// without one.
std::map<HKEY, Handle> g_handles;
// Ids count upwards and a closed one is not put back, so a stale handle is reported as invalid
// instead of reaching a newer key.
HKEY g_nextHandle = 0x100;

// What the ANSI code page makes of a name, so that lookups and the file agree.
QString Ansi(const QString& s) { return Windows1252::ToUnicode(Windows1252::FromUnicode(s)); }

// The hive's text form is read line by line, so a break inside a name would split its line and
// could make the whole file unreadable. Value data needs no such test, because the writer falls
// back to hex for it.
bool HasLineBreak(const QString& s) { return s.contains(u'\r') || s.contains(u'\n'); }

// Empty parts are dropped: "\Software\\Classes\" gives Software and Classes, while "" or "\" gives
// an empty list, which callers take as the key itself.
QStringList SplitNames(const QString& subKey) {
  QStringList parts = subKey.split(u'\\', Qt::SkipEmptyParts);
  for (QString& p : parts) p = Ansi(p);
  return parts;
}

// The result is a copy, so later changes to the handle table do not affect it. For the predefined
// roots writeChecked stays false, so an open below them with write rights runs the full test.
std::optional<Handle> Resolve(HKEY key) {
  switch (key) {
    case HKEY_LOCAL_MACHINE: return Handle{Hive::Machine, {}, KEY_ALL_ACCESS, true};
    case HKEY_CURRENT_USER: return Handle{Hive::User, {}, KEY_ALL_ACCESS, true};
    case HKEY_CLASSES_ROOT:
      return Handle{Hive::Machine, {QStringLiteral("Software"), QStringLiteral("Classes")}, KEY_ALL_ACCESS, true};
    case HKEY_CURRENT_CONFIG:
      return Handle{Hive::Machine,
                    {QStringLiteral("System"), QStringLiteral("CurrentControlSet"), QStringLiteral("Hardware Profiles"),
                     QStringLiteral("Current")},
                    KEY_ALL_ACCESS,
                    true};
    // These roots have no hive behind them; callers must test for Hive::None before loading or
    // changing anything.
    case HKEY_USERS:
    case HKEY_PERFORMANCE_DATA:
    case HKEY_DYN_DATA: return Handle{Hive::None, {}, KEY_READ, true};
    default: break;
  }
  const auto it = g_handles.find(key);
  if (it == g_handles.end()) return std::nullopt;
  return it->second;
}

HKEY NewHandle(const Handle& h) {
  const HKEY id = g_nextHandle++;
  g_handles[id] = h;
  return id;
}

// The handle's key in a loaded hive; a predefined root whose place is
// missing reads as an empty key.
const Key* KeyOf(const Key& root, const Handle& h) {
  // Static, because its address is returned and must outlive the call.
  static const Key kEmpty;
  const Key* k = Find(root, h.path);
  return k ? k : (h.predefined ? &kEmpty : nullptr);
}

// Resolves key and loads its hive for reading. For the empty roots the
// result is null with *code 0.
const Key* ReadKey(HKEY key, qint32* code) {
  const auto h = Resolve(key);
  if (!h) {
    *code = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  *code = ERROR_SUCCESS;
  if (h->hive == Hive::None) return nullptr;
  const Key* root = CurrentRoot(h->hive, code);
  if (!root) return nullptr;
  const Key* k = KeyOf(*root, *h);
  // The handle is still known but its path no longer leads to a key, for instance after the key
  // was deleted through another handle.
  if (!k) *code = ERROR_KEY_DELETED;
  return k;
}

// Copies where the handle stands; the caller fills in the fields its kind of change needs.
Change ChangeOf(Change::Kind kind, const Handle& h) {
  Change c{kind, h.path, h.predefined, {}, {}, {}, REG_NONE, {}};
  return c;
}

}  // namespace

qint32 OpenKey(HKEY key, const QString& subKey, quint32 access, HKEY* result) {
  if (result) *result = 0;
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  const QStringList parts = SplitNames(subKey);
  // An empty subKey reopens the same key, so a predefined root must keep its mark: otherwise the
  // new handle would report ERROR_KEY_DELETED while the root's place is missing.
  Handle opened{h->hive, h->path, access, h->predefined && parts.isEmpty(), false};
  if (h->hive == Hive::None) {
    if (!parts.isEmpty()) return ERROR_FILE_NOT_FOUND;
    if (access & kWriteRights) return ERROR_ACCESS_DENIED;
  } else {
    qint32 code = ERROR_SUCCESS;
    const Key* root = CurrentRoot(h->hive, &code);
    if (!root) return code;
    const Key* k = KeyOf(*root, *h);
    if (!k) return ERROR_KEY_DELETED;
    for (const QString& p : parts) {
      k = Child(k, p);
      if (!k) return ERROR_FILE_NOT_FOUND;
      // Lookup ignores case, so the name found is stored, not the one asked for: opening
      // "SOFTWARE" may record "Software".
      opened.path << k->name;
    }
    const quint32 wanted = access & kWriteRights;
    // The parent's test counts only if it covered every write right wanted now. A parent opened
    // with KEY_SET_VALUE (2) does not cover a request for 2 | 4, since 2 & 6 is 2, not 6.
    const bool checkedAbove = h->writeChecked && (h->access & wanted) == wanted;
    if (wanted && !checkedAbove && !Writable(h->hive)) return ERROR_ACCESS_DENIED;
    // Writable would have cleared the last failure text; when it is skipped, an old reason must
    // not survive a successful open.
    if (wanted && checkedAbove) ClearLastWriteFailure();
    opened.writeChecked = wanted != 0;
  }
  if (result) *result = NewHandle(opened);
  return ERROR_SUCCESS;
}

qint32 CreateKey(HKEY key, const QString& subKey, const QString& className, quint32 access, HKEY* result,
                 quint32* disposition) {
  if (result) *result = 0;
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  if (HasLineBreak(subKey) || HasLineBreak(className)) return ERROR_INVALID_PARAMETER;
  // What exists already is opened as it is, as long as the rights allow.
  HKEY existing = 0;
  // Opened into a local even when the caller wants no handle, so that the entry made for it can be
  // closed below.
  const qint32 opened = OpenKey(key, subKey, access, &existing);
  // Only a missing key leads on to creation; denied rights or an unreadable hive are returned as
  // they are.
  if (opened != ERROR_FILE_NOT_FOUND) {
    if (opened == ERROR_SUCCESS && disposition) *disposition = REG_OPENED_EXISTING_KEY;
    if (result)
      *result = existing;
    else if (existing)
      CloseKey(existing);
    return opened;
  }
  if (h->hive == Hive::None || !(h->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  Change change = ChangeOf(Change::Kind::CreateKeys, *h);
  change.names = SplitNames(subKey);
  change.className = Ansi(className);
  Created created;
  const qint32 code = Mutate(h->hive, change, &created);
  if (code != ERROR_SUCCESS) return code;
  // Another process may have created the keys after the open above failed, so the disposition
  // follows what the change itself found.
  if (disposition) *disposition = created.any ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  // The write itself tested the rights.
  if (result) *result = NewHandle(Handle{h->hive, h->path + created.path, access, false, (access & kWriteRights) != 0});
  return ERROR_SUCCESS;
}

qint32 CloseKey(HKEY key) {
  // Predefined roots have no table entry, so closing one succeeds without effect instead of
  // failing in the erase below.
  if (key >= HKEY_CLASSES_ROOT && key <= HKEY_DYN_DATA) return ERROR_SUCCESS;
  return g_handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

qint32 QueryValue(HKEY key, const QString& name, quint32* type, unsigned char* data, quint32* size) {
  qint32 code;
  const Key* k = ReadKey(key, &code);
  // Null with success means a root without a hive, which holds no values.
  if (!k) return code == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : code;
  const Value* v = FindValue(k, Ansi(name));
  if (!v) return ERROR_FILE_NOT_FOUND;
  const auto needed = static_cast<quint32>(v->data.size());
  if (type) *type = v->type;
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (!size) return ERROR_INVALID_PARAMETER;
  // The caller's room is read before *size is overwritten with the needed length. A 6-byte value
  // and room for 4 give ERROR_MORE_DATA with *size 6, and nothing is copied.
  const quint32 room = *size;
  *size = needed;
  if (room < needed) return ERROR_MORE_DATA;
  if (needed) std::memcpy(data, v->data.constData(), needed);
  return ERROR_SUCCESS;
}

qint32 SetValue(HKEY key, const QString& name, quint32 type, const QByteArray& data) {
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  // The rights given when the handle was opened decide here; Mutate tests the file permissions
  // separately.
  if (h->hive == Hive::None || !(h->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (HasLineBreak(name)) return ERROR_INVALID_PARAMETER;
  Change change = ChangeOf(Change::Kind::SetValue, *h);
  change.valueName = Ansi(name);
  change.type = type;
  change.data = data;
  return Mutate(h->hive, change);
}

qint32 DeleteValue(HKEY key, const QString& name) {
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  if (h->hive == Hive::None || !(h->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  Change change = ChangeOf(Change::Kind::DeleteValue, *h);
  change.valueName = Ansi(name);
  return Mutate(h->hive, change);
}

qint32 DeleteKey(HKEY key, const QString& subKey) {
  const auto h = Resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  Change change = ChangeOf(Change::Kind::DeleteKey, *h);
  change.names = SplitNames(subKey);
  // Without a name the change would point at the handle's own key, so "" and "\" are refused.
  if (change.names.isEmpty()) return ERROR_INVALID_PARAMETER;
  if (h->hive == Hive::None) return ERROR_FILE_NOT_FOUND;
  return Mutate(h->hive, change);
}

qint32 QueryInfoKey(HKEY key, quint32* subKeys, quint32* values, QString* className) {
  qint32 code;
  const Key* k = ReadKey(key, &code);
  // The code is tested rather than the pointer, because a null key with success is an empty root
  // and reports zero counts.
  if (code != ERROR_SUCCESS) return code;
  if (subKeys) *subKeys = k ? static_cast<quint32>(k->children.size()) : 0;
  if (values) *values = k ? static_cast<quint32>(k->values.size()) : 0;
  if (className) *className = k ? k->className : QString();
  return ERROR_SUCCESS;
}

// The index is a position in the current list, so after an edit the same index can name another
// subkey.
qint32 EnumKey(HKEY key, quint32 index, QString* name) {
  qint32 code;
  const Key* k = ReadKey(key, &code);
  if (code != ERROR_SUCCESS) return code;
  if (!k || index >= k->children.size()) return ERROR_NO_MORE_ITEMS;
  if (name) *name = k->children[index].name;
  return ERROR_SUCCESS;
}

qint32 EnumValue(HKEY key, quint32 index, QString* name, quint32* type, QByteArray* data) {
  qint32 code;
  const Key* k = ReadKey(key, &code);
  if (code != ERROR_SUCCESS) return code;
  // The null test comes first because an empty root yields no key to take a size from; its
  // enumeration ends at index 0.
  if (!k || index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = k->values[index];
  if (name) *name = v.name;
  if (type) *type = v.type;
  if (data) *data = v.data;
  return ERROR_SUCCESS;
}

}  // namespace RegistryHive
