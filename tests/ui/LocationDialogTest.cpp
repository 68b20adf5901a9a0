// The location dialog with a person at the controls: what its load step
// finds stored and fills in, what every change saves (both registry base
// keys of a real prefix and VKT.ini, byte for byte), what the finishing
// label and the close box do, and how a save keeps the rest of VKT.ini.
// Pictures of the dialog empty and filled go to the build folder.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "controls/Units.h"
#include "core/RegistryModule.h"
#include "core/StringTable.h"
#include "support/CaseNames.h"
#include "support/Screenshots.h"
#include "support/TemporaryPrefix.h"
#include "ui/LocationDialog.h"

namespace {

// Drives real LocationDialog objects through their widgets and then compares the registry under
// both base keys and the bytes of VKT.ini with what should be there. Each test gets a fresh
// temporary prefix from the fixture, and whatever is to be found stored must be written before the
// dialog is constructed, as loading happens in its constructor. Choose, Type, Backspace and Click
// stand in for the person; Location and IniBytes read the results back. The parameterised suite
// covers the load step with a table of stored values, the single tests cover editing, finishing
// and saving.
const QString MachineBase = QStringLiteral(R"(HKLM\Software\Ostrevia\Vaskor\)");
// Both base keys end in a backslash, so that a value name can be appended directly.
const QString UserBase = QStringLiteral(R"(HKCU\Software\Ostrevia\Vaskor\)");
// Given as the default when reading, so that a value that isn't there differs from one stored as
// empty text. In the case table it means that nothing is to be stored.
const QString Missing = QStringLiteral("<missing>");
// This order is relied on by index: the lists in StoredCase and the results of Location follow it.
const QStringList LocationNames = {"Country", "Province", "Language"};

class LocationDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing below can work without the prefix, and the program folder must be placed before the
    // pictures are copied into it.
    ASSERT_TRUE(prefix_.IsValid());
    prefix_.PlaceProgramIn(QStringLiteral("Program Files/Ostrevia/Vaskor"));
    StringTable::ResetForTesting();
    // The pictures the dialog shows, as the installation carries them.
    for (const char* picture : {"LocationHeader.png", "LocationButton.png", "VaskorIcon.png"})
      QFile::copy(QStringLiteral(VASKOR_BIN_DIR "/") + picture, ProgramFolder() + "/" + picture);
  }

  QString ProgramFolder() const { return prefix_.DriveC() + "/Program Files/Ostrevia/Vaskor"; }
  QString IniPath() const { return ProgramFolder() + "/VKT.ini"; }
  QByteArray IniBytes() const {
    QFile ini(IniPath());
    // The marker tells a file that can't be opened from an empty one. No text mode is used here or
    // in WriteIni, so line ends are compared as they are on disk.
    return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray("<no file>");
  }
  void WriteIni(const QByteArray& bytes) {
    QFile ini(IniPath());
    // A failed ASSERT leaves only this helper; the calling test runs on, though it is marked as
    // failed.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(bytes);
  }

  static void Store(const QString& path, const QString& text) {
    RegistryModule::StoreStringInRegistry(path, Variant(text), true, true);
  }
  static QString Read(const QString& path) {
    // An absent value comes back as the Missing text.
    return RegistryModule::GetValueFromRegistry(path, VarType::String, false, Variant(Missing)).AsString();
  }
  // Country, Province and Language under one base key.
  static QStringList Location(const QString& base) {
    QStringList values;
    for (const QString& name : LocationNames) values << Read(base + name);
    return values;
  }

  // A person picking a row from the drop-down list.
  static void Choose(QComboBox* combo, const QString& row) {
    const int index = combo->findText(row, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(index, 0) << row.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  // A person typing into the editable state list, one key at a time.
  static void Type(QComboBox* combo, const QString& text) {
    for (const QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(combo->lineEdit(), &press);
    }
  }
  static void Backspace(QComboBox* combo) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(combo->lineEdit(), &press);
  }
  static void Click(QWidget* widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
  }
  static QColor Label5Colour(const LocationDialog& dialog) {
    return dialog.Label5->palette().color(QPalette::WindowText);
  }
  static QColor Grey() { return Units::ToQColor(Units::SystemGrayText); }
  static QColor ButtonText() { return Units::ToQColor(Units::SystemButtonText); }

  TemporaryPrefix prefix_;
};

