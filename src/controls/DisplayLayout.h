// How the display box lays out and paints its rows: cells left to right and
// top to bottom from the scroll position, text wrapped at spaces and at
// "<br>" marks (a carriage return and line feed in a text counts as "<br>"),
// background boxes, pictures, and each cell's box recorded for the click and
// pointer tests; then whether the content overflows the box.
//
// The layout is a function of the rows, the scroll position, the usable
// width and a measurer; it writes only the cells' recorded boxes and hands
// back what is to be drawn, so it runs the same with or without a painter.
// All coordinates are twips in the box's coordinate space.
#pragma once
#include <QRectF>
#include <QSizeF>
#include <QVector>
#include <optional>

#include "controls/DisplayCell.h"

class DisplayMeasurer {
 public:
  virtual ~DisplayMeasurer() = default;
  // Width and height in twips of a one-line text in the cell's font.
  virtual double TextWidth(const DisplayCell& font, const QString& text) const = 0;
  virtual double TextHeight(const DisplayCell& font, const QString& text) const = 0;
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

struct CellResult {
  double right, bottom, nextY;
};
struct RowResult {
  double right, bottom;
};

// Paints every row from y = -scrollPos; ops (when given) collects what is to
// be drawn in order.
void PaintRows(QVector<DisplayRow>& rows, double scrollPos, double usableWidth, const DisplayMeasurer& measurer,
               QVector<DisplayDrawOp>* ops);
RowResult DrawRow(double x, double y, DisplayRow& row, double usableWidth, const DisplayMeasurer& measurer,
                  QVector<DisplayDrawOp>* ops);
CellResult DrawCell(double x, double y, DisplayCell& cell, double usableWidth, const DisplayMeasurer& measurer,
                    QVector<DisplayDrawOp>* ops);
// The largest recorded bottom of row n's cells; -100000 for a row without
// cells, 0 for n below 0.
double GetRowBottom(const QVector<DisplayRow>& rows, int n);
// How far the painted content reaches below the box: none when there are no
// rows (the bar stays as it is); a value above 0 means the bar is needed and
// is the largest scroll position; 0 or less means it is not.
std::optional<double> UpdateScrollRange(const QVector<DisplayRow>& rows, double paintScrollPos, double boxHeight);
}  // namespace DisplayLayout
