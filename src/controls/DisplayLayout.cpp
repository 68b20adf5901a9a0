// The display box's layout and word wrap.
#include "controls/DisplayLayout.h"

#include <algorithm>
#include <array>

namespace DisplayLayout {
namespace {

const QString Br = QStringLiteral("<br>");

struct CellResult {
  double right, bottom, nextY;
};

// Lays out one cell after another. A text cell is worked on as its text
// with "\r\n" read as "<br>" and its spaces and marks found once; the stored
// cell keeps its text, so that every layout of the same content is the same.
class Builder {
 public:
  Builder(double usableWidth, const DisplayMeasurer& measurer, Layout& out)
      : U_(usableWidth), m_(measurer), out_(out) {}

  CellResult Cell(double x, double y, const DisplayCell& cell, int row, int index, Box* recorded) {
    cell_ = &cell;
    row_ = row;
    index_ = index;
    if (cell.IsImage) {
      QString name = cell.Text;
      if (name.startsWith(Br)) name.remove(0, Br.size());
      const QSizeF size = m_.PictureSize(name).value_or(QSizeF(0, 0));
      const double w = size.width() / PictureHiMetricPerTwip;
      const double h = size.height() / PictureHiMetricPerTwip;
      Finish(DisplayDrawOp::Picture, {x, y, x + w, y + h}, name, recorded);
      return {cell.IsBackgroundX ? x : x + w, cell.IsBackgroundY ? y : y + h, y};
    }
    text_ = cell.Text;
    if (text_.contains(QLatin1Char('\r'))) text_.replace(QLatin1String("\r\n"), Br);
    spaces_.clear();
    breaks_.clear();
    for (qsizetype i = 0; i < text_.size(); ++i)
      if (text_[i] == QLatin1Char(' ')) spaces_.push_back(i);
    for (qsizetype i = text_.indexOf(Br); i >= 0; i = text_.indexOf(Br, i + Br.size())) breaks_.push_back(i);
    lineHeight_ = m_.LineHeight(cell);
    recent_.fill({-1, -1, 0});
    probe_ = MinProbe;
    return Segment(x, y, 0, text_.size(), false, recorded);
  }

 private:
  static constexpr qsizetype MinProbe = 64;  // a rest this long is measured whole first

  // The part [s, end) of the text drawn from (x, y0): each turn of the loop
  // is one line; a line that breaks draws its first part (a text of its
  // own, which may itself break) and goes on with the rest one line lower.
  // The cell's box, when recorded: its own drawn box when it did not break,
  // else from x to the right edge and down to the bottom of its rest.
  CellResult Segment(double x, double y0, qsizetype s, qsizetype end, bool drawWhole, Box* recorded) {
    const bool bgX = cell_->IsBackgroundX;
    const bool bgY = cell_->IsBackgroundY;
    double y = y0;
    double secondLineY = y0;
    for (int line = 0;; ++line) {
      if (line == 1) secondLineY = y;
      if (StartsWithBreak(s, end)) s += Br.size();  // a leading "<br>" never breaks a line
      const qsizetype k = FirstBreak(s, end);
      std::optional<double> width;
      qsizetype b = -1;  // characters that stay on this line; -1: the rest is drawn as it stands
      bool firstWhole = false;
      if (drawWhole) {
        width = Width(s, end);
      } else if (k >= 0 && FitsToSpaceAfter(x, s, end, k)) {
        b = k;  // whatever the width of the rest: the text before the mark stays
      } else {
        // A rest longer than a line is first searched for its break, which
        // usually also shows that it does not fit.
        const qsizetype len = end - s;
        std::optional<qsizetype> last;
        bool over = false;
        width = Known(s, end);
        if (!width && len > probe_) {
          last = LastFittingSpace(x, s, end);
          // The text up to that space begins the rest and ends in a space:
          // the rest, with at least one more letter, can come out narrower
          // only by the rounding to whole pixels (the kerning of the space
          // with that letter is smaller than the letter), so a quarter of a
          // line more than the room proves that the rest is too wide.
          over = stopWidth_ && x + *stopWidth_ > U_ + lineHeight_ / 4;
        }
        if (!over) {
          if (!width) width = WidthUnlessOver(x, s, end, stopLength_ + 24);
          over = !width || x + *width > U_;
        }
        if (over || k >= 0) {
          b = !over ? 1000000 : last ? *last : LastFittingSpace(x, s, end);
          if (k >= 0 && k < b) b = k;
          if (b == 0 && !StartsWithBreak(s, end)) {
            // The first word alone is wider than the room left: it stays on
            // this line and runs past the edge.
            const qsizetype space = FirstSpace(s, end);
            if (k >= 0 && (space < 0 || k < space))
              b = k;
            else if (space >= 0)
              b = space + 1;
            else
              b = -1;
            firstWhole = b >= 0;
          }
        }
      }
      if (b < 0) {
        const double w = width ? *width : Width(s, end);
        Finish(DisplayDrawOp::Text, {x, y, x + w, y + lineHeight_}, text_.mid(s, end - s),
               line == 0 ? recorded : nullptr);
        if (line > 0 && recorded) *recorded = {x, y0, U_, bgY ? secondLineY : y + lineHeight_};
        return {bgX ? x : x + w, bgY ? y0 : y + lineHeight_, y};
      }
      const CellResult first = Segment(x, y, s, s + b, firstWhole, nullptr);
      probe_ = std::max(MinProbe, b + b / 4 + 8);
      s += b;  // a "<br>" at the break starts the rest and is dropped there
      y = first.bottom;
      drawWhole = false;
    }
  }

