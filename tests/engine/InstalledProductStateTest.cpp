// What the engine reads about the installation from real hives: identity,
// location with its machine-wide fall-back, the other products, the
// hardware signature and installation number, the language the server can
// serve, and the check-interval throttle of automatic runs.
#include <QDateTime>

#include "core/StatusFile.h"
#include "core/VbRuntime.h"
#include "engine/EngineFixture.h"
#include "support/StoredRegistryValue.h"

namespace {

// Checks what the engine takes from the registry by storing values, letting it read them and
// comparing its public fields. SetUp installs a complete product first, so a test changes only the
// values it is about, through Store and Delete, before ReadInstalledProductInfo runs. The run
// switches and RandomID live outside the engine, and the recording view is shared. A later run is
// therefore imitated by a second UpdateEngine on the same tool and view, after resetting by hand
// whatever a new process would not have. CheckIntervalTest builds on this class and adds the
// automatic-run switch and a stored interval.
class InstalledProductStateTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    InstallProduct();
  }
  // An empty version leaves the group without a VersionString value, while an empty variant is
  // still written as an empty value.
  void AddOtherProduct(const QString& serial, const QString& variant, const QString& group, const QString& version) {
    Store(ProductValue(serial, QStringLiteral("MarketingVariant")), variant);
    Store(ProductValue(serial, QStringLiteral("MProductGroup")), group);
    if (!version.isEmpty()) Store(GroupValue(group, QStringLiteral("VersionString")), version);
  }
  // A negative argument gives a time in the future: -2 adds 7200 seconds. Fractions work down to
  // whole seconds, so 0.01 is about half a minute back.
  static QString HoursAgo(double hours) {
    return GeneralFunctions::DateToString(Vb::Now().addSecs(static_cast<qint64>(-hours * 3600)));
  }
};

TEST_F(InstalledProductStateTest, IdentityOfTheInstallation) {
  engine->ReadInstalledProductInfo();
  EXPECT_EQ(ProductGroup, QStringLiteral("PRODGROUP"));
  EXPECT_EQ(engine->ProductCode, QStringLiteral("77PC"));
  EXPECT_EQ(engine->MarketingVariant, QStringLiteral("PRO"));
  EXPECT_EQ(engine->DevelopmentVariant, QStringLiteral("DEV2"));
  EXPECT_EQ(engine->ProductName, QStringLiteral("Ostrevia Writer"));
  // Versions come back as five dotted numbers; the runner tests show that the same installation
  // has the text "v8.0" stored, so the letter is dropped and zeros are filled in.
  EXPECT_EQ(engine->VersionString, QStringLiteral("8.0.0.0.0"));
  EXPECT_EQ(engine->VKTVersionString, QStringLiteral("2.1.0.0.0"));
  EXPECT_EQ(view.VKTVersionShown, QStringLiteral("2.1.0.0.0"));
  EXPECT_EQ(engine->Country, QStringLiteral("Canada"));
  EXPECT_EQ(engine->Province, QStringLiteral("British Columbia"));
  EXPECT_EQ(engine->City, QStringLiteral("Montr\u00e9al"));
  EXPECT_EQ(engine->TrueLanguage, QStringLiteral("ENGLISH"));
  EXPECT_EQ(engine->Language, QStringLiteral("ENGLISH"));
  EXPECT_EQ(engine->HWSignature, QStringLiteral("UNKNOWN"));
  EXPECT_TRUE(engine->MID.isEmpty());
  EXPECT_TRUE(engine->MVariantsAndVersionsOfOtherProducts.isEmpty());
  // Never checked: the last check counts as a day ago, no interval.
  const QDateTime lastCheck = GeneralFunctions::ParseDateString(engine->LastCheck);
  // The difference is positive for a time in the past; five seconds either way leave room for the
  // time that passes between the read and this line.
  EXPECT_NEAR(lastCheck.secsTo(Vb::Now()), 86400, 5);
  EXPECT_EQ(engine->MinTimeBetweenChecks, 0.0);
  EXPECT_EQ(view.Count("CloseUtility"), 0);
}

