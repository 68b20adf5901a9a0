// The display box: content building, painting through DisplayLayout, the
// scroll bar with its hold-down repeat, keys, clicks, pointer and hover.
#include "controls/ORVDisplayBox.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <unordered_map>

#include "controls/DrawnControlIds.h"
#include "controls/InputCodes.h"
#include "controls/LineControl.h"
#include "controls/LinkCursors.h"
#include "controls/ORVButton.h"
#include "controls/Palette.h"
#include "controls/Units.h"
#include "core/NumberedError.h"
#include "core/VbRuntime.h"

namespace {

// Height in twips of the arrow buttons and the knob: 225 / 15 = 15 pixels. LayoutScrollBar and
// PositionScrollKnob must use the same value, or the knob would overlap an arrow at the ends of
// its travel.
constexpr double PartHeight = 225;
using Palette::White;
// The scroll bar: its track and the arrows' lines, and a hovered part.
constexpr quint32 TrackColour = Palette::DarkBlue;
constexpr quint32 PartHover = Palette::LightSkyBlue;
// The first wait after a press. RepeatTick then switches the timer to the shorter interval, so a
// brief click moves one step and a held button runs on.
constexpr int RepeatDelayMs = 200;
constexpr int RepeatIntervalMs = 30;

// One registration shared by all boxes. The QPointer turns null when the window is destroyed, so
// PointerWindow then falls back to the box's own window instead of using a dead pointer.
QPointer<QWidget>& RegisteredPointerWindow() {
  static QPointer<QWidget> window;
  return window;
}

// Measurer builds its fonts here, and paintEvent draws with those same fonts, so the measured
// widths match the drawn text.
QFont CellFont(const DisplayCell& cell) {
  return Units::MakeFont(QStringLiteral("Arial"), cell.FontSize, cell.FontBold, cell.FontItalic, cell.FontUnderline);
}

ORVButton* MakePart(QWidget* box, double cornerW, double cornerH, quint32 fill, quint32 over) {
  auto* part = new ORVButton(box);
  part->SetCaption(QString());
  part->SetFont(Units::MakeFont(QStringLiteral("MS Sans Serif"), 8.25));
  part->SetTextColour(Units::SystemButtonText);
  part->SetFillColour(fill);
  part->SetOverFillColour(over);
  part->SetCornerWPercent(cornerW);
  part->SetCornerHPercent(cornerH);
  part->SetKeyEventContainer(box);
  return part;
}

}  // namespace

