// The registry tool run as a real process on the hives of a temporary
// prefix, side by side with this process reading and writing the same hives.
#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <memory>
#include <vector>

#include "platform/files/VirtualDrive.h"
#include "platform/registry/RegistryHive.h"
#include "support/StoredRegistryValue.h"
#include "support/TemporaryPrefix.h"

using namespace RegistryHive;

namespace {

// The code stays -1 when the tool did not start, ran too long or crashed. The tests expect 0 or 1,
// so such a run cannot pass for a success or for an orderly refusal.
struct ToolRun {
  int code = -1;
  QString out;
  QString err;
};

// Vkreg() runs the tool as a child on the prefix of the current test, while Stored() and Hive()
// look at the result from this process, one through the registry code and one as raw bytes. A test
// can therefore check what the tool wrote without relying on the tool to read it back.
class VkregTest : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    ASSERT_TRUE(QFile::exists(Tool())) << "build the vkreg target first";
  }
  static QString Tool() { return QStringLiteral(VASKOR_BIN_DIR "/vkreg"); }

  // The answer is what the tool finds on its standard input when it asks for confirmation. The
  // preload library is set in the child's environment alone, so this process keeps its normal
  // behaviour.
  ToolRun Vkreg(const QStringList& args, const QByteArray& answer = QByteArray(),
                const QString& preload = QString()) const {
    QProcess p;
    // The child starts from a copy of this process's environment, so it keeps settings such as the
    // library path, and the prefix is then pointed at the temporary one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VASKOR_PREFIX", Prefix());
    if (!preload.isEmpty()) env.insert("LD_PRELOAD", preload);
    p.setProcessEnvironment(env);
    p.start(Tool(), args);
    if (!p.waitForStarted(10000)) return {};
    p.write(answer);
    // Closing the channel gives the tool an end of input. Without it, a question for which the
    // test supplies no answer would wait until the time limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(20000)) {
      p.kill();
      // The second wait collects the killed child before the QProcess object is destroyed.
      p.waitForFinished();
      return {};
    }
    // An exit code means something only after a normal exit, so a crash is turned into -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
  }
  static std::pair<quint32, QByteArray> Stored(HKEY root, const QString& key, const QString& name) {
    return StoredRegistryValue(root, key, name);
  }
  // A file that cannot be opened reads as an empty array, the same as an empty file.
  QByteArray Hive(const char* name = "system.reg") const {
    QFile f(Prefix() + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  static QString Prefix() { return VirtualDrive::PrefixFolder(); }
};

TEST_F(VkregTest, AddedValuesAreStoredAsTheirTypeAndQueriedBack) {
  // The args go between the key and "/f" on the command line. An empty name stands for the default
  // value and makes the query use "/ve" instead of "/v".
  struct Case {
    QStringList args;
    const char* name;
    quint32 type;
    QByteArray bytes;
    QString line;
  };
  // Strings are stored in Latin-1 with a closing zero, so "abc" takes 4 bytes and the Text case 10
  // + 1 = 11. Numbers are little-endian: 0x10 is 10 00 00 00, and both -1 and 4294967295 are four
  // ff bytes. Type names match without case, and REG_SZ is used when "/t" is missing. The literals
  // are split after \xe9 because the following "bec" would otherwise be read as more hex digits.
  const Case cases[] = {
      {{"/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "abc"},
       "Path",
       REG_EXPAND_SZ,
       QByteArray("abc\0", 4),
       "    Path    REG_EXPAND_SZ    abc"},
      {{"/v", "All", "/t", "REG_DWORD", "/d", "-1"},
       "All",
       REG_DWORD,
       QByteArray("\xff\xff\xff\xff", 4),
       "    All    REG_DWORD    0xffffffff"},
      {{"/v", "Hex", "/t", "reg_dword", "/d", "0x10"},
       "Hex",
       REG_DWORD,
       QByteArray("\x10\0\0\0", 4),
       "    Hex    REG_DWORD    0x10"},
      {{"/v", "Top", "/t", "REG_DWORD", "/d", "4294967295"},
       "Top",
       REG_DWORD,
       QByteArray("\xff\xff\xff\xff", 4),
       "    Top    REG_DWORD    0xffffffff"},
      {{"/v", "Text", "/d",
        QString::fromLatin1("Qu\xe9"
                            "bec \"x\"")},
       "Text",
       REG_SZ,
       QByteArray("Qu\xe9"
                  "bec \"x\"\0",
                  11),
       QString::fromLatin1("    Text    REG_SZ    Qu\xe9"
                           "bec \"x\"")},
      {{"/v", "Blob", "/t", "REG_BINARY", "/d", "00ff10"},
       "Blob",
       REG_BINARY,
       QByteArray("\x00\xff\x10", 3),
       "    Blob    REG_BINARY    00FF10"},
      {{"/ve", "/d", "default"}, "", REG_SZ, QByteArray("default\0", 8), "    (Default)    REG_SZ    default"},
  };
  for (const Case& c : cases) {
    const ToolRun r = Vkreg(QStringList{"add", "HKLM\\Software\\Ostrevia\\Vaskor"} + c.args + QStringList{"/f"});
    ASSERT_EQ(r.code, 0) << c.name << ": " << r.err.toStdString();
    const auto [type, bytes] = Stored(HKEY_LOCAL_MACHINE, "Software\\Ostrevia\\Vaskor", c.name);
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
    // The key was added under the short root name and is queried under the long one. Both have to
    // reach the same key, and the output uses the long name.
    QStringList query{"query", "HKEY_LOCAL_MACHINE\\Software\\Ostrevia\\Vaskor"};
    query += *c.name ? QStringList{"/v", c.name} : QStringList{"/ve"};
    const ToolRun q = Vkreg(query);
    EXPECT_EQ(q.code, 0) << c.name;
    EXPECT_EQ(q.out, "\nHKEY_LOCAL_MACHINE\\Software\\Ostrevia\\Vaskor\n" + c.line + "\n\n") << c.name;
  }
  // This pins the form on disk: CRLF line ends, values in the order they were added, an expandable
  // string as hex(2) with its closing zero, and a number as eight hex digits.
  EXPECT_TRUE(Hive().contains("\r\n\"Path\"=hex(2):61,62,63,00\r\n\"All\"=dword:ffffffff\r\n"));

  // A whole key: its values, then its subkeys.
  ASSERT_EQ(Vkreg({"add", "hkcu\\Software\\K\\Sub"}).code, 0);
  // No "/f" is needed, since there is no earlier value to ask about.
  ASSERT_EQ(Vkreg({"add", "HKCU\\Software\\K", "/v", "N", "/t", "REG_DWORD", "/d", "7"}).code, 0);
  EXPECT_EQ(Vkreg({"query", "HKCU\\Software\\K"}).out,
            "\nHKEY_CURRENT_USER\\Software\\K\n    N    REG_DWORD    0x7\n\nHKEY_CURRENT_USER\\Software\\K\\Sub\n");
}

TEST_F(VkregTest, WrongInputFailsAndWritesNothing) {
  // Among these, 4294967296 is one more than 32 bits can hold, "abc" has an odd number of hex
  // digits, "/v" and "/ve" exclude each other, and a root itself cannot be deleted, even with
  // "/f". The query fails because none of the lines before it created the key.
  const QStringList bad[] = {
      {"add", "HKLM\\S", "/v", "N", "/t", "REG_DWORD", "/d", "4294967296"},
      {"add", "HKLM\\S", "/v", "N", "/t", "REG_DWORD", "/d", "12abc"},
      {"add", "HKLM\\S", "/v", "N", "/t", "REG_BINARY", "/d", "abc"},
      {"add", "HKLM\\S", "/v", "N", "/t", "REG_MULTI_SZ", "/d", "a"},
      {"add", "HKLM\\S", "/v", "N", "/ve"},
      {"add", "HKXX\\S", "/v", "N"},
      {"add", "HKLM\\S", "/v"},
      {"frobnicate", "HKLM\\S"},
      {"query", "HKLM\\S"},
      {"delete", "HKLM", "/f"},
      {"import", "/nonexistent.reg"},
  };
  for (const QStringList& args : bad) {
    const ToolRun r = Vkreg(args);
    // Exactly 1 is expected, so a crash or a timeout, which give -1, does not count as a refusal.
    EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.startsWith("ERROR: ")) << args.join(' ').toStdString() << ": " << r.err.toStdString();
  }
  // The hive file must not even be created, so arguments have to be checked before the first
  // write.
  EXPECT_FALSE(QFile::exists(Prefix() + "/system.reg"));
}

// The handle h stays open while the tool writes from its own process. Reads through it must
// therefore show the hive as it is on disk, not as it was when the key was opened.
TEST_F(VkregTest, WritesOfEitherProcessAreSeenByTheOther) {
  HKEY h = 0;
  ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "Software\\Shared", "0", KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(h, "V", REG_DWORD, QByteArray("\1\0\0\0", 4)), ERROR_SUCCESS);
  EXPECT_TRUE(Vkreg({"query", "HKLM\\Software\\Shared", "/v", "V"}).out.contains("    V    REG_DWORD    0x1\n"));

  ASSERT_EQ(Vkreg({"add", "HKLM\\Software\\Shared", "/v", "V", "/t", "REG_DWORD", "/d", "2", "/f"}).code, 0);
  // The size goes in as the capacity of buf, which is just enough for a REG_DWORD.
  quint32 size = 4;
  unsigned char buf[4] = {};
  ASSERT_EQ(QueryValue(h, "V", nullptr, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(buf[0], 2);
  // Both writers' values survive: each write re-reads the hive under its lock.
  ASSERT_EQ(Vkreg({"add", "HKLM\\Software\\Shared", "/v", "FromTool", "/d", "t", "/f"}).code, 0);
  ASSERT_EQ(SetValue(h, "FromHere", REG_SZ, QByteArray("h\0", 2)), ERROR_SUCCESS);
  const ToolRun q = Vkreg({"query", "HKLM\\Software\\Shared"});
  // The 0x2 written by the tool has to survive the later SetValue through the older handle, along
  // with both new values.
  EXPECT_TRUE(q.out.contains("FromTool") && q.out.contains("FromHere") && q.out.contains("0x2")) << q.out.toStdString();
  CloseKey(h);
}

TEST_F(VkregTest, WritersAtTheSameTimeLoseNothing) {
  constexpr int kWriters = 8;
  // QProcess can be neither copied nor moved, so the vector holds pointers.
  std::vector<std::unique_ptr<QProcess>> writers;
  for (int i = 0; i < kWriters; ++i) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VASKOR_PREFIX", Prefix());
    p->setProcessEnvironment(env);
    // All the writers are started before the first is waited for, so that their runs can overlap.
    // Running them one after another would not test the lock.
    p->start(Tool(), {"add", "HKLM\\Software\\Busy", "/v", QString("V%1").arg(i), "/t", "REG_DWORD", "/d",
                      QString::number(i), "/f"});
    writers.push_back(std::move(p));
  }
  for (auto& p : writers) {
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
  }
  // A writer that saved a hive it had read before another's change would drop that value, and its
  // number would be missing here. The bytes are little-endian: writer 5 leaves 05 00 00 00.
  for (int i = 0; i < kWriters; ++i)
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, "Software\\Busy", QString("V%1").arg(i)).second,
              QByteArray(1, static_cast<char>(i)) + QByteArray(3, '\0'))
        << i;
}

