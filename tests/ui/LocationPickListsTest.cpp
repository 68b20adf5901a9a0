// The location pick lists on real combo boxes: the tables' sizes, order and
// spellings, the choice each fill leaves, the country rule, and the code-page
// bytes the chosen texts are stored as.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>

#include "core/ConstantsModule.h"
#include "core/RegistryModule.h"
#include "core/StringTable.h"
#include "platform/registry/Windows1252.h"
#include "support/CaseNames.h"
#include "ui/ComboBoxPickList.h"
#include "ui/LocationPickLists.h"

namespace {

using namespace LocationPickLists;

// The built-in captions; the real callers pass the string table's slots.
QString BuiltInCaption(int number) {
  // Covers just the four numbers the country rule is expected to ask for. Another number comes
  // back marked, 187 as "<187>", so a wrong request shows up in the label comparison instead of
  // passing as an empty caption.
  switch (number) {
    case 183: return "State / Province";
    case 184: return "State";
    case 185: return "Province";
    case 186: return "Region";
  }
  return QString("<%1>").arg(number);
}

// What the owner of a combo box would see: each choice change (the row)
// and each text change (the text), in order.
struct Handling {
  // Records only what happens after construction, so the place where a test creates it decides
  // what it sees. The lambdas hold this object's address, so it must not be copied or moved while
  // the combo box can still signal.
  explicit Handling(QComboBox& combo) {
    QObject::connect(&combo, &QComboBox::currentIndexChanged, [this](int row) { choices.append(row); });
    QObject::connect(&combo, &QComboBox::editTextChanged, [this](const QString& t) { texts.append(t); });
  }
  QList<int> choices;
  QStringList texts;
};

// Reads the rows from the widget itself, so a comparison with the table also catches a row that
// was added twice, dropped or moved during the fill.
QStringList Rows(const QComboBox& combo) {
  QStringList rows;
  for (int i = 0; i < combo.count(); ++i) rows.append(combo.itemText(i));
  return rows;
}

// The fill is compared with its table row by row. The count, first and last row are written out
// separately, so a change made to the table alone still fails. All texts are UTF-8 and must be
// read with fromUtf8.
struct ListCase {
  const char* name;
  void (*fill)(QComboBox&);
  QStringList (*table)();
  int count;
  const char* first;
  const char* last;
  const char* textAfterFill;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the list's name for a
// failed case; without it the struct would be printed as raw bytes.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class PickListTables : public ::testing::TestWithParam<ListCase> {};

TEST_P(PickListTables, FillShowsTheWholeTableInOrderAndLeavesItsChoice) {
  const ListCase& c = GetParam();
  // Both kinds of combo box are tried because they keep their text differently: a choice-only box
  // shows its chosen row, while an editable one has a text of its own that can outlive the rows.
  for (bool editable : {false, true}) {
    QComboBox combo;
    combo.setEditable(editable);
    // The fill must replace what is there. If it only appended, the French list would count 24
    // rows instead of 23 and begin with this one.
    combo.addItem("left over");
    // Typed text belongs to no row, so removing the rows alone need not remove it; the last check
    // of the loop expects it gone.
    if (editable) combo.setEditText("typed before");
    c.fill(combo);
    EXPECT_EQ(combo.count(), c.count) << c.name;
    EXPECT_EQ(Rows(combo), c.table()) << c.name;
    EXPECT_EQ(combo.itemText(0), QString::fromUtf8(c.first)) << c.name;
    EXPECT_EQ(combo.itemText(combo.count() - 1), QString::fromUtf8(c.last)) << c.name;
    EXPECT_EQ(combo.currentText(), QString::fromUtf8(c.textAfterFill)) << c.name << " editable " << editable;
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllLists, PickListTables,
    ::testing::Values(
        ListCase{"French regions", FillFrenchRegionList, FrenchRegions, 23, "Alsace", "Rhône-Alpes", ""},
        ListCase{"German states", FillGermanStateList, GermanStates, 16, "Baden - Wuerttemberg", "Thüringen", ""},
        ListCase{"Canadian provinces", FillCanadianProvinceList, CanadianProvinces, 13, "Alberta", "Yukon", ""},
        ListCase{"US states", FillUSStateList, USStates, 51, "Alabama", "Wyoming", ""},
        ListCase{"countries", FillCountryList, Countries, 195, " ", "Zimbabwe", "United States of America"},
        ListCase{"languages", FillLanguageList, Languages, 131, " ", "Zulu", ""}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in a parameter name, so "French
      // regions" becomes "Frenchregions".
      QString n = QString::fromUtf8(info.param.name);
      n.remove(' ');
      return n.toStdString();
    });

TEST(PickListData, CountryListChoosesTheUnitedStatesAtRow185) {
  QComboBox combo;
  FillCountryList(combo);
  // Row 185 counts from one and the combo box from zero, hence the added 1 here and the index 184
  // below. The blank first row is included in both counts.
  EXPECT_EQ(combo.currentIndex() + 1, 185);
  EXPECT_EQ(combo.currentText(), kDefaultCountry);
  EXPECT_EQ(Countries().indexOf(kDefaultCountry), 184);
}

TEST(PickListData, RowsKeepTheirOrderAndSpelling) {
  // Each row is a stored value: neighbours and blanks exactly as users chose them.
  struct Neighbours {
    QStringList (*table)();
    const char* before;
    const char* row;
    const char* after;
  };
  const Neighbours cases[] = {
      {USStates, "Washington", "Washington, D.C.", "West Virginia"},
      {Countries, "Czech Republic", "Côte D 'Ivoire", "Denmark"},
      {Countries, "Guinea", "Guinea - Bissau", "Guyana"},
      {Countries, "Congo", "Congo, Democratic Republic of the", "Costa Rica"},
      {Countries, "Saint Lucia", "Saint Vincent and The Grenadines", "Samoa"},
      {Countries, "Afghanistan", "Albania", "Algeria"},
      {GermanStates, "Sachsen", "Sachsen - Anhalt", "Schleswig - Holstein"},
      {FrenchRegions, "Poitou-Charentes", "Provence-Alpes-Cote d'Azur", "Rhône-Alpes"},
      {Languages, "Czech", "Cree", "Croatian"},
      {Languages, "Persian (Farsi)", "Pohnpeian", "Pohnpeian"},
      {Languages, "Louisiana French Creole", "Lower Saxon", "Macedonian"},
      {Languages, "Marshallese", "Manx (Gaelic)", "Maori"},
  };
  // A row is looked up by its first occurrence. For "Pohnpeian" that is the first of the two, so
  // its neighbour before is "Persian (Farsi)" and the one after is its own double.
  for (const auto& c : cases) {
    const QStringList rows = c.table();
    const int at = rows.indexOf(QString::fromUtf8(c.row));
    // These two must stop the test, since the neighbours are read by index just below. A missing
    // row gives -1 and fails here too, and a first or last row cannot serve as a case.
    ASSERT_GT(at, 0) << c.row;
    ASSERT_LT(at + 1, rows.size()) << c.row;
    EXPECT_EQ(rows[at - 1], QString::fromUtf8(c.before)) << c.row;
    EXPECT_EQ(rows[at + 1], QString::fromUtf8(c.after)) << c.row;
  }
}

TEST(PickListData, BlankRowsAndTheDoubledLanguage) {
  const QStringList languages = Languages();
  EXPECT_EQ(languages.first(), " ");
  EXPECT_EQ(Countries().first(), " ");
  EXPECT_EQ(languages.count("Pohnpeian"), 2);
  EXPECT_EQ(QSet<QString>(languages.begin(), languages.end()).size(), 130);  // 129 names and the blank
  const QStringList countries = Countries();
  EXPECT_EQ(QSet<QString>(countries.begin(), countries.end()).size(), 195);
  EXPECT_EQ(countries.count(" "), 1);
  for (const QString& row :
       countries + languages + USStates() + CanadianProvinces() + FrenchRegions() + GermanStates()) {
    if (row != " ") {
      EXPECT_EQ(row.trimmed(), row) << row.toStdString();
    }
  }
}

TEST(PickListData, NonAsciiRowsAreStoredAsWindows1252Bytes) {
  struct Bytes {
    QStringList (*table)();
    const char* row;
    QByteArray ansi;
  };
  const Bytes cases[] = {
      {FrenchRegions, "Rhône-Alpes", QByteArray("Rh\xF4ne-Alpes")},
      {GermanStates, "Thüringen", QByteArray("Th\xFCringen")},
      {CanadianProvinces, "Québec",
       QByteArray("Qu\xE9"
                  "bec")},
      {Countries, "Côte D 'Ivoire", QByteArray("C\xF4te D 'Ivoire")},
      {Languages, "French-Québec",
       QByteArray("French-Qu\xE9"
                  "bec")},
      {Languages, "Occitan (Provençal)",
       QByteArray("Occitan (Proven\xE7"
                  "al)")},
      {Languages, "Volapük", QByteArray("Volap\xFCk")},
  };
  for (const auto& c : cases) {
    const QString row = QString::fromUtf8(c.row);
    ASSERT_TRUE(c.table().contains(row)) << c.row;
    EXPECT_EQ(Windows1252::FromUnicode(row), c.ansi) << c.row;
    EXPECT_EQ(Windows1252::ToUnicode(c.ansi), row) << c.row;
  }
  // These seven are the only rows beyond ASCII, and every row survives the
  // round trip through the code page (the registry and VKT.ini hold bytes).
  int beyondAscii = 0;
  for (const QString& row :
       Countries() + Languages() + USStates() + CanadianProvinces() + FrenchRegions() + GermanStates()) {
    EXPECT_EQ(Windows1252::ToUnicode(Windows1252::FromUnicode(row)), row) << row.toStdString();
    for (QChar ch : row)
      if (ch.unicode() > 0x7F) {
        ++beyondAscii;
        break;
      }
  }
  EXPECT_EQ(beyondAscii, 7);
}

// With zero rows the first and last texts are not checked; the caption always is.
struct RuleCase {
  const char* country;
  int rows;
  const char* first;
  const char* last;
  const char* caption;
};

// The quotes keep the blank country and the empty one apart in the test output.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << '"' << c.country << '"'; }

class CountryRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CountryRule, FillsTheStateListAndCaptionsItsLabel) {
  const RuleCase& c = GetParam();
  QComboBox state;
  state.setEditable(true);
  QLabel label;
  // Start from another country's list with a typed state, as a user switching would.
  FillStateListForCountry("France", state, label, BuiltInCaption);
  state.setEditText("Somewhere typed");
  // Must undo everything the first call left: for "Japan" the 23 French regions, the typed text
  // and the caption "Region" all have to go.
  FillStateListForCountry(QString::fromUtf8(c.country), state, label, BuiltInCaption);
  EXPECT_EQ(state.count(), c.rows);
  if (c.rows > 0) {
    EXPECT_EQ(state.itemText(0), QString::fromUtf8(c.first));
    EXPECT_EQ(state.itemText(c.rows - 1), QString::fromUtf8(c.last));
  }
  EXPECT_EQ(state.currentText(), "");
  EXPECT_EQ(label.text(), QString::fromUtf8(c.caption));
}

INSTANTIATE_TEST_SUITE_P(ByCountry, CountryRule,
                         ::testing::Values(RuleCase{"Canada", 13, "Alberta", "Yukon", "Province"},
                                           RuleCase{"United States of America", 51, "Alabama", "Wyoming", "State"},
                                           RuleCase{"France", 23, "Alsace", "Rhône-Alpes", "Region"},
                                           RuleCase{"Germany", 16, "Baden - Wuerttemberg", "Thüringen", "State"},
                                           RuleCase{"canada", 0, "", "", "State / Province"},
                                           RuleCase{"Japan", 0, "", "", "State / Province"},
                                           RuleCase{" ", 0, "", "", "State / Province"},
                                           RuleCase{"", 0, "", "", "State / Province"}),
                         [](const auto& info) {
                           return CaseName(QByteArray(info.param.country), *info.param.country ? "blank" : "empty");
                         });

TEST(CountryRuleCaptions, ComeFromTheStringTable) {
  QComboBox state;
  QLabel label;
  QList<int> asked;
  FillStateListForCountry("Germany", state, label, [&](int n) {
    asked.append(n);
    return QString("override %1").arg(n);
  });
  // One request, for the caption in use; the rule does not fetch the other captions first.
  EXPECT_EQ(asked, QList<int>{184});
  EXPECT_EQ(label.text(), "override 184");
}

TEST(CountryRuleCaptions, ReadTheLoadedStringTableByDefault) {
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  qputenv("VASKOR_PREFIX", prefix.path().toUtf8());
  StringTable::ResetForTesting();
  RegistryModule::StoreStringInRegistry(ConstantsModule::UserBaseKey + "STBL\\186", Variant(QString("Département")),
                                        true, false);
  QComboBox state;
  QLabel label;
  FillStateListForCountry("France", state, label);
  EXPECT_EQ(label.text(), "Département");
  FillStateListForCountry("Canada", state, label);
  EXPECT_EQ(label.text(), "Province");
  StringTable::ResetForTesting();
  qunsetenv("VASKOR_PREFIX");
}

TEST(ComboBoxPickList, FillsRunTheChoiceHandlingOnlyForTheRowTheyChoose) {
  QComboBox countries;
  // Connected before the fill, so that signals raised while rows are being added would be recorded
  // too.
  Handling country(countries);
  FillCountryList(countries);
  // Exactly one change, straight to the final row. Qt chooses row 0 by itself when the first row
  // enters an empty choice-only box, and that passing choice must not reach the owner.
  EXPECT_EQ(country.choices, QList<int>{184});

  QComboBox languages;
  Handling language(languages);
  FillLanguageList(languages);
  // Nothing is chosen at the end, so the owner must hear nothing, not even of a choice made and
  // withdrawn during the fill.
  EXPECT_TRUE(language.choices.isEmpty());
  EXPECT_EQ(languages.currentIndex(), -1);
}

TEST(ComboBoxPickList, ChoiceOnlyListRefusesATextThatIsNoRow) {
  QComboBox languages;
  FillLanguageList(languages);
  ComboBoxPickList list(languages);
  EXPECT_TRUE(list.SetText("English"));
  EXPECT_EQ(list.Text(), "English");
  EXPECT_FALSE(list.SetText("Klingon"));
  // The comparison is case-sensitive. A refused text also leaves the earlier choice standing, as
  // the next check shows.
  EXPECT_FALSE(list.SetText("english"));
  EXPECT_EQ(list.Text(), "English");
  EXPECT_TRUE(list.SetText("Pohnpeian"));
  EXPECT_EQ(list.Text(), "Pohnpeian");
  EXPECT_TRUE(list.SetText(" "));
  EXPECT_EQ(list.Text().trimmed(), "");
}

TEST(ComboBoxPickList, EditableListTakesAnyTextAsATextChange) {
  QComboBox state;
  state.setEditable(true);
  FillUSStateList(state);
  // Connected after the fill, so the lists below hold only what SetText causes.
  Handling handling(state);
  ComboBoxPickList list(state);
  EXPECT_TRUE(list.SetText("Ohio"));
  EXPECT_EQ(list.Text(), "Ohio");
  // A text equal to a row also moves the index to it, yet the owner sees a text change and no
  // choice change. A text that is no row sets the index to -1.
  EXPECT_EQ(state.currentIndex(), USStates().indexOf("Ohio"));
  EXPECT_TRUE(list.SetText("Nowhere County"));
  EXPECT_EQ(list.Text(), "Nowhere County");
  EXPECT_EQ(state.currentIndex(), -1);
  EXPECT_EQ(handling.texts, QStringList({"Ohio", "Nowhere County"}));
  EXPECT_TRUE(handling.choices.isEmpty());
}

}  // namespace
