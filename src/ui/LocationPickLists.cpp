// The pick-list tables and the fill operations over any drop-down list.
#include "ui/LocationPickLists.h"

#include <QComboBox>
#include <QLabel>

#include "core/StringIds.h"
#include "ui/ComboBoxPickList.h"
#include "ui/LabelCaption.h"

namespace {

// Row order is the order users have always seen (not alphabetical in a few
// places); the texts are stored values, so none may be "corrected".
const char16_t* const kFrenchRegions[] = {
    u"Alsace",
    u"Aquitaine",
    u"Auvergne",
    u"Brittany",
    u"Burgundy",
    u"Centre",
    u"Champagne-Ardenne",
    u"Corsica",
    u"Franche-Comte",
    u"French Riviera",
    u"Ile-de-France",
    u"Languedoc-Roussillon",
    u"Limousin",
    u"Lorraine",
    u"Midi-Pyrenees",
    u"Nord-Pas-de-Calais",
    u"Normandy-Lower",
    u"Normandy-Upper",
    u"Pays de la Loire",
    u"Picardie",
    u"Poitou-Charentes",
    u"Provence-Alpes-Cote d'Azur",
    u"Rhône-Alpes",
};

// The blanks around the hyphens are part of the value. ComboBoxPickList::SetText looks a text up
// whole and case-sensitively, so a stored "Sachsen - Anhalt" finds its row and "Sachsen-Anhalt"
// does not. An editable list then still shows that text, with no row chosen; a choice-only list
// refuses it.
const char16_t* const kGermanStates[] = {
    u"Baden - Wuerttemberg",
    u"Bavaria",
    u"Berlin",
    u"Brandenburg",
    u"Bremen",
    u"Hamburg",
    u"Hessen",
    u"Mecklenburg - Vorpommern",
    u"Niedersachsen",
    u"Nordrhein - Westfalen",
    u"Rheinland - Pfalz",
    u"Saarland",
    u"Sachsen",
    u"Sachsen - Anhalt",
    u"Schleswig - Holstein",
    u"Thüringen",
};

// "Québec" has a non-ASCII letter in a UTF-16 literal, so the source must be saved and compiled in
// the same encoding, or the row would no longer equal a stored value.
const char16_t* const kCanadianProvinces[] = {
    u"Alberta",
    u"British Columbia",
    u"Manitoba",
    u"New Brunswick",
    u"Newfoundland and Labrador",
    u"Northwest Territories",
    u"Nova Scotia",
    u"Nunavut",
    u"Ontario",
    u"Prince Edward Island",
    u"Québec",
    u"Saskatchewan",
    u"Yukon",
};

// 51 rows: the fifty states and "Washington, D.C.". The lookup compares whole texts, so
// "Washington" does not stop at the D.C. row or the other way round.
const char16_t* const kUSStates[] = {
    u"Alabama",       u"Alaska",       u"Arizona",        u"Arkansas",       u"California",    u"Colorado",
    u"Connecticut",   u"Delaware",     u"Florida",        u"Georgia",        u"Hawaii",        u"Idaho",
    u"Illinois",      u"Indiana",      u"Iowa",           u"Kansas",         u"Kentucky",      u"Louisiana",
    u"Maine",         u"Maryland",     u"Massachusetts",  u"Michigan",       u"Minnesota",     u"Mississippi",
    u"Missouri",      u"Montana",      u"Nebraska",       u"Nevada",         u"New Hampshire", u"New Jersey",
    u"New Mexico",    u"New York",     u"North Carolina", u"North Dakota",   u"Ohio",          u"Oklahoma",
    u"Oregon",        u"Pennsylvania", u"Rhode Island",   u"South Carolina", u"South Dakota",  u"Tennessee",
    u"Texas",         u"Utah",         u"Vermont",        u"Virginia",       u"Washington",    u"Washington, D.C.",
    u"West Virginia", u"Wisconsin",    u"Wyoming",
};

// The first row is a single space, not an empty string: SetText(" ") can choose it by lookup,
// while an empty text means no row at all. LocationDialog trims the chosen text before it checks
// it, so this row counts as no country given. The spellings "Canada", "France" and "Germany" are
// compared literally in FillStateListForCountry; changing one here alone would send that country
// to the branch without rows.
const char16_t* const kCountries[] = {
    u" ",
    u"Afghanistan",
    u"Albania",
    u"Algeria",
    u"Andorra",
    u"Angola",
    u"Antigua And Barbuda",
    u"Argentina",
    u"Armenia",
    u"Australia",
    u"Austria",
    u"Azerbaijan",
    u"Bahamas",
    u"Bahrain",
    u"Bangladesh",
    u"Barbados",
    u"Belarus",
    u"Belgium",
    u"Belize",
    u"Benin",
    u"Bhutan",
    u"Bolivia",
    u"Bosnia And Herzegovina",
    u"Botswana",
    u"Brazil",
    u"Brunei",
    u"Bulgaria",
    u"Burkina Faso",
    u"Burundi",
    u"Cambodia",
    u"Cameroon",
    u"Canada",
    u"Cape Verde",
    u"Central African Republic",
    u"Chad",
    u"Chile",
    u"China",
    u"Colombia",
    u"Comoros",
    u"Congo",
    u"Congo, Democratic Republic of the",
    u"Costa Rica",
    u"Croatia",
    u"Cuba",
    u"Cyprus",
    u"Czech Republic",
    u"Côte D 'Ivoire",
    u"Denmark",
    u"Djibouti",
    u"Dominica",
    u"Dominican Republic",
    u"East Timor",
    u"Ecuador",
    u"Egypt",
    u"El Salvador",
    u"Equatorial Guinea",
    u"Eritrea",
    u"Estonia",
    u"Ethiopia",
    u"Fiji",
    u"Finland",
    u"France",
    u"Gabon",
    u"Gambia, The",
    u"Georgia",
    u"Germany",
    u"Ghana",
    u"Greece",
    u"Grenada",
    u"Guatemala",
    u"Guinea",
    u"Guinea - Bissau",
    u"Guyana",
    u"Haiti",
    u"Honduras",
    u"Hungary",
    u"Iceland",
    u"India",
    u"Indonesia",
    u"Iran",
    u"Iraq",
    u"Ireland",
    u"Israel",
    u"Italy",
    u"Jamaica",
    u"Japan",
    u"Jordan",
    u"Kazakhstan",
    u"Kenya",
    u"Kiribati",
    u"Korea, North",
    u"Korea, South",
    u"Kuwait",
    u"Kyrgyzstan",
    u"Laos",
    u"Latvia",
    u"Lebanon",
    u"Lesotho",
    u"Liberia",
    u"Libya",
    u"Liechtenstein",
    u"Lithuania",
    u"Luxembourg",
    u"Macedonia, Former Yugoslav Republic of",
    u"Madagascar",
    u"Malawi",
    u"Malaysia",
    u"Maldives",
    u"Mali",
    u"Malta",
    u"Marshall Islands",
    u"Mauritania",
    u"Mauritius",
    u"Mexico",
    u"Micronesia, Federated States of",
    u"Moldova",
    u"Monaco",
    u"Mongolia",
    u"Morocco",
    u"Mozambique",
    u"Myanmar",
    u"Namibia",
    u"Nauru",
    u"Nepal",
    u"Netherlands",
    u"New Zealand",
    u"Nicaragua",
    u"Niger",
    u"Nigeria",
    u"Norway",
    u"Oman",
    u"Pakistan",
    u"Palau",
    u"Panama",
    u"Papua New Guinea",
    u"Paraguay",
    u"Peru",
    u"Philippines",
    u"Poland",
    u"Portugal",
    u"Qatar",
    u"Romania",
    u"Russia",
    u"Rwanda",
    u"Saint Kitts And Nevis",
    u"Saint Lucia",
    u"Saint Vincent and The Grenadines",
    u"Samoa",
    u"San Marino",
    u"Sao Tome And Principe",
    u"Saudi Arabia",
    u"Senegal",
    u"Serbia And Montenegro",
    u"Seychelles",
    u"Sierra Leone",
    u"Singapore",
    u"Slovakia",
    u"Slovenia",
    u"Solomon Islands",
    u"Somalia",
    u"South Africa",
    u"Spain",
    u"Sri Lanka",
    u"Sudan",
    u"Suriname",
    u"Swaziland",
    u"Sweden",
    u"Switzerland",
    u"Syria",
    u"Taiwan",
    u"Tajikistan",
    u"Tanzania",
    u"Thailand",
    u"Togo",
    u"Tonga",
    u"Trinidad And Tobago",
    u"Tunisia",
    u"Turkey",
    u"Turkmenistan",
    u"Tuvalu",
    u"Uganda",
    u"Ukraine",
    u"United Arab Emirates",
    u"United Kingdom",
    u"United States of America",
    u"Uruguay",
    u"Uzbekistan",
    u"Vanuatu",
    u"Vatican City",
    u"Venezuela",
    u"Vietnam",
    u"Western Sahara",
    u"Yemen",
    u"Zambia",
    u"Zimbabwe",
};

// The blank first row works as in kCountries. "English" must stay spelled like this, because
// LocationDialog::Form_Load chooses it by text before it tries the stored language. Where a text
// stands in two rows, setting it chooses the first, as findText returns the first match.
const char16_t* const kLanguages[] = {
    u" ",
    u"Afrikaans",
    u"Ainu",
    u"Akan",
    u"Akkadian",
    u"Albanian",
    u"Amharic",
    u"Arabic",
    u"Aramaic",
    u"Armenian",
    u"Assyrian",
    u"Basque",
    u"Belarus",
    u"Bengali",
    u"Breton",
    u"British Columbian Native Languages",
    u"Bulgarian",
    u"Burmese",
    u"Cambodian (Khmer)",
    u"Catalan",
    u"Chechen",
    u"Cherokee",
    u"Chinese-Cantonese",
    u"Chinese-Mandarin",
    u"Chinook",
    u"Choctaw",
    u"Coptic",
    u"Cornish",
    u"Czech",
    u"Cree",
    u"Croatian",
    u"Creole",
    u"Dakota",
    u"Danish",
    u"Dutch",
    u"English",
    u"Esperanto",
    u"Estonian",
    u"Farsi",
    u"Filipino-Tagalog",
    u"Finnish",
    u"French",
    u"French-Québec",
    u"Frisian",
    u"Gaelic",
    u"Georgian",
    u"German",
    u"Greek",
    u"Guarani",
    u"Gujarati",
    u"Haida",
    u"Hausa",
    u"Hawaiian",
    u"Hebrew",
    u"Hiligaynon",
    u"Hindi-Urdu",
    u"Hmong",
    u"Hungarian",
    u"Icelandic",
    u"Ibo",
    u"Ido",
    u"Indonesian",
    u"Interlingua",
    u"Inuit",
    u"Irish Gaelic",
    u"Iroquois",
    u"Italian",
    u"Japanese",
    u"Korean",
    u"Kurdish",
    u"Lakota",
    u"Lao",
    u"Latin",
    u"Latvian",
    u"Lithuanian",
    u"Loglan",
    u"Lojban",
    u"Louisiana French Creole",
    u"Lower Saxon",
    u"Macedonian",
    u"Marshallese",
    u"Manx (Gaelic)",
    u"Maori",
    u"Mayan Languages",
    u"Mongolian",
    u"Nahuatl",
    u"Navajo",
    u"Nenets",
    u"Nepali",
    u"Norwegian",
    u"Occitan (Provençal)",
    u"Ojibwe",
    u"Oregon Native Languages",
    u"Pashto",
    u"Persian (Farsi)",
    u"Pohnpeian",
    u"Pohnpeian",
    u"Polish",
    u"Portuguese",
    u"Punjabi",
    u"Quechua",
    u"Rasta-Patois",
    u"Romanian",
    u"Romulan",
    u"Russian",
    u"Sanskrit",
    u"Sardinian",
    u"Scandinavian",
    u"Scottish Gaelic",
    u"Scots",
    u"Serbo-Croatian",
    u"Slovak",
    u"Slovene",
    u"Spanish",
    u"Sranan",
    u"Swahili",
    u"Swedish",
    u"Tagalog-Filipino",
    u"Tamil",
    u"Telugu",
    u"Thai",
    u"Tibetan",
    u"Turkish",
    u"Ukrainian",
    u"Urdu-Hindi",
    u"Vietnamese",
    u"Volapük",
    u"Welsh",
    u"Yapese",
    u"Yiddish",
    u"Zulu",
};

// Takes the table by reference to an array, so N comes from the declaration and a row can be added
// to a table without touching a count. A plain pointer would not compile here.
template <std::size_t N>
QStringList Rows(const char16_t* const (&table)[N]) {
  QStringList rows;
  rows.reserve(int(N));
  // fromUtf16 without a length reads up to the terminating zero and makes its own copy, so the
  // returned list does not depend on the table.
  for (const char16_t* row : table) rows.append(QString::fromUtf16(row));
  return rows;
}

// Clearing first makes a repeated fill replace the rows instead of doubling them. With
// ComboBoxPickList neither step emits a signal or chooses a row, so afterwards nothing is chosen
// and the calling fill function decides what is.
void FillRows(LocationPickLists::PickListControl& list, const QStringList& rows) {
  list.Clear();
  for (const QString& row : rows) list.AddItem(row);
}

}  // namespace

