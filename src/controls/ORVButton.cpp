// The drawn rounded button: its pieces, colour rule, persisted properties,
// mouse events, hover protocol and key forwarding.
#include "controls/ORVButton.h"

#include <QFontMetrics>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>

#include "controls/DrawnControlIds.h"
#include "controls/InputCodes.h"
#include "controls/Units.h"

ORVButton::ORVButton(QWidget* parent)
    : QWidget(parent),
      randID_(DrawnControlIds::NewRandID()),
      caption_(QStringLiteral("ORButton")),
      captionFont_(Units::MakeFont(QStringLiteral("MS Sans Serif"), 8.25)) {
  // Without tracking, Qt sends moves only while a mouse button is held, and the hover look would
  // not start on a plain move.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // An empty bag yields the stored-layout defaults: the caption set above becomes empty and the
  // line count 1, while the font stays, as it has no default in the bag. The shapes are laid out
  // later, at the first paint, resize or query.
  ReadProperties({});
}

// With a line count of 0 the caption's height counts as 0, so its top lies at half the button's
// height. The font and the text colour are left as they are.
void ORVButton::InitProperties() {
  cornerWPercent_ = DefaultCornerPercent;
  cornerHPercent_ = DefaultCornerPercent;
  fillColour_ = DefaultFillColour;
  overFillColour_ = DefaultOverFillColour;
  numLinesOfText_ = 0;
  caption_ = QStringLiteral("ORButton");
  LayoutShapes();
}

void ORVButton::ReadProperties(const QVariantMap& bag) {
  auto value = [&](const char* name, const QVariant& def) { return bag.contains(name) ? bag.value(name) : def; };
  bool ok = false;
  double d = value("CornerWPercent", DefaultCornerPercent).toDouble(&ok);
  if (ok) cornerWPercent_ = d;
  d = value("CornerHPercent", DefaultCornerPercent).toDouble(&ok);
  if (ok) cornerHPercent_ = d;
  // Colours may be stored as Windows' signed 32-bit colour numbers.
  qlonglong c = value("FillColour", DefaultFillColour).toLongLong(&ok);
  // The cast wraps modulo 2^32, so a stored -2147483633 becomes 0x8000000F.
  if (ok) fillColour_ = static_cast<quint32>(c);
  c = value("OverFillColour", DefaultOverFillColour).toLongLong(&ok);
  if (ok) overFillColour_ = static_cast<quint32>(c);
  const int n = value("NumLinesOfText", 1).toInt(&ok);
  if (ok) numLinesOfText_ = n;
  const QVariant caption = value("Caption", QString());
  if (caption.canConvert<QString>()) caption_ = caption.toString();
  const QVariant font = bag.value("Font");
  // A missing or foreign value is not of the font type, so the current font is kept.
  if (font.typeId() == QMetaType::QFont) captionFont_ = font.value<QFont>();
  c = value("TextColour", DefaultTextColour).toLongLong(&ok);
  if (ok) textColour_ = static_cast<quint32>(c);
  update();
}

// The values left out must be the ones ReadProperties falls back on, or a button would come back
// different. They are not those of InitProperties: its caption "ORButton" and its line count of 0
// are both written.
QVariantMap ORVButton::WriteProperties() const {
  QVariantMap bag;
  if (cornerWPercent_ != DefaultCornerPercent) bag.insert("CornerWPercent", cornerWPercent_);
  if (cornerHPercent_ != DefaultCornerPercent) bag.insert("CornerHPercent", cornerHPercent_);
  if (fillColour_ != DefaultFillColour) bag.insert("FillColour", fillColour_);
  if (overFillColour_ != DefaultOverFillColour) bag.insert("OverFillColour", overFillColour_);
  if (numLinesOfText_ != 1) bag.insert("NumLinesOfText", numLinesOfText_);
  if (!caption_.isEmpty()) bag.insert("Caption", caption_);
  bag.insert("Font", captionFont_);
  if (textColour_ != DefaultTextColour) bag.insert("TextColour", textColour_);
  return bag;
}

void ORVButton::SetOverFillColour(quint32 colour) {
  overFillColour_ = colour;
  ApplyFillColours();
}

void ORVButton::SetFillColour(quint32 colour) {
  fillColour_ = colour;
  ApplyFillColours();
}

void ORVButton::SetCaption(const QString& New_Caption) {
  caption_ = New_Caption;
  ApplyFillColours();
}

// Only a repaint is asked for. The caption's height is measured in LayoutShapes, so its top
// follows the new font at the next layout.
void ORVButton::SetFont(const QFont& New_Font) {
  captionFont_ = New_Font;
  ApplyFillColours();
}

void ORVButton::SetTextColour(quint32 colour) {
  textColour_ = colour;
  ApplyFillColours();
}

void ORVButton::SetCornerWPercent(double value) {
  cornerWPercent_ = value;
  LayoutShapes();
}

void ORVButton::SetCornerHPercent(double value) {
  cornerHPercent_ = value;
  LayoutShapes();
}

void ORVButton::Refresh() { LayoutShapes(); }

