// The location dialog: its window, the load step that decides whether it is
// needed, and the saving of a complete choice to both registry base keys and
// VKT.ini.
#include "ui/LocationDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <array>

#include "controls/FormKit.h"
#include "controls/LineControl.h"
#include "controls/Units.h"
#include "core/ConstantsModule.h"
#include "core/RegistryModule.h"
#include "core/StringTable.h"
#include "core/VbRuntime.h"
#include "engine/IniDefaults.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/Windows1252.h"
#include "platform/x11/WindowList.h"
#include "ui/ComboBoxPickList.h"
#include "ui/LocationPickLists.h"

namespace {

const QString NotFoundMarker = QStringLiteral("<NOTFOUND>");
const QString DialogCaption = QStringLiteral("Cirvanta 8 Setup");

// The window's inside: its outer size of 7440 x 5250 twips less a 3-pixel
// frame on every side; the window manager puts its title bar above. The
// finishing button's picture reaches down to 5100 twips, so nothing smaller
// would show it whole.
constexpr int ClientWidthPixels = 7440 / Units::TwipsPerPixel - 6;
constexpr int ClientHeightPixels = 5250 / Units::TwipsPerPixel - 6;

// The load step and the save carry on after a failing statement, so that
// one unreadable value or one unwritable copy never costs the others.
template <typename Statement>
void Ignoring(Statement&& statement) {
  try {
    statement();
  } catch (...) {
  }
}

QString ReadLocationValue(const QString& baseKey, const QString& name, const QString& fallback) {
  return Vb::Trim(
      RegistryModule::GetValueFromRegistry(baseKey + name, VarType::String, false, Variant(fallback)).AsString());
}

void StoreLocation(const QString& baseKey, const QString& country, const QString& state, const QString& language) {
  Ignoring([&] { RegistryModule::StoreStringInRegistry(baseKey + "Country", Variant(country), true, false); });
  Ignoring([&] { RegistryModule::StoreStringInRegistry(baseKey + "Province", Variant(state), true, false); });
  Ignoring([&] { RegistryModule::StoreStringInRegistry(baseKey + "Language", Variant(language), true, false); });
}

// The file's lines as bytes, whatever ends them (CR LF as written here, a
// lone LF or CR from a hand-edited file); no empty line after the last end.
QList<QByteArray> SplitIniLines(const QByteArray& bytes) {
  QList<QByteArray> lines;
  QByteArray current;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes.at(i);
    if (c != '\r' && c != '\n') {
      current.append(c);
      continue;
    }
    lines.append(current);
    current.clear();
    if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') ++i;
  }
  if (!current.isEmpty()) lines.append(current);
  return lines;
}

// VKT.ini also carries the installation's presets (server settings and
// others), so only the location lines are replaced: each in the place of
// the first line of its name, later lines of that name dropped (the import
// would ignore them, and a reader would take them for the location), and
// the missing ones appended in the order Country, Province, Language. The
// other lines keep their bytes. The names match without case because the
// registry values they import into do. A file without any write permission
// counts as read-only and is left alone; the new text replaces the file in
// one rename, so the presets are never lost half-way.
void RewriteIniLocationLines(const QString& country, const QString& state, const QString& language) {
  const std::array<std::pair<QString, QString>, 3> location = {{
      {QStringLiteral("Country"), country},
      {QStringLiteral("Province"), state},
      {QStringLiteral("Language"), language},
  }};
  const QString path = VirtualDrive::ToLinuxPath(ConstantsModule::GetIniFilePath());
  const QFileInfo info(path);
  QByteArray existing;
  if (info.exists()) {
    constexpr QFile::Permissions anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (!(info.permissions() & anyWrite)) return;
  }
  bool missing = false;
  if (const std::optional<QByteArray> bytes = IniDefaults::ReadIniFile(&missing))
    existing = *bytes;
  else if (!missing)
    return;

  const QByteArray lineEnd = QByteArrayLiteral("\r\n");
  auto locationLine = [&](size_t which) {
    return Windows1252::FromUnicode(location[which].first + u'=' + location[which].second) + lineEnd;
  };
  std::array<bool, 3> written{};
  QByteArray text;
  for (const QByteArray& line : SplitIniLines(existing)) {
    IniDefaults::IniEntry entry;
    size_t which = location.size();
    if (IniDefaults::ParseIniLine(Windows1252::ToUnicode(line), entry)) {
      for (size_t i = 0; i < location.size(); ++i)
        if (entry.Name.compare(location[i].first, Qt::CaseInsensitive) == 0) which = i;
    }
    if (which == location.size()) {
      text += line + lineEnd;
    } else if (!written[which]) {
      text += locationLine(which);
      written[which] = true;
    }
  }
  for (size_t i = 0; i < location.size(); ++i)
    if (!written[i]) text += locationLine(i);

  // The new file takes the place of whatever stands at the name (a link is
  // replaced, not written through) with the permissions the old file had.
  SafeFile::Replace(path, text, nullptr, SafeFile::WriteOptions{SafeFile::ModeOfRegularFile(path), false});
}

