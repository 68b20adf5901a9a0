// The string table against real hive files: the built-in texts, the server's
// overrides and the per-user overrides in their order of precedence.
#include <gtest/gtest.h>

#include "core/ConstantsModule.h"
#include "core/NumberedError.h"
#include "core/RegistryModule.h"
#include "core/ResourceStringTable.h"
#include "core/StringTable.h"
#include "support/CorePrefixTest.h"

namespace {

// Checks which text a message number yields: a per-user registry value comes before the server's
// entry in StringOverrides, and that before the built-in text. GetResourceString looks the text up
// at the call, while LoadedString returns what LoadStringTable last put into the slots, apart from
// number 177. A number without a text raises NumberedError in both. The override list is shared
// state that outlives a call and a load, so cases that need it empty must reset it.
class StringTableTest : public CorePrefixTest {
 protected:
  static void StoreUserOverride(int number, const QString& text) {
    // The message number is the last part of the path, so the override of 139 ends in STBL\139.
    RegistryModule::StoreStringInRegistry(
        ConstantsModule::GetRegistryBasePath(false) + "STBL\\" + QString::number(number), Variant(text), true, true);
  }
};

TEST_F(StringTableTest, OverridesTakePrecedenceInTheirOrder) {
  const QString resource = "Failed to connect to the ORV server";
  struct Case {
    const char* what;
    // No value means that nothing is stored, which differs from a stored empty text.
    std::optional<QString> server;
    std::optional<QString> user;
    QString expected;
  } cases[] = {
      {"resource text", std::nullopt, std::nullopt, resource},
      {"server override", QString("Server text"), std::nullopt, "Server text"},
      {"per-user override wins", QString("Server text"), QString("User text"), "User text"},
      {"empty per-user override keeps the resource text", QString("Server text"), QString(""), resource},
      {"empty per-user override without a server override", std::nullopt, QString(""), resource},
  };
  for (const Case& c : cases) {
    // The reset drops the server list and the new prefix brings fresh hives, so "Server text" or
    // "User text" of one case cannot leak into the next.
    StringTable::ResetForTesting();
    TemporaryPrefix fresh;
    if (c.server) StringTable::StringOverrides().Add(*c.server, "139");
    if (c.user) StoreUserOverride(139, *c.user);
    // An empty per-user text also hides the server's: "Server text" with an empty user text gives
    // the built-in text.
    EXPECT_EQ(StringTable::GetResourceString(139), c.expected) << c.what;
  }
}

TEST_F(StringTableTest, OnlyTheLowerCaseBackslashNBecomesALineBreak) {
  EXPECT_EQ(StringTable::GetResourceString(176),
            "The Vaskor Utility has detected that the following Ostrevia products are running: \r\n\r\n"
            "<LISTOFPRODUCTSRUNNING>.  \r\n\r\nPlease close these products so that patches can be installed.");
  // The raw literal holds real backslashes. In the last three characters, the second backslash and
  // the n form the pair and the first backslash stays, so a doubled backslash does not protect the
  // n.
  StringTable::StringOverrides().Add(R"(one\ntwo\Nthree\\n)", "101");
  EXPECT_EQ(StringTable::GetResourceString(101), "one\r\ntwo\\Nthree\\\r\n");
  StoreUserOverride(102, R"(A\nB)");
  EXPECT_EQ(StringTable::GetResourceString(102), "A\r\nB");
}

TEST_F(StringTableTest, TheBuiltInTexts) {
  EXPECT_EQ(ResourceStringTable::Numbers().size(), 85);
  EXPECT_EQ(StringTable::GetResourceString(101), "Vaskor Utility");
  EXPECT_EQ(StringTable::GetResourceString(199),
            "In order to use the Vaskor Utility you need to be logged in with administrator privelages.  Please "
            "contact your system administrator or log in as an administrator.");
  EXPECT_EQ(StringTable::GetResourceString(179),
            "*Zivuduzodeva Command Line*|Cirvanta|*Pemtrix Command Line*|Cirvanta|*KVDSMessageBoxForm*|ORV Network "
            "Licence Server");
  for (const int missing : {100, 108, 178, 198, 200}) {
    // A plain try block is used because the error's number is checked too; ADD_FAILURE is reached
    // only if nothing was thrown.
    try {
      StringTable::GetResourceString(missing);
      ADD_FAILURE() << missing << " has a text";
    } catch (const NumberedError& e) {
      EXPECT_EQ(e.Number, 326);
    }
    EXPECT_THROW(StringTable::LoadedString(missing), NumberedError);
  }
}

TEST_F(StringTableTest, SlotsKeepTheTextsOfTheLastLoadAnd177IsReadWhenNeeded) {
  StringTable::LoadStringTable();
  EXPECT_EQ(StringTable::LoadedString(139), "Failed to connect to the ORV server");
  // An override arriving later shows only after the next load.
  StringTable::StringOverrides().Add("Keine Verbindung", "139");
  StringTable::StringOverrides().Add("No products", "177");
  EXPECT_EQ(StringTable::LoadedString(139), "Failed to connect to the ORV server");
  // Added after the load and yet visible, because 177 is looked up at the call and not taken from
  // a slot; 139 above still shows its old text.
  EXPECT_EQ(StringTable::LoadedString(177), "No products");
  StringTable::LoadStringTable();
  EXPECT_EQ(StringTable::LoadedString(139), "Keine Verbindung");
  // A second load keeps the list the server filled.
  EXPECT_EQ(StringTable::StringOverrides().Count(), 2);
}

}  // namespace
