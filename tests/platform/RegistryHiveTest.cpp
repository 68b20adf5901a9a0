// The registry stand-in on real hive files in a temporary prefix: the text
// form of the hives, names, value queries, rights, damage, the rule that a
// write that changes nothing leaves the file alone, the parsed hive kept
// between changes of the file, and batches of writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "platform/files/VirtualDrive.h"
#include "platform/registry/RegistryHive.h"
#include "support/HivePayload.h"
#include "support/TemporaryPrefix.h"

using namespace RegistryHive;

namespace {

class RegistryHiveTest : public PrefixTest {
 protected:
  void TearDown() override {
    for (HKEY h : opened_) CloseKey(h);
  }
  QString HivePath(const char* name = "system.reg") const { return Prefix() + "/" + name; }
  // Gives empty bytes for a missing file, so a missing and an empty hive look the same here.
  QByteArray Hive(const char* name = "system.reg") const {
    QFile f(HivePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The file is closed when f goes out of scope, so the bytes are in place before the next
  // registry call.
  void WriteHive(const QByteArray& bytes, const char* name = "system.reg") const {
    QFile f(HivePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // Uses EXPECT because gtest's ASSERT cannot stand in a function that returns a value; a failed
  // call is reported and the test goes on.
  HKEY Create(HKEY root, const QString& path, const QString& cls = QString()) {
    HKEY h = 0;
    EXPECT_EQ(CreateKey(root, path, cls, KEY_ALL_ACCESS, &h), ERROR_SUCCESS) << path.toStdString();
    opened_.push_back(h);
    return h;
  }
  HKEY Open(HKEY root, const QString& path, quint32 access = KEY_READ) {
    HKEY h = 0;
    EXPECT_EQ(OpenKey(root, path, access, &h), ERROR_SUCCESS) << path.toStdString();
    opened_.push_back(h);
    return h;
  }
  // Asks twice: the call without a buffer gives the size, the second fills a buffer of just that
  // size. A text comes back with its closing zero byte if it was stored with one. A missing value
  // gives "<missing>", which no test stores.
  static QByteArray Read(HKEY key, const QString& name, quint32* type = nullptr) {
    quint32 size = 0;
    if (QueryValue(key, name, type, nullptr, &size) != ERROR_SUCCESS) return "<missing>";
    QByteArray data(static_cast<int>(size), '\0');
    EXPECT_EQ(QueryValue(key, name, type, reinterpret_cast<unsigned char*>(data.data()), &size), ERROR_SUCCESS);
    return data;
  }

  // A machine hive of one key X with one DWORD value V = n.
  static QByteArray hiveWith(quint32 n) {
    return "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\X]\r\n\"V\"=dword:" +
           QByteArray::number(n, 16).rightJustified(8, '0') + "\r\n";
  }
  static QByteArray value() {
    HKEY h = 0;
    if (OpenKey(HKEY_LOCAL_MACHINE, "X", KEY_READ, &h) != ERROR_SUCCESS) return QByteArray("<no key>");
    const QByteArray v = Read(h, "V");
    CloseKey(h);
    return v;
  }
  static QByteArray dword(quint32 n) {
    QByteArray d(4, '\0');
    qToLittleEndian(n, d.data());
    return d;
  }

  // The prefix in force now: a test may put another one over the fixture's.
  static QString Prefix() { return VirtualDrive::PrefixFolder(); }

  std::vector<HKEY> opened_;
};

TEST_F(RegistryHiveTest, ValuesAreWrittenInTheExportTextForm) {
  const HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Ostrevia\\Vaskor");
  struct Case {
    const char* name;
    quint32 type;
    QByteArray data;
    const char* line;
  };
  const Case cases[] = {
      {"Text", REG_SZ, QByteArray("a \"q\" \\ b\0", 10), "\"Text\"=\"a \\\"q\\\" \\\\ b\""},
      {"Expand", REG_EXPAND_SZ, QByteArray("abc\0", 4), "\"Expand\"=hex(2):61,62,63,00"},
      {"Count", REG_DWORD, QByteArray("\xff\xff\xff\xff", 4), "\"Count\"=dword:ffffffff"},
      {"Small", REG_DWORD, QByteArray("\x10\x00\x00\x00", 4), "\"Small\"=dword:00000010"},
      {"Blob", REG_BINARY, QByteArray("\x00\x00\x00\x00\x00\x00\xe0\x3f", 8), "\"Blob\"=hex:00,00,00,00,00,00,e0,3f"},
      {"Multi", 7, QByteArray("a\0b\0\0", 5), "\"Multi\"=hex(7):61,00,62,00,00"},
      {"None", REG_NONE, QByteArray(), "\"None\"=hex(0):"},
      // A text with a line break or without its zero byte cannot stand in quotes.
      {"Lines", REG_SZ, QByteArray("a\r\nb\0", 5), "\"Lines\"=hex(1):61,0d,0a,62,00"},
      {"Bare", REG_SZ, QByteArray("ab"), "\"Bare\"=hex(1):61,62"},
      {"", REG_SZ, QByteArray("default\0", 8), "@=\"default\""},
      {"Accent\xc3\xa9", REG_SZ, QByteArray("\xe9\0", 2), "\"Accent\xe9\"=\"\xe9\""},
  };
  for (const Case& c : cases)
    ASSERT_EQ(SetValue(k, QString::fromUtf8(c.name), c.type, c.data), ERROR_SUCCESS) << c.name;

  const QByteArray file = Hive();
  EXPECT_TRUE(file.startsWith("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"));
  EXPECT_TRUE(file.contains("\r\n[HKEY_LOCAL_MACHINE\\Software\\Ostrevia\\Vaskor]\r\n"));
  for (const Case& c : cases) {
    EXPECT_TRUE(file.contains(QByteArray(c.line) + "\r\n")) << c.line << "\n" << file.constData();
    quint32 type = 99;
    EXPECT_EQ(Read(k, QString::fromUtf8(c.name), &type), c.data) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }

  // Read back from a copy in another prefix, which no earlier call has seen,
  // every value comes back with its type.
  const QString original = HivePath();
  TemporaryPrefix other;
  ASSERT_TRUE(QFile::copy(original, HivePath()));
  const HKEY copy = Open(HKEY_LOCAL_MACHINE, "software\\ostrevia\\vaskor");
  for (const Case& c : cases) {
    quint32 type = 99;
    EXPECT_EQ(Read(copy, QString::fromUtf8(c.name), &type), c.data) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
}

TEST_F(RegistryHiveTest, ReadsHandWrittenFilesWithLineFeedsAndContinuations) {
  // A backslash at the end of a line carries the value on to the next, whose leading blanks do not
  // count, so Long is 01 02 03 04. A dword may have fewer than eight digits: 2a is stored as 2a 00
  // 00 00.
  WriteHive(
      "REGEDIT4\n\n"
      "; written by hand\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Mixed Case]\n"
      "\"Long\"=hex:01,02,\\\n"
      "    03,04\n"
      "\"Name\"=\"value\"\n"
      "@=dword:2a\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Mixed Case\\Child]\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Another]\n");
  const HKEY k = Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\mixed case");
  EXPECT_EQ(Read(k, "LONG"), QByteArray("\x01\x02\x03\x04"));
  EXPECT_EQ(Read(k, "name"), QByteArray("value\0", 6));
  EXPECT_EQ(Read(k, ""), QByteArray("\x2a\0\0\0", 4));

  // The file has no section for Software itself; it exists because keys below it do.
  const HKEY software = Open(HKEY_LOCAL_MACHINE, "Software");
  QString name;
  // Only direct subkeys are counted off, so Child does not appear here, and index 2 is already
  // past the end.
  ASSERT_EQ(EnumKey(software, 0, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, "Mixed Case");
  ASSERT_EQ(EnumKey(software, 1, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, "Another");
  EXPECT_EQ(EnumKey(software, 2, &name), ERROR_NO_MORE_ITEMS);
  quint32 subKeys = 0, values = 0;
  ASSERT_EQ(QueryInfoKey(k, &subKeys, &values), ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 1u);
  // The unnamed default value counts too, next to Long and Name.
  EXPECT_EQ(values, 3u);
}

TEST_F(RegistryHiveTest, NamesKeepTheirCaseAndCompareWithoutIt) {
  // The byte e9 alone is not valid UTF-8, which QString expects of a plain literal, so these texts
  // are converted as Latin-1.
  const auto L = [](const char* s) { return QString::fromLatin1(s); };
  const HKEY k = Create(HKEY_CURRENT_USER, L("Software\\MixedCase\\\xc9t\xe9"));
  ASSERT_EQ(SetValue(k, L("Value\xe9"), REG_SZ, QByteArray("1\0", 2)), ERROR_SUCCESS);
  // Another spelling finds the same key and value; writing through it
  // keeps the first spelling.
  const HKEY same = Create(HKEY_CURRENT_USER, L("SOFTWARE\\mixedcase\\\xe9T\xc9"));
  ASSERT_EQ(SetValue(same, L("VALUE\xc9"), REG_SZ, QByteArray("2\0", 2)), ERROR_SUCCESS);
  EXPECT_EQ(Read(k, L("value\xe9")), QByteArray("2\0", 2));
  QString name;
  ASSERT_EQ(EnumValue(k, 0, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, L("Value\xe9"));
  EXPECT_EQ(EnumValue(k, 1, &name), ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(Hive("user.reg").contains("[HKEY_CURRENT_USER\\Software\\MixedCase\\\xc9t\xe9]\r\n\"Value\xe9\"=\"2\""));
  // A key name is only ever a name inside the hive, never a file.
  Create(HKEY_CURRENT_USER, "..\\..\\etc");
  // The listing holds no system.reg because nothing was written to the machine's keys, and the
  // lock file stays after the writes.
  EXPECT_EQ(QDir(Prefix()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({"drive_c", "user.reg", "user.reg.lock"}));
}

TEST_F(RegistryHiveTest, ValueQueriesReportTypeAndSizeAndNeverOverrunTheBuffer) {
  const HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Q");
  ASSERT_EQ(SetValue(k, "V", REG_EXPAND_SZ, QByteArray("abcdef\0", 7)), ERROR_SUCCESS);
  quint32 type = 0, size = 0;
  // Without a buffer the query succeeds and only reports type and size.
  EXPECT_EQ(QueryValue(k, "V", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(size, 7u);

  unsigned char buf[8];
  // The filling shows afterwards which bytes the query touched.
  std::memset(buf, 0xee, sizeof buf);
  size = 4;
  // Four bytes are too few for seven: the call reports the size needed and writes nothing, not
  // even the part that would fit.
  EXPECT_EQ(QueryValue(k, "V", &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(buf[0], 0xee);
  // A size of 0 with a buffer is a buffer too small, not a question for the size, so it fails
  // where the call without a buffer succeeded. The size is set again before each of these calls
  // because the call overwrites it.
  size = 0;
  EXPECT_EQ(QueryValue(k, "V", &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  size = sizeof buf;
  EXPECT_EQ(QueryValue(k, "V", &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);
  // The eighth byte still holds the filling, so exactly seven were written.
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 8), QByteArray("abcdef\0\xee", 8));
  EXPECT_EQ(QueryValue(k, "Missing", &type, buf, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryHiveTest, KeysCarryTheirClassAndKeepTheirOrder) {
  quint32 disposition = 0;
  HKEY h = 0;
  ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "Software\\Z", "0", KEY_ALL_ACCESS, &h, &disposition), ERROR_SUCCESS);
  opened_.push_back(h);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The key exists under another spelling, so it is only opened, and the class "other" given here
  // must not replace the "0" of its creation.
  ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "Software\\z", "other", KEY_ALL_ACCESS, &h, &disposition), ERROR_SUCCESS);
  opened_.push_back(h);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  Create(HKEY_LOCAL_MACHINE, "Software\\A");
  Create(HKEY_LOCAL_MACHINE, "Software\\M");
  // The class stands on a line that starts with a semicolon, which other readers of this text form
  // pass over as a comment.
  EXPECT_TRUE(Hive().contains("[HKEY_LOCAL_MACHINE\\Software\\Z]\r\n;Class=\"0\"\r\n"));

  QString cls;
  ASSERT_EQ(QueryInfoKey(Open(HKEY_LOCAL_MACHINE, "Software\\Z"), nullptr, nullptr, &cls), ERROR_SUCCESS);
  EXPECT_EQ(cls, "0");
  const HKEY software = Open(HKEY_LOCAL_MACHINE, "Software");
  QStringList names;
  QString name;
  // Runs until the index is past the last subkey; the names come in the order of creation, not
  // sorted.
  for (quint32 i = 0; EnumKey(software, i, &name) == ERROR_SUCCESS; ++i) names << name;
  EXPECT_EQ(names, QStringList({"Z", "A", "M"}));
}

TEST_F(RegistryHiveTest, MissingKeysValuesAndHandles) {
  // Starts above zero to show that a failed open sets the handle to 0.
  HKEY h = 123;
  EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "Software", KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(h, 0u);
  EXPECT_FALSE(QFile::exists(HivePath()));  // reading creates nothing
  quint32 subKeys = 9;
  // A root can be queried even while its hive file does not exist, and then has no subkeys.
  EXPECT_EQ(QueryInfoKey(HKEY_LOCAL_MACHINE, &subKeys, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(OpenKey(0x1234567, "", KEY_READ, &h), ERROR_INVALID_HANDLE);

  // A handle whose key another writer removed.
  const HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Gone\\Deep");
  // Removes the whole branch, so the handle to Deep is left without its key. Writing through it
  // must fail and must not bring the key back.
  EXPECT_EQ(DeleteKey(HKEY_LOCAL_MACHINE, "software\\gone"), ERROR_SUCCESS);
  EXPECT_EQ(SetValue(k, "V", REG_SZ, QByteArray("x\0", 2)), ERROR_KEY_DELETED);
  EXPECT_EQ(DeleteKey(HKEY_LOCAL_MACHINE, "Software\\Gone"), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(Hive().contains("Gone"));
  EXPECT_EQ(DeleteValue(Open(HKEY_LOCAL_MACHINE, "Software", KEY_ALL_ACCESS), "nothing"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryHiveTest, OtherRootsMapIntoTheMachineHiveOrAreEmpty) {
  const HKEY cls = Create(HKEY_CLASSES_ROOT, ".vkt");
  ASSERT_EQ(SetValue(cls, "", REG_SZ, QByteArray("VKT.File\0", 9)), ERROR_SUCCESS);
  // A key under HKEY_CLASSES_ROOT is stored below Software\Classes of the machine's hive, with no
  // file of its own.
  EXPECT_TRUE(Hive().contains("[HKEY_LOCAL_MACHINE\\Software\\Classes\\.vkt]\r\n@=\"VKT.File\""));
  Create(HKEY_CURRENT_CONFIG, "Display");
  EXPECT_TRUE(Hive().contains("[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Display]"));

  HKEY h = 0;
  // HKEY_USERS has no place to store keys: creating is denied, opening finds nothing, and the root
  // itself reads as empty.
  EXPECT_EQ(CreateKey(HKEY_USERS, ".DEFAULT", QString(), KEY_ALL_ACCESS, &h), ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenKey(HKEY_USERS, ".DEFAULT", KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  quint32 subKeys = 9;
  EXPECT_EQ(QueryInfoKey(HKEY_USERS, &subKeys, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
}

TEST_F(RegistryHiveTest, TheReadOnlyMarkDeniesMachineWritesAlsoToRoot) {
  Create(HKEY_LOCAL_MACHINE, "Software\\Ostrevia");
  const QByteArray before = Hive();
  // An empty file is enough: its presence denies the writes, whatever the user's rights on the
  // hive are.
  QFile mark(Prefix() + "/machine.readonly");
  ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  mark.close();

  HKEY h = 0;
  EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "Software\\Ostrevia", KEY_ALL_ACCESS, &h), ERROR_ACCESS_DENIED);
  EXPECT_EQ(h, 0u);
  // A missing key is reported as missing even when write access is asked for, so the caller can
  // tell the two failures apart.
  EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "Software\\Missing", KEY_ALL_ACCESS, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "Software\\Ostrevia", "0", KEY_ALL_ACCESS, &h), ERROR_ACCESS_DENIED);
  EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "Software\\New", "0", KEY_ALL_ACCESS, &h), ERROR_ACCESS_DENIED);
  // The root handles are used without being opened first, so the mark has to be checked at the
  // write as well as at the opening.
  EXPECT_EQ(SetValue(HKEY_LOCAL_MACHINE, "V", REG_SZ, QByteArray("x\0", 2)), ERROR_ACCESS_DENIED);
  // Denied too, because this root is stored in the machine's hive.
  EXPECT_EQ(CreateKey(HKEY_CLASSES_ROOT, ".x", "0", KEY_ALL_ACCESS, &h), ERROR_ACCESS_DENIED);
  Open(HKEY_LOCAL_MACHINE, "Software\\Ostrevia", KEY_READ);
  EXPECT_EQ(Hive(), before);
  // The user's hive is not marked.
  Create(HKEY_CURRENT_USER, "Software\\Ostrevia");
}

TEST_F(RegistryHiveTest, FilePermissionsDenyWrites) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write every file; the read-only mark covers root";
  Create(HKEY_LOCAL_MACHINE, "Software");
  // Replacing a file by renaming needs only a writable folder, which the prefix still is, so the
  // refusal must come from looking at the rights of the hive file itself.
  ASSERT_EQ(::chmod(HivePath().toUtf8().constData(), 0444), 0);
  HKEY h = 0;
  // The right to write is settled when the key is opened, before any value is set; reading goes on
  // as before.
  EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "Software", KEY_ALL_ACCESS, &h), ERROR_ACCESS_DENIED);
  Open(HKEY_LOCAL_MACHINE, "Software", KEY_READ);
}

TEST_F(RegistryHiveTest, ADamagedHiveIsReportedOnceAndNeverOverwritten) {
  const QByteArray damaged = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\"V\"=hex:zz\r\n";
  WriteHive(damaged);
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
  HKEY h = 0;
  EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "Software", KEY_READ, &h), ERROR_BADDB);
  EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "Software\\New", "0", KEY_ALL_ACCESS, &h), ERROR_BADDB);
  EXPECT_EQ(SetValue(HKEY_LOCAL_MACHINE, "V", REG_SZ, QByteArray("x\0", 2)), ERROR_BADDB);
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].contains(HivePath())) << warnings[0].toStdString();
  EXPECT_TRUE(warnings[0].contains("line 4")) << warnings[0].toStdString();
  EXPECT_EQ(Hive(), damaged);

  // A key outside the hive's own root is damage too; other garbage as well.
  for (const QByteArray& bad : {QByteArray("REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n"), QByteArray("garbage"),
                                QByteArray("REGEDIT4\r\n\"V\"=\"outside a key\"\r\n"),
                                QByteArray("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\X]\r\n\"V\"=\"open\r\n")}) {
    WriteHive(bad);
    EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "Y", "0", KEY_ALL_ACCESS, &h), ERROR_BADDB) << bad.constData();
    EXPECT_EQ(Hive(), bad);
  }
  // Once mended, the hive works again.
  WriteHive("REGEDIT4\r\n\r\n");
  Create(HKEY_LOCAL_MACHINE, "Y");
  qInstallMessageHandler(previous);
}

// A hive whose last line is a value without its line end: cut off in the
// middle of the value (a full disk, a copy stopped half way) it is damage,
// and reading it as far as it goes would give another value, which the next
// write would make permanent; whole, it is a hand-edited file and reads.
TEST_F(RegistryHiveTest, AHiveCutOffInItsLastValueIsDamageButAWholeLastLineReads) {
  const QByteArray head = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Product]\r\n\"Kept\"=dword:00000001\r\n";
  struct Ending {
    const char* line;  // the file's last line, without a line end
    const char* read;  // the bytes of "V" when the file reads; null: damaged
    int size;
  };
  const Ending endings[] = {
      // cut
      {"\"V\"=hex(2):53,54,41,4e,44,41,52,4", nullptr, 0},
      {"\"V\"=hex(2):53,54,41,4e,44,41,52,", nullptr, 0},
      {"\"V\"=hex(2):53,54,41,4e,44,41,52", nullptr, 0},
      {"\"V\"=hex(2):", nullptr, 0},
      {"\"V\"=hex:01,02,\\", nullptr, 0},
      {"\"V\"=hex:01,0", nullptr, 0},
      {"\"V\"=dword:0000002", nullptr, 0},
      {"\"V\"=dword:", nullptr, 0},
      {"\"V\"=\"STANDA", nullptr, 0},
      {"\"V\"=", nullptr, 0},
      {"\"Mark", nullptr, 0},
      // whole
      {"\"V\"=hex(2):53,54,00", "ST\0", 3},
      {"\"V\"=hex(2):53,54,00\r", "ST\0", 3},
      {"\"V\"=hex:01,02", "\x01\x02", 2},
      {"\"V\"=hex:", "", 0},
      {"\"V\"=dword:0000002a", "\x2a\0\0\0", 4},
      {"\"V\"=\"STANDARD\"", "STANDARD\0", 9},
      {"\"Kept\"=-", "<missing>", 9},
      {"[HKEY_LOCAL_MACHINE\\Software\\Other]", "<missing>", 9},
  };
  static QStringList warnings;
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.line);
    // Each case's damage is news: the hive was whole (here: gone) before.
    QFile::remove(HivePath());
    HKEY h = 0;
    ASSERT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "", KEY_READ, &h), ERROR_SUCCESS);
    CloseKey(h);
    warnings.clear();
    const QByteArray file = head + e.line;
    WriteHive(file);
    if (!e.read) {
      EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "Software\\Product", KEY_READ, &h), ERROR_BADDB);
      EXPECT_EQ(SetValue(HKEY_LOCAL_MACHINE, "V", REG_SZ, QByteArray("x\0", 2)), ERROR_BADDB);
      EXPECT_TRUE(LastWriteFailure().contains(HivePath())) << LastWriteFailure().toStdString();
      ASSERT_EQ(warnings.size(), 1);
      EXPECT_TRUE(warnings[0].contains(HivePath()) && warnings[0].contains("line 5")) << warnings[0].toStdString();
      EXPECT_EQ(Hive(), file);
      continue;
    }
    const HKEY product = Open(HKEY_LOCAL_MACHINE, "Software\\Product");
    EXPECT_EQ(Read(product, "V"), QByteArray(e.read, e.size));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(' ').toStdString();
    // The next write keeps the value and ends the file with its line end.
    Create(HKEY_LOCAL_MACHINE, "Software\\New");
    EXPECT_TRUE(Hive().endsWith("\r\n"));
    EXPECT_EQ(Read(Open(HKEY_LOCAL_MACHINE, "Software\\Product"), "V"), QByteArray(e.read, e.size));
  }
  qInstallMessageHandler(previous);
}