// A refused question has to end with code 1 and leave the data alone, so each answer is followed
// by a look at the stored value. Both "y" and "yes" count as consent, while "n" and an end of
// input do not.
TEST_F(VkregTest, OverwritesAndDeletesAskUnlessForced) {
  ASSERT_EQ(Vkreg({"add", "HKCU\\Software\\D\\Child", "/v", "V", "/d", "one"}).code, 0);
  EXPECT_EQ(Vkreg({"add", "HKCU\\Software\\D\\Child", "/v", "V", "/d", "two"}, "n\n").code, 1);
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, "Software\\D\\Child", "V").second, QByteArray("one\0", 4));
  EXPECT_EQ(Vkreg({"add", "HKCU\\Software\\D\\Child", "/v", "V", "/d", "two"}, "yes\n").code, 0);
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, "Software\\D\\Child", "V").second, QByteArray("two\0", 4));

  EXPECT_EQ(Vkreg({"delete", "HKCU\\Software\\D\\Child", "/v", "V"}).code, 1);  // no answer at all
  // The value was added as "V" and is deleted as "v", as value names match without case.
  EXPECT_EQ(Vkreg({"delete", "HKCU\\Software\\D\\Child", "/v", "v", "/f"}).code, 0);
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, "Software\\D\\Child", "V").second, "<missing>");
  ASSERT_EQ(Vkreg({"add", "HKCU\\Software\\D", "/v", "A", "/d", "1"}).code, 0);
  ASSERT_EQ(Vkreg({"add", "HKCU\\Software\\D", "/v", "B", "/d", "2"}).code, 0);
  // "/va" removes the values of the key but not its subkeys, so Child has to remain.
  EXPECT_EQ(Vkreg({"delete", "HKCU\\Software\\D", "/va", "/f"}).code, 0);
  // The starting numbers differ from the expected 1 and 0, so a call that filled in nothing would
  // fail the checks.
  quint32 subKeys = 0, values = 9;
  HKEY h = 0;
  ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\D", KEY_READ, &h), ERROR_SUCCESS);
  ASSERT_EQ(QueryInfoKey(h, &subKeys, &values), ERROR_SUCCESS);
  CloseKey(h);
  EXPECT_EQ(values, 0u);
  EXPECT_EQ(subKeys, 1u);

  EXPECT_EQ(Vkreg({"delete", "HKCU\\Software\\D"}, "n\n").code, 1);
  // The key goes although it still has a subkey.
  EXPECT_EQ(Vkreg({"delete", "HKCU\\Software\\D"}, "y\n").code, 0);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\D", KEY_READ, &h), ERROR_FILE_NOT_FOUND);
}