// Text measured with the fonts it is drawn in, in whole pixels as Windows'
// text measurement gives them, through one font and metrics
// object per font of the content; pictures from Images.
class ORVDisplayBox::Measurer : public DisplayMeasurer {
 public:
  // chars holds the widths in twips of single characters already measured in this font, filled on
  // demand by CharWidth.
  struct Font {
    QFont font;
    QFontMetrics metrics;
    std::unordered_map<char16_t, double> chars;
  };
  // Keeps a reference, not a copy, so pictures added later are seen. The box declares Images
  // before measurer_, so the list is built first and destroyed last.
  explicit Measurer(const KeyedList<QPixmap>& images) : images_(images) {}
  double TextWidth(const DisplayCell& font, const QString& text) const override {
    return Units::PixelsToTwips(FontOf(font).metrics.horizontalAdvance(text));
  }
  double CharWidth(const DisplayCell& font, QChar c) const override {
    Font& f = FontOf(font);
    auto it = f.chars.find(c.unicode());
    if (it == f.chars.end())
      it = f.chars.emplace(c.unicode(), Units::PixelsToTwips(f.metrics.horizontalAdvance(c))).first;
    return it->second;
  }
  double LineHeight(const DisplayCell& font) const override {
    return Units::PixelsToTwips(FontOf(font).metrics.height());
  }
  std::optional<QSizeF> PictureSize(const QString& name) const override {
    // The list counts from 1, and index 0 means the name is not registered; the caller then gets
    // no size at all rather than an empty one.
    const int index = images_.IndexOfKey(name);
    if (index == 0) return std::nullopt;
    const QPixmap& p = images_.Item(index);
    return QSizeF(Units::PictureWidthHiMetric(p), Units::PictureHeightHiMetric(p));
  }
  // Finds or builds the font for a cell's size and style. The size fills the low 16 bits of the
  // key and the styles take bits 16 to 18: 12-point bold gives 12 + 65536 = 65548. The last font
  // is remembered because neighbouring cells often share one. Its pointer stays good as the map
  // grows, since unordered_map does not move its elements.
  Font& FontOf(const DisplayCell& cell) const {
    const quint32 key = static_cast<quint16>(cell.FontSize) | (cell.FontBold ? 1u << 16 : 0) |
                        (cell.FontItalic ? 1u << 17 : 0) | (cell.FontUnderline ? 1u << 18 : 0);
    if (last_ && key == lastKey_) return *last_;
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
      const QFont font = CellFont(cell);
      it = fonts_.emplace(key, Font{font, QFontMetrics(font), {}}).first;
    }
    lastKey_ = key;
    last_ = &it->second;
    return it->second;
  }
  void ForgetFonts() {
    fonts_.clear();
    // The remembered pointer leads into the map just cleared, so it must go too, or FontOf would
    // return a destroyed font for the same key.
    last_ = nullptr;
  }

 private:
  const KeyedList<QPixmap>& images_;
  mutable std::unordered_map<quint32, Font> fonts_;
  mutable quint32 lastKey_ = 0;
  mutable Font* last_ = nullptr;
};

