// The server settings fetched from the loopback test server: the query, the
// typed lookup with the caller's default, the string overrides for the
// chosen language with their registry slots, and the reset of the client.
#include <QFileInfo>

#include "core/ResourceStringTable.h"
#include "core/ServerSettingLookup.h"
#include "core/VbRuntime.h"
#include "server/WebToolFixture.h"

namespace {

using namespace ServerSettingsModule;

class ServerSettingsModuleTest : public WebToolFixture {
 protected:
  void Fetch(const QByteArray& lines, const QString& language = QStringLiteral("ENGLISH")) {
    // The closing tag is joined straight on to the lines, so the last setting must bring its own
    // CR LF or it would share a line with the tag.
    server.SetBody(QStringLiteral("/cgi-bin/serversettings.pl"), "<ORVVKT>\r\n" + lines + "</ORVVKT>\r\n");
    GetServerSettingsFromServer(*tool, QStringLiteral("S 1"), QString(), QStringLiteral("PC7"), QStringLiteral("PRO"),
                                [language] { return language; });
  }
  static QString Stored(const QString& base, int id) {
    return RegistryModule::GetValueFromRegistry(base + QStringLiteral("STBL\\") + QString::number(id), VarType::String,
                                                false, Variant(QStringLiteral("<none>")))
        .AsString();
  }
};

TEST_F(ServerSettingsModuleTest, QueryCarriesTheInstallationAndTheLowerCaseVariant) {
  Fetch("A=1\r\n");
  // This must be fatal, because the next check indexes the first request and would read past the
  // end of an empty list.
  ASSERT_EQ(server.RequestCount(), 1);
  // The blank in "S 1" travels as %20, the empty argument is still sent as a bare "MID=", and
  // "PRO" arrives as "pro".
  EXPECT_TRUE(server.Requests()[0].startsWith(
      "GET /cgi-bin/serversettings.pl?setting=ALL&SN=S%201&MID=&PC=PC7&MV=pro HTTP/1.0\r\n"));
}

struct LookupCase {
  const char* name;
  // Visual Basic's type number: 2 Integer, 3 Long, 4 Single, 5 Double, 7 Date, 8 String, 11
  // Boolean. 99 is none of these, and the cases expect the plain text for it.
  int type;
  // An empty Variant means the caller names no default. A missing setting then gives the type's
  // own: 0, an empty text, False or 1 January 2000.
  Variant fallback;
  Variant expected;
};

TEST_F(ServerSettingsModuleTest, LookupConvertsByTypeAndFallsBackToTheCallersDefault) {
  Fetch(
      "  allowpopups  =  1  \r\n"
      "ShowHistory=0\r\n"
      "ShowEmpty=\r\n"
      "ShowWord=maybe\r\n"
      "ShowTrue=tRUE\r\n"
      "PopupWidth=800.5\r\n"
      "PopupHeight=801.5\r\n"
      "WidthWord=wide\r\n"
      "Priority=0.95 or so\r\n"
      "PriorityWord=high\r\n"
      "Huge=1e400\r\n"
      "Big=70000\r\n"
      "Sent=2024-01-15\r\n"
      "SentWord=someday\r\n"
      "Languages=ENGLISH,GERMAN\r\n"
      "no equals sign here\r\n");
  const QDateTime sent(QDate(2024, 1, 15), QTime(0, 0), Qt::UTC);
  const LookupCase cases[] = {
      {"AllowPopups", 11, Variant(false), Variant(true)},
      {"ShowHistory", 11, Variant(true), Variant(false)},
      {"ShowEmpty", 11, Variant(true), Variant(false)},
      {"ShowWord", 11, Variant(true), Variant(true)},
      {"ShowWord", 11, Variant(false), Variant(false)},
      {"ShowTrue", 11, Variant(false), Variant(true)},
      {"PopupWidth", 2, Variant::Integer(640), Variant::Integer(800)},
      {"PopupHeight", 2, Variant::Integer(480), Variant::Integer(802)},
      {"WidthWord", 2, Variant::Integer(640), Variant::Integer(640)},
      {"Priority", 4, Variant::Single(0.9999999f), Variant::Double(0.95)},
      {"Priority", 5, Variant::Double(1.0), Variant::Double(0.95)},
      {"PriorityWord", 4, Variant::Single(0.9999999f), Variant::Single(0.9999999f)},
      {"Huge", 5, Variant::Double(2.0), Variant::Double(2.0)},
      {"Big", 3, Variant::Long(1), Variant::Long(70000)},
      {"Big", 2, Variant::Integer(7), Variant::Integer(7)},
      {"Sent", 7, Variant(), Variant::Date(sent)},
      {"SentWord", 7, Variant::Date(sent.addDays(1)), Variant::Date(sent.addDays(1))},
      {"Languages", 8, Variant(QStringLiteral("ENGLISH")), Variant(QStringLiteral("ENGLISH,GERMAN"))},
      {"Languages", 99, Variant(), Variant(QStringLiteral("ENGLISH,GERMAN"))},
      {"Missing", 11, Variant(true), Variant(true)},
      {"Missing", 2, Variant(), Variant::Integer(0)},
      {"Missing", 8, Variant(), Variant(QString())},
      {"Missing", 11, Variant(), Variant(false)},
      {"Missing", 7, Variant(), Variant::Date(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC))},
      // The name is upper-cased, not trimmed.
      {" AllowPopups", 11, Variant(false), Variant(false)},
      // A line without "=" has no name.
      {"", 8, Variant(QStringLiteral("none")), Variant(QStringLiteral("none"))},
  };
  for (const LookupCase& c : cases) {
    const Variant got = GetServerSettingValue(QString::fromLatin1(c.name), c.type, c.fallback);
    EXPECT_TRUE(got == c.expected) << c.name << " type " << c.type << ": got " << got.AsString().toStdString() << " ("
                                   << got.TypeName().toStdString() << ")";
  }
  EXPECT_EQ(ServerSettingsCount(), 16);
  EXPECT_EQ(ServerSettings()[0].Name, QStringLiteral("ALLOWPOPUPS"));
  EXPECT_EQ(ServerSettings()[0].Value, QStringLiteral("1"));
  EXPECT_EQ(ServerSettings()[15].Value, QStringLiteral("no equals sign here"));
  EXPECT_EQ(GetPopupWidth(), 800);
  EXPECT_EQ(GetPopupHeight(), 802);
  // The modules below the server link read the same table.
  EXPECT_TRUE(ServerSettingLookup::GetServerSettingValue(QStringLiteral("PopupWidth"), VarType::Integer,
                                                         Variant::Integer(640)) == Variant::Integer(800));
}

