// The drawn button: its pieces for the corner fractions, its persisted
// properties, the mouse events and hover look, and key forwarding by name.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QSet>
#include <memory>
#include <vector>

#include "ControlEvents.h"
#include "controls/ORVButton.h"
#include "controls/Units.h"

using ControlEvents::ButtonLog;

namespace {

void ExpectRect(const QRectF& r, double left, double top, double width, double height) {
  EXPECT_NEAR(r.left(), left, 1e-3);
  EXPECT_NEAR(r.top(), top, 1e-3);
  EXPECT_NEAR(r.width(), width, 1e-3);
  EXPECT_NEAR(r.height(), height, 1e-3);
}

// A button of W x H twips (whole pixels).
std::unique_ptr<ORVButton> MakeButton(int widthTwips, int heightTwips) {
  auto b = std::make_unique<ORVButton>();
  b->resize(widthTwips / 15, heightTwips / 15);
  return b;
}

}  // namespace

TEST(ORVButtonShape, WideLowButtonPieces) {
  const ORVButton::Pieces p = ORVButton::LayoutPieces(1125, 390, 0.15, 0.15);
  ExpectRect(p.CornerCircle[0], 0, 0, 168.75, 168.75);
  ExpectRect(p.CornerCircle[1], 1125 - 168.75 + 15, 0, 168.75, 168.75);
  ExpectRect(p.CornerCircle[2], 1125 - 168.75 + 15, 390 - 168.75 + 15, 168.75, 168.75);
  ExpectRect(p.CornerCircle[3], 0, 390 - 168.75 + 15, 168.75, 168.75);
  ExpectRect(p.Shape1, 84.375, 0, 1125 - 168.75, 390);
  ExpectRect(p.Shape2[0], 0, 84.375, 92.8125, 221.25);
  ExpectRect(p.Shape2[1], 1125 - 92.8125, 84.375, 92.8125, 221.25);

  // The widget lays itself out from its own size in twips.
  auto b = MakeButton(1125, 390);
  ExpectRect(b->CurrentPieces().Shape2[1], 1125 - 92.8125, 84.375, 92.8125, 221.25);
}

TEST(ORVButtonShape, CornerSizesAreCappedAtHalfTheSide) {
  struct Case {
    double W, H, fw, fh, cw, ch;
  };
  const std::vector<Case> cases = {
      {1125, 390, 0.15, 0.15, 168.75, 168.75},  // not capped: 168.75 < 195
      {600, 600, 0.5, 0.5, 300, 300},           // square: halves meet in the middle
      {600, 600, 0.7, 0.6, 300, 300},           // more than half is capped
      {600, 600, 0, 0, 0, 0},                   // no corners at all
      {285, 285, 0.45, 0.45, 128.25, 128.25},   // the close cross
      {9180, 975, 0.05, 0.05, 459, 459},        // a wide panel: the larger side counts for both
      {6015, 315, 0.025, 0.025, 150.375, 150.375},
      {6015, 315, 0.025, 0.15, 150.375, 157.5},  // height capped at H / 2
      {390, 1125, 0.15, 0.15, 168.75, 168.75},   // tall: a is the height
      {300, 1125, 0.3, 0.15, 150, 168.75},       // width capped at W / 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " " << c.fw << "/" << c.fh);
    const ORVButton::Pieces p = ORVButton::LayoutPieces(c.W, c.H, c.fw, c.fh);
    EXPECT_NEAR(p.CornerCircle[0].width(), c.cw, 1e-6);
    EXPECT_NEAR(p.CornerCircle[0].height(), c.ch, 1e-6);
    EXPECT_NEAR(p.Shape1.left(), c.cw / 2, 1e-6);
    EXPECT_NEAR(p.Shape1.width(), c.W - c.cw, 1e-6);
    EXPECT_NEAR(p.Shape2[0].width(), c.cw / 2 * 1.1, 1e-4);
    EXPECT_NEAR(p.Shape2[0].height(), c.H - c.ch, 1e-6);
    EXPECT_NEAR(p.CornerCircle[2].left(), c.W - c.cw + 15, 1e-6);
    EXPECT_NEAR(p.CornerCircle[2].top(), c.H - c.ch + 15, 1e-6);
  }
}

TEST(ORVButtonShape, CaptionCentredForTheExpectedLines) {
  auto b = MakeButton(1125, 390);
  b->SetFont(Units::MakeFont("Arial", 9.75, true));
  b->SetCaption("CLOSE");
  b->Refresh();
  const double line = Units::PixelsToTwips(QFontMetrics(b->Font()).height());
  EXPECT_DOUBLE_EQ(b->LabelTop(), (390 - line) / 2);

  // Setting the number of lines alone moves nothing until the next layout.
  b->SetNumLinesOfText(0);
  EXPECT_DOUBLE_EQ(b->LabelTop(), (390 - line) / 2);
  b->Refresh();
  EXPECT_DOUBLE_EQ(b->LabelTop(), 195);  // 0 lines: the caption's top at H / 2

  b->SetNumLinesOfText(2);
  b->SetCornerWPercent(0.2);  // a corner change lays out again
  EXPECT_DOUBLE_EQ(b->LabelTop(), (390 - 2 * line) / 2);

  // A size change lays out again.
  b->resize(100, 40);
  EXPECT_DOUBLE_EQ(b->LabelTop(), (600 - 2 * line) / 2);
}