TEST_F(InstalledProductStateTest, VersionFromTheGroupsOlderValueOrNone) {
  // The newer value is emptied, not deleted: an empty VersionString must count as none, or the
  // older Version value would not be looked at.
  Store(GroupValue(QStringLiteral("PRODGROUP"), QStringLiteral("VersionString")), QString());
  Store(GroupValue(QStringLiteral("PRODGROUP"), QStringLiteral("Version")), QStringLiteral("7.5.2"));
  engine->ReadInstalledProductInfo();
  EXPECT_EQ(engine->VersionString, QStringLiteral("7.5.2.0.0"));

  // Now both values are empty. The same engine still holds 7.5.2.0.0 from the read above, so this
  // also shows that a second read clears an old version.
  Store(GroupValue(QStringLiteral("PRODGROUP"), QStringLiteral("Version")), QString());
  engine->ReadInstalledProductInfo();
  EXPECT_EQ(engine->VersionString, QString());
}

TEST_F(InstalledProductStateTest, MissingProductNameIsTheBuiltInText) {
  Delete(ProductValue(Serial, QStringLiteral("ProductName")));
  engine->ReadInstalledProductInfo();
  EXPECT_EQ(engine->ProductName, StringTable::GetResourceString(190));
}

TEST_F(InstalledProductStateTest, OtherProductsAsVariantVersionPairs) {
  // The current product's own key comes first and adds nothing.
  AddOtherProduct(QStringLiteral("VL-2"), QStringLiteral("LITE"), QStringLiteral("LITEGROUP"), QString());
  // This one has the same variant as the installed product and must still be listed: products are
  // told apart by their key, not by their variant.
  AddOtherProduct(QStringLiteral("VM-3"), QStringLiteral("PRO"), QStringLiteral("MAPGROUP"), QStringLiteral("8.0.1"));
  AddOtherProduct(QStringLiteral("VN-4"), QString(), QStringLiteral("NOVARIANT"), QStringLiteral("1.0"));
  engine->ReadInstalledProductInfo();
  // The word UNKNOWNVERSION fills the gap of VL-2 so that variants and versions stay in pairs.
  // VN-4 has a version but no variant and is left out whole.
  EXPECT_EQ(engine->MVariantsAndVersionsOfOtherProducts, QStringLiteral("LITE|UNKNOWNVERSION|PRO|8.0.1.0.0"));
}

TEST_F(InstalledProductStateTest, LocationFallsBackToTheMachineOnlyWithoutAUserCountry) {
  Store(Machine + QStringLiteral("Country"), QStringLiteral("France"));
  Store(Machine + QStringLiteral("Province"), QStringLiteral("Bretagne"));
  Store(Machine + QStringLiteral("City"), QStringLiteral("Rennes"));
  // The blanks and lower case are deliberate: the language is trimmed and put in capitals when
  // read, which the FRENCH below depends on.
  Store(Machine + QStringLiteral("Language"), QStringLiteral(" french "));

  // With a per-user country every value is the user's, a missing city empty.
  Delete(User + QStringLiteral("City"));
  engine->ReadInstalledProductInfo();
  EXPECT_EQ(engine->Country, QStringLiteral("Canada"));
  EXPECT_EQ(engine->City, QString());
  EXPECT_EQ(engine->TrueLanguage, QStringLiteral("ENGLISH"));

  // Without it all five come from the machine, even where the user has one.
  UpdateEngine other(*tool, view);
  // Only the country and, from above, the city are gone. The user's province and language are
  // still stored, so getting the machine's values proves that the country alone decides.
  Delete(User + QStringLiteral("Country"));
  other.ReadInstalledProductInfo();
  EXPECT_EQ(other.Country, QStringLiteral("France"));
  EXPECT_EQ(other.Province, QStringLiteral("Bretagne"));
  EXPECT_EQ(other.City, QStringLiteral("Rennes"));
  EXPECT_EQ(other.TrueLanguage, QStringLiteral("FRENCH"));

  // A machine without a language keeps the user's.
  Delete(Machine + QStringLiteral("Language"));
  // The user's country is still missing, so the other values keep coming from the machine; the
  // language has a fall-back of its own in the opposite direction.
  other.ReadInstalledProductInfo();
  EXPECT_EQ(other.TrueLanguage, QStringLiteral("ENGLISH"));
}