QPixmap ProgramFolderPicture(const QString& fileName) {
  return QPixmap(VirtualDrive::ToLinuxPath(ConstantsModule::GetProgramFolder() + fileName));
}

QComboBox* MakeCombo(QWidget* parent, double left, double top, double width, double height, bool editable) {
  auto* combo = new QComboBox(parent);
  FormKit::Place(combo, left, top, width, height);
  combo->setEditable(editable);
  if (editable) {
    // A typed state is taken as typed: no completion that would fill in a
    // row's text, and no new rows from the Enter key.
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
  }
  combo->setMaxVisibleItems(8);
  return combo;
}

}  // namespace

LocationDialog::LocationDialog(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(DialogCaption);
  setWindowIcon(QIcon(ProgramFolderPicture(QStringLiteral("VaskorIcon.png"))));
  setFixedSize(ClientWidthPixels, ClientHeightPixels);
  setAutoFillBackground(true);
  FormKit::SetRoles(this, {QPalette::Window}, Units::SystemButtonFace);
  setFont(Units::MakeFont(QStringLiteral("MS Sans Serif"), 8.25));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  CreateControls();
  Form_Load();
}

void LocationDialog::CreateControls() {
  Shape1 = new QWidget(this);
  FormKit::Place(Shape1, -30, 0, 6000, 885);
  Shape1->setAutoFillBackground(true);
  FormKit::SetRoles(Shape1, {QPalette::Window}, Units::SystemWindowBackground);

  Image3 =
      FormKit::MakePicture(this, 4455, 0, 3000, 870, ProgramFolderPicture(QStringLiteral("LocationHeader.png")), true);

  // The labels keep the window's colours.
  auto look = [](const QFont& font, Qt::Alignment align) {
    FormKit::LabelLook look;
    look.font = font;
    look.text.reset();
    look.align = align;
    return look;
  };
  const FormKit::LabelLook heading = look(Units::MakeFont(QStringLiteral("Tahoma"), 8.25, true), Qt::AlignLeft);
  const FormKit::LabelLook text = look(Units::MakeFont(QStringLiteral("Tahoma"), 8.25), Qt::AlignLeft);
  const FormKit::LabelLook caption = look(Units::MakeFont(QStringLiteral("Arial"), 9, true), Qt::AlignRight);
  Label2 = FormKit::MakeLabel(this, 285, 180, 4020, 450, heading,
                              QStringLiteral("Select Server and Language for Vaskor Utility"));
  Label1 = FormKit::MakeLabel(this, 390, 1020, 6705, 615, text,
                              QStringLiteral("Please select your country and state/province/region to allow the "
                                             "Vaskor Utility to locate the optimal server.  This information may "
                                             "also be used to send region-specific notifications."));
  CountrySettingsLbl = FormKit::MakeLabel(this, 675, 1710, 1725, 225, caption);
  CountrySettingsCombo = MakeCombo(this, 2610, 1680, 4035, 315, false);
  StateProvSettingsLbl = FormKit::MakeLabel(this, 705, 2145, 1710, 225, caption);
  StateSettingsCombo = MakeCombo(this, 2625, 2145, 4020, 315, true);
  Label4 = FormKit::MakeLabel(this, 345, 3000, 6735, 885, text,
                              QStringLiteral("Occasionally we will use the Vaskor Utility to send messages to "
                                             "customers (for example to notify you when your account is about to "
                                             "expire).  Please select the language that you would prefer to "
                                             "recieve these messages in.  Please note that we cannot guarantee "
                                             "support for all languages."));
  LanguageSettingsLbl = FormKit::MakeLabel(this, 435, 4005, 1965, 225, caption);
  LanguageSettingsCombo = MakeCombo(this, 2610, 4005, 4065, 315, false);

  // An etched separator: a dark line with a light one just below it.
  Line2 = new LineControl(this, -105, 4590, 7500, 4590, 1, Units::SystemGrayText);
  Line1 = new LineControl(this, -180, 4605, 7425, 4605, 1, Units::System3DLight);

  Image2 = FormKit::MakePicture(this, 6105, 4770, 1125, 330, ProgramFolderPicture(QStringLiteral("LocationButton.png")),
                                true);
  Label5 = FormKit::MakeLabel(this, 6255, 4815, 825, 210, look(font(), Qt::AlignHCenter), QStringLiteral("Next >"));
  Label5->installEventFilter(this);
  SetLabel5ForeColor(Units::SystemGrayText);

  // Choices made by code (the fills and the load step) run the same
  // handling as the user's, so a location completed while loading is saved.
  connect(CountrySettingsCombo, &QComboBox::currentIndexChanged, this, [this] { CountrySettingsCombo_Click(); });
  connect(StateSettingsCombo, &QComboBox::editTextChanged, this, [this] { ValidateAndSaveLocation(); });
  connect(StateSettingsCombo, &QComboBox::activated, this, [this] { ValidateAndSaveLocation(); });
  connect(LanguageSettingsCombo, &QComboBox::currentIndexChanged, this, [this] { ValidateAndSaveLocation(); });
}

