// A Qt combo box seen as a pick-list control, with the behaviour the
// location questions rely on: clearing and adding rows are no choice (Qt
// would otherwise choose the first row added to an empty list), setting the
// text of a choice-only list chooses that row as a user's choice would and
// fails for a text that is no row, and setting the text of an editable list
// changes its text as typing would.
#pragma once
#include "ui/LocationPickLists.h"

class QComboBox;

class ComboBoxPickList : public LocationPickLists::PickListControl {
 public:
  explicit ComboBoxPickList(QComboBox& combo);
  void Clear() override;
  void AddItem(const QString& row) override;
  bool SetText(const QString& text) override;
  QString Text() const override;

 private:
  QComboBox& combo_;
};
