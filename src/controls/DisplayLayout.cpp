// The display box's layout and word wrap.
#include "controls/DisplayLayout.h"

#include <algorithm>

namespace DisplayLayout {
namespace {

const QString Br = QStringLiteral("<br>");

// Steps shared by every cell that is drawn as it stands (not split): record
// its box, draw its background and its text or picture, and apply the
// background flags to what the caller continues from.
CellResult Finish(double x, double y, DisplayCell& cell, const QString& text, double right, double bottom,
                  double nextY, QVector<DisplayDrawOp>* ops) {
  cell.X1 = static_cast<float>(x);
  cell.Y1 = static_cast<float>(y);
  cell.X2 = static_cast<float>(right);
  cell.Y2 = static_cast<float>(bottom);
  if (ops) {
    const QRectF box(QPointF(x, y), QPointF(right, bottom));
    if (!cell.BackTransparent) ops->push_back({DisplayDrawOp::Background, box, QString(), cell});
    ops->push_back({cell.IsImage ? DisplayDrawOp::Picture : DisplayDrawOp::Text, box, text, cell});
  }
  if (cell.IsBackgroundX) right = x;
  if (cell.IsBackgroundY) bottom = y;
  return {right, bottom, nextY};
}

CellResult DrawCellImpl(double x, double y, DisplayCell& cell, double U, const DisplayMeasurer& m,
                        QVector<DisplayDrawOp>* ops, bool drawWhole);

CellResult Split(double x, double y, DisplayCell& cell, const QString& text, double right, double bottom, int k,
                 double U, const DisplayMeasurer& m, QVector<DisplayDrawOp>* ops) {
  // b: how many characters stay on the current line.
  qsizetype b;
  if (!(right > U)) {
    b = 1000000;  // split only for the "<br>"
  } else {
    qsizetype last = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] != QLatin1Char(' ')) continue;
      const qsizetype p = i + 1;
      if (x + m.TextWidth(cell, text.left(p)) >= U) break;
      last = p;
    }
    b = last;
  }
  if (k >= 0 && k < b) b = k;

  bool firstWhole = false;
  if (b == 0 && !text.startsWith(Br)) {
    // The first word alone is wider than the room left: it stays on this
    // line and runs past the edge.
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (k >= 0 && (space < 0 || k < space))
      b = k;
    else if (space >= 0)
      b = space + 1;
    else
      return Finish(x, y, cell, text, right, bottom, y, ops);
    firstWhole = true;
  }

  DisplayCell first = cell;
  first.Text = text.left(b);
  DisplayCell second = cell;
  second.Text = text.mid(b);  // a "<br>" at the break goes with the second part and is dropped there
  const CellResult f = DrawCellImpl(x, y, first, U, m, ops, firstWhole);
  const CellResult r = DrawCellImpl(x, f.bottom, second, U, m, ops, false);

  double resRight = r.right;
  double resBottom = r.bottom;
  cell.X1 = static_cast<float>(x);
  cell.Y1 = static_cast<float>(y);
  cell.X2 = static_cast<float>(U);
  cell.Y2 = static_cast<float>(r.bottom);
  if (cell.IsBackgroundX) resRight = x;
  if (cell.IsBackgroundY) resBottom = y;
  return {resRight, resBottom, r.nextY};
}

CellResult DrawCellImpl(double x, double y, DisplayCell& cell, double U, const DisplayMeasurer& m,
                        QVector<DisplayDrawOp>* ops, bool drawWhole) {
  const double nextY = y;
  // The text is worked on as a copy: the stored cell keeps its text, so that
  // every paint of the same content looks the same.
  QString text = cell.Text;
  if (!cell.IsImage) text.replace(QLatin1String("\r\n"), Br);
  if (text.startsWith(Br)) text.remove(0, Br.size());  // a leading "<br>" never breaks a line

  if (cell.IsImage) {
    const QSizeF size = m.PictureSize(text).value_or(QSizeF(0, 0));
    const double w = size.width() / PictureHiMetricPerTwip;
    const double h = size.height() / PictureHiMetricPerTwip;
    return Finish(x, y, cell, text, x + w, y + h, nextY, ops);
  }

  const double bottom = y + m.TextHeight(cell, QStringLiteral("|") + text);
  const double right = x + m.TextWidth(cell, text);
  const int k = static_cast<int>(text.indexOf(Br));
  if (!drawWhole && (right > U || k >= 0)) return Split(x, y, cell, text, right, bottom, k, U, m, ops);
  return Finish(x, y, cell, text, right, bottom, nextY, ops);
}

}  // namespace

CellResult DrawCell(double x, double y, DisplayCell& cell, double usableWidth, const DisplayMeasurer& measurer,
                    QVector<DisplayDrawOp>* ops) {
  return DrawCellImpl(x, y, cell, usableWidth, measurer, ops, false);
}

RowResult DrawRow(double x, double y, DisplayRow& row, double usableWidth, const DisplayMeasurer& measurer,
                  QVector<DisplayDrawOp>* ops) {
  double bottom = y;
  for (DisplayCell& cell : row.Cells) {
    const CellResult c = DrawCell(x, y, cell, usableWidth, measurer, ops);
    x = c.right;
    y = c.nextY;
    if (c.bottom > bottom) bottom = c.bottom;
  }
  if (row.Cells.isEmpty()) bottom = y + EmptyRowHeight;
  return {x, bottom};
}

void PaintRows(QVector<DisplayRow>& rows, double scrollPos, double usableWidth, const DisplayMeasurer& measurer,
               QVector<DisplayDrawOp>* ops) {
  double y = -scrollPos;
  for (DisplayRow& row : rows) y = DrawRow(0, y, row, usableWidth, measurer, ops).bottom;
}

double GetRowBottom(const QVector<DisplayRow>& rows, int n) {
  if (n < 0) return 0;
  double bottom = -100000;
  for (const DisplayCell& cell : rows[n].Cells) bottom = std::max(bottom, static_cast<double>(cell.Y2));
  return bottom;
}

std::optional<double> UpdateScrollRange(const QVector<DisplayRow>& rows, double paintScrollPos, double boxHeight) {
  if (rows.isEmpty()) return std::nullopt;
  // Trailing empty rows do not count: the last row with cells measures the content.
  int n = static_cast<int>(rows.size()) - 1;
  while ((rows[n].Cells.isEmpty() || GetRowBottom(rows, n) <= 0) && n > 0) --n;
  const double bottom = GetRowBottom(rows, n);
  if (bottom > 0) return bottom + paintScrollPos - boxHeight;
  return 0.0;
}

}  // namespace DisplayLayout