ORVDisplayBox::ORVDisplayBox(QWidget* parent, std::unique_ptr<ControlTimer> holdDownTimer)
    : QWidget(parent),
      randID_(DrawnControlIds::NewRandID()),
      holdDownTimer_(std::move(holdDownTimer)),
      measurer_(std::make_unique<Measurer>(Images)) {
  // A caller may pass its own timer to control the repeat; everything below works through the
  // ControlTimer interface.
  if (!holdDownTimer_) holdDownTimer_ = std::make_unique<QtControlTimer>();
  holdDownTimer_->SetEnabled(false);
  holdDownTimer_->OnTimer = [this] { RepeatTick(); };
  // The box paints all of itself white, so its parent need not paint under it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt reports moves only while a button is held, and the link pointer and hover
  // would not follow the mouse.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);

  // The track first, so that the arrow buttons and the knob lie above it.
  scrollBackground_ = MakePart(this, 0.05, 0.03, TrackColour, TrackColour);
  upButton_ = MakePart(this, 0.35, 0.35, White, PartHover);
  downButton_ = MakePart(this, 0.35, 0.35, White, PartHover);
  scrollKnob_ = MakePart(this, 0.35, 0.35, White, PartHover);
  // The two strokes share the point (120, 45), which forms an arrowhead pointing up; those of the
  // down button share (120, 165) below their other ends.
  new LineControl(upButton_, 15, 150, 120, 45, 2, TrackColour);
  new LineControl(upButton_, 225, 150, 120, 45, 2, TrackColour);
  new LineControl(downButton_, 120, 165, 225, 60, 2, TrackColour);
  new LineControl(downButton_, 120, 165, 15, 60, 2, TrackColour);

  connect(upButton_, &ORVButton::Press, this, &ORVDisplayBox::UpButton_Press);
  connect(downButton_, &ORVButton::Press, this, &ORVDisplayBox::DownButton_Press);
  // Only arms the repeat and does not scroll. The single step of a click comes from UpButton_Press
  // through the Press signal, and the timer adds further steps while the button is held.
  connect(upButton_, &ORVButton::MouseDown, this, [this](short, short, float, float) {
    holdStep_ = -lineStep_;
    holdDownTimer_->SetInterval(RepeatDelayMs);
    holdDownTimer_->SetEnabled(true);
  });
  connect(downButton_, &ORVButton::MouseDown, this, [this](short, short, float, float) {
    holdStep_ = lineStep_;
    holdDownTimer_->SetInterval(RepeatDelayMs);
    holdDownTimer_->SetEnabled(true);
  });
  // The knob is left out because dragging it starts no repeat.
  for (ORVButton* part : {upButton_, downButton_, scrollBackground_})
    connect(part, &ORVButton::MouseUp, this, [this](short, short, float, float) { holdDownTimer_->SetEnabled(false); });
  connect(scrollBackground_, &ORVButton::MouseDown, this, [this](short, short, float, float y) {
    SyncLayout();
    // A press above the knob's middle pages up, otherwise down. The track's top lies at 0 in the
    // box, so y can be compared with knobRect_ directly.
    StartRepeat(knobRect_.top() + knobRect_.height() / 2 > y ? -pageStep_ : pageStep_);
  });
  connect(scrollKnob_, &ORVButton::MouseDown, this, [this](short, short, float, float y) {
    dragging_ = true;
    // The place within the knob where it was grasped, which the move handler tries to keep under
    // the pointer.
    dragStartY_ = y;
  });
  connect(scrollKnob_, &ORVButton::MouseMove, this, [this](short, short, float, float y) {
    if (!dragging_) return;
    SyncLayout();
    // y is relative to the knob, which moves along with the drag, so the difference is what
    // remains since the knob was last placed, not the whole drag. With a track of 3000 twips and a
    // maximum scroll of 1000, moving 150 twips adds 150 / 3000 * 1000 = 50.
    scrollPos_ += static_cast<float>((y - dragStartY_) / trackRect_.height() * maxScroll_);
    scrollPos_ = std::clamp(scrollPos_, 0.0f, maxScroll_);
    PositionScrollKnob();
  });
  connect(scrollKnob_, &ORVButton::MouseUp, this, [this](short, short, float, float) { dragging_ = false; });
  for (ORVButton* part : {upButton_, downButton_, scrollBackground_, scrollKnob_})
    connect(part, &ORVButton::MouseOver, this, [this, part] { PartMouseOver(part); });

  // Needs all four parts to exist, since it hides them and also gives them their first places
  // through PositionScrollKnob.
  HideScroll();
  // A new box starts with a transparent background and 10-point text, unlike ResetDefaults, which
  // sets an opaque one and 12 points. The difference lasts until ResetDefaults or DeleteAll runs
  // or the caller sets its own values.
  templateCell_.BackTransparent = true;
  templateCell_.FontSize = 10;
  templateCell_.BackColour = White;
}

// Defined here because destroying measurer_ needs the full Measurer class, which the header only
// declares.
ORVDisplayBox::~ORVDisplayBox() = default;

void ORVDisplayBox::SetPointerWindow(QWidget* window) { RegisteredPointerWindow() = window; }

QWidget* ORVDisplayBox::PointerWindow() const {
  QWidget* registered = RegisteredPointerWindow();
  return registered ? registered : window();
}

// ---- content ----

void ORVDisplayBox::AddImage(const QString& Name, const QPixmap& P) { Images.Add(P, Name); }

void ORVDisplayBox::ResetDefaults() {
  templateCell_.BackColour = White;
  templateCell_.BackTransparent = false;
  templateCell_.FontBold = false;
  templateCell_.FontUnderline = false;
  templateCell_.FontColour = Palette::Black;
  templateCell_.FontItalic = false;
  templateCell_.FontSize = 12;
  templateCell_.HighlightColour = Palette::BrightGreen;
}

void ORVDisplayBox::AppendNewline() {
  // Checked before the row is added, so a failure leaves the content as it was. The limit is also
  // the largest qint16, which keeps the cast in RowCount exact.
  if (rows_.size() >= MaxCount)
    throw NumberedError(VbErrors::Overflow, QStringLiteral("ORVDisplayBox"), QStringLiteral("Overflow"));
  rows_.push_back(DisplayRow{});
  ContentChanged();
}