TEST_F(ServerSettingsModuleTest, DecimalSeparatorOfTheLocaleDoesNotChangeTheReading) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Fetch("PatchCriticalPriorityValue=0.75\r\n");
  const Variant got =
      GetServerSettingValue(QStringLiteral("PatchCriticalPriorityValue"), 4, Variant::Single(0.9999999f));
  QLocale::setDefault(previous);
  EXPECT_TRUE(got == Variant::Double(0.75)) << got.AsString().toStdString();
}

TEST_F(ServerSettingsModuleTest, OverridesForTheChosenLanguageGoToTheListAndTheirRegistrySlots) {
  // Loading the table before the fetch makes the final check on 132 evidence of a second load, not
  // of a first one.
  StringTable::LoadStringTable();
  QString askedWith;
  server.SetBody(QStringLiteral("/cgi-bin/serversettings.pl"),
                 "<ORVVKT>\r\n"
                 "DefaultLanguage=french\r\n"
                 "STRINGTABLEOVERRIDE_FRENCH_130=Aucune s\xE9quence\r\n"
                 "STRINGTABLEOVERRIDE_GERMAN_131=Hallo\r\n"
                 "STRINGTABLEOVERRIDE_ALLLANGUAGES_132=For everyone\r\n"
                 "STRINGTABLEOVERRIDE_FRENCH_133=One\r\n"
                 "STRINGTABLEOVERRIDE_ALLLANGUAGES_133=Two\r\n"
                 "STRINGTABLEOVERRIDE_FRENCH_abc=Not a number\r\n"
                 "STRINGTABLEOVERRIDE_FRENCH_150=Not in the table\r\n"
                 "STRINGTABLEOVERRIDE_FRENCH_5000=Far out\r\n"
                 "stringtableoverride_french_134.5=Rounded to even\r\n"
                 "</ORVVKT>\r\n");
  GetServerSettingsFromServer(*tool, QStringLiteral("S1"), QString(), QStringLiteral("PC"), QStringLiteral("MV"), [&] {
    // The table is already there when the language is chosen.
    askedWith = GetServerSettingValue(QStringLiteral("DefaultLanguage"), 8).AsString();
    // The answer FRENCH selects the overrides of that name. Those for ALLLANGUAGES apply as well,
    // and the German one is passed over.
    return Vb::UCase(askedWith);
  });
  // The text starts out empty, so this also proves that the callback ran.
  EXPECT_EQ(askedWith, QStringLiteral("french"));

  KeyedList<QString>& overrides = StringTable::StringOverrides();
  EXPECT_EQ(overrides.Item(QStringLiteral("130")), QStringLiteral("Aucune s\u00e9quence"));
  EXPECT_FALSE(overrides.Exists(QStringLiteral("131")));
  EXPECT_EQ(overrides.Item(QStringLiteral("132")), QStringLiteral("For everyone"));
  // Two lines apply to 133, and the list keeps the first, "One".
  EXPECT_EQ(overrides.Item(QStringLiteral("133")), QStringLiteral("One"));
  // The name was sent in lower case and its number 134.5 rounds to the even 134.
  EXPECT_EQ(overrides.Item(QStringLiteral("134")), QStringLiteral("Rounded to even"));

  // Each accepted override is expected under both the user's and the machine's key.
  for (const QString& base : {ConstantsModule::UserBaseKey, ConstantsModule::MachineBaseKey}) {
    SCOPED_TRACE(base.toStdString());
    EXPECT_EQ(Stored(base, 130), QStringLiteral("Aucune s\u00e9quence"));
    EXPECT_EQ(Stored(base, 131), QStringLiteral("<none>"));
    // Unlike the list, the registry slot ends with the later of the two lines, so "Two" replaces
    // "One" here.
    EXPECT_EQ(Stored(base, 133), QStringLiteral("Two"));
    EXPECT_EQ(Stored(base, 134), QStringLiteral("Rounded to even"));
    // Only the table's own numbers reach the registry.
    ASSERT_FALSE(ResourceStringTable::Lookup(150).has_value());
    EXPECT_EQ(Stored(base, 150), QStringLiteral("<none>"));
    EXPECT_EQ(Stored(base, 5000), QStringLiteral("<none>"));
  }
  // The table was loaded again with the overrides.
  EXPECT_EQ(StringTable::LoadedString(132), QStringLiteral("For everyone"));
  // The client is shared with later transfers, so the fetch must leave neither errors nor received
  // pieces behind for them.
  EXPECT_EQ(tool->ErrorsCount(), 0);
  EXPECT_EQ(tool->DataRecievedCount(), 0);
}