// The tree is exported, deleted and imported again, so whatever is found afterwards can have come
// only from the file.
TEST_F(VkregTest, ExportAndImportKeepTypesClassesAndCase) {
  ASSERT_EQ(Vkreg({"add", "HKLM\\Software\\Ostrevia\\Installed Products\\VKT1", "/v", "ProductName", "/t",
                   "REG_EXPAND_SZ", "/d", "Product One"})
                .code,
            0);
  ASSERT_EQ(Vkreg({"add", "HKLM\\Software\\Ostrevia\\Installed Groups\\G", "/v", "VersionString", "/d", "1.0"}).code,
            0);
  HKEY h = 0;
  // The class "0" is set through the registry code, to give the export something besides values to
  // carry.
  ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "Software\\Ostrevia\\Classy", "0", KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
  CloseKey(h);
  const QString file = Prefix() + "/export.reg";
  ASSERT_EQ(Vkreg({"export", "HKLM\\Software\\Ostrevia", file}).code, 0);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray exported = f.readAll();
  // The file is closed here because the tool overwrites it further down.
  f.close();
  EXPECT_TRUE(exported.startsWith("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Ostrevia]\r\n"));
  EXPECT_TRUE(
      exported.contains("[HKEY_LOCAL_MACHINE\\Software\\Ostrevia\\Installed Products\\VKT1]\r\n"
                        "\"ProductName\"=hex(2):50,72,6f,64,75,63,74,20,4f,6e,65,00\r\n"));
  // The class travels in a line that starts with a semicolon, which is a comment in this file
  // format.
  EXPECT_TRUE(exported.contains("[HKEY_LOCAL_MACHINE\\Software\\Ostrevia\\Classy]\r\n;Class=\"0\"\r\n"));
  EXPECT_EQ(Vkreg({"export", "HKLM\\Software\\Ostrevia", file}).code, 1);  // exists, not confirmed
  EXPECT_EQ(Vkreg({"export", "HKLM\\Software\\Ostrevia", file, "/y"}).code, 0);

  ASSERT_EQ(Vkreg({"delete", "HKLM\\Software\\Ostrevia", "/f"}).code, 0);
  ASSERT_EQ(Vkreg({"import", file}).code, 0);
  // The key and the value are looked up in another case than they were written in. The type has to
  // be REG_EXPAND_SZ still, not a plain string.
  EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ostrevia\\Installed Products\\VKT1", "productname"),
            std::make_pair(REG_EXPAND_SZ, QByteArray("Product One\0", 12)));
  ASSERT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "Software\\Ostrevia\\Classy", KEY_READ, &h), ERROR_SUCCESS);
  QString cls;
  // The null pointers leave out the two counts, as only the class is wanted.
  QueryInfoKey(h, nullptr, nullptr, &cls);
  CloseKey(h);
  EXPECT_EQ(cls, "0");

  // Removal lines of an import file, and a file that is no registry file.
  QFile patch(Prefix() + "/patch.reg");
  ASSERT_TRUE(patch.open(QIODevice::WriteOnly));
  // A minus before the key name removes the key, and a minus in place of the data removes one
  // value. Other values in the same section are still set. The lines end in a plain LF here, so
  // import has to accept that as well as the CRLF that export writes.
  patch.write(
      "REGEDIT4\n\n[-HKEY_LOCAL_MACHINE\\Software\\Ostrevia\\Classy]\n\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Ostrevia\\Installed Groups\\G]\n\"VersionString\"=-\n\"Version\"=\"2.0\"\n");
  patch.close();
  ASSERT_EQ(Vkreg({"import", patch.fileName()}).code, 0);
  EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "Software\\Ostrevia\\Classy", KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, "Software\\Ostrevia\\Installed Groups\\G", "VersionString").second, "<missing>");
  EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, "Software\\Ostrevia\\Installed Groups\\G", "Version").second,
            QByteArray("2.0\0", 4));
  const QByteArray before = Hive();
  ASSERT_TRUE(patch.open(QIODevice::WriteOnly | QIODevice::Truncate));
  patch.write("REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=\"1\"\n\"B\"=bogus\n");
  patch.close();
  const ToolRun r = Vkreg({"import", patch.fileName()});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("line 4")) << r.err.toStdString();
  EXPECT_EQ(Hive(), before);
}

