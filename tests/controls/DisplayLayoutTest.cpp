// Word wrap and layout of the display's rows, with a measurer of fixed
// widths: every character 100 twips wide, every line 200 twips high.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMap>
#include <tuple>

#include "controls/DisplayLayout.h"
#include "controls/Units.h"

namespace {

// Checks where DisplayLayout breaks texts, where it puts cells and rows, and how far the content
// scrolls. The first tests send rows through PaintRows with round widths, so that expected
// positions can be worked out by hand; PaintRows also records each cell's box in the rows, and the
// scroll range is read from those rows afterwards. The later tests call LayOut with real Arial
// metrics and either compare its pieces with RuleWrap, a plain recursive wrap, or count the
// characters it asks to measure.
class FixedMeasurer : public DisplayMeasurer {
 public:
  double TextWidth(const DisplayCell&, const QString& text) const override { return 100.0 * text.size(); }
  double LineHeight(const DisplayCell&) const override { return 200; }
  // No value means that the name is not registered, which is different from a picture of size
  // zero.
  std::optional<QSizeF> PictureSize(const QString& name) const override {
    if (!pictures.contains(name)) return std::nullopt;
    return pictures.value(name);
  }
  QMap<QString, QSizeF> pictures;
};

DisplayCell Text(const QString& text) {
  DisplayCell c;
  c.Text = text;
  c.BackTransparent = true;
  return c;
}

struct Drawn {
  QString text;
  double x, y;
  // Exact comparison of doubles works because widths and heights are whole multiples of 100 or 15
  // twips; where a start x may carry rounding, both sides of the comparison begin from the same
  // value.
  bool operator==(const Drawn& o) const { return text == o.text && x == o.x && y == o.y; }
};
// Lets GoogleTest print readable texts and positions when two lists differ.
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
  return os << "\"" << d.text.toStdString() << "\"@(" << d.x << "," << d.y << ")";
}

// Lays the rows out at U and returns the texts and pictures drawn, in order.
std::vector<Drawn> Lay(QVector<DisplayRow>& rows, double U, const FixedMeasurer& m = FixedMeasurer(),
                       double scrollPos = 0) {
  QVector<DisplayDrawOp> ops;
  DisplayLayout::PaintRows(rows, scrollPos, U, m, &ops);
  std::vector<Drawn> out;
  // Backgrounds are dropped, so a test of them must read the ops itself. A picture appears here
  // under its name.
  for (const DisplayDrawOp& op : ops)
    if (op.kind != DisplayDrawOp::Background) out.push_back({op.text, op.box.left(), op.box.top()});
  return out;
}

QVector<DisplayRow> OneRow(std::initializer_list<DisplayCell> cells) {
  DisplayRow row;
  for (const DisplayCell& c : cells) row.Cells.push_back(c);
  return {row};
}

}  // namespace