void ORVDisplayBox::Append(const QString& S, const QString& EventName, bool IsImage, bool IsBackgroundX,
                           bool IsBackgroundY, CellAttachment AttachedData) {
  // Only a text that is exactly this pair counts. A line break inside a longer text is stored in
  // the cell unchanged.
  if (S == QLatin1String("\r\n")) {
    AppendNewline();
    return;
  }
  // Content may begin without an explicit row break; the first cell then opens row one.
  if (rows_.isEmpty()) AppendNewline();
  DisplayRow& row = rows_.last();
  if (row.Cells.size() >= MaxCount)
    throw NumberedError(VbErrors::Overflow, QStringLiteral("ORVDisplayBox"), QStringLiteral("Overflow"));
  // The cell takes a copy of the template, so later changes to the settings leave it alone.
  DisplayCell cell = templateCell_;
  cell.EventName = EventName;
  // For a picture cell this is the name under which the picture is looked up in Images, not text
  // to show.
  cell.Text = S;
  cell.IsBackgroundX = IsBackgroundX;
  cell.IsBackgroundY = IsBackgroundY;
  cell.AttachedData = std::move(AttachedData);
  if (IsImage) cell.IsImage = true;
  if (!EventName.isEmpty()) cell.Clickable = true;
  row.Cells.push_back(std::move(cell));
  ContentChanged();
}

// Also returns the scroll position to 0 and the template to its defaults, so settings for new
// content must be made after this call, not before it.
void ORVDisplayBox::DeleteAll() {
  HideScroll();
  rows_.clear();
  ContentChanged();
  ResetDefaults();
}

float ORVDisplayBox::ScrollP() {
  // Avoids dividing by zero, and the 1 is kept in maxScroll_ for later calls.
  if (maxScroll_ == 0) maxScroll_ = 1;
  return scrollPos_ / maxScroll_;
}

// ---- painting ----

double ORVDisplayBox::GetUsableWidth() {
  SyncLayout();
  // The track's width is taken off even while the bar is hidden, so text does not wrap anew when
  // the bar appears. A box 400 pixels wide gives 6000 - 315 = 5685 twips.
  return Units::PixelsToTwips(width()) - trackRect_.width();
}

// A picture replaced or added under any name changes the layout.
QVector<qint64> ORVDisplayBox::PicturesSignature() const {
  // Two numbers per picture, in list order: a hash of its name and the pixmap's cache key, which
  // differs once another pixmap takes its place. Comparing the whole list shows both additions and
  // replacements.
  QVector<qint64> signature;
  for (int i = 1; i <= Images.Count(); ++i) {
    signature.push_back(static_cast<qint64>(qHash(Images.KeyAt(i).toLower())));
    signature.push_back(Images.Item(i).cacheKey());
  }
  return signature;
}

// The layout of content that changed is let go at once: it is never needed
// again, and a new one is not built beside it.
void ORVDisplayBox::ContentChanged() {
  // An invalid layout has already been emptied, so a long run of Append calls costs nothing here
  // after the first.
  if (!layoutValid_) return;
  layoutValid_ = false;
  layout_ = {};
}

void ORVDisplayBox::EnsureContentLayout() {
  const double U = GetUsableWidth();
  QVector<qint64> pictures = PicturesSignature();
  // The kept layout serves only while content, width and pictures all match. A scroll changes none
  // of them and so causes no new wrapping.
  if (layoutValid_ && U == layoutWidth_ && pictures == layoutPictures_) return;
  ContentChanged();
  layout_ = DisplayLayout::LayOut(rows_, U, *measurer_);
  layoutValid_ = true;
  layoutWidth_ = U;
  layoutPictures_ = std::move(pictures);
  // A new layout has new places for the cells, so the boxes stored in rows_ must be written again
  // even if the scroll position is the same.
  boxesRecorded_ = false;
}

