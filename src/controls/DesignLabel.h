// A word-wrapped plain-text label of fixed size that lays its lines out as
// the window's design did: one line is the font's ascent plus its descent,
// each rounded to whole pixels (the Windows text height), without the extra
// leading the toolkit adds. Texts written for a label's height then fit it,
// where the toolkit's taller lines would push the last line out of it.
#pragma once
#include <QLabel>

class DesignLabel : public QLabel {
 public:
  explicit DesignLabel(QWidget* parent = nullptr);

  // Pixels from one line's top to the next one's in this font.
  static int LineHeight(const QFont& font);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