// The value has to be written before the mark exists. From then on the mark, an empty file that
// counts by being there, stops both add and delete under HKLM. Queries and writes under HKCU still
// work.
TEST_F(VkregTest, TheReadOnlyMarkDeniesMachineWrites) {
  ASSERT_EQ(Vkreg({"add", "HKLM\\Software\\Ostrevia\\Vaskor", "/v", "HWSig", "/d", "1"}).code, 0);
  QFile mark(Prefix() + "/machine.readonly");
  ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  mark.close();
  // With "/f" no question is asked, so code 1 can come only from the denial and not from a missing
  // answer.
  const ToolRun denied = Vkreg({"add", "HKLM\\Software\\Ostrevia\\Vaskor", "/v", "HWSig", "/d", "2", "/f"});
  EXPECT_EQ(denied.code, 1);
  EXPECT_EQ(denied.err, "ERROR: Access is denied.\n");
  EXPECT_EQ(Vkreg({"delete", "HKLM\\Software\\Ostrevia", "/f"}).code, 1);
  // The line end after the 1 shows that the old value is intact after both refused commands.
  EXPECT_TRUE(Vkreg({"query", "HKLM\\Software\\Ostrevia\\Vaskor", "/v", "HWSig"}).out.contains("REG_SZ    1\n"));
  EXPECT_EQ(Vkreg({"add", "HKCU\\Software\\Ostrevia\\Vaskor", "/v", "HWSig", "/d", "2"}).code, 0);
}