TEST_F(LocationDialogTest, NothingStoredAsksWithBlankCountryEnglishAndAGreyButtonThatDoesNothing) {
  // If the theme gave both the same colour, the later colour checks would prove nothing.
  ASSERT_NE(Grey(), ButtonText()) << "the two looks of the finishing label must differ";
  LocationDialog dialog;
  // The one test that expects allblank to be true; no row of the load table does.
  EXPECT_TRUE(dialog.allblank);
  EXPECT_FALSE(dialog.quited);
  EXPECT_EQ(dialog.windowTitle(), "Cirvanta 8 Setup");
  EXPECT_EQ(dialog.CountrySettingsLbl->text(), "Country");
  EXPECT_EQ(dialog.StateProvSettingsLbl->text(), "State / Province");
  EXPECT_EQ(dialog.LanguageSettingsLbl->text(), "Language");
  EXPECT_EQ(dialog.CountrySettingsCombo->count(), 195);
  // The blank row is a single space, not an empty text, and it is among the 195 rows.
  EXPECT_EQ(dialog.CountrySettingsCombo->currentText(), " ");
  EXPECT_EQ(dialog.StateSettingsCombo->count(), 0);
  EXPECT_EQ(dialog.StateSettingsCombo->currentText(), "");
  EXPECT_TRUE(dialog.StateSettingsCombo->isEditable());
  EXPECT_FALSE(dialog.CountrySettingsCombo->isEditable());
  EXPECT_FALSE(dialog.LanguageSettingsCombo->isEditable());
  // English is preset, so a country and a state are enough to complete a location.
  EXPECT_EQ(dialog.LanguageSettingsCombo->currentText(), "English");
  EXPECT_EQ(dialog.Label5->text(), "Next >");
  EXPECT_EQ(Label5Colour(dialog), Grey());

  dialog.Label5->setText("OK");  // as the start-up sets it outside the installer's call
  dialog.show();
  const QImage shot = dialog.grab().toImage();
  EXPECT_TRUE(shot.save(ScreenshotPath("LocationDialogEmpty.png")));
  // The pixel size of the dialog is fixed by this check along with its picture.
  EXPECT_EQ(shot.size(), QSize(490, 344));

  Click(dialog.Label5);
  EXPECT_FALSE(dialog.quited);
  // No cancel: the close box is refused while anything is missing.
  EXPECT_FALSE(dialog.close());
  EXPECT_TRUE(dialog.isVisible());
  // Neither the click nor the refused close may have written anything.
  EXPECT_EQ(Location(MachineBase), QStringList({Missing, Missing, Missing}));
  EXPECT_EQ(Location(UserBase), QStringList({Missing, Missing, Missing}));
  EXPECT_EQ(IniBytes(), "<no file>");
}

TEST_F(LocationDialogTest, ChoosingCanadaThenAProvinceSavesEverywhereAndFinishes) {
  LocationDialog dialog;
  dialog.Label5->setText("OK");
  Choose(dialog.CountrySettingsCombo, "Canada");
  EXPECT_EQ(dialog.StateSettingsCombo->count(), 13);
  EXPECT_EQ(dialog.StateSettingsCombo->itemText(0), "Alberta");
  EXPECT_EQ(dialog.StateSettingsCombo->itemText(12), "Yukon");
  EXPECT_EQ(dialog.StateSettingsCombo->currentText(), "");
  EXPECT_EQ(dialog.StateProvSettingsLbl->text(), "Province");
  // A country alone is no location.
  EXPECT_EQ(Read(MachineBase + "Country"), Missing);
  EXPECT_EQ(IniBytes(), "<no file>");
  EXPECT_EQ(Label5Colour(dialog), Grey());

  Choose(dialog.StateSettingsCombo, QString::fromUtf8("Québec"));
  Choose(dialog.LanguageSettingsCombo, "French");
  const QStringList expected = {"Canada", QString::fromUtf8("Québec"), "French"};
  EXPECT_EQ(Location(MachineBase), expected);
  EXPECT_EQ(Location(UserBase), expected);
  EXPECT_EQ(IniBytes(), QByteArray("Country=Canada\r\nProvince=Qu\xE9"
                                   "bec\r\nLanguage=French\r\n"));
  EXPECT_EQ(Label5Colour(dialog), ButtonText());

  dialog.show();
  EXPECT_TRUE(dialog.grab().toImage().save(ScreenshotPath("LocationDialogFilled.png")));
  Click(dialog.Label5);
  EXPECT_TRUE(dialog.quited);
  EXPECT_TRUE(dialog.close());
}

