// How the display box lays out its rows: cells left to right and top to
// bottom, text wrapped at spaces and at "<br>" marks (a carriage return and
// line feed in a text counts as "<br>"), background boxes and pictures, and
// each cell's box for the click and pointer tests; then whether the content
// overflows the box.
//
// The layout is a function of the rows, the usable width and a measurer
// (fonts and pictures), in content coordinates: y = 0 is the top of the
// first row. The box computes it once per change of what it depends on and
// reuses it for every paint, scroll and hit test: a scroll position only
// moves it up (RecordBoxes writes the cells' boxes as drawn at that
// position), and a paint draws only the pieces that meet the painted area.
//
// The wrap measures each line's candidates on their own, exactly as texts of
// their own, but never the whole rest of a long text: a rest is known to be
// wider than the room once a part of it is wider by a clear margin, and the
// break is found by a search over the line's spaces (the width of a text
// ending in a space grows with every word added to it). So a text costs time
// in proportion to its length, not to its length times its lines.
// All coordinates are twips.
#pragma once
#include <QRectF>
#include <QSizeF>
#include <QVector>
#include <optional>
#include <utility>

#include "controls/DisplayCell.h"

class DisplayMeasurer {
 public:
  virtual ~DisplayMeasurer() = default;
  // Width in twips of a one-line text in the cell's font.
  virtual double TextWidth(const DisplayCell& font, const QString& text) const = 0;
  // Width in twips of one character on its own, used only to guess where a
  // line will break before the candidates are measured.
  virtual double CharWidth(const DisplayCell& font, QChar c) const { return TextWidth(font, QString(c)); }
  // Height in twips of one line in the cell's font.
  virtual double LineHeight(const DisplayCell& font) const = 0;
  // The picture's natural size in hundredths of a millimetre; none when no
  // picture of that name is registered.
  virtual std::optional<QSizeF> PictureSize(const QString& name) const = 0;
};

// One thing to draw: a background box, a text at the box's top left, or a
// picture scaled into the box.
struct DisplayDrawOp {
  enum Kind { Background, Text, Picture };
  Kind kind;
  QRectF box;
  QString text;  // the text, or the picture's name
  DisplayCell style;
};

namespace DisplayLayout {
// Twips of a picture per hundredth of a millimetre of its natural size: the
// display draws pictures slightly smaller than 2540/1440 would.
constexpr double PictureHiMetricPerTwip = 1.82;
constexpr double EmptyRowHeight = 240;

struct Box {
  double x1, y1, x2, y2;
};

// One piece to draw, in content coordinates, of cell `cell` of row `row`.
struct Piece {
  DisplayDrawOp::Kind kind;
  Box box;
  QString text;
  int row, cell;
};

struct Layout {
  QVector<Piece> pieces;    // in drawing order
  QVector<double> reach;    // reach[i]: the lowest bottom of pieces 0 to i
  bool topsInOrder = true;  // no piece starts above the one before it
  QVector<Box> cellBoxes;   // each cell's box, row after row
  QVector<int> firstCell;   // each row's first entry in cellBoxes
  // The pieces [first, last) that can meet the band from top to bottom.
  std::pair<qsizetype, qsizetype> Meeting(double top, double bottom) const;
};

Layout LayOut(const QVector<DisplayRow>& rows, double usableWidth, const DisplayMeasurer& measurer);
// Writes each cell's box as drawn with the content scrolled up by scrollPos.
void RecordBoxes(QVector<DisplayRow>& rows, const Layout& layout, double scrollPos);
// Lays out, records the boxes at scrollPos and, when ops is given, lists
// everything to be drawn in box coordinates, in order.
void PaintRows(QVector<DisplayRow>& rows, double scrollPos, double usableWidth, const DisplayMeasurer& measurer,
               QVector<DisplayDrawOp>* ops);
// The largest recorded bottom of row n's cells; -100000 for a row without
// cells, 0 for n below 0.
double GetRowBottom(const QVector<DisplayRow>& rows, int n);
// How far the painted content reaches below the box: none when there are no
// rows (the bar stays as it is); a value above 0 means the bar is needed and
// is the largest scroll position; 0 or less means it is not.
std::optional<double> UpdateScrollRange(const QVector<DisplayRow>& rows, double paintScrollPos, double boxHeight);
}  // namespace DisplayLayout