// A hostile server's overrides of 10 MB are not stored (later runs could not
// read them back), so the hives stay small; the longest text the read gives
// back whole, 10,000 bytes, is stored.
TEST_F(ServerSettingsModuleTest, OverridesLongerThanTheRegistryReadGivesBackAreNotStored) {
  const QByteArray huge(10 * 1024 * 1024, 'x');
  const QByteArray fits(10000, 'f');
  Fetch("STRINGTABLEOVERRIDE_ENGLISH_130=" + huge + "\r\nSTRINGTABLEOVERRIDE_ALLLANGUAGES_132=" + huge +
        "\r\nSTRINGTABLEOVERRIDE_ENGLISH_133=" + fits + "\r\nSTRINGTABLEOVERRIDE_ENGLISH_134=" + fits + "o\r\n");
  for (const QString& base : {ConstantsModule::UserBaseKey, ConstantsModule::MachineBaseKey}) {
    SCOPED_TRACE(base.toStdString());
    EXPECT_EQ(Stored(base, 130), QStringLiteral("<none>"));
    EXPECT_EQ(Stored(base, 132), QStringLiteral("<none>"));
    EXPECT_EQ(Stored(base, 133), QString::fromLatin1(fits));
    EXPECT_EQ(Stored(base, 134), QStringLiteral("<none>"));
  }
  for (const char* hive : {"/system.reg", "/user.reg"})
    EXPECT_LT(QFileInfo(VirtualDrive::PrefixFolder() + QLatin1String(hive)).size(), 64 * 1024) << hive;
}

TEST_F(ServerSettingsModuleTest, ReplyWithoutOverridesLeavesTheLoadedTableAlone) {
  StringTable::LoadStringTable();
  const QString before = StringTable::LoadedString(101);
  // This writes the slot behind the loaded table's back, so text 101 changes only if the table is
  // read again.
  RegistryModule::StoreStringInRegistry(ConstantsModule::UserBaseKey + QStringLiteral("STBL\\101"),
                                        Variant(QStringLiteral("Changed by hand")), true, false);
  Fetch("AllowPopups=1\r\n");
  EXPECT_EQ(StringTable::LoadedString(101), before);
  // One override for another number is enough to reload the whole table, which then picks up the
  // edited 101 too.
  Fetch("STRINGTABLEOVERRIDE_ENGLISH_102=Stop\r\n");
  EXPECT_EQ(StringTable::LoadedString(101), QStringLiteral("Changed by hand"));
}

