// The registry store: path texts are walked key by key through the
// registry stand-in of the platform layer, every key opened with full
// access, and values are stored and read by the kind of the tagged value.
#include "core/RegistryModule.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/GeneralFunctions.h"
#include "core/NumberedError.h"
#include "core/VbRuntime.h"
#include "platform/registry/RegistryHive.h"
#include "platform/registry/Windows1252.h"

namespace RegistryModule {
namespace {

using RegistryHive::HKEY;

// The root plus at most this many keys: one walk's table of handles.
constexpr int kMaxKeysBelowRoot = 100;
constexpr quint32 kTextBufferSize = LongestReadableText + 1;
const QString kClassText = QStringLiteral("0");

// A path split for the write and the read: the keys, then the value name
// (none when the path is only a root).
struct ValuePath {
  QString root;
  QStringList keys;
  std::optional<QString> valueName;
};

// Takes the text before the first "\" and keeps the text after it; with no
// "\" left the whole remainder is the element and nothing remains.
QString TakeElement(QString& rest) {
  const int slash = rest.indexOf(u'\\');
  QString element = slash < 0 ? rest : rest.left(slash);
  rest = slash < 0 ? QString() : rest.mid(slash + 1);
  return element;
}

ValuePath SplitValuePath(const QString& path) {
  ValuePath p;
  QString rest = path;
  p.root = TakeElement(rest);
  while (!rest.isEmpty()) {
    const QString element = TakeElement(rest);
    if (rest.isEmpty())
      p.valueName = element;
    else
      p.keys << element;
  }
  return p;
}

// The handles of one walk, closed deepest first however the walk ends.
class OpenedKeys {
 public:
  explicit OpenedKeys(HKEY root) : root_(root) {}
  ~OpenedKeys() {
    for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) RegistryHive::CloseKey(*it);
  }
  OpenedKeys(const OpenedKeys&) = delete;
  OpenedKeys& operator=(const OpenedKeys&) = delete;

  HKEY Current() const { return handles_.empty() ? root_ : handles_.back(); }
  // Opens name below the current key; the open counts as done when a
  // handle came back. The result code is for the error text.
  bool Open(const QString& name, qint32* result = nullptr) {
    HKEY h = 0;
    const qint32 code = RegistryHive::OpenKey(Current(), name, RegistryHive::KEY_ALL_ACCESS, &h);
    if (result) *result = code;
    if (!h) return false;
    handles_.push_back(h);
    return true;
  }
  qint32 Create(const QString& name) {
    HKEY h = 0;
    const qint32 code = RegistryHive::CreateKey(Current(), name, kClassText, RegistryHive::KEY_ALL_ACCESS, &h);
    if (h) handles_.push_back(h);
    return code;
  }

 private:
  HKEY root_;
  std::vector<HKEY> handles_;
};

[[noreturn]] void RefuseLongPath(const QString& source) {
  throw NumberedError(VbErrors::SubscriptOutOfRange, source, QStringLiteral("Subscript out of range"));
}

// Opens every key of a value path for a read; false when a root is unknown,
// the path is too long, names no value, or a key cannot be opened.
bool OpenForRead(const ValuePath& p, std::optional<OpenedKeys>& keys) {
  HKEY root = 0;
  try {
    root = ConvertHKeyStringNameToHKeyConstant(p.root);
  } catch (const NumberedError&) {
    return false;
  }
  if (p.keys.size() > kMaxKeysBelowRoot || !p.valueName) return false;
  keys.emplace(root);
  for (const QString& k : p.keys)
    if (!keys->Open(k)) return false;
  return true;
}

std::optional<Variant> ConvertDefault(const std::optional<Variant>& Default, VarType type) {
  if (!Default) return std::nullopt;
  switch (type) {
    case VarType::Long:
    case VarType::Integer:
    case VarType::Byte:
    case VarType::Boolean:
      if (const auto l = Default->ToLong()) return Variant::Long(*l);
      return std::nullopt;
    default: return Default->ConvertTo(type);
  }
}

QByteArray AnsiText(const QString& text) { return Windows1252::FromUnicode(text) + '\0'; }

}  // namespace