void ORVDisplayBox::PaintContent() {
  SyncLayout();
  // Held fixed for the whole pass, because HideScroll below may set scrollPos_ to 0 while boxes
  // and pieces still have to agree on one position.
  paintScrollPos_ = scrollPos_;
  EnsureContentLayout();
  // The hit tests compare the pointer directly with the boxes stored in the cells, so these must
  // be recorded again after every scroll, though the layout itself stays.
  if (!boxesRecorded_ || boxesRecordedAt_ != paintScrollPos_) {
    DisplayLayout::RecordBoxes(rows_, layout_, paintScrollPos_);
    boxesRecorded_ = true;
    boxesRecordedAt_ = paintScrollPos_;
  }
  const std::optional<double> overflow =
      DisplayLayout::UpdateScrollRange(rows_, paintScrollPos_, Units::PixelsToTwips(height()));
  // No value leaves the bar and its range as they are; a value of zero or less means that
  // everything fits.
  if (!overflow) return;
  if (*overflow > 0) {
    maxScroll_ = static_cast<float>(*overflow);
    // With the line step of 240 a page is 240 * 11.75 = 2820 twips.
    pageStep_ = lineStep_ * 11.75f;
    ShowScroll();
  } else {
    HideScroll();
  }
}

void ORVDisplayBox::Refresh() {
  // Runs before the paint so that the scroll range, the bar and the clickable boxes are up to date
  // as soon as Refresh returns.
  PaintContent();
  update();
}

void ORVDisplayBox::paintEvent(QPaintEvent* event) {
  // Done again here because the size, pictures or scroll position may have changed since the last
  // Refresh; with nothing changed it reuses the layout and boxes.
  PaintContent();
  QPainter painter(this);
  painter.fillRect(rect(), Units::ToQColor(White));
  // Only what meets the painted area, with room for what a text draws
  // beyond its box (accents, slanted letters).
  constexpr double Margin = 600;
  const double s = paintScrollPos_;
  // Turns the painted area into content positions. An area starting at pixel 100 with a scroll of
  // 2400 gives 1500 + 2400 - 600 = 3300.
  const double top = Units::PixelsToTwips(event->rect().top()) + s - Margin;
  // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach its lower edge.
  const double bottom = Units::PixelsToTwips(event->rect().bottom() + 1) + s + Margin;
  const auto [first, last] = layout_.Meeting(top, bottom);
  for (qsizetype i = first; i < last; ++i) {
    const DisplayLayout::Piece& piece = layout_.pieces[i];
    // The range from Meeting may still hold pieces outside the area, so each one is checked by its
    // own box.
    if (piece.box.y2 <= top || piece.box.y1 >= bottom) continue;
    // The row and cell numbers stay valid because each change to rows_ drops the layout.
    const DisplayCell& style = rows_[piece.row].Cells[piece.cell];
    const QRectF twips(QPointF(piece.box.x1, piece.box.y1 - s), QPointF(piece.box.x2, piece.box.y2 - s));
    const QRectF box(Units::TwipsToPixels(twips.x()), Units::TwipsToPixels(twips.y()),
                     Units::TwipsToPixels(twips.width()), Units::TwipsToPixels(twips.height()));
    switch (piece.kind) {
      case DisplayDrawOp::Background:
        painter.fillRect(box, Units::ToQColor(style.Highlighted ? style.HighlightColour : style.BackColour));
        break;
      case DisplayDrawOp::Text: {
        const Measurer::Font& font = measurer_->FontOf(style);
        painter.setFont(font.font);
        painter.setPen(Units::ToQColor(style.FontColour));
        // drawText takes the baseline, not the top of the text, hence the added ascent.
        painter.drawText(QPointF(box.x(), box.y() + font.metrics.ascent()), piece.text);
        break;
      }
      case DisplayDrawOp::Picture:
        // A name that is not registered draws nothing and takes no room.
        if (Images.Exists(piece.text)) painter.drawPixmap(box, Images.Item(piece.text), QRectF());
        break;
    }
  }
}

void ORVDisplayBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // Measured widths and heights may no longer hold, so the fonts go first and the layout built
    // from them follows.
    measurer_->ForgetFonts();
    ContentChanged();
    update();
  }
  QWidget::changeEvent(event);
}

// ---- scroll bar ----

void ORVDisplayBox::resizeEvent(QResizeEvent*) { SyncLayout(); }

void ORVDisplayBox::SyncLayout() {
  // A hidden widget hears of its new size only when shown; the bar must
  // follow the size at once all the same.
  if (laidOutSize_ == size()) return;
  // Must be set before LayoutScrollBar, which calls PositionScrollKnob and through it this method
  // again; the size check above then ends the recursion.
  laidOutSize_ = size();
  const double W = Units::PixelsToTwips(width());
  const double H = Units::PixelsToTwips(height());
  // For a box of 400 by 300 pixels, 6000 by 4500 twips, the track starts at 6000 - 315 - 75 = 5610
  // and is 4425 high.
  LayoutScrollBar(W - TrackWidth - TrackMargin, 0, TrackWidth, H - TrackMargin);
}

void ORVDisplayBox::PlacePart(ORVButton* part, const QRectF& twips) {
  part->setGeometry(Units::TwipsToPixelRect(twips.x(), twips.y(), twips.width(), twips.height()));
}

// Places the arrows 30 twips inside the track. With a height of 4425 the up arrow covers 30 to 255
// and the down arrow starts at 4425 - 30 - 225 = 4170.
void ORVDisplayBox::LayoutScrollBar(double left, double top, double width, double height) {
  upRect_ = QRectF(left + 30, top + 30, width - 60, PartHeight);
  downRect_ = QRectF(left + 30, top + height - 30 - PartHeight, width - 60, PartHeight);
  trackRect_ = QRectF(left, top, width, height);
  knobRect_.setHeight(PartHeight);
  PlacePart(upButton_, upRect_);
  PlacePart(downButton_, downRect_);
  PlacePart(scrollBackground_, trackRect_);
  PositionScrollKnob();
}

void ORVDisplayBox::PositionScrollKnob() {
  SyncLayout();
  const double upBottom = upRect_.top() + upRect_.height();
  // The knob keeps 30 twips clear of both arrows. With the up arrow ending at 255 and the down
  // arrow starting at 4170, its travel is 4170 - 255 - 60 - 225 = 3630: the top is 285 at the
  // start and 3915 at the end, where the knob's bottom is 4140.
  const double top = upBottom + ScrollP() * (downRect_.top() - upBottom - 60 - PartHeight) + 30;
  knobRect_ = QRectF(trackRect_.left() + 30, top, trackRect_.width() - 60, PartHeight);
  PlacePart(scrollKnob_, knobRect_);
  // Content is repainted only if the position moved, so calls made for a resize or from
  // PaintContent do not schedule endless paints.
  if (scrollPos_ != lastRepaintPos_) {
    update();
    lastRepaintPos_ = scrollPos_;
  }
}

QRectF ORVDisplayBox::UpButtonRect() {
  SyncLayout();
  return upRect_;
}
QRectF ORVDisplayBox::DownButtonRect() {
  SyncLayout();
  return downRect_;
}
QRectF ORVDisplayBox::ScrollBackgroundRect() {
  SyncLayout();
  return trackRect_;
}
QRectF ORVDisplayBox::ScrollKnobRect() {
  SyncLayout();
  return knobRect_;
}

void ORVDisplayBox::HideScroll() {
  scrollVisible_ = false;
  for (ORVButton* part : {upButton_, downButton_, scrollBackground_, scrollKnob_}) part->hide();
  // Must precede PositionScrollKnob, which places the knob and decides on a repaint from this
  // value.
  scrollPos_ = 0;
  PositionScrollKnob();
}

