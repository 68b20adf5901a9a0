// The display box as a widget: building content, the scroll bar's places,
// scrolling by buttons, track, knob, keys and the hold-down repeat (on a fake
// clock), clicks, the pointer and the hover protocol.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <memory>

#include "ControlEvents.h"
#include "controls/LinkCursors.h"
#include "controls/ORVButton.h"
#include "controls/ORVDisplayBox.h"
#include "controls/Units.h"
#include "core/NumberedError.h"
#include "doubles/FakeControlTimer.h"

namespace {

// A box of W x H pixels on the fake clock.
struct Fixture {
  explicit Fixture(int w = 600, int h = 206) {
    auto t = std::make_unique<FakeControlTimer>();
    timer = t.get();
    box = std::make_unique<ORVDisplayBox>(nullptr, std::move(t));
    box->resize(w, h);
  }
  // Rows of 12-point text until the content is taller than the box.
  void FillRows(int count) {
    for (int i = 0; i < count; ++i) {
      box->AppendNewline();
      box->Append(QStringLiteral("Row %1").arg(i));
    }
    box->Refresh();
  }
  FakeControlTimer* timer;
  std::unique_ptr<ORVDisplayBox> box;
};

QPointF PixelCentre(const QRectF& twips) { return twips.center() / 15.0; }

}  // namespace

TEST(DisplayBoxContent, AppendBuildsRowsFromTheTemplate) {
  Fixture f;
  ORVDisplayBox& b = *f.box;
  EXPECT_EQ(b.RowCount(), 0);
  // A fresh box: transparent background, 10-point text.
  b.Append("first");
  ASSERT_EQ(b.RowCount(), 1);
  const DisplayCell& c = b.Rows()[0].Cells[0];
  EXPECT_EQ(c.Text, "first");
  EXPECT_TRUE(c.BackTransparent);
  EXPECT_EQ(c.FontSize, 10);
  EXPECT_FALSE(c.Clickable);

  b.DefaultFontBold(true);
  b.Append("link", "SHOW MESSAGE DETAILS");
  b.Append("plain", "");
  EXPECT_FALSE(b.Rows()[0].Cells[0].FontBold);  // only cells appended afterwards
  EXPECT_TRUE(b.Rows()[0].Cells[1].FontBold);
  EXPECT_TRUE(b.Rows()[0].Cells[1].Clickable);
  EXPECT_FALSE(b.Rows()[0].Cells[2].Clickable);

  b.DeleteAll();
  EXPECT_EQ(b.RowCount(), 0);
  // Carriage return and line feed on an empty box: the first row, empty;
  // the next cell goes into it.
  b.Append("\r\n");
  EXPECT_EQ(b.RowCount(), 1);
  EXPECT_EQ(b.Rows()[0].CellCount(), 0);
  b.Append("x");
  EXPECT_EQ(b.RowCount(), 1);
  // After DeleteAll the template holds the reset values.
  const DisplayCell& r = b.Rows()[0].Cells[0];
  EXPECT_FALSE(r.BackTransparent);
  EXPECT_EQ(r.BackColour, Units::Rgb(255, 255, 255));
  EXPECT_EQ(r.FontSize, 12);
  EXPECT_FALSE(r.FontBold);
  EXPECT_EQ(r.FontColour, 0u);
  EXPECT_EQ(r.HighlightColour, Units::Rgb(0, 255, 0));
}