TEST_F(LocationDialogTest, ATypedStateIsSavedAtEveryKeystrokeTrimmed) {
  LocationDialog dialog;
  Choose(dialog.CountrySettingsCombo, "Japan");
  // A country without a state list leaves the field to free typing, under the general label.
  EXPECT_EQ(dialog.StateSettingsCombo->count(), 0);
  EXPECT_EQ(dialog.StateProvSettingsLbl->text(), "State / Province");
  // After the blank alone the trimmed state is empty, so the location is incomplete; the "O"
  // completes it and is saved without the blank.
  Type(dialog.StateSettingsCombo, " O");
  EXPECT_EQ(Read(UserBase + "Province"), "O");
  EXPECT_EQ(Read(MachineBase + "Province"), "O");
  Type(dialog.StateSettingsCombo, "saka ");
  // Trimming touches only what is saved: the field keeps both blanks, so a name of several words
  // can still be typed.
  EXPECT_EQ(dialog.StateSettingsCombo->currentText(), " Osaka ");
  EXPECT_EQ(Location(UserBase), QStringList({"Japan", "Osaka", "English"}));
  EXPECT_EQ(Location(MachineBase), QStringList({"Japan", "Osaka", "English"}));
  EXPECT_EQ(IniBytes(), QByteArray("Country=Japan\r\nProvince=Osaka\r\nLanguage=English\r\n"));

  // Typing never takes a row's text for the typed one.
  Choose(dialog.CountrySettingsCombo, "United States of America");
  // The new country has emptied the field, or the text would not be just "Ne". Completion would
  // have turned it into the name of a row.
  Type(dialog.StateSettingsCombo, "Ne");
  EXPECT_EQ(dialog.StateSettingsCombo->currentText(), "Ne");
  EXPECT_EQ(Read(UserBase + "Province"), "Ne");
  // The first Backspace leaves "N", which is saved; the second leaves nothing, which is not, so
  // "N" remains stored.
  Backspace(dialog.StateSettingsCombo);
  Backspace(dialog.StateSettingsCombo);
  // An emptied state saves nothing: the last complete location stays.
  EXPECT_EQ(Read(UserBase + "Province"), "N");
  EXPECT_EQ(Label5Colour(dialog), Grey());
}

TEST_F(LocationDialogTest, TheBlankCountryAfterACompleteChoiceGreysAndKeepsWhatWasSaved) {
  LocationDialog dialog;
  Choose(dialog.CountrySettingsCombo, "Germany");
  EXPECT_EQ(dialog.StateProvSettingsLbl->text(), "State");
  Choose(dialog.StateSettingsCombo, "Bavaria");
  // An ASSERT, as turning grey below means something only if the label was not grey before.
  ASSERT_EQ(Label5Colour(dialog), ButtonText());
  // Kept to show that the blank choice and the refused close leave the file the same to the byte.
  const QByteArray saved = IniBytes();

  Choose(dialog.CountrySettingsCombo, " ");
  EXPECT_EQ(Label5Colour(dialog), Grey());
  // Choosing the blank country clears the state too, so two of the three parts are now missing.
  EXPECT_EQ(dialog.StateSettingsCombo->currentText(), "");
  Click(dialog.Label5);
  EXPECT_FALSE(dialog.quited);
  EXPECT_FALSE(dialog.close());
  EXPECT_EQ(Location(MachineBase), QStringList({"Germany", "Bavaria", "English"}));
  EXPECT_EQ(Location(UserBase), QStringList({"Germany", "Bavaria", "English"}));
  EXPECT_EQ(IniBytes(), saved);

  // Complete again, the close box finishes the dialog like its button.
  Choose(dialog.CountrySettingsCombo, "Germany");
  // Choosing Germany again doesn't bring Bavaria back; the location is complete only with a new
  // state.
  Choose(dialog.StateSettingsCombo, "Berlin");
  EXPECT_TRUE(dialog.close());
  // Closing sets the same flag as the finishing label, so the caller needn't care which way the
  // dialog ended.
  EXPECT_TRUE(dialog.quited);
  EXPECT_EQ(Location(UserBase), QStringList({"Germany", "Berlin", "English"}));
}