// Both corner sizes are taken from the longer side, and each is limited to half of its own side.
// For 3000 x 600 at 0.15 both start at 450; the width stays 450 and the height drops to 300. Each
// ellipse is a full one, so the rounding itself is half as large: Shape1 runs from x = 225 for
// 2550 twips over the full height, and Shape2 fills the sides between the corners, from y = 150
// for 300 twips.
ORVButton::Pieces ORVButton::LayoutPieces(double W, double H, double cornerWPercent, double cornerHPercent) {
  const double a = W >= H ? W : H;
  double cw = a * cornerWPercent;
  // Compared in single precision, so an excess too small for a float to show does not count as
  // over the limit.
  if (static_cast<float>(cw) > static_cast<float>(W / 2)) cw = W / 2;
  double ch = a * cornerHPercent;
  if (static_cast<float>(ch) > static_cast<float>(H / 2)) ch = H / 2;

  Pieces p;
  // The right-hand and bottom ellipses stand 15 twips past the edge, so their
  // outermost pixel is cut off.
  p.CornerCircle[0] = QRectF(0, 0, cw, ch);
  p.CornerCircle[1] = QRectF(W - cw + 15, 0, cw, ch);
  p.CornerCircle[2] = QRectF(W - cw + 15, H - ch + 15, cw, ch);
  p.CornerCircle[3] = QRectF(0, H - ch + 15, cw, ch);
  p.Shape1 = QRectF(cw / 2, 0, W - cw, H);
  // The side strips are a tenth wider than the gap beside Shape1 and so overlap it, which leaves
  // no seam between them. In the example above they are 247.5 twips wide for a gap of 225.
  const double s = (cw / 2) * static_cast<double>(1.1f);
  p.Shape2[0] = QRectF(0, ch / 2, s, H - ch);
  p.Shape2[1] = QRectF(W - s, ch / 2, s, H - ch);
  return p;
}

void ORVButton::LayoutShapes() {
  const double W = Units::PixelsToTwips(width());
  const double H = Units::PixelsToTwips(height());
  // EnsureLaidOut compares this size with the widget's to tell whether the pieces are still valid.
  laidOutSize_ = size();
  pieces_ = LayoutPieces(W, H, cornerWPercent_, cornerHPercent_);

  // The caption is centred for the number of lines its owner expects, each
  // as high as the caption text measures in its font.
  const QFontMetrics fm(captionFont_);
  // A carriage return and line feed count once, as only the line feed is looked for. The lines
  // found multiply the expected number. With a height of 600 and a font 13 pixels (195 twips)
  // high, one line gives a top of 202.5 and two give 105; a caption higher than the button gives a
  // negative top.
  const int textLines = static_cast<int>(caption_.count(QLatin1Char('\n'))) + 1;
  const double C = Units::PixelsToTwips(fm.height()) * textLines * numLinesOfText_;
  labelTop_ = (H - C) / 2;
  ApplyFillColours();
}

void ORVButton::EnsureLaidOut() {
  // A hidden widget gets its resize event only when it is shown; the layout
  // must follow the size all the same.
  if (laidOutSize_ != size()) LayoutShapes();
}

// Not const, because asking may lay out first; the reference shows later layouts as well.
const ORVButton::Pieces& ORVButton::CurrentPieces() {
  EnsureLaidOut();
  return pieces_;
}

double ORVButton::LabelTop() {
  EnsureLaidOut();
  return labelTop_;
}

void ORVButton::ApplyFillColours() { update(); }

void ORVButton::paintEvent(QPaintEvent*) {
  // A layout made here also asks for another paint. That one finds the size unchanged, so the
  // paints do not go on.
  EnsureLaidOut();
  QPainter painter(this);
  auto px = [](const QRectF& twips) {
    return QRectF(Units::TwipsToPixels(twips.x()), Units::TwipsToPixels(twips.y()), Units::TwipsToPixels(twips.width()),
                  Units::TwipsToPixels(twips.height()));
  };
  // The pieces overlap, and outlines would show inside the shape; without a pen they merge into
  // one area.
  painter.setPen(Qt::NoPen);
  painter.setBrush(Units::ToQColor(hovered_ ? overFillColour_ : fillColour_));
  for (const QRectF& r : pieces_.CornerCircle)
    if (!r.isEmpty()) painter.drawEllipse(px(r));
  if (!pieces_.Shape1.isEmpty()) painter.drawRect(px(pieces_.Shape1));
  for (const QRectF& r : pieces_.Shape2)
    if (!r.isEmpty()) painter.drawRect(px(r));

  if (!caption_.isEmpty()) {
    QString text = caption_;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    painter.setFont(captionFont_);
    painter.setPen(Units::ToQColor(textColour_));
    // The box keeps the button's full height whatever the line count, so lines added by word wrap
    // still find room below the counted ones.
    const QRectF label(0, Units::TwipsToPixels(labelTop_), width(), height());
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
  }
}

void ORVButton::resizeEvent(QResizeEvent*) { LayoutShapes(); }

