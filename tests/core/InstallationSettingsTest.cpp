// The installation's server settings read from a real machine hive, as an
// installer or the ini import leaves them.
#include <gtest/gtest.h>

#include "core/ConstantsModule.h"
#include "core/InstallationSettings.h"
#include "core/RegistryModule.h"
#include "support/TemporaryPrefix.h"

namespace {

// The flags create missing keys and keep a failed write silent, so such a failure would appear as
// a wrong value in the checks that follow.
void Preset(const char* name, const QString& value) {
  RegistryModule::StoreStringInRegistry(ConstantsModule::MachineBaseKey + QStringLiteral("Settings\\") + name,
                                        Variant(value), true, false);
}

TEST(InstallationSettings, DefaultsWhenNothingIsStored) {
  TemporaryPrefix prefix;
  ASSERT_TRUE(prefix.IsValid());
  EXPECT_EQ(InstallationSettings::GetServerHost(), QStringLiteral("www.ostrevia.com"));
  EXPECT_EQ(InstallationSettings::GetServerPort(), 80);
  EXPECT_EQ(InstallationSettings::GetMakerWebAddress(), QStringLiteral("www.ostrevia.com"));
}

// Ports from 1 to 65535 are taken, with blanks around them ignored. 0, 65536, words and an empty
// text give 80 instead of an error.
TEST(InstallationSettings, PresetTextsAreReadAndBadPortsFallBackTo80) {
  TemporaryPrefix prefix;
  ASSERT_TRUE(prefix.IsValid());
  Preset("ServerHost", QStringLiteral(" 127.0.0.1 "));
  Preset("MakerWebAddress", QStringLiteral("www.example.org/support"));
  const struct {
    const char* stored;
    quint16 port;
  } ports[] = {{"8080", 8080}, {" 8081 ", 8081}, {"65535", 65535}, {"0", 80}, {"65536", 80}, {"http", 80}, {"", 80}};
  for (const auto& p : ports) {
    Preset("ServerPort", QString::fromLatin1(p.stored));
    // The value changes between rounds, so the getter must read the registry on each call and not
    // keep an earlier result.
    EXPECT_EQ(InstallationSettings::GetServerPort(), p.port) << p.stored;
  }
  // The host was stored with a blank on both sides; they are trimmed off.
  EXPECT_EQ(InstallationSettings::GetServerHost(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(InstallationSettings::GetMakerWebAddress(), QStringLiteral("www.example.org/support"));
  Preset("ServerHost", QString());
  // A host stored as an empty text counts as not set and gives the default again.
  EXPECT_EQ(InstallationSettings::GetServerHost(), QStringLiteral("www.ostrevia.com"));
}

}  // namespace