// What the load step finds stored, and what it makes of it.
struct StoredCase {
  const char* title;
  QStringList user;     // Country, Province, Language; Missing for none
  QStringList machine;  // the same under the machine-wide base key
  bool quited;
  bool allblank;
  const char* country;  // the chosen country row ("" when the lists stay unfilled)
  const char* state;
  const char* language;
  QStringList saved;  // what both keys hold afterwards
};

// GoogleTest finds this by argument lookup and prints the case's title instead of the object's raw
// bytes, so it must stay in the namespace of StoredCase.
void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.title; }

// Takes the prefix and helpers from the fixture and the table row from GoogleTest.
class LocationDialogLoad : public LocationDialogTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(LocationDialogLoad, DecidesFromWhatIsStored) {
  const StoredCase& c = GetParam();
  for (int i = 0; i < 3; ++i) {
    if (c.user[i] != Missing) Store(UserBase + LocationNames[i], c.user[i]);
    if (c.machine[i] != Missing) Store(MachineBase + LocationNames[i], c.machine[i]);
  }
  LocationDialog dialog;
  EXPECT_EQ(dialog.quited, c.quited);
  EXPECT_EQ(dialog.allblank, c.allblank);
  EXPECT_EQ(dialog.CountrySettingsCombo->currentText(), QString::fromUtf8(c.country));
  EXPECT_EQ(dialog.StateSettingsCombo->currentText(), QString::fromUtf8(c.state));
  EXPECT_EQ(dialog.LanguageSettingsCombo->currentText(), QString::fromUtf8(c.language));
  if (c.quited) {
    EXPECT_EQ(dialog.CountrySettingsCombo->count(), 0) << "finished dialogs stay unfilled";
  }
  EXPECT_EQ(Location(UserBase), c.saved.isEmpty() ? c.user : c.saved);
  EXPECT_EQ(Location(MachineBase), c.saved.isEmpty() ? c.machine : c.saved);
  if (c.saved.isEmpty()) {
    EXPECT_EQ(IniBytes(), "<no file>");
  } else {
    EXPECT_EQ(IniBytes(), "Country=" + c.saved[0].toLatin1() + "\r\nProvince=" + c.saved[1].toLatin1() +
                              "\r\nLanguage=" + c.saved[2].toLatin1() + "\r\n");
  }
}

const QStringList None = {Missing, Missing, Missing};

INSTANTIATE_TEST_SUITE_P(
    StoredLocations, LocationDialogLoad,
    ::testing::Values(
        StoredCase{"all three per-user", {"Canada", "Ontario", "English"}, None, true, false, "", "", "", {}},
        StoredCase{"all three machine-wide only", None, {"France", "Alsace", "French"}, true, false, "", "", "", {}},
        StoredCase{"no country anywhere, the rest per-user",
                   {Missing, "Ontario", "English"},
                   None,
                   true,
                   false,
                   "",
                   "",
                   "",
                   {}},
        StoredCase{"no country anywhere, the rest machine-wide",
                   None,
                   {Missing, "Ontario", "English"},
                   true,
                   false,
                   "",
                   "",
                   "",
                   {}},
        StoredCase{"a per-user country hides the machine-wide rest",
                   {"Canada", Missing, Missing},
                   {"Canada", "Ontario", "English"},
                   false,
                   false,
                   "Canada",
                   "",
                   "English",
                   {}},
        StoredCase{"blanks around a stored country",
                   {"  Japan ", Missing, Missing},
                   None,
                   false,
                   false,
                   "Japan",
                   "",
                   "English",
                   {}},
        StoredCase{
            "a country that is no row", {"Atlantis", Missing, "German"}, None, false, false, " ", "", "German", {}},
        StoredCase{"an unknown language leaves English",
                   {"Peru", Missing, "Klingon"},
                   None,
                   false,
                   false,
                   "Peru",
                   "",
                   "English",
                   {}},
        StoredCase{"a location completed by the default language is saved while loading",
                   {"France", "Alsace", Missing},
                   None,
                   false,
                   false,
                   "France",
                   "Alsace",
                   "English",
                   {"France", "Alsace", "English"}},
        StoredCase{"a machine-wide country and state are completed the same way",
                   None,
                   {"France", "Alsace", Missing},
                   false,
                   false,
                   "France",
                   "Alsace",
                   "English",
                   {"France", "Alsace", "English"}}),
    [](const auto& info) { return CaseName(QByteArray(info.param.title)); });

