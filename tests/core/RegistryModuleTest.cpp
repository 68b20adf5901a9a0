// The registry store over real hive files in a temporary prefix: what each
// kind of value is stored as, how reads take whatever bytes they find, the
// path walk, the key query and the numbered errors.
#include <gtest/gtest.h>
#include <QFile>
#include <QtEndian>
#include <functional>

#include "core/GeneralFunctions.h"
#include "core/RegistryModule.h"
#include "platform/registry/RegistryHive.h"
#include "platform/registry/Windows1252.h"
#include "support/CorePrefixTest.h"
#include "support/StoredRegistryValue.h"

using namespace RegistryModule;

namespace {

class RegistryModuleTest : public CorePrefixTest {
 protected:
  static std::pair<quint32, QByteArray> Stored(const QString& key, const QString& name) {
    return StoredRegistryValue(RegistryHive::HKEY_LOCAL_MACHINE, key, name);
  }
  static void Put(const QString& name, quint32 type, const QByteArray& data) {
    RegistryHive::HKEY h = 0;
    ASSERT_EQ(RegistryHive::CreateKey(RegistryHive::HKEY_LOCAL_MACHINE, "A\\B", "0", RegistryHive::KEY_ALL_ACCESS, &h),
              0);
    ASSERT_EQ(RegistryHive::SetValue(h, name, type, data), 0);
    RegistryHive::CloseKey(h);
  }
  void MarkMachineReadOnly() {
    QFile mark(Path() + "/machine.readonly");
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  }
  static QByteArray Dword(qint32 n) {
    QByteArray b(4, '\0');
    qToLittleEndian(n, b.data());
    return b;
  }
  static QByteArray Double(double d) {
    QByteArray b(8, '\0');
    qToLittleEndian(d, b.data());
    return b;
  }
  template <typename F>
  static NumberedError Raised(F f) {
    try {
      f();
    } catch (const NumberedError& e) {
      return e;
    }
    return NumberedError(0, "", "nothing raised");
  }
};

TEST_F(RegistryModuleTest, EachKindIsStoredAsItsRegistryType) {
  const QDateTime when(QDate(2003, 12, 31), QTime(13, 5, 7), Qt::UTC);
  struct Case {
    const char* name;
    Variant value;
    quint32 type;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"Text", Variant("abc"), RegistryHive::REG_EXPAND_SZ, QByteArray("abc\0", 4)},
      {"Accent",
       Variant(QString::fromLatin1("Qu\xe9"
                                   "bec")),
       RegistryHive::REG_EXPAND_SZ,
       QByteArray("Qu\xe9"
                  "bec\0",
                  7)},
      {"Empty", Variant(""), RegistryHive::REG_EXPAND_SZ, QByteArray("\0", 1)},
      {"True", Variant(true), RegistryHive::REG_DWORD, Dword(-1)},
      {"False", Variant(false), RegistryHive::REG_DWORD, Dword(0)},
      {"Long", Variant::Long(-40000), RegistryHive::REG_DWORD, Dword(-40000)},
      {"Integer", Variant::Integer(-2), RegistryHive::REG_DWORD, Dword(-2)},
      {"Byte", Variant::Byte(200), RegistryHive::REG_DWORD, Dword(200)},
      {"Single", Variant::Single(0.5f), RegistryHive::REG_BINARY, Double(0.5)},
      {"Double", Variant::Double(1.0 / 3), RegistryHive::REG_BINARY, Double(1.0 / 3)},
      {"Date", Variant(when), RegistryHive::REG_EXPAND_SZ,
       GeneralFunctions::DateToString(when).toLatin1() + QByteArray(1, '\0')},
  };
  for (const Case& c : cases) {
    StoreStringInRegistry(QString("HKLM\\A\\B\\") + c.name, c.value, true, true);
    const auto [type, bytes] = Stored("A\\B", c.name);
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
  EXPECT_EQ(GetValueFromRegistry("HKLM\\A\\B\\Text", VarType::String, false), Variant("abc"));
  EXPECT_EQ(GetValueFromRegistry("HKLM\\A\\B\\Accent", VarType::String, false).AsString(), QString::fromLatin1("Qu\xe9"
                                                                                                               "bec"));
  EXPECT_EQ(GetValueFromRegistry("HKLM\\A\\B\\True", VarType::Boolean, false), Variant(true));
  EXPECT_EQ(GetValueFromRegistry("HKLM\\A\\B\\Long", VarType::Long, false), Variant::Long(-40000));
  EXPECT_EQ(GetValueFromRegistry("HKLM\\A\\B\\Single", VarType::Single, false), Variant::Single(0.5f));
  EXPECT_EQ(GetValueFromRegistry("HKLM\\A\\B\\Double", VarType::Double, false), Variant::Double(1.0 / 3));
  EXPECT_EQ(GetValueFromRegistry("HKLM\\A\\B\\Date", VarType::Date, false), Variant(when));

  // The class text of every key the write made.
  RegistryHive::HKEY h = 0;
  ASSERT_EQ(RegistryHive::OpenKey(RegistryHive::HKEY_LOCAL_MACHINE, "A", RegistryHive::KEY_READ, &h), 0);
  QString cls;
  RegistryHive::QueryInfoKey(h, nullptr, nullptr, &cls);
  RegistryHive::CloseKey(h);
  EXPECT_EQ(cls, "0");

  // Kinds the table does not store write nothing.
  for (const Variant& v : {Variant(), Variant::Null()}) {
    StoreStringInRegistry("HKLM\\A\\B\\Other", v, true, false);
    const NumberedError e = Raised([&] { StoreStringInRegistry("HKLM\\A\\B\\Other", v, true, true); });
    EXPECT_EQ(e.Number, 10004);
    EXPECT_EQ(e.Source, "StoreStringInRegistry");
    EXPECT_EQ(e.Description, "Unknown type:" + v.TypeName());
  }
  EXPECT_EQ(Stored("A\\B", "Other").second, "<missing>");
}

// The bytes are taken as the kind asked for, whatever type is stored with them. If they do not
// fit, the default is returned.
TEST_F(RegistryModuleTest, ReadsTakeTheStoredBytesAsTheKindAskedFor) {
  Put("N40000", RegistryHive::REG_DWORD, Dword(40000));
  Put("N300", RegistryHive::REG_DWORD, Dword(300));
  Put("Short", RegistryHive::REG_EXPAND_SZ, QByteArray("abc\0", 4));
  Put("Longer", RegistryHive::REG_EXPAND_SZ, QByteArray("abcd\0", 5));
  Put("Nine", RegistryHive::REG_BINARY, QByteArray(9, '\1'));
  Put("Plain", RegistryHive::REG_SZ, QByteArray("plain\0", 6));
  Put("BadDate", RegistryHive::REG_EXPAND_SZ, QByteArray("no date\0", 8));
  // With the closing zero this is 10,002 bytes, one more than is read. The next line, at 10,001
  // bytes, is the longest text that still comes through.
  Put("Huge", RegistryHive::REG_EXPAND_SZ, QByteArray(10001, 'x') + '\0');
  Put("Largest", RegistryHive::REG_EXPAND_SZ, QByteArray(10000, 'y') + '\0');

  struct Case {
    const char* name;
    VarType kind;
    std::optional<Variant> def;
    Variant expected;
  };
  // 40000 is above an Integer's 32,767 and 300 above a Byte's 255, so the default replaces them.
  // The default is converted too: 5 comes back as a Long, true as -1, and one that can't be
  // converted gives an empty Variant. "abc" and its zero, read lowest byte first, are 0x00636261.
  // 40000 is 0x9C40, so as a text it is the bytes 40 and 9C up to the first zero.
  const Case cases[] = {
      {"N40000", VarType::Integer, Variant(5), Variant::Long(5)},
      {"N40000", VarType::Long, Variant(5), Variant::Long(40000)},
      {"N300", VarType::Byte, Variant(7), Variant::Long(7)},
      {"N300", VarType::Integer, std::nullopt, Variant::Integer(300)},
      {"N300", VarType::Boolean, std::nullopt, Variant(true)},
      {"Missing", VarType::String, Variant("<NOTFOUND>"), Variant("<NOTFOUND>")},
      {"Missing", VarType::String, std::nullopt, Variant()},
      {"Missing", VarType::Boolean, Variant(true), Variant::Long(-1)},
      {"Missing", VarType::Long, Variant("not a number"), Variant()},
      // A text of up to three characters fits the four bytes of a number.
      {"Short", VarType::Long, Variant(1), Variant::Long(0x00636261)},
      {"Longer", VarType::Long, Variant(1), Variant::Long(1)},
      {"N40000", VarType::String, Variant("d"), Variant(Windows1252::ToUnicode("\x40\x9c"))},
      {"Nine", VarType::Double, Variant(2.5), Variant::Double(2.5)},
      {"Plain", VarType::String, std::nullopt, Variant("plain")},
      {"BadDate", VarType::Date, Variant("x"), Variant()},
      {"Huge", VarType::String, Variant("too long"), Variant("too long")},
      {"Largest", VarType::String, std::nullopt, Variant(QString(10000, u'y'))},
      {"Short", VarType::Empty, Variant("x"), Variant()},
  };
  // The third argument is true here, yet the rows with missing or unfit values are expected to
  // return normally; an error would end the test.
  for (const Case& c : cases)
    EXPECT_EQ(GetValueFromRegistry(QString("HKLM\\A\\B\\") + c.name, c.kind, true, c.def), c.expected)
        << c.name << " as " << static_cast<int>(c.kind);
}

// Empty parts of a value's path are skipped, so each spelling reaches the value V in A\B. The long
// root name and lower-case key names reach it as well.
TEST_F(RegistryModuleTest, DoubledAndTrailingBackslashesAddressTheSameValue) {
  StoreStringInRegistry("HKLM\\A\\\\B\\V", Variant("one"), true, true);
  EXPECT_EQ(GetValueFromRegistry("HKLM\\A\\B\\V", VarType::String, false).AsString(), "one");
  StoreStringInRegistry("HKLM\\A\\B\\V\\", Variant("two"), true, true);
  for (const char* path : {"HKLM\\A\\\\B\\V", "HKLM\\A\\B\\V", "HKLM\\A\\B\\V\\", "HKEY_LOCAL_MACHINE\\a\\b\\v"})
    EXPECT_EQ(GetValueFromRegistry(path, VarType::String, false).AsString(), "two") << path;
  // No subkeys: the trailing backslash made V a value and not a key. A has B alone, so the doubled
  // backslash did not leave a key with an empty name.
  EXPECT_EQ(QueryFromRegistry("HKLM\\A\\B", 1, true).Count, 0);
  EXPECT_EQ(QueryFromRegistry("HKLM\\A", 1, true).Count, 1);

  // A path that is only a root names no value.
  StoreStringInRegistry("HKLM", Variant("x"), true, true);
  StoreStringInRegistry("HKLM\\", Variant("x"), true, true);
  // The two writes above return without an error although errors were asked for, and the read
  // gives its default.
  EXPECT_EQ(GetValueFromRegistry("HKLM", VarType::String, false, Variant("d")), Variant("d"));
  EXPECT_EQ(Stored("", "").second, "<missing>");
}

// Kind 1 counts the subkeys and kind 2 lists their names.
TEST_F(RegistryModuleTest, KeyQueriesCountAndListSubkeys) {
  for (const char* k : {"HKLM\\A\\B\\C1\\V", "HKLM\\A\\B\\C2\\V", "HKLM\\A\\B\\ Padded \\V", "HKLM\\A\\D\\V"})
    StoreStringInRegistry(k, Variant(1), true, true);
  EXPECT_EQ(QueryFromRegistry("HKLM\\A\\B", 1, true).Count, 3);
  EXPECT_EQ(QueryFromRegistry("HKLM\\A\\B\\", 1, true).Count, 3);
  // Within a query a doubled backslash is not skipped as it is in a value's path. The answer is 2,
  // the number of subkeys of A, which are B and D, and not the three of B.
  EXPECT_EQ(QueryFromRegistry("HKLM\\A\\\\B", 1, true).Count, 2);
  EXPECT_EQ(QueryFromRegistry("HKLM", 1, true).Count, 1);
  EXPECT_FALSE(QueryFromRegistry("HKLM\\A\\B", 1, false).IsEmpty);

  const QueryResult list = QueryFromRegistry("HKLM\\a\\b", 2, true);
  ASSERT_FALSE(list.IsEmpty);
  ASSERT_EQ(list.Names.Count(), 3);
  // Names count from 1. They come here in the order of creation, and the blanks around "Padded"
  // are trimmed, so a listed name may differ from the key's real one.
  EXPECT_EQ(list.Names.Item(1), "C1");
  EXPECT_EQ(list.Names.Item(2), "C2");
  EXPECT_EQ(list.Names.Item(3), "Padded");
  // An unknown kind gives an empty result and no error, even with errors asked for.
  EXPECT_TRUE(QueryFromRegistry("HKLM\\A\\B", 3, true).IsEmpty);

  EXPECT_TRUE(QueryFromRegistry("HKLM\\A\\Missing", 1, false).IsEmpty);
  const NumberedError e = Raised([] { QueryFromRegistry("HKLM\\A\\Missing", 1, true); });
  EXPECT_EQ(e.Number, 10003);
  EXPECT_EQ(e.Source, "QueryFromRegistry");
  // The digit at the end is the Windows error code; 2 means that the key was not found.
  EXPECT_EQ(e.Description, "Path Doesnt Exist in Registry2");
}

// Short and long names of a root are both accepted, but in upper case only. The keys below a root
// ignore case.
TEST_F(RegistryModuleTest, RootsAreMatchedExactly) {
  EXPECT_EQ(ConvertHKeyStringNameToHKeyConstant("HKLM"), RegistryHive::HKEY_LOCAL_MACHINE);
  EXPECT_EQ(ConvertHKeyStringNameToHKeyConstant("HKEY_CURRENT_USER"), RegistryHive::HKEY_CURRENT_USER);
  EXPECT_EQ(ConvertHKeyStringNameToHKeyConstant("HKUS"), RegistryHive::HKEY_USERS);
  EXPECT_EQ(ConvertHKeyStringNameToHKeyConstant("HKDD"), RegistryHive::HKEY_DYN_DATA);
  EXPECT_EQ(ConvertHKeyStringNameToHKeyConstant("HKPD"), RegistryHive::HKEY_PERFORMANCE_DATA);
  EXPECT_EQ(ConvertHKeyStringNameToHKeyConstant("HKCC"), RegistryHive::HKEY_CURRENT_CONFIG);
  EXPECT_EQ(ConvertHKeyStringNameToHKeyConstant("HKCR"), RegistryHive::HKEY_CLASSES_ROOT);

  // Lower-case hklm is no root: the write and the query fail even when no
  // error was asked for; the read gives its default.
  const std::function<void()> failing[] = {
      [] { StoreStringInRegistry("hklm\\A\\V", Variant("x"), true, false); },
      [] { QueryFromRegistry("hklm\\A", 1, false); },
      [] { ConvertHKeyStringNameToHKeyConstant("hklm"); },
  };
  for (const auto& f : failing) {
    // All three failures come from the root conversion itself, so the source names that function
    // and not the one the test called.
    const NumberedError e = Raised(f);
    EXPECT_EQ(e.Number, 10001);
    EXPECT_EQ(e.Source, "ConvertHKeyStringNameToHKeyConstant");
    EXPECT_EQ(e.Description, "Unknown Registry root HKEY:hklm");
  }
  // A read turns the same root error into its default, with errors asked for or not.
  EXPECT_EQ(GetValueFromRegistry("hklm\\A\\V", VarType::String, true, Variant("d")), Variant("d"));
  EXPECT_FALSE(GetStoredValueType("hklm\\A\\V").has_value());
}

// The root is not counted: 100 keys below it, plus the value name, still work. One key more raises
// 9, Visual Basic's subscript out of range, even when no errors were asked for, while a read
// answers with its default.
TEST_F(RegistryModuleTest, AWalkHoldsAtMostOneHundredKeys) {
  QString hundred = "HKLM";
  for (int i = 0; i < 100; ++i) hundred += "\\K";
  StoreStringInRegistry(hundred + "\\V", Variant("deep"), true, true);
  EXPECT_EQ(GetValueFromRegistry(hundred + "\\V", VarType::String, false).AsString(), "deep");
  EXPECT_EQ(QueryFromRegistry(hundred, 1, true).Count, 0);

  const QString tooLong = hundred + "\\L";
  EXPECT_EQ(Raised([&] { StoreStringInRegistry(tooLong + "\\V", Variant("x"), true, false); }).Number, 9);
  EXPECT_EQ(Raised([&] { QueryFromRegistry(tooLong, 1, false); }).Number, 9);
  EXPECT_EQ(GetValueFromRegistry(tooLong + "\\V", VarType::String, false, Variant("d")), Variant("d"));
  // The hundredth key still has no subkey, so the failed write did not leave L behind.
  EXPECT_EQ(QueryFromRegistry(hundred, 1, true).Count, 0);  // nothing was created
}

// Without the create switch a write to a missing key changes nothing, and not even the hive's file
// appears. Asking for errors turns the same call into 10003.
TEST_F(RegistryModuleTest, MissingKeysAreCreatedOnlyWhenAsked) {
  StoreStringInRegistry("HKCU\\Software\\X\\V", Variant("x"), false, false);
  EXPECT_FALSE(QFile::exists(Path() + "/user.reg"));
  const NumberedError e = Raised([] { StoreStringInRegistry("HKCU\\Software\\X\\V", Variant("x"), false, true); });
  EXPECT_EQ(e.Number, 10003);
  EXPECT_EQ(e.Source, "StoreStringInRegistry");
  EXPECT_EQ(e.Description, "Path Doesnt Exist in Registry2");
  StoreStringInRegistry("HKCU\\Software\\X\\V", Variant("x"), true, false);
  EXPECT_EQ(GetValueFromRegistry("HKCU\\Software\\X\\V", VarType::String, false).AsString(), "x");
  EXPECT_EQ(GetStoredValueType("HKCU\\Software\\X\\V"), std::optional<quint32>(RegistryHive::REG_EXPAND_SZ));
  // The key exists by now and W does not, so a missing value alone is enough for no type.
  EXPECT_FALSE(GetStoredValueType("HKCU\\Software\\X\\W").has_value());
}

TEST_F(RegistryModuleTest, AReadOnlyMachineHiveFailsTheWriteTest) {
  const QString permis = "HKLM\\Software\\Ostrevia\\Vaskor\\PERMISTEST";
  StoreStringInRegistry(permis, Variant("before"), true, true);
  MarkMachineReadOnly();

  // Every key is opened with full access, so the read fails too.
  EXPECT_EQ(GetValueFromRegistry(permis, VarType::String, false, Variant("d")), Variant("d"));
  NumberedError e = Raised([&] { StoreStringInRegistry(permis, Variant("after"), true, true); });
  EXPECT_EQ(e.Number, 10002);
  EXPECT_EQ(e.Description, "Error creating key:5");
  e = Raised([&] { StoreStringInRegistry(permis, Variant("after"), false, true); });
  EXPECT_EQ(e.Number, 10003);
  EXPECT_EQ(e.Description, "Path Doesnt Exist in Registry5");
  e = Raised([&] { StoreStringInRegistry("HKLM\\Elsewhere\\V", Variant("after"), true, true); });
  EXPECT_EQ(e.Description, "Error creating key:5");
  StoreStringInRegistry(permis, Variant("after"), true, false);
  EXPECT_EQ(Stored("Software\\Ostrevia\\Vaskor", "PERMISTEST").second, QByteArray("before\0", 7));

  // The per-user base key is not affected.
  StoreStringInRegistry("HKCU\\Software\\Ostrevia\\Vaskor\\Country", Variant("CA"), true, true);
  EXPECT_EQ(GetValueFromRegistry("HKCU\\Software\\Ostrevia\\Vaskor\\\\Country", VarType::String, true).AsString(),
            "CA");
}

}  // namespace
