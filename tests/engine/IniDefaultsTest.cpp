// The ini presets against real hive files in a temporary prefix.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "core/ConstantsModule.h"
#include "core/RegistryModule.h"
#include "engine/IniDefaults.h"
#include "platform/files/VirtualDrive.h"

namespace {

// Both base keys end in a backslash, so a test appends the value name directly. A name such as
// Settings\POPUPS then reaches a subkey without further joining.
const QString Machine = QStringLiteral(R"(HKLM\Software\Ostrevia\Vaskor\)");
const QString User = QStringLiteral(R"(HKCU\Software\Ostrevia\Vaskor\)");

// Each test runs the import against hives of its own. The VASKOR_PREFIX variable points the
// registry code at a folder below a temporary directory, the test writes an ini file into the
// program folder there, runs the import and reads the values back under both base keys. TearDown
// undoes the variable and the program folder setting, because both are process-wide and would leak
// into the next test.
class IniDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    UsePrefix("prefix");
    VirtualDrive::SetProgramFolderForTesting(R"(C:\Program Files\Ostrevia\Vaskor)");
  }
  // A fresh installation: its own prefix with empty hives.
  void UsePrefix(const QString& name) {
    prefix_ = root_.path() + "/" + name;
    qputenv("VASKOR_PREFIX", prefix_.toUtf8());
    ASSERT_TRUE(QDir().mkpath(ProgramFolder()));
  }
  void TearDown() override {
    VirtualDrive::SetProgramFolderForTesting(QString());
    qunsetenv("VASKOR_PREFIX");
  }
  QString ProgramFolder() const { return prefix_ + "/drive_c/Program Files/Ostrevia/Vaskor"; }
  // The file is opened without text mode, so line ends reach the import exactly as the test spells
  // them, and an earlier ini of the same name is replaced. It is closed when the helper returns,
  // before the import reads it.
  void WriteIni(const QByteArray& bytes, const QString& name = "VKT.ini") {
    QFile f(ProgramFolder() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // The type is asked first because a missing value and a stored empty text would otherwise both
  // read as an empty string. Missing gives nullopt, "Language=" gives "".
  static std::optional<QString> Read(const QString& path) {
    if (!RegistryModule::GetStoredValueType(path)) return std::nullopt;
    return RegistryModule::GetValueFromRegistry(path, VarType::String, false, Variant(QString())).AsString();
  }
  static void Store(const QString& path, const QString& value) {
    RegistryModule::StoreStringInRegistry(path, Variant(value), true, true);
  }
  QTemporaryDir root_;
  QString prefix_;
};

// A nullopt expects the value to be absent under that base key, which is stricter than expecting
// it to be empty.
struct Expected {
  const char* name;
  std::optional<QString> machine;
  std::optional<QString> user;
};

struct IniCase {
  const char* title;
  QByteArray ini;
  std::vector<std::pair<QString, QString>> storedBefore;  // full path, value
  std::vector<Expected> expected;
};

TEST_F(IniDefaultsTest, ImportsEntriesWhereValuesAreMissing) {
  const IniCase cases[] = {
      {"a new value lands under both base keys", "Country=Canada\r\n", {}, {{"Country", "Canada", "Canada"}}},
      {"a per-user value stays, the machine still gets the preset",
       "Country=Canada\r\n",
       {{User + "Country", "Mexico"}},
       {{"Country", "Canada", "Mexico"}}},
      {"a machine value stays, the user still gets the preset",
       "Country=Canada\r\n",
       {{Machine + "Country", "Peru"}},
       {{"Country", "Peru", "Canada"}}},
      {"blanks around name, equals and value", "   Country  =  Canada  \r\n", {}, {{"Country", "Canada", "Canada"}}},
      {"further equals signs are removed", "a=b=c\r\n", {}, {{"a", "bc", "bc"}}},
      {"comments, lines without equals and nameless lines import nothing",
       ";;Country=X\r\nCountry\r\n\r\n=Orphan\r\n",
       {},
       {{"Country", std::nullopt, std::nullopt}, {";;Country", std::nullopt, std::nullopt}}},
      {"a name with a backslash addresses a subkey", "Settings\\POPUPS=0\r\n", {}, {{"Settings\\POPUPS", "0", "0"}}},
      {"an empty value is a value", "Language=\r\n", {}, {{"Language", "", ""}}},
      {"ANSI text and line feeds alone",
       "Province=Qu\xe9"
       "bec\nLanguage=French-Qu\xe9"
       "bec\n",
       {},
       {{"Province", "Qu\u00e9bec", "Qu\u00e9bec"}, {"Language", "French-Qu\u00e9bec", "French-Qu\u00e9bec"}}},
      {"a last line without a line end", "City=Toronto", {}, {{"City", "Toronto", "Toronto"}}},
  };
  int n = 0;
  for (const IniCase& c : cases) {
    SCOPED_TRACE(c.title);
    UsePrefix(QString::number(++n));
    for (const auto& [path, value] : c.storedBefore) Store(path, value);
    WriteIni(c.ini);
    IniDefaults::ImportIniDefaultsIntoRegistry();
    for (const Expected& e : c.expected) {
      SCOPED_TRACE(e.name);
      EXPECT_EQ(Read(Machine + e.name), e.machine);
      EXPECT_EQ(Read(User + e.name), e.user);
    }
  }
}

TEST_F(IniDefaultsTest, PresetsAreStoredAsText) {
  WriteIni("Settings\\POPUPS=0\r\n");
  IniDefaults::ImportIniDefaultsIntoRegistry();
  // The text "0" could also be kept as a number and still read back as "0", so the stored type is
  // compared as well.
  EXPECT_EQ(RegistryModule::GetStoredValueType(Machine + "Settings\\POPUPS"), 2u);
  EXPECT_EQ(RegistryModule::GetStoredValueType(User + "Settings\\POPUPS"), 2u);
}

TEST_F(IniDefaultsTest, ALaterStartNeverOverridesWhatIsStored) {
  WriteIni("Country=Canada\r\n");
  IniDefaults::ImportIniDefaultsIntoRegistry();
  // The second import decides value by value: Country keeps Canada under both keys although the
  // file now says France, while Province, not stored so far, is still taken.
  WriteIni("Country=France\r\nProvince=Ontario\r\n");
  IniDefaults::ImportIniDefaultsIntoRegistry();
  EXPECT_EQ(Read(Machine + "Country"), "Canada");
  EXPECT_EQ(Read(User + "Country"), "Canada");
  EXPECT_EQ(Read(Machine + "Province"), "Ontario");
}

TEST_F(IniDefaultsTest, FileNameIsMatchedWithoutCase) {
  // The Linux file system tells vkt.INI from VKT.ini, so the import has to compare the names
  // itself.
  WriteIni("Country=Canada\r\n", "vkt.INI");
  IniDefaults::ImportIniDefaultsIntoRegistry();
  EXPECT_EQ(Read(Machine + "Country"), "Canada");
}

TEST_F(IniDefaultsTest, NoFileNoChange) {
  IniDefaults::ImportIniDefaultsIntoRegistry();
  EXPECT_EQ(Read(Machine + "Country"), std::nullopt);
  EXPECT_EQ(Read(User + "Country"), std::nullopt);
}

// The installation's ini file is read only when it is a regular file of a
// sane size; a FIFO or a device there must not hang or spin the start.
TEST_F(IniDefaultsTest, OnlyARegularFileOfASaneSizeIsImported) {
  const auto ini = [this] { return ProgramFolder() + "/VKT.ini"; };
  const QString elsewhere = root_.path() + "/presets.ini";
  const struct {
    const char* title;
    std::function<void()> plant;
    bool imported;
  } cases[] = {
      {"a link to a regular file",
       [&] {
         QFile f(elsewhere);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("Country=Canada\r\n") > 0);
         f.close();
         ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(ini()).constData()), 0);
       },
       true},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(ini()).constData(), 0644), 0); }, false},
      {"a link to a device", [&] { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(ini()).constData()), 0); },
       false},
      {"a file larger than 1 MiB",
       [&] { WriteIni("Country=Canada\r\n" + QByteArray(IniDefaults::LargestIniFile, ';')); }, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    UsePrefix(QString("case%1").arg(n++));
    c.plant();
    QElapsedTimer clock;
    clock.start();
    IniDefaults::ImportIniDefaultsIntoRegistry();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(Read(Machine + "Country"), c.imported ? std::optional<QString>("Canada") : std::nullopt);
  }
}

