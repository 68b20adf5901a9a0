// The fixed pick lists of the location questions (country, state, province,
// region, language) and the country rule that switches the state list and its
// label. The location dialog and the settings panel both fill their drop-down
// lists from here. The chosen row's text is stored as the user's location and
// sent to the server, so every row is data and is kept exactly as written,
// accents and blanks around hyphens included, in its fixed order.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "core/StringTable.h"

class QComboBox;
class QLabel;

namespace LocationPickLists {

// What the fill operations need of a drop-down list: its rows and the text of
// the current choice. Adding rows never chooses one; SetText chooses the row
// of that text (running the control's choice handling as a user's choice
// would) and returns false, leaving the choice alone, when a choice-only list
// has no such row. An empty text means nothing chosen.
class PickListControl {
 public:
  virtual ~PickListControl() = default;
  virtual void Clear() = 0;  // all rows and the text
  virtual void AddItem(const QString& row) = 0;
  virtual bool SetText(const QString& text) = 0;
  virtual QString Text() const = 0;
};

// The label beside the state list.
class CaptionControl {
 public:
  virtual ~CaptionControl() = default;
  virtual void SetCaption(const QString& caption) = 0;
};

// Resource text by number, with its overrides: the string table's slots
// unless a caller passes another source.
using ResourceStringLookup = std::function<QString(int number)>;

// The row that FillCountryList chooses.
inline const QString kDefaultCountry = QStringLiteral("United States of America");

// The tables in display order. Countries and Languages begin with the
// one-blank row that stands for "no choice".
QStringList FrenchRegions();      // 23 rows
QStringList GermanStates();       // 16 rows
QStringList CanadianProvinces();  // 13 rows
QStringList USStates();           // 51 rows
QStringList Countries();          // 195 rows
QStringList Languages();          // 131 rows

// Each removes every row and the text, appends its table in order, then: the
// four state lists leave the text empty, FillCountryList chooses
// kDefaultCountry, FillLanguageList leaves nothing chosen.
void FillFrenchRegionList(PickListControl& list);
void FillGermanStateList(PickListControl& list);
void FillCanadianProvinceList(PickListControl& list);
void FillUSStateList(PickListControl& list);
void FillCountryList(PickListControl& list);
void FillLanguageList(PickListControl& list);

// Fills the state list for the country text (whole text, case-sensitive) and
// captions its label: Canada, United States of America, France and Germany
// get their lists, any other text an empty list. The state text always ends
// empty, so a state typed for another country never survives the change.
void FillStateListForCountry(const QString& countryText, PickListControl& stateList, CaptionControl& stateLabel,
                             const ResourceStringLookup& resourceString = StringTable::LoadedString);

// The same on Qt widgets, through the adapters of ComboBoxPickList.h.
void FillFrenchRegionList(QComboBox& list);
void FillGermanStateList(QComboBox& list);
void FillCanadianProvinceList(QComboBox& list);
void FillUSStateList(QComboBox& list);
void FillCountryList(QComboBox& list);
void FillLanguageList(QComboBox& list);
void FillStateListForCountry(const QString& countryText, QComboBox& stateList, QLabel& stateLabel,
                             const ResourceStringLookup& resourceString = StringTable::LoadedString);

}  // namespace LocationPickLists