TEST(DisplayBoxContent, ImagesAndLimits) {
  Fixture f;
  QPixmap red(10, 10);
  red.fill(Qt::red);
  QPixmap blue(10, 10);
  blue.fill(Qt::blue);
  f.box->AddImage("Bang", red);
  try {
    f.box->AddImage("bang", blue);
    FAIL() << "a second picture under the same name";
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.Number, 457);
  }
  EXPECT_EQ(f.box->Images.Count(), 1);
  EXPECT_EQ(f.box->Images.Item("Bang").toImage().pixelColor(0, 0), QColor(Qt::red));
  f.box->DeleteAll();
  EXPECT_EQ(f.box->Images.Count(), 1);  // pictures outlive the content

  for (int i = 0; i < ORVDisplayBox::MaxCount; ++i) f.box->AppendNewline();
  try {
    f.box->AppendNewline();
    FAIL() << "row 32768";
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.Number, 6);
  }
  EXPECT_EQ(f.box->RowCount(), ORVDisplayBox::MaxCount);
}

TEST(DisplayBoxScroll, BarPlacesFollowTheBoxSize) {
  Fixture f(600, 206);  // 9000 x 3090 twips, the main window's display
  ORVDisplayBox& b = *f.box;
  const double H = 3090;
  EXPECT_EQ(b.ScrollBackgroundRect(), QRectF(9000 - 390, 0, 315, H - 75));
  EXPECT_EQ(b.UpButtonRect(), QRectF(9000 - 360, 30, 255, 225));
  EXPECT_EQ(b.DownButtonRect(), QRectF(9000 - 360, H - 330, 255, 225));
  EXPECT_EQ(b.GetUsableWidth(), 9000 - 315);
  EXPECT_EQ(b.ScrollKnobRect(), QRectF(9000 - 360, 285, 255, 225));
  // The parts' widgets stand at the same places in pixels.
  EXPECT_EQ(b.DownButton()->geometry(), QRect(576, 184, 17, 15));
  EXPECT_EQ(b.ScrollBackground()->geometry(), QRect(574, 0, 21, 201));
  EXPECT_FALSE(b.ScrollVisible());
  EXPECT_TRUE(b.ScrollKnob()->isHidden());

  f.FillRows(40);
  ASSERT_TRUE(b.ScrollVisible());
  short end = 35, shift = 0;
  b.UserControl_KeyDown(end, shift);
  EXPECT_EQ(b.ScrollPos(), b.MaxScroll());
  EXPECT_NEAR(b.ScrollKnobRect().top(), H - 585, 1e-3);
}

TEST(DisplayBoxScroll, RangeFromTheContentAndOnePageToTheEnd) {
  Fixture f(600, 206);
  ORVDisplayBox& b = *f.box;
  EXPECT_EQ(b.MaxScroll(), 1000);
  EXPECT_EQ(b.PageStep(), 100);
  // Twelve empty rows (2880 twips), then a row of one line of text.
  for (int i = 0; i < 13; ++i) b.AppendNewline();
  b.Append("last");   // into the thirteenth row
  b.AppendNewline();  // trailing empty rows do not count
  b.AppendNewline();
  b.Refresh();
  const double line = Units::PixelsToTwips(QFontMetrics(Units::MakeFont("Arial", 10)).height());
  const double overflow = 12 * 240 + line - 3090;
  ASSERT_GT(overflow, 0);
  ASSERT_LT(overflow, 2820);
  EXPECT_TRUE(b.ScrollVisible());
  EXPECT_FLOAT_EQ(b.MaxScroll(), static_cast<float>(overflow));
  EXPECT_EQ(b.PageStep(), 2820);
  short pageDown = 34, shift = 0;
  b.UserControl_KeyDown(pageDown, shift);
  EXPECT_EQ(b.ScrollPos(), b.MaxScroll());  // one page step goes straight to the end
  // The key starts the repeat after its first step; the next tick stays at
  // the end and stops it.
  f.timer->Advance(200);
  EXPECT_EQ(b.ScrollPos(), b.MaxScroll());
  EXPECT_FALSE(f.timer->Enabled());

  // Content that fits: the bar goes, and the box is back at the top.
  b.DeleteAll();
  EXPECT_FALSE(b.ScrollVisible());
  EXPECT_EQ(b.ScrollPos(), 0);
  b.Append("short");
  b.Refresh();
  EXPECT_FALSE(b.ScrollVisible());
}