// The line is split at its first equals sign, later ones are dropped, and outer blanks are
// trimmed. In "a= b = c " the value " b = c " loses its sign and becomes "b  c" with both inner
// blanks kept. The comment mark is looked for before trimming, so a blank in front of ";;" turns
// the line into an entry.
TEST(IniLine, SplitsNameAndValue) {
  const struct {
    const char* line;
    bool entry;
    const char* name;
    const char* value;
  } cases[] = {
      {"Country=Canada", true, "Country", "Canada"},
      {" Country = Canada ", true, "Country", "Canada"},
      {"a=b=c", true, "a", "bc"},
      {"a= b = c ", true, "a", "b  c"},
      {"\tTab=x", true, "\tTab", "x"},  // only blanks are trimmed
      {";;Country=X", false, "", ""},
      {" ;;Country=X", true, ";;Country", "X"},
      {"Country", false, "", ""},
      {"  =x", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    IniDefaults::IniEntry entry;
    ASSERT_EQ(IniDefaults::ParseIniLine(c.line, entry), c.entry);
    // For a rejected line only the return value counts; what the entry then holds is left open.
    if (!c.entry) continue;
    EXPECT_EQ(entry.Name, c.name);
    EXPECT_EQ(entry.Value, c.value);
  }
}

}  // namespace