quint32 ConvertHKeyStringNameToHKeyConstant(const QString& RootName) {
  struct Root {
    const char* names[3];
    quint32 key;
  };
  static const Root kRoots[] = {
      {{"HKCU", "HKEY_CURRENT_USER", nullptr}, RegistryHive::HKEY_CURRENT_USER},
      {{"HKCR", "HKEY_CLASSES_ROOT", nullptr}, RegistryHive::HKEY_CLASSES_ROOT},
      {{"HKCC", "HKEY_CURRENT_CONFIG", nullptr}, RegistryHive::HKEY_CURRENT_CONFIG},
      {{"HKDD", "HKEY_DYN_DATA", nullptr}, RegistryHive::HKEY_DYN_DATA},
      {{"HKLM", "HKEY_LOCAL_MACHINE", nullptr}, RegistryHive::HKEY_LOCAL_MACHINE},
      {{"HKPD", "HKEY_PERFORMANCE_DATA", nullptr}, RegistryHive::HKEY_PERFORMANCE_DATA},
      {{"HKU", "HKEY_USERS", "HKUS"}, RegistryHive::HKEY_USERS},
  };
  for (const Root& r : kRoots)
    for (const char* n : r.names)
      if (n && RootName == QLatin1String(n)) return r.key;
  throw NumberedError(10001, QStringLiteral("ConvertHKeyStringNameToHKeyConstant"),
                      QStringLiteral("Unknown Registry root HKEY:") + RootName);
}

void StoreStringInRegistry(const QString& Path, const Variant& Value, bool CreateMissingKeys, bool RaiseErrors) {
  static const QString kSource = QStringLiteral("StoreStringInRegistry");
  const ValuePath p = SplitValuePath(Path);
  const HKEY root = ConvertHKeyStringNameToHKeyConstant(p.root);
  // Refused before anything is created, so a refused path leaves no keys behind.
  if (p.keys.size() > kMaxKeysBelowRoot) RefuseLongPath(kSource);
  OpenedKeys keys(root);
  for (const QString& k : p.keys) {
    qint32 opened = 0;
    if (keys.Open(k, &opened)) continue;
    if (!CreateMissingKeys) {
      if (RaiseErrors)
        throw NumberedError(10003, kSource, QStringLiteral("Path Doesnt Exist in Registry") + QString::number(opened));
      return;
    }
    const qint32 created = keys.Create(k);
    if (created != RegistryHive::ERROR_SUCCESS) {
      if (RaiseErrors)
        throw NumberedError(10002, kSource, QStringLiteral("Error creating key:") + QString::number(created));
      return;
    }
  }
  if (!p.valueName) return;

  quint32 type = 0;
  QByteArray data;
  switch (Value.Type()) {
    case VarType::String:
      type = RegistryHive::REG_EXPAND_SZ;
      data = AnsiText(Value.AsString());
      break;
    case VarType::Date:
      type = RegistryHive::REG_EXPAND_SZ;
      data = AnsiText(GeneralFunctions::DateToString(*Value.ToDate()));
      break;
    case VarType::Long:
    case VarType::Integer:
    case VarType::Byte:
    case VarType::Boolean: {
      type = RegistryHive::REG_DWORD;
      data = QByteArray(4, '\0');
      qToLittleEndian<qint32>(Value.AsLong(), data.data());
      break;
    }
    case VarType::Single:
    case VarType::Double: {
      type = RegistryHive::REG_BINARY;
      data = QByteArray(8, '\0');
      qToLittleEndian<double>(Value.AsDouble(), data.data());
      break;
    }
    default:
      if (RaiseErrors) throw NumberedError(10004, kSource, QStringLiteral("Unknown type:") + Value.TypeName());
      return;
  }
  // The value write's own result is not reported.
  RegistryHive::SetValue(keys.Current(), *p.valueName, type, data);
}

