// The line is a small child widget covering the line's extent, so it paints
// above the container's own drawing and below later siblings.
#include "controls/LineControl.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "controls/Units.h"

// SetEnds runs last because its margin is taken from borderWidth_. As with any QWidget, a line
// added to a container that is already visible stays hidden until it is shown.
LineControl::LineControl(QWidget* container, double X1, double Y1, double X2, double Y2, int BorderWidth,
                         quint32 BorderColor)
    : QWidget(container), borderWidth_(BorderWidth), borderColor_(BorderColor) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  SetEnds(X1, Y1, X2, Y2);
}

void LineControl::SetEnds(double X1, double Y1, double X2, double Y2) {
  x1_ = X1;
  y1_ = Y1;
  x2_ = X2;
  y2_ = Y2;
  // Leaves room for half the pen width, the round caps and the smoothed edge, which the widget's
  // border would otherwise cut off.
  const int margin = borderWidth_ + 1;
  const int left = static_cast<int>(std::floor(Units::TwipsToPixels(std::min(X1, X2)))) - margin;
  const int top = static_cast<int>(std::floor(Units::TwipsToPixels(std::min(Y1, Y2)))) - margin;
  const int right = static_cast<int>(std::ceil(Units::TwipsToPixels(std::max(X1, X2)))) + margin;
  const int bottom = static_cast<int>(std::ceil(Units::TwipsToPixels(std::max(Y1, Y2)))) + margin;
  // Both edge pixels count, hence the + 1: a vertical line at pixel 10 with width 1 has margin 2,
  // spans 8 to 12 and is 5 wide.
  setGeometry(left, top, right - left + 1, bottom - top + 1);
  // Swapping to the other diagonal leaves the rectangle unchanged, and setGeometry alone would
  // then not repaint.
  update();
}

void LineControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(Units::ToQColor(borderColor_), borderWidth_);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // The ends are relative to the container but the painter starts at this widget's corner, so the
  // position is subtracted.
  const QPointF origin = pos();
  painter.drawLine(QPointF(Units::TwipsToPixels(x1_), Units::TwipsToPixels(y1_)) - origin,
                   QPointF(Units::TwipsToPixels(x2_), Units::TwipsToPixels(y2_)) - origin);
}
