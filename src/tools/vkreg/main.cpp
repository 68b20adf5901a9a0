// vkreg: reads and writes the registry hives of the installation prefix the
// way installers and patches use the reg tool on Windows:
//
//   vkreg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
//   vkreg query KEY [/v NAME | /ve]
//   vkreg delete KEY [/v NAME | /ve | /va] [/f]
//   vkreg export KEY FILE [/y]
//   vkreg import FILE
//
// KEY starts with HKLM, HKCU, HKCR, HKU or HKCC (or their long forms). TYPE
// is REG_SZ (the default), REG_EXPAND_SZ, REG_DWORD or REG_BINARY; texts are
// stored as their Windows-1252 bytes and one zero byte, a DWORD is decimal
// (negative too) or 0x hexadecimal, binary data a run of hex digits. Without
// /f (or /y) the tool asks before it overwrites or deletes. FILE is a Linux
// path, or a Windows path with a drive letter, which the virtual drive maps.
// Exit status 0 on success, 1 on any error, with a message on stderr.
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "platform/files/VirtualDrive.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/RegistryHive.h"
#include "platform/registry/Windows1252.h"

using namespace RegistryHive;

namespace {

// Runs one registry command per process: main hands the argument list to Add, Query, Delete,
// Export or Import, and these parse it with ParseKey and Switches before they touch the hive.
// Errors travel as a thrown Failure: Fail, Syntax and Check raise it from any depth, and main
// turns it into one message and exit status 1. Because the stack unwinds on the way, OpenedKey
// closes its handles on failure as well as on success. Values pass through as raw bytes, which
// DwordData and BinaryData build from text and DataText turns back into text.
struct Failure {
  QString message;
};

// A parsed key path. An empty subKey means the root itself, which Delete and Import refuse to
// remove, so code that deletes keys must test for it.
struct KeyName {
  HKEY root = 0;
  QString rootName;  // the long form, as the tool prints it
  QString subKey;
  QString Display() const { return subKey.isEmpty() ? rootName : rootName + u'\\' + subKey; }
};

// The flush matters for the questions Confirm asks: they end without a newline and could otherwise
// stay in the buffer while the program already waits for an answer.
void Print(const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stdout);
  std::fflush(stdout);
}

// Being noreturn lets functions such as ParseKey end in a call to it without a return statement.
// It throws instead of exiting so that destructors still run.
[[noreturn]] void Fail(const QString& message) { throw Failure{message}; }

[[noreturn]] void Syntax() { Fail(QStringLiteral("Invalid syntax.\nType \"vkreg /?\" for usage.")); }

QString ResultText(qint32 code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return QStringLiteral("The system was unable to find the specified registry key or value.");
    case ERROR_ACCESS_DENIED: return QStringLiteral("Access is denied.");
    case ERROR_INVALID_PARAMETER: return QStringLiteral("The parameter is incorrect.");
    case ERROR_BADDB: return QStringLiteral("The configuration registry database is corrupt.");
    case ERROR_REGISTRY_IO_FAILED: return QStringLiteral("The registry hive could not be written.");
    case ERROR_KEY_DELETED: return QStringLiteral("The registry key has been deleted.");
    default: return QStringLiteral("The registry operation failed with code %1.").arg(code);
  }
}

// Turns a result code into control flow: success returns, anything else throws. Calls whose
// failure is an expected outcome, such as the end of an enumeration, compare the code themselves
// instead.
void Check(qint32 code) {
  if (code == ERROR_SUCCESS) return;
  // A failed write says what stood in its way (a full disk, a lock that
  // could not be taken); the result code alone cannot.
  const QString why = LastWriteFailure();
  if (code == ERROR_REGISTRY_IO_FAILED && !why.isEmpty())
    Fail(QStringLiteral("The registry hive could not be written: %1.").arg(why));
  Fail(ResultText(code));
}