TEST_F(RegistryHiveTest, AWriteThatChangesNothingLeavesTheFileAlone) {
  const HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Same");
  ASSERT_EQ(SetValue(k, "V", REG_DWORD, QByteArray("\1\0\0\0", 4)), ERROR_SUCCESS);
  struct stat before {};
  ASSERT_EQ(::stat(HivePath().toUtf8().constData(), &before), 0);
  const QByteArray bytes = Hive();

  // The name differs only in case and the data is the same, so there is nothing to write; the same
  // holds for the existing key and the absent value below.
  ASSERT_EQ(SetValue(k, "v", REG_DWORD, QByteArray("\1\0\0\0", 4)), ERROR_SUCCESS);
  Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\same");
  EXPECT_EQ(DeleteValue(k, "Absent"), ERROR_FILE_NOT_FOUND);
  struct stat after {};
  ASSERT_EQ(::stat(HivePath().toUtf8().constData(), &after), 0);
  // A real write puts a new file in place and so changes the inode; the modification time would
  // betray a write into the same file.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(Hive(), bytes);

  // A real change replaces the file, and leaves no temporary file behind.
  ASSERT_EQ(SetValue(k, "V", REG_DWORD, QByteArray("\2\0\0\0", 4)), ERROR_SUCCESS);
  ASSERT_EQ(::stat(HivePath().toUtf8().constData(), &after), 0);
  // The new file is made while the old one still exists, so the two cannot share an inode number.
  EXPECT_NE(after.st_ino, before.st_ino);
  const QStringList files = QDir(Prefix()).entryList(QDir::Files);
  EXPECT_EQ(files, QStringList({"system.reg", "system.reg.lock"}));
}