TEST(DisplayBoxScroll, NothingMovesWhileTheBarIsHidden) {
  Fixture f;
  ORVDisplayBox& b = *f.box;
  b.Append("one line");
  b.Refresh();
  ASSERT_FALSE(b.ScrollVisible());
  for (short key : {40, 38, 34, 33, 36, 35}) {
    short k = key, s = 0;
    b.UserControl_KeyDown(k, s);
  }
  b.DownButton_Press();
  b.UpButton_Press();
  EXPECT_EQ(b.ScrollPos(), 0);
  EXPECT_FALSE(f.timer->Enabled());
}

TEST(DisplayBoxScroll, KeysStepRepeatAndJump) {
  Fixture f;
  ORVDisplayBox& b = *f.box;
  f.FillRows(200);
  ASSERT_TRUE(b.ScrollVisible());
  short down = 40, up = 38, home = 36, end = 35, shift = 0;

  b.UserControl_KeyDown(down, shift);  // one line at once, then the repeat
  EXPECT_EQ(b.ScrollPos(), 240);
  EXPECT_TRUE(f.timer->Enabled());
  EXPECT_EQ(f.timer->Interval(), 200);
  f.timer->Advance(250);  // ticks at 200 and 230
  EXPECT_EQ(b.ScrollPos(), 3 * 240);
  b.UserControl_KeyUp(down, shift);
  EXPECT_FALSE(f.timer->Enabled());
  f.timer->Advance(1000);
  EXPECT_EQ(b.ScrollPos(), 3 * 240);

  // Home and End jump and stop nothing.
  b.UserControl_KeyDown(up, shift);
  EXPECT_EQ(b.ScrollPos(), 2 * 240);
  b.UserControl_KeyDown(end, shift);
  EXPECT_EQ(b.ScrollPos(), b.MaxScroll());
  EXPECT_TRUE(f.timer->Enabled());  // the up key's repeat still runs
  f.timer->Advance(200);
  EXPECT_EQ(b.ScrollPos(), b.MaxScroll() - 240);
  b.UserControl_KeyDown(home, shift);
  EXPECT_EQ(b.ScrollPos(), 0);
  f.timer->Advance(200);  // the repeat meets the top and stops
  EXPECT_EQ(b.ScrollPos(), 0);
  EXPECT_FALSE(f.timer->Enabled());

  // The box's own key events map to the same codes; a repeat's release is no key up.
  ControlEvents::Key(&b, QEvent::KeyPress, Qt::Key_Down);
  EXPECT_EQ(b.ScrollPos(), 240);
  ControlEvents::Key(&b, QEvent::KeyRelease, Qt::Key_Down, /*autoRepeat=*/true);
  EXPECT_TRUE(f.timer->Enabled());
  ControlEvents::Key(&b, QEvent::KeyRelease, Qt::Key_Down);
  EXPECT_FALSE(f.timer->Enabled());
}

TEST(DisplayBoxScroll, HoldingTheDownButtonForOneSecond) {
  Fixture f;
  ORVDisplayBox& b = *f.box;
  f.FillRows(400);
  ASSERT_GT(b.MaxScroll(), 28 * 240);
  ORVButton* down = b.DownButton();
  ControlEvents::Press(down, {5, 5});
  f.timer->Advance(1000);
  ASSERT_EQ(f.timer->TickTimes.size(), 27u);
  EXPECT_EQ(f.timer->TickTimes.front(), 200);
  EXPECT_EQ(f.timer->TickTimes[1], 230);
  EXPECT_EQ(f.timer->TickTimes.back(), 980);
  EXPECT_EQ(b.ScrollPos(), 27 * 240);
  // The release inside the button adds the Press's line and stops the repeat.
  ControlEvents::Release(down, {5, 5});
  EXPECT_EQ(b.ScrollPos(), 28 * 240);
  EXPECT_FALSE(f.timer->Enabled());
}