// Splits at the first backslash and compares the whole first part with both forms of each root,
// ignoring case. For example, "hklm\Software\" gives the root HKEY_LOCAL_MACHINE and the subkey
// "Software", while "HKLMX" matches nothing. It returns no value instead of failing, so that
// Import can name the offending section in its own message.
std::optional<KeyName> ParseRoot(const QString& path) {
  static const struct {
    const char* shortName;
    const char* longName;
    HKEY key;
  } kRoots[] = {
      {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {"HKU", "HKEY_USERS", HKEY_USERS},
      {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
  };
  const int slash = path.indexOf(u'\\');
  const QString root = slash < 0 ? path : path.left(slash);
  QString sub = slash < 0 ? QString() : path.mid(slash + 1);
  while (sub.endsWith(u'\\')) sub.chop(1);
  for (const auto& r : kRoots)
    if (root.compare(QLatin1String(r.shortName), Qt::CaseInsensitive) == 0 ||
        root.compare(QLatin1String(r.longName), Qt::CaseInsensitive) == 0)
      return KeyName{r.key, QString::fromLatin1(r.longName), sub};
  return std::nullopt;
}

KeyName ParseKey(const QString& path) {
  if (auto k = ParseRoot(path)) return *k;
  Fail(QStringLiteral("Invalid key name."));
}

// Switches with their arguments; a switch starts with "/" or "-" and is
// matched without case.
class Switches {
 public:
  // Reads the arguments from index from onwards; names in withArgument consume the next argument,
  // names in flags stand alone. Whatever fits neither list is a syntax error, so each command
  // accepts just the switches it passes in.
  Switches(const QStringList& args, int from, const QStringList& withArgument, const QStringList& flags) {
    for (int i = from; i < args.size(); ++i) {
      const QString& a = args[i];
      if (a.size() < 2 || (a[0] != u'/' && a[0] != u'-')) Syntax();
      const QString name = a.mid(1).toLower();
      // Names are compared in lower case without their first character, so "/V" after "-v" counts
      // as a repeat and is refused.
      if (values_.contains(name) || present_.contains(name)) Syntax();
      if (withArgument.contains(name)) {
        if (i + 1 >= args.size()) Syntax();
        // The argument is taken as it stands, even when it looks like a switch: "/d -5" stores
        // "-5" and "/d /f" stores "/f" without setting the f flag.
        values_.insert(name, args[++i]);
      } else if (flags.contains(name)) {
        present_ << name;
      } else {
        Syntax();
      }
    }
  }
  bool Has(const QString& name) const { return present_.contains(name) || values_.contains(name); }
  // No value means the switch was not given, which differs from a switch given with an empty
  // argument.
  std::optional<QString> Value(const QString& name) const {
    if (!values_.contains(name)) return std::nullopt;
    return values_.value(name);
  }

 private:
  QHash<QString, QString> values_;
  QStringList present_;
};

bool Confirm(const QString& question) {
  Print(question);
  char line[256];
  // End of input, as when stdin is closed or empty, counts as a refusal, so an unattended run
  // without the force switch changes nothing here. The newline ends the line the question was left
  // on.
  if (!std::fgets(line, sizeof line, stdin)) {
    Print(QStringLiteral("\n"));
    return false;
  }
  const QString answer = QString::fromLocal8Bit(line).trimmed();
  // The first letter decides: "y", "Yes" and "yes" agree; an empty line or other text refuses.
  return answer.startsWith(u'y', Qt::CaseInsensitive);
}

// A refusal is thrown like an error, so the caller's remaining steps are skipped and the exit
// status is 1.
void ConfirmOrCancel(bool force, const QString& question) {
  if (!force && !Confirm(question)) Fail(QStringLiteral("The operation was canceled by the user."));
}

QString ValueLabel(const QString& name) { return name.isEmpty() ? QStringLiteral("(Default)") : name; }

QString TypeName(quint32 type) {
  switch (type) {
    case REG_NONE: return QStringLiteral("REG_NONE");
    case REG_SZ: return QStringLiteral("REG_SZ");
    case REG_EXPAND_SZ: return QStringLiteral("REG_EXPAND_SZ");
    case REG_BINARY: return QStringLiteral("REG_BINARY");
    case REG_DWORD: return QStringLiteral("REG_DWORD");
    // These two types have names for display, yet TypeNumber leaves them out, so Add cannot write
    // them.
    case 7: return QStringLiteral("REG_MULTI_SZ");
    case 11: return QStringLiteral("REG_QWORD");
    default: return QStringLiteral("REG_TYPE_%1").arg(type);
  }
}

// Compares against TypeName's own texts, so the names accepted on input and those printed cannot
// drift apart. To let Add take a further type, list it here and also give it a data conversion
// there.
std::optional<quint32> TypeNumber(const QString& name) {
  for (quint32 t : {REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY})
    if (name.compare(TypeName(t), Qt::CaseInsensitive) == 0) return t;
  return std::nullopt;
}

QByteArray DwordData(const QString& text) {
  bool ok = false;
  qint64 n = 0;
  const QString t = text.trimmed();
  // Empty text stands for 0, which is what Add passes when a REG_DWORD is given without data.
  if (t.isEmpty()) {
    ok = true;
  } else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
    n = t.mid(2).toLongLong(&ok, 16);
    // toLongLong would accept a sign after the prefix, so "0x-5" has to be refused separately.
    ok = ok && !t.mid(2).startsWith(u'-') && !t.mid(2).startsWith(u'+');
  } else {
    n = t.toLongLong(&ok, 10);
  }
  // The range joins signed and unsigned 32-bit numbers. The 64-bit n is needed to hold both ends
  // and to notice values beyond them before the cast below.
  if (!ok || n < -2147483648LL || n > 4294967295LL) Fail(QStringLiteral("Invalid value for REG_DWORD: %1").arg(text));
  // The cast wraps negative numbers modulo 2^32, so -1 becomes 0xffffffff.
  const auto u = static_cast<quint32>(n);
  QByteArray data(4, '\0');
  // Lowest byte first, whatever the machine's own byte order: 258 is 0x102 and is stored as 02 01
  // 00 00.
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((u >> (8 * i)) & 0xff);
  return data;
}

QByteArray BinaryData(const QString& text) {
  const QByteArray hex = text.trimmed().toLatin1();
  const QByteArray data = QByteArray::fromHex(hex);
  // fromHex skips characters that are not hex digits instead of reporting them, so the result is
  // converted back and compared. "1G2F" would otherwise pass as 01 2F; its round trip "012f"
  // differs from "1g2f" and is refused. The size test rejects an odd digit count such as "abc".
  // Empty text gives empty data.
  if (hex.size() % 2 != 0 || data.toHex() != hex.toLower())
    Fail(QStringLiteral("Invalid value for REG_BINARY: %1").arg(text));
  return data;
}

QString DataText(quint32 type, const QByteArray& data) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // The text ends at the first zero byte, and data stored without one is shown whole.
      const int zero = data.indexOf('\0');
      return Windows1252::ToUnicode(zero < 0 ? data : data.left(zero));
    }
    case REG_DWORD:
      if (data.size() == 4) {
        quint32 n = 0;
        // Starts at the highest byte, the reverse of DwordData: 02 01 00 00 comes back as 0x102.
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(data[i]);
        return QStringLiteral("0x") + QString::number(n, 16);
      }
      // A REG_DWORD that is not four bytes long falls through to the plain hex form, so odd data
      // is still shown.
      break;
    default: break;
  }
  return QString::fromLatin1(data.toHex().toUpper());
}