// One write of the value kHivePayloadKey\name, as HivePayload(n, bytes), by
// another process.
void WriteFromAnotherProcess(const QString& name, quint32 n, int bytes = 16) {
  QProcess writer;
  writer.start(QStringLiteral(VASKOR_BIN_DIR "/vkt-hivewriter"),
               {name, QString::number(n), QString::number(n), QString::number(bytes)});
  ASSERT_TRUE(writer.waitForFinished(10000));
  ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
}

TEST_F(RegistryHiveTest, TheHiveIsReadAgainOnlyWhenItsFileChanged) {
  const HKEY k = Create(HKEY_LOCAL_MACHINE, kHivePayloadKey);
  ASSERT_EQ(SetValue(k, "Mine", REG_BINARY, HivePayload(1, 16)), ERROR_SUCCESS);
  ASSERT_EQ(Read(k, "Mine"), HivePayload(1, 16));
  const FileActivity before = Activity();
  for (int i = 0; i < 200; ++i) {
    HKEY h = 0;
    ASSERT_EQ(OpenKey(HKEY_LOCAL_MACHINE, kHivePayloadKey, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
    ASSERT_EQ(Read(h, "Mine"), HivePayload(1, 16));
    CloseKey(h);
  }
  // Its own write was taken as it went to disk.
  EXPECT_EQ(Activity().Opens, before.Opens);

  // Another process's write is seen at the next call, with one read.
  WriteFromAnotherProcess("Theirs", 7);
  EXPECT_EQ(Read(k, "Theirs"), HivePayload(7, 16));
  EXPECT_EQ(Read(k, "Mine"), HivePayload(1, 16));
  EXPECT_EQ(Activity().Opens, before.Opens + 1);
}

// Changes by others that a look at the size and the time stamp alone could
// miss: the same size within the same clock tick, and a new file that the
// file system may give the inode number of one it just freed.
TEST_F(RegistryHiveTest, ChangesOfTheSameSizeWithinOneClockTickAreSeen) {
  const auto replace = [&](quint32 n) {
    const QString temp = HivePath() + ".other";
    QFile f(temp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(hiveWith(n));
    f.close();
    ASSERT_EQ(::rename(temp.toUtf8().constData(), HivePath().toUtf8().constData()), 0);
  };
  quint32 n = 0;
  WriteHive(hiveWith(n));
  ASSERT_EQ(value(), dword(n));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    replace(++n);
    ASSERT_EQ(value(), dword(n)) << "replaced once";
    replace(++n);
    replace(++n);
    ASSERT_EQ(value(), dword(n)) << "replaced twice";
    WriteHive(hiveWith(++n));
    ASSERT_EQ(value(), dword(n)) << "rewritten in place";
  }
}

// A hive rewritten in place (same inode, same size) long after the last read,
// as an editor or a product's own writer may do, is read again: its time
// stamps tell it from the version read, though its bytes are no longer
// compared.
TEST_F(RegistryHiveTest, AHiveRewrittenInPlaceLongAfterTheLastReadIsSeen) {
  struct stat before {};
  WriteHive(hiveWith(1));
  ASSERT_EQ(::stat(HivePath().toUtf8().constData(), &before), 0);
  // Past the clock tick within which a stamp cannot tell two versions apart.
  ::usleep(150'000);
  ASSERT_EQ(value(), dword(1));
  ::usleep(150'000);
  WriteHive(hiveWith(2));
  struct stat after {};
  ASSERT_EQ(::stat(HivePath().toUtf8().constData(), &after), 0);
  ASSERT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
  ASSERT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(value(), dword(2));
}

TEST_F(RegistryHiveTest, ABatchWritesEachHiveOnceAndKeepsWhatOthersWroteMeanwhile) {
  const HKEY k = Create(HKEY_LOCAL_MACHINE, kHivePayloadKey);
  ASSERT_EQ(SetValue(k, "Old", REG_BINARY, HivePayload(1, 16)), ERROR_SUCCESS);
  const QByteArray before = Hive();
  const FileActivity start = Activity();
  {
    Batch batch;
    for (quint32 n = 1; n <= 50; ++n)
      ASSERT_EQ(SetValue(k, "V" + QString::number(n), REG_BINARY, HivePayload(n, 16)), ERROR_SUCCESS);
    const HKEY deep = Create(HKEY_LOCAL_MACHINE, kHivePayloadKey + "\\Deeper");
    ASSERT_EQ(SetValue(deep, "D", REG_BINARY, HivePayload(9, 16)), ERROR_SUCCESS);
    ASSERT_EQ(DeleteValue(k, "Old"), ERROR_SUCCESS);
    {
      Batch inner;  // an inner batch writes nothing at its end
      ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "U", REG_BINARY, HivePayload(3, 16)), ERROR_SUCCESS);
    }
    // This process sees its changes at once; the files have none of them yet.
    EXPECT_EQ(Read(k, "V50"), HivePayload(50, 16));
    EXPECT_EQ(Read(Open(HKEY_LOCAL_MACHINE, kHivePayloadKey + "\\deeper"), "D"), HivePayload(9, 16));
    EXPECT_EQ(Read(k, "Old"), "<missing>");
    EXPECT_EQ(Hive(), before);
    EXPECT_FALSE(QFile::exists(HivePath("user.reg")));
    EXPECT_EQ(Activity().Writes, start.Writes);
    WriteFromAnotherProcess("Theirs", 5);
  }
  EXPECT_EQ(Activity().Writes, start.Writes + 2);  // the machine hive and the user's
  const QByteArray machine = Hive();
  for (const char* line : {"\"V1\"=hex:01,00,00,00", "\"V50\"=hex:32,00,00,00", "\"Theirs\"=hex:05,00,00,00",
                           "CrashTest\\Deeper]\r\n\"D\"=hex:09"})
    EXPECT_TRUE(machine.contains(line)) << line << "\n" << machine.constData();
  EXPECT_FALSE(machine.contains("\"Old\"")) << machine.constData();
  EXPECT_TRUE(Hive("user.reg").contains("\"U\"=hex:03,00,00,00"));
  EXPECT_EQ(Read(k, "Theirs"), HivePayload(5, 16));
}

TEST_F(RegistryHiveTest, WithinABatchTheRightsAreTestedAtEveryChange) {
  const HKEY k = Create(HKEY_LOCAL_MACHINE, "Software");
  QFile mark(Prefix() + "/machine.readonly");
  ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  mark.close();
  const QByteArray before = Hive();
  {
    Batch batch;
    EXPECT_EQ(SetValue(k, "V", REG_BINARY, HivePayload(1, 16)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Read(k, "V"), "<missing>");
    EXPECT_EQ(SetValue(HKEY_CURRENT_USER, "V", REG_BINARY, HivePayload(1, 16)), ERROR_SUCCESS);
  }
  EXPECT_EQ(Hive(), before);
  EXPECT_TRUE(Hive("user.reg").contains("\"V\"=hex:01,00,00,00"));
}

}  // namespace