// On a file system where no lock can be taken the tool's write fails, says
// why, and writes nothing: without the lock it could undo another writer.
TEST_F(VkregTest, AWriteThatCannotTakeItsLockFailsAndSaysWhy) {
  // The library is loaded into the tool through LD_PRELOAD and makes its locking fail. The first
  // add runs without it, so that there is a hive to compare with afterwards.
  const QString noLocks = QStringLiteral(VASKOR_BIN_DIR "/vkt-flockfails.so");
  ASSERT_TRUE(QFile::exists(noLocks));
  ASSERT_EQ(Vkreg({"add", "HKLM\\Software\\Ostrevia\\Vaskor", "/v", "HWSig", "/d", "1"}).code, 0);
  const QByteArray before = Hive();
  const ToolRun failed =
      Vkreg({"add", "HKLM\\Software\\Ostrevia\\Vaskor", "/v", "HWSig", "/d", "2", "/f"}, {}, noLocks);
  EXPECT_EQ(failed.code, 1) << failed.err.toStdString();
  // The whole message is compared, so it has to name the hive, the lock file beside it and the
  // system's reason. The text in brackets is the C library's for ENOLCK.
  EXPECT_EQ(failed.err, "ERROR: The registry hive could not be written: the registry hive " + Prefix() +
                            "/system.reg cannot be written without its lock: " + Prefix() +
                            "/system.reg.lock could not be locked (No locks available).\n");
  EXPECT_EQ(Hive(), before);
  // The user hive follows the same rule. It had no contents before, so an empty result shows that
  // nothing was written.
  EXPECT_EQ(Vkreg({"add", "HKCU\\Software\\Ostrevia", "/v", "X", "/d", "1"}, {}, noLocks).code, 1);
  EXPECT_TRUE(Hive("user.reg").isEmpty());
}

// A hive cut off in the middle of its last value is damage, as any other:
// the tool's write fails, the hive is named, and nothing is written over it.
TEST_F(VkregTest, AddOnAHiveCutOffInItsLastValueFailsAndLeavesItAsItIs) {
  const QByteArray cut =
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Ostrevia\\Vaskor]\r\n"
      "\"MarketingVariant\"=hex(2):53,54,41,4e,44,41,52,4";
  {
    QFile f(Prefix() + "/system.reg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cut);
  }
  const ToolRun failed = Vkreg({"add", "HKLM\\Software\\Ostrevia\\Vaskor", "/v", "HWSig", "/d", "2", "/f"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_TRUE(failed.err.contains("ERROR: The configuration registry database is corrupt."))
      << failed.err.toStdString();
  EXPECT_TRUE(failed.err.contains(Prefix() + "/system.reg is damaged (line 4")) << failed.err.toStdString();
  // The bytes must be the same as before, so what is left of the hive is not lost to a rewrite.
  EXPECT_EQ(Hive(), cut);
  // Reading fails too: the half value is not returned as if it were complete.
  EXPECT_EQ(Vkreg({"query", "HKLM\\Software\\Ostrevia\\Vaskor", "/v", "MarketingVariant"}).code, 1);
}

}  // namespace