void ORVDisplayBox::ShowScroll() {
  scrollVisible_ = true;
  for (ORVButton* part : {scrollBackground_, upButton_, downButton_, scrollKnob_}) part->show();
}

void ORVDisplayBox::DownButton_Press() {
  // isHidden is true only if the button itself was hidden, so a step still works while the window
  // around it is not on screen.
  if (downButton_->isHidden()) return;
  scrollPos_ = std::min(scrollPos_ + lineStep_, maxScroll_);
  PositionScrollKnob();
}

void ORVDisplayBox::UpButton_Press() {
  if (upButton_->isHidden()) return;
  scrollPos_ = std::max(scrollPos_ - lineStep_, 0.0f);
  PositionScrollKnob();
}

// One step of the repeat, held within 0 and maxScroll_. Passing an end stops the timer: from 900
// with a step of 240 and a maximum of 1000, the position becomes 1000 and the repeat ends. Landing
// exactly on an end lets one more tick run.
void ORVDisplayBox::RepeatTick() {
  scrollPos_ += holdStep_;
  if (scrollPos_ < 0) {
    scrollPos_ = 0;
    holdDownTimer_->SetEnabled(false);
  }
  if (scrollPos_ > maxScroll_) {
    scrollPos_ = maxScroll_;
    holdDownTimer_->SetEnabled(false);
  }
  PositionScrollKnob();
  holdDownTimer_->SetInterval(RepeatIntervalMs);
}

void ORVDisplayBox::StartRepeat(float step) {
  holdStep_ = step;
  // The first step is taken at once. The interval and the enabling must follow it, because
  // RepeatTick sets the short interval and may switch the timer off. At an end the timer runs once
  // more and then stops itself.
  RepeatTick();
  holdDownTimer_->SetInterval(RepeatDelayMs);
  holdDownTimer_->SetEnabled(true);
}

// ---- keys ----

void ORVDisplayBox::UserControl_KeyDown(short& KeyCode, short&) {
  if (!scrollVisible_) return;
  switch (KeyCode) {
    case InputCodes::KeyArrowDown: StartRepeat(lineStep_); break;
    case InputCodes::KeyArrowUp: StartRepeat(-lineStep_); break;
    case InputCodes::KeyPageDown: StartRepeat(pageStep_); break;
    case InputCodes::KeyPageUp: StartRepeat(-pageStep_); break;
    case InputCodes::KeyHome:
      scrollPos_ = 0;
      PositionScrollKnob();
      break;
    case InputCodes::KeyEnd:
      scrollPos_ = maxScroll_;
      PositionScrollKnob();
      break;
    default: break;
  }
}

void ORVDisplayBox::UserControl_KeyUp(short& KeyCode, short&) {
  if (!scrollVisible_) return;
  using namespace InputCodes;
  // Home and End are not listed because they jump without starting the repeat.
  if (KeyCode == KeyArrowDown || KeyCode == KeyArrowUp || KeyCode == KeyPageDown || KeyCode == KeyPageUp)
    holdDownTimer_->SetEnabled(false);
}

void ORVDisplayBox::keyPressEvent(QKeyEvent* event) {
  InputCodes::DeliverKey(*event, [this](short& KeyCode, short& Shift) { UserControl_KeyDown(KeyCode, Shift); });
}

void ORVDisplayBox::keyReleaseEvent(QKeyEvent* event) {
  InputCodes::DeliverKey(*event, [this](short& KeyCode, short& Shift) { UserControl_KeyUp(KeyCode, Shift); });
}

// ---- mouse, pointer, hover ----

void ORVDisplayBox::SetPointer(const QCursor* cursor) {
  QWidget* target = PointerWindow();
  if (!target) return;
  // A null cursor gives the window its default pointer back.
  if (cursor)
    target->setCursor(*cursor);
  else
    target->unsetCursor();
}