  void Finish(DisplayDrawOp::Kind kind, const Box& box, const QString& text, Box* recorded) {
    if (recorded) *recorded = box;
    if (!cell_->BackTransparent) Add(DisplayDrawOp::Background, box, QString());
    Add(kind, box, text);
  }

  void Add(DisplayDrawOp::Kind kind, const Box& box, const QString& text) {
    if (!out_.pieces.isEmpty() && box.y1 < out_.pieces.last().box.y1) out_.topsInOrder = false;
    out_.reach.push_back(out_.reach.isEmpty() ? box.y2 : std::max(out_.reach.last(), box.y2));
    out_.pieces.push_back({kind, box, text, row_, index_});
  }

  // The widths measured last are kept: the break search has measured the
  // text that stays on the line, which is then drawn.
  double Width(qsizetype s, qsizetype end) {
    if (const std::optional<double> w = Known(s, end)) return *w;
    const double w = m_.TextWidth(*cell_, text_.mid(s, end - s));
    recent_[next_] = {s, end, w};
    next_ = (next_ + 1) % Recent;
    return w;
  }
  std::optional<double> Known(qsizetype s, qsizetype end) const {
    for (const Measured& m : recent_)
      if (m.s == s && m.end == end) return m.width;
    return std::nullopt;
  }

  bool StartsWithBreak(qsizetype s, qsizetype end) const {
    return end - s >= Br.size() && QStringView(text_).mid(s, Br.size()) == Br;
  }
  // The first "<br>" wholly inside [s, end), from s; -1 when there is none.
  qsizetype FirstBreak(qsizetype s, qsizetype end) const {
    const auto it = std::lower_bound(breaks_.begin(), breaks_.end(), s);
    return it != breaks_.end() && *it + Br.size() <= end ? *it - s : -1;
  }
  qsizetype FirstSpace(qsizetype s, qsizetype end) const {
    const auto it = std::lower_bound(spaces_.begin(), spaces_.end(), s);
    return it != spaces_.end() && *it < end ? *it - s : -1;
  }

  // Whether the text up to and with the first space after the mark at k
  // still fits: then every space before it fits too, and the line ends at
  // the mark whether or not the rest is wider than the room.
  bool FitsToSpaceAfter(double x, qsizetype s, qsizetype end, qsizetype k) {
    const auto it = std::lower_bound(spaces_.begin(), spaces_.end(), s + k);
    if (it == spaces_.end() || *it >= end) return false;
    return x + Width(s, *it + 1) < U_;
  }

  // The width of [s, end) when the text fits or may fit; none when a part
  // of it is already wider than the room by more than any mark-up of the
  // font (kerning, joined letters, rounding) could take back.
  std::optional<double> WidthUnlessOver(double x, qsizetype s, qsizetype end, qsizetype from) {
    const double margin = 2 * lineHeight_;
    for (qsizetype n = std::max(from, probe_);; n *= 2) {
      if (n >= end - s) return Width(s, end);
      qsizetype cut = s + n;
      if (text_[cut - 1].isHighSurrogate()) ++cut;
      if (x + Width(s, cut) > U_ + margin) return std::nullopt;
    }
  }