TEST(DisplayBoxScroll, RepeatStopsAtTheLimits) {
  Fixture f;
  ORVDisplayBox& b = *f.box;
  f.FillRows(60);
  const float max = b.MaxScroll();
  ControlEvents::Press(b.DownButton(), {5, 5});
  f.timer->Advance(100000);
  EXPECT_EQ(b.ScrollPos(), max);
  EXPECT_FALSE(f.timer->Enabled());
  ControlEvents::Release(b.DownButton(), {5, 5});
  EXPECT_EQ(b.ScrollPos(), max);  // the Press cannot pass the end either

  ControlEvents::Press(b.UpButton(), {5, 5});
  f.timer->Advance(100000);
  EXPECT_EQ(b.ScrollPos(), 0);
  EXPECT_FALSE(f.timer->Enabled());
  // A release dragged off the button scrolls nothing more, but stops the repeat.
  ControlEvents::Press(b.DownButton(), {5, 5});
  f.timer->Advance(230);
  EXPECT_EQ(b.ScrollPos(), 2 * 240);
  ControlEvents::Release(b.DownButton(), {5, -40});
  EXPECT_EQ(b.ScrollPos(), 2 * 240);
  EXPECT_FALSE(f.timer->Enabled());
}

TEST(DisplayBoxScroll, TrackPagesTowardsThePointer) {
  Fixture f;
  ORVDisplayBox& b = *f.box;
  f.FillRows(200);
  ORVButton* track = b.ScrollBackground();
  const QRectF knob = b.ScrollKnobRect();
  // Exactly at the knob's middle: down.
  ControlEvents::Press(track, {3, (knob.top() + knob.height() / 2) / 15.0});
  EXPECT_EQ(b.ScrollPos(), 2820);
  EXPECT_TRUE(f.timer->Enabled());
  f.timer->Advance(200);
  EXPECT_EQ(b.ScrollPos(), 2 * 2820);
  ControlEvents::Release(track, {3, 10});
  EXPECT_FALSE(f.timer->Enabled());
  // Above the knob: up.
  ControlEvents::Press(track, {3, 1});
  EXPECT_EQ(b.ScrollPos(), 2820);
  ControlEvents::Release(track, {3, 1});
}

TEST(DisplayBoxScroll, DraggingTheKnob) {
  Fixture f;
  ORVDisplayBox& b = *f.box;
  f.FillRows(200);
  ORVButton* knob = b.ScrollKnob();
  ControlEvents::Move(knob, {5, 5});  // the pointer comes onto the knob first
  ControlEvents::Press(knob, {5, 5});
  EXPECT_TRUE(b.Dragging());
  ControlEvents::Mouse(knob, QEvent::MouseMove, {5, 25}, Qt::NoButton, Qt::LeftButton);  // 300 twips down
  const double track = b.ScrollBackgroundRect().height();
  EXPECT_NEAR(b.ScrollPos(), 300 / track * b.MaxScroll(), 0.5);
  ControlEvents::Mouse(knob, QEvent::MouseMove, {5, -5000}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(b.ScrollPos(), 0);
  ControlEvents::Release(knob, {5, 5});
  EXPECT_FALSE(b.Dragging());
  ControlEvents::Move(knob, {5, 200});
  EXPECT_EQ(b.ScrollPos(), 0);
}

TEST(DisplayBoxScroll, KeysOfTheScrollPartsReachTheBoxOnce) {
  QWidget window;
  int windowKeys = 0;
  struct Counter : QObject {
    int* n;
    explicit Counter(int* c) : n(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress) ++*n;
      return false;
    }
  } counter(&windowKeys);
  window.installEventFilter(&counter);
  auto* box = new ORVDisplayBox(&window, std::make_unique<FakeControlTimer>());
  box->resize(600, 206);
  for (int i = 0; i < 100; ++i) {
    box->AppendNewline();
    box->Append("row");
  }
  box->Refresh();
  ControlEvents::Key(box->ScrollKnob(), QEvent::KeyPress, Qt::Key_Down);
  EXPECT_EQ(box->ScrollPos(), 240);
  ControlEvents::Key(box, QEvent::KeyPress, Qt::Key_Down);
  EXPECT_EQ(box->ScrollPos(), 480);
  EXPECT_EQ(windowKeys, 0);
}

