// Drop-down list semantics on QComboBox for the pick lists.
#include "ui/ComboBoxPickList.h"

#include <QComboBox>
#include <QSignalBlocker>

ComboBoxPickList::ComboBoxPickList(QComboBox& combo) : combo_(combo) {}

void ComboBoxPickList::Clear() {
  // Emptying the list is not a choice: the owner's choice and text handling
  // must not run for the rows going away.
  const QSignalBlocker quiet(combo_);
  combo_.clear();
  if (combo_.isEditable()) combo_.clearEditText();
}

void ComboBoxPickList::AddItem(const QString& row) {
  const QSignalBlocker quiet(combo_);
  const int chosen = combo_.currentIndex();
  const QString text = combo_.currentText();
  combo_.addItem(row);
  if (combo_.currentIndex() != chosen) combo_.setCurrentIndex(chosen);
  if (combo_.isEditable() && combo_.currentText() != text) combo_.setEditText(text);
}

bool ComboBoxPickList::SetText(const QString& text) {
  const int row = text.isEmpty() ? -1 : combo_.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (combo_.isEditable()) {
    // The row follows the text silently; only the text change is reported,
    // once, as if the text had been typed.
    const QString before = combo_.currentText();
    {
      const QSignalBlocker quiet(combo_);
      combo_.setCurrentIndex(row);
      combo_.setEditText(before);
    }
    combo_.setEditText(text);
    return true;
  }
  if (row < 0 && !text.isEmpty()) return false;
  combo_.setCurrentIndex(row);
  return true;
}

QString ComboBoxPickList::Text() const { return combo_.currentText(); }
