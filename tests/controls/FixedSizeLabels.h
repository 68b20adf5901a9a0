// The text labels of a window that would lay their lines out at the
// toolkit's line height instead of the Windows text height of their font:
// every word-wrapped, top-aligned label of every window must be a
// plain-text DesignLabel, or texts written for a label's height overflow it.
#pragma once
#include <QLabel>
#include <QStringList>

#include "controls/DesignLabel.h"

inline QStringList LabelsAtTheToolkitLineHeight(const QWidget& window) {
  QStringList found;
  for (const QLabel* label : window.findChildren<const QLabel*>()) {
    if (!label->wordWrap() || !(label->alignment() & Qt::AlignTop)) continue;
    if (dynamic_cast<const DesignLabel*>(label) && label->textFormat() == Qt::PlainText) continue;
    found << (label->objectName().isEmpty() ? label->text() : label->objectName());
  }
  return found;
}