TEST(ORVButtonProperties, LoadedDefaultsAndTolerantReading) {
  ORVButton b;
  EXPECT_DOUBLE_EQ(b.CornerWPercent(), 0.15);
  EXPECT_DOUBLE_EQ(b.CornerHPercent(), 0.15);
  EXPECT_EQ(b.FillColour(), 365306u);
  EXPECT_EQ(b.OverFillColour(), 10213117u);
  EXPECT_EQ(b.NumLinesOfText(), 1);
  EXPECT_EQ(b.Caption(), "");
  EXPECT_EQ(b.TextColour(), 16777215u);
  EXPECT_EQ(Units::ToQColor(b.FillColour()), QColor(250, 146, 5));
  EXPECT_EQ(Units::ToQColor(b.OverFillColour()), QColor(253, 214, 155));

  // A value that does not convert leaves its property as it was; the others load.
  b.SetFillColour(255);
  const QFont font = Units::MakeFont("Arial", 12, true);
  b.ReadProperties({{"FillColour", "not a colour"},
                    {"Caption", "HELP"},
                    {"CornerWPercent", 0.45},
                    {"Font", font},
                    {"NumLinesOfText", "x"}});
  EXPECT_EQ(b.FillColour(), 255u);
  EXPECT_EQ(b.Caption(), "HELP");
  EXPECT_DOUBLE_EQ(b.CornerWPercent(), 0.45);
  EXPECT_EQ(b.NumLinesOfText(), 1);
  EXPECT_EQ(b.Font(), font);
  // The names are also Qt properties.
  EXPECT_EQ(b.property("Caption").toString(), "HELP");
  EXPECT_TRUE(b.setProperty("OverFillColour", 255u));
  EXPECT_EQ(b.OverFillColour(), 255u);
}

TEST(ORVButtonProperties, SavingLeavesOutDefaultsButNotTheFont) {
  ORVButton b;
  QVariantMap bag = b.WriteProperties();
  EXPECT_EQ(bag.keys(), QStringList{"Font"});

  b.SetCaption("OK");
  b.SetFillColour(32768);
  b.SetNumLinesOfText(2);
  bag = b.WriteProperties();
  EXPECT_EQ(bag.value("Caption").toString(), "OK");
  EXPECT_EQ(bag.value("FillColour").toUInt(), 32768u);
  EXPECT_EQ(bag.value("NumLinesOfText").toInt(), 2);
  EXPECT_FALSE(bag.contains("CornerWPercent"));

  ORVButton copy;
  copy.ReadProperties(bag);
  EXPECT_EQ(copy.Caption(), "OK");
  EXPECT_EQ(copy.FillColour(), 32768u);
  EXPECT_EQ(copy.NumLinesOfText(), 2);

  // A new designer instance.
  ORVButton fresh;
  fresh.InitProperties();
  EXPECT_EQ(fresh.Caption(), "ORButton");
  EXPECT_EQ(fresh.NumLinesOfText(), 0);
  EXPECT_EQ(fresh.FillColour(), 365306u);
}

TEST(ORVButtonHover, IdentitiesAreDistinctAndNeverZero) {
  std::vector<std::unique_ptr<ORVButton>> buttons;
  QSet<float> ids;
  for (int i = 0; i < 500; ++i) {
    buttons.push_back(std::make_unique<ORVButton>());
    const float id = buttons.back()->GetRandID();
    EXPECT_GT(id, 0.0f);
    EXPECT_LT(id, 1.0f);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 500);
}

TEST(ORVButtonHover, KeepsTheLookUntilToldMouseElsewhere) {
  auto b = MakeButton(1125, 390);
  ButtonLog log(b.get());
  ControlEvents::Move(b.get(), {1, 2});
  ControlEvents::Move(b.get(), {3, 4});
  ControlEvents::Move(b.get(), {5, 6});
  EXPECT_EQ(log.events,
            (QStringList{"MouseOver", "MouseMove 0 0 15 30", "MouseMove 0 0 45 60", "MouseMove 0 0 75 90"}));
  EXPECT_TRUE(b->Hovered());

  // Its own id among the exceptions: the look stays.
  b->MouseElsewhere(0.5f, b->GetRandID());
  EXPECT_TRUE(b->Hovered());
  // Other ids, or none: the look goes.
  b->MouseElsewhere(0.25f);
  EXPECT_FALSE(b->Hovered());
  ControlEvents::Move(b.get(), {1, 1});
  EXPECT_TRUE(b->Hovered());
  b->MouseElsewhere();
  EXPECT_FALSE(b->Hovered());
  EXPECT_EQ(log.events.count("MouseOver"), 2);
}

