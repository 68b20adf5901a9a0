// A Qt label as the caption of a pick list (the state label that the country
// rule renames).
#pragma once
#include <QLabel>

#include "ui/LocationPickLists.h"

class LabelCaption : public LocationPickLists::CaptionControl {
 public:
  explicit LabelCaption(QLabel& label) : label_(label) {}
  void SetCaption(const QString& caption) override { label_.setText(caption); }

 private:
  QLabel& label_;
};