void LocationDialog::Form_Load() {
  using ConstantsModule::MachineBaseKey;
  using ConstantsModule::UserBaseKey;
  QString country = NotFoundMarker;
  QString province;
  QString language;
  Ignoring([&] { country = ReadLocationValue(UserBaseKey, QStringLiteral("Country"), NotFoundMarker); });
  Ignoring([&] { province = ReadLocationValue(UserBaseKey, QStringLiteral("Province"), QString()); });
  Ignoring([&] { language = ReadLocationValue(UserBaseKey, QStringLiteral("Language"), QString()); });
  if (country == NotFoundMarker) {
    Ignoring([&] { country = ReadLocationValue(MachineBaseKey, QStringLiteral("Country"), country); });
    Ignoring([&] { province = ReadLocationValue(MachineBaseKey, QStringLiteral("Province"), province); });
    Ignoring([&] { language = ReadLocationValue(MachineBaseKey, QStringLiteral("Language"), language); });
  }

  // The marker counts as a value here: a location without a country but
  // with the rest is not asked for again.
  if (!country.isEmpty() && !province.isEmpty() && !language.isEmpty()) {
    quited = true;
    return;
  }
  if (country == NotFoundMarker && province.isEmpty() && language.isEmpty()) allblank = true;

  Ignoring([] { StringTable::LoadStringTable(); });
  Ignoring([&] { CountrySettingsLbl->setText(StringTable::LoadedString(StrCountry)); });
  Ignoring([&] { StateProvSettingsLbl->setText(StringTable::LoadedString(StrStateOrProvince)); });
  Ignoring([&] { LanguageSettingsLbl->setText(StringTable::LoadedString(StrLanguage)); });

  ComboBoxPickList countryList(*CountrySettingsCombo);
  ComboBoxPickList stateList(*StateSettingsCombo);
  ComboBoxPickList languageList(*LanguageSettingsCombo);
  Ignoring([&] { LocationPickLists::FillCountryList(countryList); });
  Ignoring([&] { stateList.Clear(); });
  Ignoring([&] { LocationPickLists::FillLanguageList(languageList); });

  // A stored value that is no row leaves the blank country row and
  // "English"; an empty one cannot choose a row of a choice-only list.
  Ignoring([&] { countryList.SetText(QStringLiteral(" ")); });
  Ignoring([&] {
    if (!country.isEmpty()) countryList.SetText(country);
  });
  Ignoring([&] { stateList.SetText(province); });
  Ignoring([&] { languageList.SetText(QStringLiteral("English")); });
  Ignoring([&] {
    if (!language.isEmpty()) languageList.SetText(language);
  });

  Ignoring([&] {
    WindowList::Current().SetZOrder(static_cast<quint32>(winId()), ZOrder::Topmost);
    setFocus();
  });
}

void LocationDialog::ValidateAndSaveLocation() {
  const QString country = Vb::Trim(CountrySettingsCombo->currentText());
  const QString state = Vb::Trim(StateSettingsCombo->currentText());
  const QString language = Vb::Trim(LanguageSettingsCombo->currentText());
  AllFilled = !country.isEmpty() && !state.isEmpty() && !language.isEmpty();
  if (!AllFilled) {
    SetLabel5ForeColor(Units::SystemGrayText);
    return;
  }
  StoreLocation(ConstantsModule::MachineBaseKey, country, state, language);
  Ignoring([&] { RewriteIniLocationLines(country, state, language); });
  StoreLocation(ConstantsModule::UserBaseKey, country, state, language);
  SetLabel5ForeColor(Units::SystemButtonText);
}

void LocationDialog::CountrySettingsCombo_Click() {
  // The rule empties the state, so a change of country alone never saves.
  LocationPickLists::FillStateListForCountry(CountrySettingsCombo->currentText(), *StateSettingsCombo,
                                             *StateProvSettingsLbl);
  ValidateAndSaveLocation();
}

void LocationDialog::Label5_Click() {
  ValidateAndSaveLocation();
  if (AllFilled) quited = true;
}

void LocationDialog::SetLabel5ForeColor(quint32 colour) { FormKit::SetRoles(Label5, {QPalette::WindowText}, colour); }

void LocationDialog::closeEvent(QCloseEvent* event) {
  // There is no cancel: the only way out is a complete location. Closed
  // with everything given (and so saved), the dialog is finished as by its
  // button; otherwise the start-up would wait for a window nobody sees.
  if (!AllFilled) {
    event->ignore();
    return;
  }
  quited = true;
  event->accept();
}

bool LocationDialog::eventFilter(QObject* watched, QEvent* event) {
  // A label's click: the left button let go over it.
  if (watched == Label5 && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && Label5->rect().contains(mouse->position().toPoint())) {
      Label5_Click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