Variant GetValueFromRegistry(const QString& Path, VarType ValueType, bool RaiseErrors,
                             const std::optional<Variant>& Default) {
  const Variant fallback = ConvertDefault(Default, ValueType).value_or(Variant());
  const ValuePath p = SplitValuePath(Path);
  std::optional<OpenedKeys> keys;
  if (!OpenForRead(p, keys)) return fallback;
  const HKEY key = keys->Current();
  const QString& name = *p.valueName;
  quint32 type = 0;

  // The stored type is never compared with the kind asked for: the bytes
  // are taken as that kind, as far as they fit the kind's buffer.
  switch (ValueType) {
    case VarType::Double:
    case VarType::Single: {
      unsigned char buf[8] = {};
      quint32 size = sizeof buf;
      if (RegistryHive::QueryValue(key, name, &type, buf, &size) != RegistryHive::ERROR_SUCCESS) return fallback;
      const double d = qFromLittleEndian<double>(buf);
      if (ValueType == VarType::Double) return Variant::Double(d);
      if (const auto f = Variant::Double(d).ToSingle()) return Variant::Single(*f);
      return fallback;
    }
    case VarType::String:
    case VarType::Date: {
      quint32 stored = 0;
      RegistryHive::QueryValue(key, name, &type, nullptr, &stored);
      // A text longer than the buffer fails the second query and gives the default.
      std::vector<unsigned char> buf(kTextBufferSize, 0);
      quint32 size = std::min(stored, kTextBufferSize);
      if (RegistryHive::QueryValue(key, name, &type, buf.data(), &size) != RegistryHive::ERROR_SUCCESS) return fallback;
      const auto* bytes = reinterpret_cast<const char*>(buf.data());
      const QString text = Windows1252::ToUnicode(QByteArray(bytes, static_cast<int>(qstrnlen(bytes, size))));
      if (ValueType == VarType::String) return Variant::String(text);
      try {
        return Variant::Date(GeneralFunctions::ParseDateString(text));
      } catch (const std::exception&) {
        return fallback;
      }
    }
    case VarType::Long:
    case VarType::Integer:
    case VarType::Byte:
    case VarType::Boolean: {
      unsigned char buf[4] = {};
      quint32 size = sizeof buf;
      if (RegistryHive::QueryValue(key, name, &type, buf, &size) != RegistryHive::ERROR_SUCCESS) return fallback;
      const qint32 n = qFromLittleEndian<qint32>(buf);
      switch (ValueType) {
        case VarType::Long: return Variant::Long(n);
        case VarType::Integer: return n >= -32768 && n <= 32767 ? Variant::Integer(static_cast<qint16>(n)) : fallback;
        case VarType::Byte: return n >= 0 && n <= 255 ? Variant::Byte(static_cast<quint8>(n)) : fallback;
        default: return Variant::Boolean(n != 0);
      }
    }
    default: return fallback;
  }
}

QueryResult QueryFromRegistry(const QString& KeyPath, int What, bool RaiseErrors) {
  static const QString kSource = QStringLiteral("QueryFromRegistry");
  QString rest = KeyPath;
  const HKEY root = ConvertHKeyStringNameToHKeyConstant(TakeElement(rest));
  // Every element is a key, the last one included; the walk ends at the
  // first empty one (a doubled or trailing "\").
  QStringList names;
  while (!rest.isEmpty()) {
    const QString element = TakeElement(rest);
    if (element.isEmpty()) break;
    names << element;
  }
  if (names.size() > kMaxKeysBelowRoot) RefuseLongPath(kSource);
  OpenedKeys keys(root);
  for (const QString& k : names) {
    qint32 opened = 0;
    if (keys.Open(k, &opened)) continue;
    if (RaiseErrors)
      throw NumberedError(10003, kSource, QStringLiteral("Path Doesnt Exist in Registry") + QString::number(opened));
    return {};
  }

  QueryResult result;
  if (What != 1 && What != 2) return result;
  quint32 count = 0;
  if (RegistryHive::QueryInfoKey(keys.Current(), &count, nullptr) != RegistryHive::ERROR_SUCCESS) return result;
  if (What == 1) {
    result.Count = static_cast<qint32>(count);
  } else {
    for (quint32 i = 0; i < count; ++i) {
      QString name;
      if (RegistryHive::EnumKey(keys.Current(), i, &name) != RegistryHive::ERROR_SUCCESS) break;
      result.Names.Add(Vb::Trim(name));
    }
  }
  result.IsEmpty = false;
  return result;
}

std::optional<quint32> GetStoredValueType(const QString& Path) {
  const ValuePath p = SplitValuePath(Path);
  std::optional<OpenedKeys> keys;
  if (!OpenForRead(p, keys)) return std::nullopt;
  quint32 type = 0;
  if (RegistryHive::QueryValue(keys->Current(), *p.valueName, &type, nullptr, nullptr) != RegistryHive::ERROR_SUCCESS)
    return std::nullopt;
  return type;
}

bool TextFitsRead(const QString& Text) { return Windows1252::FromUnicode(Text).size() <= LongestReadableText; }

WriteBatch::WriteBatch() { RegistryHive::BeginBatch(); }

// A failed write of the batch is not reported, as no value write is.
WriteBatch::~WriteBatch() { RegistryHive::EndBatch(); }

}  // namespace RegistryModule