// A handle that is closed when the command ends.
class OpenedKey {
 public:
  OpenedKey(const KeyName& k, quint32 access) { Check(OpenKey(k.root, k.subKey, access, &h_)); }
  // Takes ownership of a handle that is already open; the caller must not close it as well.
  explicit OpenedKey(HKEY h) : h_(h) {}
  ~OpenedKey() {
    if (h_) CloseKey(h_);
  }
  // A copy would close the same handle a second time.
  OpenedKey(const OpenedKey&) = delete;
  OpenedKey& operator=(const OpenedKey&) = delete;
  HKEY get() const { return h_; }

 private:
  HKEY h_ = 0;
};

bool ValueExists(HKEY key, const QString& name) {
  return QueryValue(key, name, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Asks for the size first, then fetches the data into a buffer of that size. The final left()
// trims the result to the size the second call reports.
QByteArray ReadValue(HKEY key, const QString& name, quint32* type) {
  quint32 size = 0;
  Check(QueryValue(key, name, type, nullptr, &size));
  QByteArray data(static_cast<int>(size), '\0');
  Check(QueryValue(key, name, type, reinterpret_cast<unsigned char*>(data.data()), &size));
  return data.left(static_cast<int>(size));
}

QString ValueLine(const QString& name, quint32 type, const QByteArray& data) {
  return QStringLiteral("    %1    %2    %3\n").arg(ValueLabel(name), TypeName(type), DataText(type, data));
}

void Add(const QStringList& args) {
  if (args.size() < 2) Syntax();
  const KeyName k = ParseKey(args[1]);
  const Switches s(args, 2, {QStringLiteral("v"), QStringLiteral("t"), QStringLiteral("d")},
                   {QStringLiteral("ve"), QStringLiteral("f")});
  if (s.Has(QStringLiteral("v")) && s.Has(QStringLiteral("ve"))) Syntax();
  const QString name = s.Value(QStringLiteral("v")).value_or(QString());
  // Any switch that concerns a value makes the command write one, so "/d" or "/t" alone addresses
  // the default value, whose name is empty. Without them just the key is created.
  const bool toValue = s.Has(QStringLiteral("v")) || s.Has(QStringLiteral("ve")) || s.Has(QStringLiteral("t")) ||
                       s.Has(QStringLiteral("d"));
  const auto type = TypeNumber(s.Value(QStringLiteral("t")).value_or(QStringLiteral("REG_SZ")));
  // Safe to dereference: a missing /t falls back to REG_SZ, which is known, so an unknown type can
  // only come from a given /t.
  if (!type) Fail(QStringLiteral("Unsupported type: %1").arg(*s.Value(QStringLiteral("t"))));
  const QString text = s.Value(QStringLiteral("d")).value_or(QString());
  // The data is converted before CreateKey runs, so a malformed number or hex string fails without
  // leaving a new key behind.
  QByteArray data;
  if (*type == REG_DWORD)
    data = DwordData(text);
  else if (*type == REG_BINARY)
    data = BinaryData(text);
  else
    data = Windows1252::FromUnicode(text) + '\0';

  HKEY h = 0;
  Check(CreateKey(k.root, k.subKey, QString(), KEY_ALL_ACCESS, &h));
  const OpenedKey key(h);
  if (!toValue) return;
  if (ValueExists(h, name))
    ConfirmOrCancel(s.Has(QStringLiteral("f")),
                    QStringLiteral("Value %1 exists, overwrite(Yes/No)? ").arg(ValueLabel(name)));
  Check(SetValue(h, name, *type, data));
}

void Query(const QStringList& args) {
  if (args.size() < 2) Syntax();
  const KeyName k = ParseKey(args[1]);
  const Switches s(args, 2, {QStringLiteral("v")}, {QStringLiteral("ve")});
  if (s.Has(QStringLiteral("v")) && s.Has(QStringLiteral("ve"))) Syntax();
  const OpenedKey key(k, KEY_READ);
  // Output is gathered here and printed in one go, so a value that cannot be read yields the error
  // alone, without a heading before it.
  QString out = QStringLiteral("\n") + k.Display() + u'\n';
  if (s.Has(QStringLiteral("v")) || s.Has(QStringLiteral("ve"))) {
    const QString name = s.Value(QStringLiteral("v")).value_or(QString());
    quint32 type = 0;
    const QByteArray data = ReadValue(key.get(), name, &type);
    Print(out + ValueLine(name, type, data) + u'\n');
    return;
  }
  QString name;
  quint32 type = 0;
  QByteArray data;
  // EnumValue is called with rising indexes until it stops succeeding, so the end of the list is
  // no error.
  for (quint32 i = 0; EnumValue(key.get(), i, &name, &type, &data) == ERROR_SUCCESS; ++i)
    out += ValueLine(name, type, data);
  out += u'\n';
  // Subkeys are listed by name one level deep; their values are not read.
  for (quint32 i = 0; EnumKey(key.get(), i, &name) == ERROR_SUCCESS; ++i) out += k.Display() + u'\\' + name + u'\n';
  Print(out);
}

void Delete(const QStringList& args) {
  if (args.size() < 2) Syntax();
  const KeyName k = ParseKey(args[1]);
  const Switches s(args, 2, {QStringLiteral("v")}, {QStringLiteral("ve"), QStringLiteral("va"), QStringLiteral("f")});
  // Adds the three flags as 0 or 1, so a sum above 1 means that exclusive switches were combined
  // and 0 means the key itself is to go.
  const int which = s.Has(QStringLiteral("v")) + s.Has(QStringLiteral("ve")) + s.Has(QStringLiteral("va"));
  if (which > 1) Syntax();
  const bool force = s.Has(QStringLiteral("f"));
  if (which == 0) {
    if (k.subKey.isEmpty()) Fail(QStringLiteral("Invalid key name."));
    ConfirmOrCancel(force, QStringLiteral("Permanently delete the registry key %1 (Yes/No)? ").arg(k.Display()));
    Check(DeleteKey(k.root, k.subKey));
    return;
  }
  // Opened before the question is asked, so a missing key is reported without asking the user
  // first.
  const OpenedKey key(k, KEY_ALL_ACCESS);
  if (s.Has(QStringLiteral("va"))) {
    ConfirmOrCancel(force, QStringLiteral("Delete all values under the registry key %1 (Yes/No)? ").arg(k.Display()));
    // Names are collected before anything is deleted, because removing entries during the
    // enumeration can shift the indexes. With a, b and c, deleting a at index 0 would move b
    // there, and index 1 would then yield c.
    QStringList names;
    QString name;
    for (quint32 i = 0; EnumValue(key.get(), i, &name) == ERROR_SUCCESS; ++i) names << name;
    for (const QString& n : names) Check(DeleteValue(key.get(), n));
    return;
  }
  const QString name = s.Value(QStringLiteral("v")).value_or(QString());
  ConfirmOrCancel(force, QStringLiteral("Delete the registry value %1 (Yes/No)? ").arg(ValueLabel(name)));
  Check(DeleteValue(key.get(), name));
}

// A letter followed by a colon marks a Windows path, so "C:\a.reg" is mapped and "/tmp/a.reg" is
// used as it is.
QString FilePath(const QString& path) {
  const bool windows = path.size() >= 2 && path[1] == u':' && path[0].isLetter();
  return windows ? VirtualDrive::ToLinuxPath(path) : path;
}

// Appends this key's section and then, depth first, those of its subkeys, so a parent stands
// before its children in the file. One handle per level stays open during the recursion.
void ExportKey(HKEY h, const QString& path, QVector<RegFile::Section>& out) {
  RegFile::Section section;
  section.KeyPath = path;
  QString className;
  Check(QueryInfoKey(h, nullptr, nullptr, &className));
  if (!className.isEmpty()) section.ClassName = className;
  QString name;
  quint32 type = 0;
  QByteArray data;
  for (quint32 i = 0; EnumValue(h, i, &name, &type, &data) == ERROR_SUCCESS; ++i)
    section.Values.push_back(RegFile::Value{name, type, data, false});
  out.push_back(section);
  for (quint32 i = 0; EnumKey(h, i, &name) == ERROR_SUCCESS; ++i) {
    HKEY child = 0;
    Check(OpenKey(h, name, KEY_READ, &child));
    const OpenedKey opened(child);
    ExportKey(child, path + u'\\' + name, out);
  }
}

void Export(const QStringList& args) {
  if (args.size() < 3) Syntax();
  const KeyName k = ParseKey(args[1]);
  const Switches s(args, 3, {}, {QStringLiteral("y")});
  const OpenedKey key(k, KEY_READ);
  QVector<RegFile::Section> sections;
  // The whole tree is read before the target file is touched, so a registry error cannot harm an
  // existing file.
  ExportKey(key.get(), k.Display(), sections);
  const QString file = FilePath(args[2]);
  if (QFile::exists(file))
    ConfirmOrCancel(s.Has(QStringLiteral("y")),
                    QStringLiteral("File %1 already exists. Overwrite (Yes/No)? ").arg(args[2]));
  // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
  // leaves the former file as it was. Without the commit call nothing would appear under the
  // target name.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(RegFile::Write(sections)) < 0 || !out.commit())
    Fail(QStringLiteral("Cannot write %1: %2").arg(args[2], out.errorString()));
}

void Import(const QStringList& args) {
  if (args.size() != 2) Syntax();
  QFile in(FilePath(args[1]));
  if (!in.open(QIODevice::ReadOnly)) Fail(QStringLiteral("Cannot read %1: %2").arg(args[1], in.errorString()));
  int line = 0;
  const auto sections = RegFile::Parse(in.readAll(), &line);
  if (!sections) Fail(QStringLiteral("%1 is not a registry file (line %2).").arg(args[1]).arg(line));
  // Every key is checked before anything is written.
  QVector<KeyName> keys;
  for (const RegFile::Section& section : *sections) {
    const auto k = ParseRoot(section.KeyPath);
    if (!k) Fail(QStringLiteral("Invalid key name: %1").arg(section.KeyPath));
    keys << *k;
  }
  // Sections are applied in file order, so a file can delete a key and then build it anew in a
  // later section.
  for (int i = 0; i < sections->size(); ++i) {
    const RegFile::Section& section = (*sections)[i];
    const KeyName& k = keys[i];
    if (section.Delete) {
      const qint32 code = k.subKey.isEmpty() ? ERROR_INVALID_PARAMETER : DeleteKey(k.root, k.subKey);
      // A key that is already absent meets the section's aim and is passed over; the same holds
      // for deleted values below. Other failures stop the import.
      if (code != ERROR_FILE_NOT_FOUND) Check(code);
      continue;
    }
    HKEY h = 0;
    Check(CreateKey(k.root, k.subKey, section.ClassName.value_or(QString()), KEY_ALL_ACCESS, &h));
    const OpenedKey key(h);
    for (const RegFile::Value& v : section.Values) {
      if (!v.Delete)
        Check(SetValue(h, v.Name, v.Type, v.Data));
      else if (const qint32 code = DeleteValue(h, v.Name); code != ERROR_FILE_NOT_FOUND)
        Check(code);
    }
  }
}

const char kUsage[] =
    "vkreg add KEY [/v NAME | /ve] [/t REG_SZ|REG_EXPAND_SZ|REG_DWORD|REG_BINARY] [/d DATA] [/f]\n"
    "vkreg query KEY [/v NAME | /ve]\n"
    "vkreg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "vkreg export KEY FILE [/y]\n"
    "vkreg import FILE\n"
    "KEY: HKLM, HKCU, HKCR, HKU or HKCC (or the long forms), then \\subkey...\n";

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args;
  // The program name is left out, so args[0] is the command and args[1] the key or, for import,
  // the file.
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  if (args.isEmpty() || args[0] == QLatin1String("/?") || args[0] == QLatin1String("-?") ||
      args[0] == QLatin1String("--help")) {
    // Help that was asked for goes to stdout with status 0; a call without arguments is an error,
    // so the same text goes to stderr with status 1.
    std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
    return args.isEmpty() ? 1 : 0;
  }
  const QString command = args[0].toLower();
  try {
    if (command == QLatin1String("add"))
      Add(args);
    else if (command == QLatin1String("query"))
      Query(args);
    else if (command == QLatin1String("delete"))
      Delete(args);
    else if (command == QLatin1String("export"))
      Export(args);
    else if (command == QLatin1String("import"))
      Import(args);
    else
      Syntax();
  } catch (const Failure& f) {
    std::fputs(("ERROR: " + f.message + u'\n').toLocal8Bit().constData(), stderr);
    return 1;
  }
  // Query is left out so that its output holds just the registry data.
  if (command != QLatin1String("query")) Print(QStringLiteral("The operation completed successfully.\n"));
  return 0;
}