TEST_F(LocationDialogTest, SavingReplacesOnlyTheLocationLinesOfTheIniFile) {
  // The installation's presets, a comment, blank and hand-edited lines
  // (LF only, a lower-case name, a repeated name, a byte the code page
  // leaves undefined) around an earlier location.
  WriteIni(
      QByteArray(";;Presets of this installation\r\n"
                 "ServerHost = updates.example.test\r\n"
                 "\r\n"
                 "country=Peru\n"
                 "Settings\\POPUPS=0\r\n"
                 "Language=Spanish\r\n"
                 "Note=\x81 kept\r\n"
                 "Language=Quechua\r\n"
                 "ServerPort=8080"));
  QFile::setPermissions(IniPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  LocationDialog dialog;
  ASSERT_FALSE(dialog.quited);
  Choose(dialog.CountrySettingsCombo, "France");
  Choose(dialog.StateSettingsCombo, QString::fromUtf8("Rhône-Alpes"));
  EXPECT_EQ(IniBytes(), QByteArray(";;Presets of this installation\r\n"
                                   "ServerHost = updates.example.test\r\n"
                                   "\r\n"
                                   "Country=France\r\n"
                                   "Settings\\POPUPS=0\r\n"
                                   "Language=English\r\n"
                                   "Note=\x81 kept\r\n"
                                   "ServerPort=8080\r\n"
                                   "Province=Rh\xF4ne-Alpes\r\n"));
  constexpr QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                          QFile::ExeOther;
  EXPECT_EQ(QFile::permissions(IniPath()) & modeBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  EXPECT_EQ(QDir(ProgramFolder()).entryList({"*"}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase),
            QStringList({"LocationButton.png", "LocationHeader.png", "VaskorIcon.png", "VKT.ini"}))
      << "no temporary file is left behind";
}

TEST_F(LocationDialogTest, AReadOnlyIniFileIsLeftAloneAndBothKeysAreStillWritten) {
  const QByteArray presets("ServerHost=updates.example.test\r\n");
  WriteIni(presets);
  // No write bit is left for anyone, and the content must survive although the choices below make
  // a complete location.
  QFile::setPermissions(IniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  LocationDialog dialog;
  Choose(dialog.CountrySettingsCombo, "Canada");
  Choose(dialog.StateSettingsCombo, "Yukon");
  // The label follows the completeness of the choice, not the success of writing the file.
  EXPECT_EQ(Label5Colour(dialog), ButtonText());
  EXPECT_EQ(IniBytes(), presets);
  EXPECT_EQ(Location(MachineBase), QStringList({"Canada", "Yukon", "English"}));
  EXPECT_EQ(Location(UserBase), QStringList({"Canada", "Yukon", "English"}));
}

TEST_F(LocationDialogTest, WithoutMachineWideRightsTheIniFileAndThePerUserCopyAreStillWritten) {
  {
    // An empty marker file in the prefix takes the machine-wide rights away. The block closes it
    // before the dialog is built.
    QFile mark(VirtualDrive::PrefixFolder() + "/machine.readonly");
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  }
  LocationDialog dialog;
  Choose(dialog.CountrySettingsCombo, "Canada");
  Choose(dialog.StateSettingsCombo, "Nunavut");
  Click(dialog.Label5);
  // A machine-wide save that fails doesn't keep the person in the dialog.
  EXPECT_TRUE(dialog.quited);
  EXPECT_EQ(IniBytes(), "Country=Canada\r\nProvince=Nunavut\r\nLanguage=English\r\n");
  EXPECT_EQ(Location(UserBase), QStringList({"Canada", "Nunavut", "English"}));
  // Removed before the machine-wide key is read, so the reading is done under ordinary conditions
  // and Missing means that nothing was stored there.
  QFile::remove(VirtualDrive::PrefixFolder() + "/machine.readonly");
  EXPECT_EQ(Location(MachineBase), QStringList({Missing, Missing, Missing}));
}

}  // namespace