// A MouseDown handler may delete the button, so the pointer is checked before a member is touched.
// The flag is set after the signal, so a MouseElsewhere called from the handler does not use up
// the MouseUp owed for this press.
void ORVButton::mousePressEvent(QMouseEvent* event) {
  QPointer<ORVButton> self(this);
  emit MouseDown(InputCodes::MouseButtonCode(event->button()), InputCodes::ShiftState(event->modifiers()),
                 static_cast<float>(Units::PixelsToTwips(event->position().x())),
                 static_cast<float>(Units::PixelsToTwips(event->position().y())));
  if (self) mouseButtonSeen_ = true;
}

void ORVButton::mouseReleaseEvent(QMouseEvent* event) {
  QPointer<ORVButton> self(this);
  const float x = static_cast<float>(Units::PixelsToTwips(event->position().x()));
  const float y = static_cast<float>(Units::PixelsToTwips(event->position().y()));
  const short button = InputCodes::MouseButtonCode(event->button());
  const short shift = InputCodes::ShiftState(event->modifiers());
  // Qt sends the release to the button that was pressed even when the pointer has left it, so the
  // position decides whether Press is raised. The far edges are outside: at 100 pixels wide, x =
  // 1500 no longer counts.
  if (x >= 0 && y >= 0 && x < Units::PixelsToTwips(width()) && y < Units::PixelsToTwips(height())) {
    emit Press();
    if (!self) return;
  }
  emit MouseUp(button, shift, x, y);
  if (self) mouseButtonSeen_ = true;
}

void ORVButton::mouseMoveEvent(QMouseEvent* event) {
  MoveOver(InputCodes::MouseButtonsCode(event->buttons()), InputCodes::ShiftState(event->modifiers()),
           static_cast<float>(Units::PixelsToTwips(event->position().x())),
           static_cast<float>(Units::PixelsToTwips(event->position().y())));
}

// A control lying on the button gets the mouse moves itself; this call lets the button take its
// hover look all the same. The MouseMove it raises carries zeros, not a real position.
void ORVButton::InformOfChildMouseMove() { MoveOver(0, 0, 0, 0); }

void ORVButton::MoveOver(short button, short shift, float x, float y) {
  QPointer<ORVButton> self(this);
  if (!hovered_) {
    // Set before MouseOver is raised, so that a further move arriving from within its handler does
    // not raise it again.
    hovered_ = true;
    ApplyFillColours();
    emit MouseOver();
    if (!self) return;
  }
  emit MouseMove(button, shift, x, y);
}

void ORVButton::NotifyOfMouseUp() {
  if (mouseButtonSeen_) {
    // Cleared before the signal, so a handler that leads back here finds nothing owed and the
    // calls end.
    mouseButtonSeen_ = false;
    emit MouseUp(0, 0, 0, 0);
  }
}

// The owed MouseUp is raised even when the button's own id is among the exceptions; these only
// protect the hover look. Unused arguments stay 0, which matches no button, since ids lie above 0.
void ORVButton::MouseElsewhere(float ExceptRndID, float ExceptRndID2, float ExceptRndID3) {
  QPointer<ORVButton> self(this);
  NotifyOfMouseUp();
  if (!self) return;
  if (randID_ != ExceptRndID && randID_ != ExceptRndID2 && randID_ != ExceptRndID3 && hovered_) {
    hovered_ = false;
    ApplyFillColours();
    // Draws at once instead of waiting for the event loop, so the old hover look is gone before
    // the caller goes on.
    if (isVisible()) repaint();
  }
}

// With a container set the key event is accepted even when the object has none of the names, so it
// does not reach the button's parents.
void ORVButton::ForwardKey(QKeyEvent* event, const char* const names[3]) {
  if (!keyEventContainer_) {
    event->ignore();
    return;
  }
  InputCodes::DeliverKey(*event, [this, names](short& KeyCode, short& Shift) {
    for (int i = 0; i < 3; ++i) {
      // Read anew for each name: the QPointer turns null if the handler just called destroyed the
      // object.
      QObject* target = keyEventContainer_;
      if (!target) return;
      const QMetaObject* meta = target->metaObject();
      const int index = meta->indexOfMethod(QByteArray(names[i]) + "(short&,short&)");
      if (index < 0) continue;
      // The arguments are references to DeliverKey's local variables, so the call has to run
      // directly and not be queued.
      meta->method(index).invoke(target, Qt::DirectConnection, Q_ARG(short&, KeyCode), Q_ARG(short&, Shift));
    }
  });
}

void ORVButton::keyPressEvent(QKeyEvent* event) {
  // The order of the names is the order of the calls, and all of them share the same two
  // variables. If Form_KeyDown sets KeyCode to 0, a KeyDown on the same object receives 0.
  static const char* const names[3] = {"Form_KeyDown", "UserControl_KeyDown", "KeyDown"};
  ForwardKey(event, names);
}

void ORVButton::keyReleaseEvent(QKeyEvent* event) {
  static const char* const names[3] = {"Form_KeyUp", "UserControl_KeyUp", "KeyUp"};
  ForwardKey(event, names);
}