// A settings reply refused for its framing is a failed query, and after a
// failed query the lines that came are still the settings; only what is
// framing (chunk sizes and their extensions, the last chunk, trailers)
// never becomes one.
TEST_F(ServerSettingsModuleTest, SettingsOfAReplyRefusedForItsFramingAreStillTaken) {
  const QByteArray plain = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n";
  const QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
  const QByteArray payload = "<ORVVKT>\r\nMinimumTimeBetweenChecks=0.5\r\nShowHistory=0\r\n</ORVVKT>\r\n";
  const auto chunk = [](const QByteArray& data, const QByteArray& extension = {}) {
    return QByteArray::number(data.size(), 16) + extension + "\r\n" + data + "\r\n";
  };
  const QList<ServerSetting> both{{QStringLiteral("MINIMUMTIMEBETWEENCHECKS"), QStringLiteral("0.5")},
                                  {QStringLiteral("SHOWHISTORY"), QStringLiteral("0")}};
  const struct {
    const char* title;
    QByteArray reply;
    const char* error;
    QList<ServerSetting> settings;
  } cases[] = {
      // Chunk boundaries inside lines, an extension that reads like a
      // setting, a trailer after the last chunk.
      {"chunked",
       chunked + chunk(payload.left(20)) + chunk(payload.mid(20, 19), ";ShowHistory=1") + chunk(payload.mid(39)) +
           "0\r\nAllowPopups: 1\r\n\r\n",
       "Transfer-Encoding \"chunked\"", both},
      {"chunked, cut inside its last chunk",
       chunked + chunk(payload.left(30)) + QByteArray::number(payload.size(), 16) + "\r\n" + payload.mid(30),
       "Transfer-Encoding \"chunked\"", both},
      {"chunked in upper-case hexadecimal",
       chunked + "3A\r\n" + payload.left(58) + "\r\n" + chunk(payload.mid(58)) + "0\r\n\r\n",
       "Transfer-Encoding \"chunked\"", both},
      {"two lengths that disagree", plain + "Content-Length: 7\r\nContent-Length: 9\r\n\r\n" + payload,
       "two different lengths", both},
      {"a length that is no number", plain + "Content-Length: many\r\n\r\n" + payload, "is not a number of bytes",
       both},
      // Not text in any reading: no lines at all.
      {"a coding this client cannot take apart",
       plain + "Transfer-Encoding: gzip\r\n\r\n" + payload,
       "Transfer-Encoding \"gzip\"",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    server.SetReply(QStringLiteral("/cgi-bin/serversettings.pl"), c.reply);
    // The query is refused with the framing's own error ...
    tool->QueryPerl(Url(QStringLiteral("/cgi-bin/serversettings.pl")));
    EXPECT_EQ(tool->ErrorsCount(), 1) << Errors().join('\n').toStdString();
    EXPECT_TRUE(Errors().join('\n').contains(QLatin1String(c.error))) << Errors().join('\n').toStdString();
    // ... and the settings fetch takes its lines, and only those.
    GetServerSettingsFromServer(*tool, QStringLiteral("S1"), QString(), QStringLiteral("PC"), QStringLiteral("MV"),
                                nullptr);
    EXPECT_EQ(tool->ErrorsCount(), 0);
    QStringList taken;
    for (const ServerSetting& setting : ServerSettings()) taken << setting.Name + u'=' + setting.Value;
    QStringList expected;
    for (const ServerSetting& setting : c.settings) expected << setting.Name + u'=' + setting.Value;
    EXPECT_EQ(taken.join(u'|').toStdString(), expected.join(u'|').toStdString());
    const double days =
        GetServerSettingValue(QStringLiteral("MinimumTimeBetweenChecks"), 5, Variant::Double(0.0)).AsDouble();
    EXPECT_EQ(days, c.settings.isEmpty() ? 0.0 : 0.5);
  }
  // A reply cut short, more announced than sent, keeps its lines as well.
  server.SetBody(QStringLiteral("/cgi-bin/serversettings.pl"), payload, 200,
                 TestServer::Behaviour{.ContentLengthText = "500"});
  GetServerSettingsFromServer(*tool, QStringLiteral("S1"), QString(), QStringLiteral("PC"), QStringLiteral("MV"),
                              nullptr);
  EXPECT_EQ(GetServerSettingValue(QStringLiteral("MinimumTimeBetweenChecks"), 5, Variant::Double(0.0)).AsDouble(), 0.5);
}

TEST_F(ServerSettingsModuleTest, FailedFetchLeavesNoErrorsAndEveryLookupItsDefault) {
  tool->SetTimeoutSeconds(1);
  server.SetDefaultBehaviour(TestServer::Behaviour{.Silent = true});
  GetServerSettingsFromServer(*tool, QStringLiteral("S1"), QString(), QStringLiteral("PC"), QStringLiteral("MV"),
                              nullptr);
  EXPECT_EQ(tool->ErrorsCount(), 0);
  EXPECT_EQ(ServerSettingsCount(), 0);
  EXPECT_TRUE(GetServerSettingValue(QStringLiteral("ShowHistory"), 11, Variant(true)) == Variant(true));
}

}  // namespace