TEST(DisplayWrap, Cases) {
  struct Case {
    const char* name;
    QStringList cells;
    double U;
    std::vector<Drawn> drawn;
  };
  // Second case, U = 1000: the whole text is 1200 wide, so it must break. "ab " ends at 300, but
  // "ab cdefgh " with its blank ends at 1000, which is not before U, so the line breaks after "ab
  // " and "cdefgh ij" (900) fits on the next.
  const std::vector<Case> cases = {
      {"exactly as wide as the room is not split", {"abcd efghi"}, 1000, {{"abcd efghi", 0, 0}}},
      {"a word that fits only without its space moves down",
       {"ab cdefgh ij"},
       1000,
       {{"ab ", 0, 0}, {"cdefgh ij", 0, 200}}},
      {"the last word moves down when the whole does not fit", {"ab cd"}, 400, {{"ab ", 0, 0}, {"cd", 0, 200}}},
      {"continuation lines start at the cell's own left edge",
       {QString(30, 'a'), "bbbbbbb ccccccc ddddddd"},
       5000,
       {{QString(30, 'a'), 0, 0}, {"bbbbbbb ccccccc ", 3000, 0}, {"ddddddd", 3000, 200}}},
      {"an overlong first word stays and runs past the edge",
       {"abcdefghijklmn op qr"},
       1000,
       {{"abcdefghijklmn ", 0, 0}, {"op qr", 0, 200}}},
      {"a word without spaces is drawn whole", {"abcdefghijklmnop"}, 1000, {{"abcdefghijklmnop", 0, 0}}},
      {"a first word that no longer fits near the edge",
       {"aaaaaaaaa", "bbb cc"},
       1000,
       {{"aaaaaaaaa", 0, 0}, {"bbb ", 900, 0}, {"cc", 900, 200}}},
      {"an overlong word before a break", {"abcdefghijkl<br>mn"}, 1000, {{"abcdefghijkl", 0, 0}, {"mn", 0, 200}}},
      {"every break starts a line", {"a<br>b<br>c"}, 5000, {{"a", 0, 0}, {"b", 0, 200}, {"c", 0, 400}}},
      {"carriage return and line feed break like <br>",
       {"ab\r\ncd", "ef"},
       1000,
       {{"ab", 0, 0}, {"cd", 0, 200}, {"ef", 200, 200}}},
      {"a single leading <br> never breaks", {"<br>ab"}, 1000, {{"ab", 0, 0}}},
      {"two leading <br>: a blank line, then the text", {"<br><br>ab"}, 1000, {{"", 0, 0}, {"ab", 0, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayRow row;
    for (const QString& t : c.cells) row.Cells.push_back(Text(t));
    QVector<DisplayRow> rows{row};
    EXPECT_EQ(Lay(rows, c.U), c.drawn);
  }
}

TEST(DisplayWrap, BreakGivesTheCellABoxToTheRightEdge) {
  // "ab" is drawn at y = 0 and "cd" at y = 200, ending at x = 200, so "ef" carries on from (200,
  // 200), beside the last line and not beside the cell's box.
  QVector<DisplayRow> rows = OneRow({Text("ab<br>cd"), Text("ef")});
  Lay(rows, 1000);
  const DisplayCell& split = rows[0].Cells[0];
  EXPECT_EQ(split.X1, 0);
  EXPECT_EQ(split.Y1, 0);
  EXPECT_EQ(split.X2, 1000);  // U, not the text's end
  EXPECT_EQ(split.Y2, 400);   // the bottom of the second line
  const DisplayCell& next = rows[0].Cells[1];
  EXPECT_EQ(next.X1, 200);
  EXPECT_EQ(next.Y1, 200);
  EXPECT_EQ(next.X2, 400);
  EXPECT_EQ(next.Y2, 400);
  // The stored texts are left as they were.
  EXPECT_EQ(split.Text, "ab<br>cd");
}

TEST(DisplayWrap, EveryPaintOfTheSameContentLooksTheSame) {
  QVector<DisplayRow> rows = OneRow({Text("<br><br>ab")});
  const std::vector<Drawn> first = Lay(rows, 1000);
  // The same rows are painted again. Were the dropped leading mark removed from the stored text,
  // this paint would start from "<br>ab" and lose the blank line.
  EXPECT_EQ(Lay(rows, 1000), first);
  EXPECT_EQ(rows[0].Cells[0].Text, "<br><br>ab");
}

TEST(DisplayWrap, UnsplitCellsRecordTheirOwnBox) {
  QVector<DisplayRow> rows = OneRow({Text("abcdefghijklmnop")});
  Lay(rows, 1000);
  // There is no blank or mark to break at, so the box ends with the text at 16 * 100, whereas a
  // split cell's box ends at U.
  EXPECT_EQ(rows[0].Cells[0].X2, 1600);  // runs past U
  EXPECT_EQ(rows[0].Cells[0].Y2, 200);
}

TEST(DisplayLayoutRows, PicturesBackgroundsAndRowHeights) {
  FixedMeasurer m;
  m.pictures.insert("Seperator", QSizeF(1820, 910));  // 1000 x 500 twips at 1.82 a twip
  DisplayCell picture;
  picture.Text = "Seperator";
  picture.IsImage = true;
  picture.IsBackgroundX = true;
  picture.BackTransparent = true;

  DisplayRow first;
  first.Cells = {picture, Text("hi")};
  DisplayRow empty;
  DisplayRow third;
  third.Cells = {Text("x")};
  QVector<DisplayRow> rows{first, empty, third};
  // The first row is as high as its highest cell, the picture with 500 and not the text with 200;
  // the empty row's 240 then put "x" at 740.
  const std::vector<Drawn> drawn = Lay(rows, 5000, m);
  // The text lies over the picture, from its left edge; the empty row is 240 high.
  EXPECT_EQ(drawn, (std::vector<Drawn>{{"Seperator", 0, 0}, {"hi", 0, 0}, {"x", 0, 740}}));
  EXPECT_EQ(rows[0].Cells[0].X2, 1000);
  EXPECT_EQ(rows[0].Cells[0].Y2, 500);

  // An unregistered picture takes no room and draws nothing of its own.
  DisplayCell missing = picture;
  missing.Text = "Nothing";
  missing.IsBackgroundX = false;
  QVector<DisplayRow> other = OneRow({missing, Text("a")});
  // IsBackgroundX is off, so a registered picture would push "a" to the right; "a" at 0 shows that
  // the width counted as zero. The op with the unknown name is still issued.
  EXPECT_EQ(Lay(other, 5000, m), (std::vector<Drawn>{{"Nothing", 0, 0}, {"a", 0, 0}}));
}

TEST(DisplayLayoutRows, BackgroundBoxesFollowTheCellsParts) {
  DisplayCell c = Text("ab cd");
  c.BackTransparent = false;
  c.BackColour = 0xFF;
  QVector<DisplayRow> rows = OneRow({c});
  QVector<DisplayDrawOp> ops;
  DisplayLayout::PaintRows(rows, 0, 400, FixedMeasurer(), &ops);
  // The text is 500 wide in a room of 400, so it splits into "ab " and "cd". Each part gives a
  // background followed by its text, and each background is as wide as its own part, trailing
  // blank included: 300, then 200.
  ASSERT_EQ(ops.size(), 4);
  EXPECT_EQ(ops[0].kind, DisplayDrawOp::Background);
  EXPECT_EQ(ops[0].box, QRectF(0, 0, 300, 200));
  EXPECT_EQ(ops[2].kind, DisplayDrawOp::Background);
  EXPECT_EQ(ops[2].box, QRectF(0, 200, 200, 200));
}

TEST(DisplayLayoutRows, ScrollPositionMovesEverythingUp) {
  QVector<DisplayRow> rows = OneRow({Text("a")});
  rows.push_back(rows[0]);
  // The rows lie at 0 and 200 before scrolling, so 300 is taken off both. The first one ends above
  // the top of the box and is still issued.
  EXPECT_EQ(Lay(rows, 1000, FixedMeasurer(), 300), (std::vector<Drawn>{{"a", 0, -300}, {"a", 0, -100}}));
}

TEST(DisplayScrollRange, OverflowOfTheLastRowWithCells) {
  FixedMeasurer m;
  // Ten one-line rows: 2000 twips of content.
  QVector<DisplayRow> rows;
  for (int i = 0; i < 10; ++i) rows += OneRow({Text("line")});
  // Without a list for the ops the call only lays out and records the boxes, which the range below
  // is computed from.
  DisplayLayout::PaintRows(rows, 0, 1000, m, nullptr);
  EXPECT_EQ(DisplayLayout::UpdateScrollRange(rows, 0, 1000), 1000.0);
  // Exactly as high as the box: no bar.
  EXPECT_EQ(DisplayLayout::UpdateScrollRange(rows, 0, 2000), 0.0);
  // Trailing empty rows do not count.
  rows.push_back(DisplayRow{});
  rows.push_back(DisplayRow{});
  DisplayLayout::PaintRows(rows, 0, 1000, m, nullptr);
  EXPECT_EQ(DisplayLayout::UpdateScrollRange(rows, 0, 1000), 1000.0);
  // Painted scrolled by 600: the same range.
  DisplayLayout::PaintRows(rows, 600, 1000, m, nullptr);
  // The position passed here must be the one the rows were last painted with; the result is still
  // 2000 - 1000.
  EXPECT_EQ(DisplayLayout::UpdateScrollRange(rows, 600, 1000), 1000.0);
  // No rows: nothing changes; rows without cells: no bar.
  EXPECT_FALSE(DisplayLayout::UpdateScrollRange({}, 0, 1000).has_value());
  QVector<DisplayRow> blank(3);
  DisplayLayout::PaintRows(blank, 0, 1000, m, nullptr);
  // Three empty rows take 3 * 240 = 720 twips, more than the box's 100, yet give no range because
  // no row has a cell.
  EXPECT_EQ(DisplayLayout::UpdateScrollRange(blank, 0, 100), 0.0);
  // A row without cells reports a far negative bottom instead of a position, while an index before
  // the first row gives 0.
  EXPECT_EQ(DisplayLayout::GetRowBottom(blank, 0), -100000);
  EXPECT_EQ(DisplayLayout::GetRowBottom(blank, -1), 0);
}

namespace {

// Widths and line heights of the real fonts; a picture "Spacer" as wide as
// asked, to start a text at any x.
class FontMeasurer : public DisplayMeasurer {
 public:
  double TextWidth(const DisplayCell& c, const QString& text) const override {
    // A pixel is 15 twips, and horizontalAdvance returns whole pixels, so every width is a
    // multiple of 15.
    return 15.0 * Metrics(c).horizontalAdvance(text);
  }
  double LineHeight(const DisplayCell& c) const override { return 15.0 * Metrics(c).height(); }
  std::optional<QSizeF> PictureSize(const QString&) const override {
    // The layout divides by the same constant, so the picture comes out spacer twips wide. Its
    // height of 0 keeps it from making the row higher.
    return QSizeF(spacer * DisplayLayout::PictureHiMetricPerTwip, 0);
  }
  static QFontMetrics Metrics(const DisplayCell& c) {
    return QFontMetrics(Units::MakeFont("Arial", c.FontSize, c.FontBold, c.FontItalic, c.FontUnderline));
  }
  double spacer = 0;
};

// The wrap done the slow, literal way, measuring every candidate text on its
// own from the start of its line and the whole rest of the text at every
// line; the layout's searches must break exactly where this does.
struct RuleWrap {
  // Both members are references, so the measurer and the cell must outlive the rule.
  const FontMeasurer& m;
  const DisplayCell& font;
  double U;
  std::vector<Drawn> drawn;
  struct Result {
    // Describes the last line drawn: where it ends, its lower edge, and its top, which is where
    // the next cell goes on.
    double right, bottom, nextY;
  };
  double W(const QString& t) const { return m.TextWidth(font, t); }
  // Draws one line, then calls itself for the rest one line lower at the same x. With whole set
  // the text is drawn unsplit, however wide it is; box is filled only for the caller that passes
  // one.
  Result Draw(double x, double y, QString text, bool whole, DisplayLayout::Box* box) {
    text.replace("\r\n", "<br>");
    // Drops exactly one mark. For a rest this is the mark it was split at, since the split leaves
    // it in front; for a cell's own text it is why a single leading mark does not break.
    if (text.startsWith("<br>")) text.remove(0, 4);
    const double bottom = y + m.LineHeight(font);
    const double right = x + W(text);
    const qsizetype k = text.indexOf("<br>");
    // Strictly greater: a text that ends exactly on U stays whole.
    if (whole || !(right > U || k >= 0)) {
      drawn.push_back({text, x, y});
      if (box) *box = {x, y, right, bottom};
      return {right, bottom, y};
    }
    // Stands for "no break by width" and only has to exceed the length of the texts used here, so
    // that any mark found comes first.
    qsizetype b = 1000000;
    if (right > U) {
      qsizetype last = 0;
      for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') continue;
        // Unlike a whole text, a part must end before U, its trailing blank included. The scan
        // stops at the first part that fails and keeps the blank before it.
        if (x + W(text.left(i + 1)) >= U) break;
        last = i + 1;
      }
      b = last;
    }
    if (k >= 0 && k < b) b = k;
    bool firstWhole = false;
    // Not even the first word fits. With "bbb cc" at x = 900 and U = 1000, "bbb " would end at
    // 1300, so b is 0 and the break moves to 4, just behind the first blank. A mark at the very
    // start is left at 0 and gives an empty line.
    if (b == 0 && !text.startsWith("<br>")) {
      const qsizetype space = text.indexOf(' ');
      if (k >= 0 && (space < 0 || k < space))
        b = k;
      else if (space >= 0)
        b = space + 1;
      else
        return Draw(x, y, text, true, box);
      // Without this the overlong word would fail the width test again with the same text and the
      // recursion would never end.
      firstWhole = true;
    }
    const Result first = Draw(x, y, text.left(b), firstWhole, nullptr);
    const Result rest = Draw(x, first.bottom, text.mid(b), false, nullptr);
    // A split cell's box reaches to U and down to the last line, wherever its text ends.
    if (box) *box = {x, y, U, rest.bottom};
    return rest;
  }
};

// Texts with what makes measuring hard: kerning pairs, joined letters,
// double blanks, words longer than a line, marks and line ends anywhere.
QString HardText(unsigned& state, int words) {
  static const QStringList parts = {
      "AV",         "To",         "Ta",   "Wa",     "LT",
      "Y.",         "fi",         "ffl",  "the",    "update",
      "Ostrevia",   "VAVAVAVAVA", "T.A.", "\"Yo\"", "r,",
      "f",          "iiii",       "WWW",  "<br>",   "\r\n",
      "",           "«Æ»",        "-",    "l'Y",    "Pneumonoultramicroscopicsilicovolcanoconiosis",
      "x<br><br>y", "é",          "AWAY"};
  QString out;
  for (int i = 0; i < words; ++i) {
    // Unsigned arithmetic wraps around by definition, so a given start value yields the same texts
    // on every run. The state is the caller's, so successive calls continue the sequence.
    state = state * 1103515245u + 12345u;
    out += parts[static_cast<int>((state >> 16) % static_cast<unsigned>(parts.size()))];
    // About one part in seven gets no blank and is joined to the next; the empty part followed by
    // a blank makes the double blanks.
    if ((state >> 8) % 7 != 0) out += u' ';
  }
  return out;
}

}  // namespace

TEST(DisplayWrap, BreaksAsTheRuleMeasuringEveryCandidateInFull) {
  unsigned state = 20261230;
  FontMeasurer m;
  int cases = 0;
  for (qint16 size : {8, 10, 12, 14}) {
    for (int style = 0; style < 3; ++style) {
      for (int round = 0; round < 12; ++round, ++cases) {
        DisplayCell font = Text(HardText(state, 20 + (round * 37) % 160));
        font.FontSize = size;
        font.FontBold = style == 1;
        font.FontItalic = style == 2;
        // U runs from 1500 to 8985 in steps of 15, whole pixels like the text widths, so a line
        // can end exactly on the edge.
        const double U = 1500 + 15 * static_cast<int>(state % 500);
        // Every third round starts the text at the left edge, the others at a pixel that is at
        // least 15 twips before U.
        m.spacer = (round % 3 == 0) ? 0 : 15 * static_cast<int>((state >> 4) % static_cast<unsigned>(U / 15));
        SCOPED_TRACE(testing::Message() << "size " << size << " style " << style << " U " << U << " x " << m.spacer
                                        << " text \"" << font.Text.toStdString() << "\"");
        DisplayCell spacer;
        spacer.IsImage = true;
        spacer.BackTransparent = true;
        spacer.Text = "Spacer";
        // The spacer sets the start x of the text under test, and the "|" behind it shows where
        // the layout lets the next cell begin.
        QVector<DisplayRow> rows = OneRow({spacer, font, Text("|")});
        const DisplayLayout::Layout layout = DisplayLayout::LayOut(rows, U, m);

        RuleWrap rule{m, font, U, {}};
        DisplayLayout::Box box{};
        // The start is read from the layout and not from m.spacer, because multiplying and
        // dividing by the picture scale may round and the comparison is exact.
        const RuleWrap::Result end = rule.Draw(layout.cellBoxes[0].x2, 0, font.Text, false, &box);
        std::vector<Drawn> drawn;
        for (const DisplayLayout::Piece& p : layout.pieces)
          if (p.cell == 1 && p.kind == DisplayDrawOp::Text) drawn.push_back({p.text, p.box.x1, p.box.y1});
        ASSERT_EQ(drawn, rule.drawn);
        const DisplayLayout::Box& got = layout.cellBoxes[1];
        EXPECT_EQ(std::make_tuple(got.x1, got.y1, got.x2, got.y2), std::make_tuple(box.x1, box.y1, box.x2, box.y2));
        // The next cell starts where the rule's text ended.
        const DisplayLayout::Box& next = layout.cellBoxes[2];
        EXPECT_EQ(next.x1, end.right);
        EXPECT_EQ(next.y1, end.nextY);
      }
    }
  }
  EXPECT_EQ(cases, 144);
}

TEST(DisplayWrap, TextsOfManyLinesCostTimeInProportionToTheirLength) {
  // Counted in measurements, not in time: a text ten times as long takes
  // about ten times the measurements, and never one per character per line.
  struct Counting : FontMeasurer {
    mutable qint64 measured = 0;  // characters measured
    double TextWidth(const DisplayCell& c, const QString& text) const override {
      measured += text.size();
      return FontMeasurer::TextWidth(c, text);
    }
  };
  auto cost = [](const QString& text) {
    Counting m;
    QVector<DisplayRow> rows = OneRow({Text(text)});
    rows[0].Cells[0].FontSize = 12;
    // Each call has its own counter and lays the text out once, so the figure is the cost of a
    // single layout.
    const DisplayLayout::Layout layout = DisplayLayout::LayOut(rows, 8685, m);
    return std::make_pair(m.measured, layout.pieces.size());
  };
  QStringList lines;
  for (int i = 0; i < 10000; ++i) lines << QStringLiteral("Line %1 of the release notes").arg(i);
  const QString brLines = lines.join("<br>");
  const auto [brCost, brPieces] = cost(brLines);
  // One piece per line means that only the marks broke the text and no line was too wide.
  EXPECT_EQ(brPieces, 10000);
  EXPECT_LT(brCost, 8 * brLines.size());

  unsigned state = 7;
  QString words;
  while (words.size() < 200000) words += HardText(state, 50).remove("<br>").remove("\r\n");
  // The short text is the beginning of the long one, which is at least ten times its length. With
  // the marks removed, all breaks come from the width.
  const auto [small, smallPieces] = cost(words.left(20000));
  const auto [large, largePieces] = cost(words);
  EXPECT_GT(largePieces, 9 * smallPieces);
  // Growth in proportion gives a factor of about 10; measuring the whole rest at every line would
  // give one near 100.
  EXPECT_LT(large, 12 * small);
  EXPECT_LT(large, 16 * words.size());
}