TEST(ORVButtonHover, ChildMoveCountsAsAMoveOverTheButton) {
  auto b = MakeButton(6015, 315);
  ButtonLog log(b.get());
  b->InformOfChildMouseMove();
  b->InformOfChildMouseMove();
  EXPECT_EQ(log.events, (QStringList{"MouseOver", "MouseMove 0 0 0 0", "MouseMove 0 0 0 0"}));
  EXPECT_TRUE(b->Hovered());
}

TEST(ORVButtonPress, ClickSequenceEndsWithTheSyntheticMouseUp) {
  auto b = MakeButton(1125, 390);
  ButtonLog log(b.get());
  ControlEvents::Press(b.get(), {10, 10});
  ControlEvents::Release(b.get(), {11, 12});
  EXPECT_TRUE(b->MouseButtonSeen());
  // The pending MouseUp comes also for the button that keeps its look.
  b->MouseElsewhere(b->GetRandID());
  b->MouseElsewhere();  // nothing more is owed
  EXPECT_EQ(log.events, (QStringList{"MouseDown 1 0 150 150", "Press", "MouseUp 1 0 165 180", "MouseUp 0 0 0 0"}));
  EXPECT_FALSE(b->MouseButtonSeen());
  b->NotifyOfMouseUp();
  EXPECT_EQ(log.events.size(), 4);
}

TEST(ORVButtonPress, PressOnlyForAReleaseInsideTheRectangle) {
  struct Case {
    QPointF at;
    bool press;
  };
  // 75 x 26 pixels: x = 75 is the right edge, outside.
  const std::vector<Case> cases = {{{0, 0}, true},    {{74, 25}, true},  {{75, 10}, false},
                                   {{10, 26}, false}, {{-1, 10}, false}, {{10, -3}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
    auto b = MakeButton(1125, 390);
    ButtonLog log(b.get());
    ControlEvents::Release(b.get(), c.at);  // no MouseDown needed
    const QString up = QStringLiteral("MouseUp 1 0 %1 %2").arg(c.at.x() * 15).arg(c.at.y() * 15);
    EXPECT_EQ(log.events, c.press ? QStringList({"Press", up}) : QStringList({up}));
  }
}

namespace {

class OnlyUserControl : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE void UserControl_KeyDown(short& KeyCode, short& Shift) { downs.push_back({KeyCode, Shift}); }
  std::vector<std::pair<short, short>> downs;
};

class AllThree : public QObject {
  Q_OBJECT
 public:
  QStringList calls;
  Q_INVOKABLE void Form_KeyDown(short& KeyCode, short& Shift) {
    calls << QStringLiteral("Form_KeyDown %1").arg(KeyCode);
    KeyCode = 99;  // callees may change the arguments for the next one
  }
  Q_INVOKABLE void UserControl_KeyDown(short& KeyCode, short&) {
    calls << QStringLiteral("UserControl_KeyDown %1").arg(KeyCode);
  }
  Q_INVOKABLE void KeyDown(short& KeyCode, short&) { calls << QStringLiteral("KeyDown %1").arg(KeyCode); }
  Q_INVOKABLE void Form_KeyUp(short& KeyCode, short&) { calls << QStringLiteral("Form_KeyUp %1").arg(KeyCode); }
};

class KeyCounter : public QWidget {
 public:
  int presses = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++presses; }
};

}  // namespace

TEST(ORVButtonKeys, ForwardedByNameMissingMembersSkipped) {
  KeyCounter window;
  auto* b = new ORVButton(&window);

  // No container: the button leaves the key to its window.
  ControlEvents::Key(b, QEvent::KeyPress, Qt::Key_Down);
  EXPECT_EQ(window.presses, 1);

  OnlyUserControl only;
  b->SetKeyEventContainer(&only);
  ControlEvents::Key(b, QEvent::KeyPress, Qt::Key_Down);
  ControlEvents::Key(b, QEvent::KeyRelease, Qt::Key_Down);
  ASSERT_EQ(only.downs.size(), 1u);
  EXPECT_EQ(only.downs[0].first, 40);
  EXPECT_EQ(window.presses, 1);  // taken by the container, not passed on

  AllThree all;
  b->SetKeyEventContainer(&all);
  ControlEvents::Key(b, QEvent::KeyPress, Qt::Key_PageDown);
  ControlEvents::Key(b, QEvent::KeyRelease, Qt::Key_PageDown, /*autoRepeat=*/true);  // X11's repeat release
  ControlEvents::Key(b, QEvent::KeyRelease, Qt::Key_PageDown);
  EXPECT_EQ(all.calls, (QStringList{"Form_KeyDown 34", "UserControl_KeyDown 99", "KeyDown 99", "Form_KeyUp 34"}));
}

#include "ORVButtonTest.moc"