void ORVDisplayBox::AutoMouseCursor(int MX, int MY) {
  for (const DisplayRow& row : rows_)
    for (const DisplayCell& cell : row.Cells) {
      // The right and lower edges are excluded, so a point on the border of two adjoining cells
      // belongs to one only: of 100 to 200 and 200 to 300, position 200 is in the second. The
      // first clickable cell found decides the pointer.
      if (cell.Clickable && cell.X1 <= MX && MX < cell.X2 && cell.Y1 <= MY && MY < cell.Y2) {
        // Built on first use and then kept, so moving the mouse does not create cursors again and
        // again.
        static const QCursor web = LinkCursors::Cursor(LinkCursors::WebLinkCursorId);
        static const QCursor hand = LinkCursors::Cursor(LinkCursors::LinkCursorId);
        SetPointer(cell.EventName.startsWith(QLatin1String("http://www.")) ? &web : &hand);
        return;
      }
    }
  SetPointer(nullptr);
}

void ORVDisplayBox::MouseElsewhere(float ExceptRndID, float ExceptRndID2, float ExceptRndID3) {
  // A box whose own number is among the exceptions keeps its hover state and pointer. The callers
  // here pass 0 for an unused place.
  if (randID_ == ExceptRndID || randID_ == ExceptRndID2 || randID_ == ExceptRndID3) return;
  QPointer<ORVDisplayBox> self(this);
  for (ORVButton* part : {upButton_, downButton_, scrollBackground_, scrollKnob_}) {
    part->MouseElsewhere(ExceptRndID, ExceptRndID2, ExceptRndID3);
    // Clearing a part's hover may run handlers that delete the box; after that, neither the
    // remaining parts nor any member may be touched.
    if (!self) return;
  }
  SetPointer(nullptr);
}

void ORVDisplayBox::PartMouseOver(ORVButton* part) {
  // Excepting only the hovered part clears the hover of the other three and takes away a link
  // pointer left from the content.
  MouseElsewhere(part->GetRandID(), 0, 0);
  emit MouseOver();
}

void ORVDisplayBox::mouseMoveEvent(QMouseEvent* event) {
  QPointer<ORVDisplayBox> self(this);
  // Comes before AutoMouseCursor because it resets the pointer, which would otherwise undo the
  // link cursor just set.
  MouseElsewhere(0, 0, 0);
  if (!self) return;
  const double x = Units::PixelsToTwips(event->position().x());
  const double y = Units::PixelsToTwips(event->position().y());
  // Halves go to the even number: pixel 10.5 is 157.5 twips and becomes 158, while 154.5 becomes
  // 154.
  AutoMouseCursor(static_cast<int>(Vb::RoundHalfEven(x)), static_cast<int>(Vb::RoundHalfEven(y)));
  emit MouseOver();
}

void ORVDisplayBox::mouseReleaseEvent(QMouseEvent* event) {
  const double x = Units::PixelsToTwips(event->position().x());
  const double y = Units::PixelsToTwips(event->position().y());
  // A press that started on the box still reports its release when the
  // pointer has left it; there it is over nothing the user can see, not
  // over the cells scrolled out of view.
  if (x < 0 || y < 0 || x >= Units::PixelsToTwips(width()) || y >= Units::PixelsToTwips(height())) return;
  // The cells hit are collected first: a Click handler may rebuild the content.
  QVector<std::pair<QString, CellAttachment>> hits;
  for (const DisplayRow& row : rows_)
    for (const DisplayCell& cell : row.Cells)
      if (cell.Clickable && cell.X1 <= x && x < cell.X2 && cell.Y1 <= y && y < cell.Y2)
        hits.push_back({cell.EventName, cell.AttachedData});
  QPointer<ORVDisplayBox> self(this);
  for (const auto& [eventName, attached] : hits) {
    emit Click(eventName, attached);
    // A handler may delete the box, and the remaining clicks are then dropped. The loop itself
    // runs over the local copies and does not depend on rows_.
    if (!self) return;
  }
}