namespace LocationPickLists {

// Each call builds a new list, so a caller may change its result without affecting later fills.
QStringList FrenchRegions() { return Rows(kFrenchRegions); }
QStringList GermanStates() { return Rows(kGermanStates); }
QStringList CanadianProvinces() { return Rows(kCanadianProvinces); }
QStringList USStates() { return Rows(kUSStates); }
QStringList Countries() { return Rows(kCountries); }
QStringList Languages() { return Rows(kLanguages); }

// Ends with an empty text, which for ComboBoxPickList means row -1: the regions are offered but
// none is preselected. Clear has already emptied the text silently, so this last call changes
// nothing and reports nothing. A caller that must react to the emptied state does so itself, as
// LocationDialog::CountrySettingsCombo_Click does by validating after the fill.
void FillFrenchRegionList(PickListControl& list) {
  FillRows(list, FrenchRegions());
  list.SetText(QString());
}

void FillGermanStateList(PickListControl& list) {
  FillRows(list, GermanStates());
  list.SetText(QString());
}

void FillCanadianProvinceList(PickListControl& list) {
  FillRows(list, CanadianProvinces());
  list.SetText(QString());
}

void FillUSStateList(PickListControl& list) {
  FillRows(list, USStates());
  list.SetText(QString());
}

// Unlike the state fills, this one makes a choice, and a combo box reports it. In LocationDialog
// that runs the country handler, which fills the state list for kDefaultCountry; Form_Load
// therefore clears the state list after this call and sets the stored province only after the
// final country. If kDefaultCountry were no row, a choice-only list would refuse it and stay
// without a choice.
void FillCountryList(PickListControl& list) {
  FillRows(list, Countries());
  list.SetText(kDefaultCountry);
}

// Leaves even the blank first row unchosen, so a combo box has index -1 and emits no
// currentIndexChanged until the caller sets a text.
void FillLanguageList(PickListControl& list) {
  // Nobody's language is presumed: the caller chooses one.
  FillRows(list, Languages());
}

// Matches the country exactly, without trimming or case folding: "Canada" gets the provinces,
// while "canada" or the blank row " " falls to the last branch. Every branch ends with an empty
// state text, so a state of the previous country never survives the change; a caller restoring a
// stored state must set it after this call.
void FillStateListForCountry(const QString& countryText, PickListControl& stateList, CaptionControl& stateLabel,
                             const ResourceStringLookup& resourceString) {
  // This caption id stands for the countries without a table of their own; the four branches with
  // rows replace it.
  int caption = StrStateOrProvince;
  if (countryText == QLatin1String("Canada")) {
    FillCanadianProvinceList(stateList);
    caption = StrProvince;
  } else if (countryText == kDefaultCountry) {
    FillUSStateList(stateList);
    caption = StrState;
  } else if (countryText == QLatin1String("France")) {
    FillFrenchRegionList(stateList);
    caption = StrRegion;
  } else if (countryText == QLatin1String("Germany")) {
    FillGermanStateList(stateList);
    caption = StrState;
  } else {
    // No rows to offer, but an editable list still accepts a typed region, since its SetText and
    // typing do not require a matching row.
    stateList.Clear();
    stateList.SetText(QString());
  }
  // The caption is looked up last, so if the lookup throws, the list already fits the new country
  // and the label keeps its old text.
  stateLabel.SetCaption(resourceString(caption));
}

// The wrapper holds just a reference to the combo box, so it can end with this call while the rows
// stay in the widget. Passing it on picks the PickListControl overload, because ComboBoxPickList
// derives from that and is no QComboBox; the function does not call itself.
void FillFrenchRegionList(QComboBox& list) {
  ComboBoxPickList control(list);
  FillFrenchRegionList(control);
}

void FillGermanStateList(QComboBox& list) {
  ComboBoxPickList control(list);
  FillGermanStateList(control);
}

void FillCanadianProvinceList(QComboBox& list) {
  ComboBoxPickList control(list);
  FillCanadianProvinceList(control);
}

void FillUSStateList(QComboBox& list) {
  ComboBoxPickList control(list);
  FillUSStateList(control);
}

// A connected currentIndexChanged handler runs before this returns, because choosing the default
// row is not silenced as the filling is.
void FillCountryList(QComboBox& list) {
  ComboBoxPickList control(list);
  FillCountryList(control);
}

void FillLanguageList(QComboBox& list) {
  ComboBoxPickList control(list);
  FillLanguageList(control);
}

// Wraps both widgets for the duration of the call and leaves the country rule to the overload
// above, so the rule itself needs no Qt widget and works with any pair of controls.
void FillStateListForCountry(const QString& countryText, QComboBox& stateList, QLabel& stateLabel,
                             const ResourceStringLookup& resourceString) {
  ComboBoxPickList list(stateList);
  LabelCaption label(stateLabel);
  FillStateListForCountry(countryText, list, label, resourceString);
}

}  // namespace LocationPickLists