namespace {
struct Record {
  QString name;
};
}  // namespace

TEST(DisplayBoxClick, EveryClickableCellUnderTheRelease) {
  Fixture f;
  ORVDisplayBox& b = *f.box;
  QStringList clicks;
  std::shared_ptr<Record> got;
  QObject::connect(&b, &ORVDisplayBox::Click, [&](const QString& on, const CellAttachment& data) {
    clicks << on;
    if (auto r = data.As<Record>()) got = r;
  });
  {
    auto record = std::make_shared<Record>(Record{"message"});
    b.Append("under", "FIRST", false, /*IsBackgroundX=*/true, false, record);
    b.Append("over", "SECOND");
    b.Append(" plain");
  }  // the caller lets go of its record: the cell keeps it
  b.Refresh();
  const DisplayCell& first = b.Rows()[0].Cells[0];
  const QPointF inBoth((first.X1 + 20) / 15.0, (first.Y1 + 20) / 15.0);

  ControlEvents::Release(&b, inBoth);
  EXPECT_EQ(clicks, (QStringList{"FIRST", "SECOND"}));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->name, "message");

  // The content is rebuilt; the object handed out stays valid.
  b.DeleteAll();
  b.Refresh();
  EXPECT_EQ(got->name, "message");

  // Over text that is not clickable, and outside the box: no Click.
  clicks.clear();
  b.Append("nothing here");
  b.Refresh();
  ControlEvents::Release(&b, {2, 2});
  ControlEvents::Release(&b, {2, -10});
  EXPECT_TRUE(clicks.isEmpty());
}

