// The first-run dialog that asks for the user's country, state (province,
// region) and preferred language. It is created at every start; its load
// step reads what is stored and decides whether it is needed at all. Every
// complete choice is saved at once, under both registry base keys and as
// the location lines of VKT.ini, so the location is kept even when the
// program ends while the dialog is open. The dialog never closes itself:
// it raises `quited` and the start-up, which pumps events until then,
// discards it.
#pragma once
#include <QWidget>

class QComboBox;
class QLabel;
class LineControl;

class LocationDialog : public QWidget {
  Q_OBJECT
 public:
  // Builds the window (not shown) and runs the load step.
  explicit LocationDialog(QWidget* parent = nullptr);

  // The dialog is finished: everything was stored already, the user
  // completed it, or the start-up found it not needed.
  bool quited = false;
  // Nothing of the location was stored anywhere when the dialog loaded.
  bool allblank = false;

  // Saves the three choices when all are given (every change and the click
  // on Label5 come here); Label5 shows by its colour whether they are.
  void ValidateAndSaveLocation();

  // The controls, by the names the rest of the program and the tests use.
  QWidget* Shape1 = nullptr;
  QLabel* Image3 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* CountrySettingsLbl = nullptr;
  QComboBox* CountrySettingsCombo = nullptr;
  QLabel* StateProvSettingsLbl = nullptr;
  QComboBox* StateSettingsCombo = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* LanguageSettingsLbl = nullptr;
  QComboBox* LanguageSettingsCombo = nullptr;
  LineControl* Line2 = nullptr;
  LineControl* Line1 = nullptr;
  QLabel* Image2 = nullptr;
  // The finishing button: "Next >" for the installer, "OK" otherwise.
  QLabel* Label5 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void Form_Load();
  void CountrySettingsCombo_Click();
  void Label5_Click();
  void SetLabel5ForeColor(quint32 colour);

  // Country, state and language are all given.
  bool AllFilled = false;
};