TEST_F(InstalledProductStateTest, HardwareSignatureFromTheSwitchIsKeptForLaterRuns) {
  CmdHWSignature = QStringLiteral("123");
  engine->ReadInstalledProductInfo();
  EXPECT_EQ(engine->HWSignature, QStringLiteral("123"));
  EXPECT_EQ(ReadText(Machine + QStringLiteral("HWSig")), QStringLiteral("123"));

  // With the switch emptied and a new engine, the registry is the only place left from which the
  // signature can come.
  CmdHWSignature.clear();
  UpdateEngine nextRun(*tool, view);
  nextRun.ReadInstalledProductInfo();
  EXPECT_EQ(nextRun.HWSignature, QStringLiteral("123"));
}

TEST_F(InstalledProductStateTest, InstallationNumberIsMadeOnceAndStored) {
  engine->ReadInstalledProductInfo();
  // Copied because RandomID is shared by all engines and is overwritten below.
  const qint32 made = RandomID;
  // Looks at the stored value's type directly, since a number kept as text could still read back
  // equal through the conversion to Long below.
  const auto [type, bytes] = StoredRegistryValue(
      RegistryHive::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Ostrevia\\Vaskor"), QStringLiteral("RandomID"));
  EXPECT_EQ(type, RegistryHive::REG_DWORD);
  EXPECT_EQ(RegistryModule::GetValueFromRegistry(Machine + QStringLiteral("RandomID"), VarType::Long, false).AsLong(),
            made);

  // Without this reset the comparison would hold even if the next run never read the stored
  // number.
  RandomID = 0;
  UpdateEngine nextRun(*tool, view);
  nextRun.ReadInstalledProductInfo();
  EXPECT_EQ(RandomID, made);
}

TEST_F(InstalledProductStateTest, NoProductGroupReportsStatusThreeAndCloses) {
  Store(ProductValue(Serial, QStringLiteral("MProductGroup")), QString());
  engine->ReadInstalledProductInfo();
  // The status file holds the digit and a zero byte. The explicit length 2 is needed because
  // QByteArray would otherwise stop at the zero.
  EXPECT_EQ(StatusFileBytes(), QByteArray("3\0", 2));
  EXPECT_EQ(view.Count("CloseUtility"), 1);
  // The read gives up at the missing group, so the product code is never filled in on this fresh
  // engine.
  EXPECT_TRUE(engine->ProductCode.isEmpty());
}

// One server reply and the language the installation wants, with the language the engine must
// settle on in "sent".
struct LanguageCase {
  const char* list;         // nullptr: the server sent none
  const char* defaultLang;  // nullptr: the server sent none
  const char* trueLanguage;
  const char* sent;
};

TEST_F(InstalledProductStateTest, LanguageTheServerCanServe) {
  // The wanted language wins if it is in the list, whatever the list's case. Otherwise the
  // server's default is taken, trimmed and in capitals, even if the list lacks it: FRENCH with
  // default "spanish" gives SPANISH. With no default the result is ENGLISH, and with no list only
  // ENGLISH counts as supported, so FRENCH becomes ENGLISH too.
  const LanguageCase cases[] = {
      {"english,german", nullptr, "GERMAN", "GERMAN"},
      {"ENGLISH,GERMAN", "spanish", "FRENCH", "SPANISH"},
      {"ENGLISH,GERMAN", " italian ", "", "ITALIAN"},
      // The item keeps its leading blank, so it is no match.
      {"ENGLISH, GERMAN", nullptr, "GERMAN", "ENGLISH"},
      {nullptr, nullptr, "ENGLISH", "ENGLISH"},
      {nullptr, nullptr, "FRENCH", "ENGLISH"},
  };
  for (const LanguageCase& c : cases) {
    QStringList settings;
    if (c.list) settings << QStringLiteral("SupportedLanguageList=") + QLatin1String(c.list);
    if (c.defaultLang) settings << QStringLiteral("DefaultLanguage=") + QLatin1String(c.defaultLang);
    // A case that sends neither setting still needs a reply with some line in it, so an unrelated
    // setting stands in. All cases share one engine, so the later ones also show that ITALIAN does
    // not linger as the default.
    ReplyToSettings(settings.isEmpty() ? QStringList{QStringLiteral("Other=1")} : settings);
    engine->GetServerSettingsFromServer();
    // Set after the settings call because that call already chooses a language itself; the
    // explicit selection below then decides again for this case's value.
    engine->TrueLanguage = QLatin1String(c.trueLanguage);
    engine->SelectSupportedLanguage();
    EXPECT_EQ(engine->Language, QLatin1String(c.sent)) << c.list << " / " << c.trueLanguage;
  }
}

TEST_F(InstalledProductStateTest, LanguageIsChosenBeforeTheOverridesAreTaken) {
  Store(User + QStringLiteral("Language"), QStringLiteral("French"));
  engine->ReadInstalledProductInfo();
  // Before the settings are known only the default list applies.
  EXPECT_EQ(engine->Language, QStringLiteral("ENGLISH"));

  ReplyToSettings({QStringLiteral("SupportedLanguageList=ENGLISH,FRENCH"),
                   QStringLiteral("STRINGTABLEOVERRIDE_FRENCH_130=aucune s\u00e9quence"),
                   QStringLiteral("STRINGTABLEOVERRIDE_ENGLISH_131=english only")});
  // The choice has to fall inside this call, between reading the list and applying the overrides.
  // If the language were still ENGLISH at that point, text 131 would be replaced and text 130
  // skipped.
  engine->GetServerSettingsFromServer();
  EXPECT_EQ(engine->Language, QStringLiteral("FRENCH"));
  EXPECT_EQ(StringTable::GetResourceString(130), QStringLiteral("aucune s\u00e9quence"));
  EXPECT_NE(StringTable::GetResourceString(131), QStringLiteral("english only"));
  // The accepted override is also written under the user's key, not just held in memory.
  EXPECT_EQ(ReadText(User + QStringLiteral("STBL\\130")), QStringLiteral("aucune s\u00e9quence"));
  EXPECT_EQ(tool->ErrorsCount(), 0);
}

class CheckIntervalTest : public InstalledProductStateTest {
 protected:
  void SetUp() override {
    InstalledProductStateTest::SetUp();
    AutoRun = true;
  }
  // Both values are taken as text so that tests can store dates and intervals that cannot be read.
  void StoreInterval(const QString& lastCheck, const QString& days) {
    Store(ProductValue(Serial, QStringLiteral("LastCheck")), lastCheck);
    Store(ProductValue(Serial, QStringLiteral("MinTimeBetweenChecks")), days);
  }
};

struct IntervalCase {
  const char* title;
  double hoursAgo;
  const char* days;
  bool throttled;
};

TEST_F(CheckIntervalTest, AnAutomaticRunTooSoonAfterTheLastCheckEndsWithStatusZero) {
  // The interval is in days: 0.5 is 12 hours, so a check 6 hours ago ends the run and one 13 hours
  // ago does not. At the upper limit, 29 days (696 hours) lie within 30 days (720 hours), while
  // 30.5 is dropped as a whole and not cut down to 30.
  const IntervalCase cases[] = {
      {"six hours of half a day", 6, "0.5", true},
      {"thirteen hours of half a day", 13, "0.5", false},
      {"a last check in the future never throttles", -2, "1", false},
      {"no interval", 0.01, "0", false},
      {"a negative interval counts as none", 1, "-3", false},
      {"an interval that is no number counts as none", 1, "soon", false},
      {"the longest sane interval, 30 days, still throttles", 24 * 29, "30", true},
      {"a stored interval beyond 30 days counts as none", 1, "30.5", false},
      {"a stored 1E+300 counts as none", 1, "1E+300", false},
  };
  for (const IntervalCase& c : cases) {
    // The view and the status file outlive a case; a close or a "0" left from the one before would
    // be counted for this one.
    view.Calls.clear();
    QFile::remove(VirtualDrive::ToLinuxPath(StatusFileWindowsPath));
    StoreInterval(HoursAgo(c.hoursAgo), QLatin1String(c.days));
    // A new engine each time, because one that has already decided about the interval does not
    // decide again.
    UpdateEngine run(*tool, view);
    run.ReadInstalledProductInfo();
    EXPECT_EQ(view.Count("CloseUtility"), c.throttled ? 1 : 0) << c.title;
    EXPECT_EQ(StatusFileBytes(), c.throttled ? QByteArray("0\0", 2) : QByteArray("<missing>")) << c.title;
  }
}

TEST_F(CheckIntervalTest, OnlyAutomaticAndQuietRunsAreThrottledAndNeverInDebugMode) {
  // One hour into a two-day interval, so any run that goes on below does so because of its mode
  // and not because enough time has passed.
  StoreInterval(HoursAgo(1), QStringLiteral("2"));
  AutoRun = false;
  engine->ReadInstalledProductInfo();
  EXPECT_EQ(view.Count("CloseUtility"), 0);

  Quiet = true;
  UpdateEngine quiet(*tool, view);
  quiet.ReadInstalledProductInfo();
  EXPECT_EQ(view.Count("CloseUtility"), 1);

  // Quiet stays on from here to the end, and the view is shared, so an unchanged count of 1 means
  // that this run was not closed.
  ReturnCloneMode = true;
  UpdateEngine returning(*tool, view);
  returning.ReadInstalledProductInfo();
  EXPECT_EQ(view.Count("CloseUtility"), 1);

  // Switched off again so that debug mode alone has to hold back the throttle.
  ReturnCloneMode = false;
  DebugMode = true;
  UpdateEngine debugging(*tool, view);
  debugging.CheckIfMinTimePassed();
  EXPECT_EQ(view.Count("CloseUtility"), 1);
}

TEST_F(CheckIntervalTest, UnreadableLastCheckLetsTheRunGoOn) {
  // The interval is valid, so it is only the unreadable date that lets the run continue. Its text
  // is kept as stored and not replaced by a default.
  StoreInterval(QStringLiteral("last tuesday"), QStringLiteral("5"));
  engine->ReadInstalledProductInfo();
  EXPECT_EQ(view.Count("CloseUtility"), 0);
  EXPECT_EQ(engine->LastCheck, QStringLiteral("last tuesday"));
  EXPECT_EQ(engine->MinTimeBetweenChecks, 5.0);
}

TEST_F(CheckIntervalTest, TheThrottleDecidesOncePerProcess) {
  // The start-up finds the last check two days old and goes on; its own
  // patch query then records a check of a moment ago.
  StoreInterval(HoursAgo(48), QStringLiteral("1"));
  engine->CheckIfMinTimePassed();
  engine->ReadInstalledProductInfo();
  ReplyToQueries({});
  engine->GetPatchSequencesFromServer(QString(), false);
  const QDateTime recorded =
      GeneralFunctions::ParseDateString(ReadText(ProductValue(Serial, QStringLiteral("LastCheck"))));
  // Guards the rest of the test: if the query had not recorded a new check, the date would still
  // be two days old and nothing below could be throttled anyway.
  EXPECT_LE(std::abs(recorded.secsTo(Vb::Now())), 5);

  // A refresh later in the same run reads the state again and must not
  // end the run because of the check this run made itself.
  engine->ReadInstalledProductInfo();
  // For a new engine a check of seconds ago with a one-day interval would end the run. This engine
  // decided at its first call and must stay with that.
  engine->CheckIfMinTimePassed();
  EXPECT_EQ(view.Count("CloseUtility"), 0);
  EXPECT_EQ(StatusFileBytes(), QByteArray("<missing>"));
}

}  // namespace