  // The scan of the spaces from the left: the text up to the last space
  // after which it still fits (0 when none does). The first space at which
  // it no longer fits is searched for from a guess, so that usually the two
  // texts on either side of the break are all that is measured.
  qsizetype LastFittingSpace(double x, qsizetype s, qsizetype end) {
    const auto a = std::lower_bound(spaces_.begin(), spaces_.end(), s);
    const auto z = std::lower_bound(a, spaces_.end(), end);
    const qsizetype n = z - a;
    stopWidth_.reset();
    stopLength_ = 0;
    if (n == 0) return 0;
    auto stops = [&](qsizetype j) { return x + Width(s, a[j] + 1) >= U_; };
    qsizetype lo = -1, hi = n;  // spaces up to lo fit; from hi on they do not
    // The guess: where the widths of the letters on their own add up to the room.
    qsizetype g = n - 1;
    double guessed = x;
    for (qsizetype j = 0, pos = s; j < n; ++j) {
      for (; pos <= a[j]; ++pos) guessed += m_.CharWidth(*cell_, text_[pos]);
      if (guessed >= U_) {
        g = j;
        break;
      }
    }
    if (stops(g)) {
      hi = g;
      for (qsizetype step = 1; hi - lo > 1; step *= 2) {
        const qsizetype j = std::max(hi - step, lo + 1);
        if (!stops(j)) {
          lo = j;
          break;
        }
        hi = j;
      }
    } else {
      lo = g;
      for (qsizetype step = 1; hi - lo > 1; step *= 2) {
        const qsizetype j = std::min(lo + step, hi - 1);
        if (stops(j)) {
          hi = j;
          break;
        }
        lo = j;
      }
    }
    while (hi - lo > 1) {
      const qsizetype mid = lo + (hi - lo) / 2;
      (stops(mid) ? hi : lo) = mid;
    }
    if (hi < n) {
      stopWidth_ = Known(s, a[hi] + 1);
      stopLength_ = a[hi] + 1 - s;
    }
    return hi > 0 ? a[hi - 1] + 1 - s : 0;
  }

  const double U_;
  const DisplayMeasurer& m_;
  Layout& out_;
  const DisplayCell* cell_ = nullptr;
  int row_ = 0, index_ = 0;
  QString text_;
  QVector<qsizetype> spaces_, breaks_;
  double lineHeight_ = 0;
  qsizetype probe_ = MinProbe;
  // Of the text up to the first space at which it no longer fits.
  std::optional<double> stopWidth_;
  qsizetype stopLength_ = 0;
  struct Measured {
    qsizetype s, end;
    double width;
  };
  static constexpr int Recent = 8;
  std::array<Measured, Recent> recent_{};
  int next_ = 0;
};

}  // namespace

std::pair<qsizetype, qsizetype> Layout::Meeting(double top, double bottom) const {
  if (!topsInOrder) return {0, pieces.size()};
  const qsizetype first = std::upper_bound(reach.begin(), reach.end(), top) - reach.begin();
  const qsizetype last =
      std::lower_bound(pieces.begin(), pieces.end(), bottom, [](const Piece& p, double b) { return p.box.y1 < b; }) -
      pieces.begin();
  return {first, std::max(first, last)};
}

Layout LayOut(const QVector<DisplayRow>& rows, double usableWidth, const DisplayMeasurer& measurer) {
  Layout out;
  Builder builder(usableWidth, measurer, out);
  out.firstCell.reserve(rows.size());
  double y = 0;
  for (int r = 0; r < rows.size(); ++r) {
    const DisplayRow& row = rows[r];
    out.firstCell.push_back(static_cast<int>(out.cellBoxes.size()));
    double x = 0;
    double bottom = y;
    for (int c = 0; c < row.Cells.size(); ++c) {
      Box box{};
      const CellResult res = builder.Cell(x, y, row.Cells[c], r, c, &box);
      out.cellBoxes.push_back(box);
      x = res.right;
      y = res.nextY;
      if (res.bottom > bottom) bottom = res.bottom;
    }
    if (row.Cells.isEmpty()) bottom = y + EmptyRowHeight;
    y = bottom;
  }
  return out;
}

void RecordBoxes(QVector<DisplayRow>& rows, const Layout& layout, double scrollPos) {
  for (int r = 0; r < rows.size(); ++r) {
    const Box* box = layout.cellBoxes.constData() + layout.firstCell[r];
    for (DisplayCell& cell : rows[r].Cells) {
      cell.X1 = static_cast<float>(box->x1);
      cell.Y1 = static_cast<float>(box->y1 - scrollPos);
      cell.X2 = static_cast<float>(box->x2);
      cell.Y2 = static_cast<float>(box->y2 - scrollPos);
      ++box;
    }
  }
}

void PaintRows(QVector<DisplayRow>& rows, double scrollPos, double usableWidth, const DisplayMeasurer& measurer,
               QVector<DisplayDrawOp>* ops) {
  const Layout layout = LayOut(rows, usableWidth, measurer);
  RecordBoxes(rows, layout, scrollPos);
  if (!ops) return;
  for (const Piece& p : layout.pieces)
    ops->push_back({p.kind, QRectF(QPointF(p.box.x1, p.box.y1 - scrollPos), QPointF(p.box.x2, p.box.y2 - scrollPos)),
                    p.text, rows[p.row].Cells[p.cell]});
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