// Two links side by side, and two one above the other, share an edge: a
// release exactly on it is over the second only, just before it over the
// first only.
TEST(DisplayBoxClick, AReleaseOnTheSharedEdgeOfTwoLinksClicksOne) {
  Fixture f;
  ORVDisplayBox& b = *f.box;
  QStringList clicks;
  QObject::connect(&b, &ORVDisplayBox::Click, [&](const QString& on, const CellAttachment&) { clicks << on; });
  b.Append("left", "LEFT");
  b.Append("right", "RIGHT");
  b.AppendNewline();
  b.Append("below", "BELOW");
  b.Refresh();
  const DisplayCell& left = b.Rows()[0].Cells[0];
  const DisplayCell& right = b.Rows()[0].Cells[1];
  const DisplayCell& below = b.Rows()[1].Cells[0];
  ASSERT_EQ(left.X2, right.X1) << "side by side";
  ASSERT_EQ(left.Y2, below.Y1) << "one above the other";
  ASSERT_GT(right.X2 - right.X1, 2.0f);
  ASSERT_GT(left.Y2 - left.Y1, 2.0f);
  const float midY = (left.Y1 + left.Y2) / 2;
  const float midX = (left.X1 + left.X2) / 2;
  const struct {
    const char* where;
    QPointF twips;
    QStringList clicked;
  } cases[] = {
      {"on the vertical edge", {left.X2, midY}, {"RIGHT"}},
      {"a twip before it", {left.X2 - 1, midY}, {"LEFT"}},
      {"on the horizontal edge", {midX, left.Y2}, {"BELOW"}},
      {"a twip above it", {midX, left.Y2 - 1}, {"LEFT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    clicks.clear();
    ControlEvents::Release(&b, c.twips / 15.0);
    EXPECT_EQ(clicks, c.clicked);
  }
}

TEST(DisplayBoxClick, ReleaseOutsideTheBoxClicksNothingScrolledAway) {
  Fixture f;
  ORVDisplayBox& b = *f.box;
  int clicks = 0;
  QObject::connect(&b, &ORVDisplayBox::Click, [&](const QString&, const CellAttachment&) { ++clicks; });
  b.Append("top link", "http://www.example.com/");
  f.FillRows(100);
  short end = 35, shift = 0;
  b.UserControl_KeyDown(end, shift);
  b.Refresh();
  const DisplayCell& link = b.Rows()[0].Cells[0];
  ASSERT_LT(link.Y2, 0);  // scrolled out above the box
  ControlEvents::Release(&b, {(link.X1 + 10) / 15.0, (link.Y1 + 10) / 15.0});
  EXPECT_EQ(clicks, 0);
}

TEST(DisplayBoxPointer, HandOverLinksDefaultElsewhere) {
  QWidget pointerWindow;
  ORVDisplayBox::SetPointerWindow(&pointerWindow);
  Fixture f;
  ORVDisplayBox& b = *f.box;
  b.Append("web", "http://www.example.com/");
  b.AppendNewline();
  b.Append("details", "SHOW MESSAGE DETAILS");
  b.AppendNewline();
  b.Append("text");
  b.Refresh();
  auto at = [&](int row) {
    return PixelCentre(QRectF(QPointF(b.Rows()[row].Cells[0].X1, b.Rows()[row].Cells[0].Y1),
                              QPointF(b.Rows()[row].Cells[0].X2, b.Rows()[row].Cells[0].Y2)));
  };

  ControlEvents::Move(&b, at(0));
  ASSERT_EQ(pointerWindow.cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(pointerWindow.cursor().hotSpot(), QPoint(12, 1));
  EXPECT_EQ(pointerWindow.cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
            LinkCursors::Picture(101));
  ControlEvents::Move(&b, at(1));
  EXPECT_EQ(pointerWindow.cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
            LinkCursors::Picture(102));
  ControlEvents::Move(&b, at(2));
  EXPECT_EQ(pointerWindow.cursor().shape(), Qt::ArrowCursor);
  // The two pictures differ only by the tag below the hand.
  EXPECT_NE(LinkCursors::Picture(101), LinkCursors::Picture(102));
  EXPECT_EQ(LinkCursors::Picture(102).pixelColor(12, 1), QColor(Qt::black));
  ORVDisplayBox::SetPointerWindow(nullptr);
}

TEST(DisplayBoxHover, PartsKeepOneLookAndTheBoxReportsMouseOver) {
  Fixture f;
  ORVDisplayBox& b = *f.box;
  f.FillRows(100);
  int overs = 0;
  QObject::connect(&b, &ORVDisplayBox::MouseOver, [&] { ++overs; });

  ControlEvents::Move(b.UpButton(), {3, 3});
  EXPECT_TRUE(b.UpButton()->Hovered());
  EXPECT_EQ(overs, 1);
  ControlEvents::Move(b.ScrollKnob(), {3, 3});
  EXPECT_TRUE(b.ScrollKnob()->Hovered());
  EXPECT_FALSE(b.UpButton()->Hovered());
  EXPECT_EQ(overs, 2);

  // The window excepting the box: nothing changes.
  b.MouseElsewhere(0.5f, b.GetRandID());
  EXPECT_TRUE(b.ScrollKnob()->Hovered());
  // Over the box's own surface: every part drops its look.
  ControlEvents::Move(&b, {10, 10});
  EXPECT_FALSE(b.ScrollKnob()->Hovered());
  EXPECT_EQ(overs, 3);

  // A hold that the real release never ends is stopped by the protocol's MouseUp.
  ControlEvents::Press(b.DownButton(), {3, 3});
  EXPECT_TRUE(f.timer->Enabled());
  b.MouseElsewhere();
  EXPECT_FALSE(f.timer->Enabled());
}
