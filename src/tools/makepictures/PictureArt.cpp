// Drawings of the utility's pictures. Everything is plain vector drawing on
// a QImage, so the same source gives the same pictures on every build.
#include "PictureArt.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// The window's palette (24-bit values in blue-green-red order where the
// window's design gives them).
const QColor kOrange(250, 146, 5);         // 365306
const QColor kLightOrange(253, 214, 155);  // 10213117
const QColor kAmber(252, 183, 80);         // 5289980
const QColor kDarkBlue(18, 12, 122);       // 7998482
const QColor kNavy(0, 0, 128);             // 8388608, the version buttons of the display
const QColor kLinkBlue(0, 0, 255);         // 16711680
const QColor kRed(255, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kLightGrey(239, 239, 239);  // 15724527, the settings rows

// Windows reads a bitmap's natural size from its resolution; 96 dots per
// inch is what a screen bitmap has.
constexpr int kDotsPerMetre = 3780;

QImage Canvas(int width, int height, const QColor& fill) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  image.setDotsPerMeterX(kDotsPerMetre);
  image.setDotsPerMeterY(kDotsPerMetre);
  return image;
}

QColor Blend(const QColor& from, const QColor& to, double amount) {
  return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                          float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                          float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

void Antialiased(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
}

// An arc of a circle around the centre, from the angle (degrees,
// anticlockwise from three o'clock) over the span.
void Arc(QPainter& p, QPointF centre, double radius, double fromDegrees, double spanDegrees) {
  const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  p.drawArc(box, int(fromDegrees * 16), int(spanDegrees * 16));
}

QImage Background() {
  QImage image = Canvas(640, 480, kOrange);
  {
    QPainter p(&image);
    p.fillRect(0, 0, 640, 88, kDarkBlue);
    // The grip of the drag bar, under the drag handle and clear of the close cross.
    const QColor grip = Blend(kDarkBlue, kWhite, 0.28);
    for (int y : {6, 9, 12}) p.fillRect(8, y, 597, 1, grip);
  }
  // A raised bevel of 3 pixels: each ring lightens or darkens whatever lies
  // under it, so the edge reads the same over the band and over the body.
  const double light[] = {0.70, 0.45, 0.22};
  const double dark[] = {0.60, 0.40, 0.20};
  auto shade = [&](int x, int y, const QColor& towards, double amount) {
    image.setPixelColor(x, y, Blend(image.pixelColor(x, y), towards, amount));
  };
  const int w = image.width(), h = image.height();
  for (int i = 0; i < 3; ++i) {
    for (int x = i; x <= w - 2 - i; ++x) shade(x, i, kWhite, light[i]);
    for (int y = i + 1; y <= h - 2 - i; ++y) shade(i, y, kWhite, light[i]);
    for (int x = i; x <= w - 1 - i; ++x) shade(x, h - 1 - i, Qt::black, dark[i]);
    for (int y = i; y <= h - 2 - i; ++y) shade(w - 1 - i, y, Qt::black, dark[i]);
  }
  return image;
}

// The broadcast sign of the maker: a dot with arcs spreading up and right.
void BroadcastSign(QPainter& p, QPointF origin, double scale, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(origin, 2.6 * scale, 2.6 * scale);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(colour, 2.4 * scale, Qt::SolidLine, Qt::RoundCap));
  for (double r : {7.0, 12.5, 18.0}) Arc(p, origin, r * scale, 0, 90);
}

QImage Logo() {
  QImage image = Canvas(227, 54, Qt::transparent);
  QPainter p(&image);
  Antialiased(p);
  // Emblem: an orange disc with the broadcast sign.
  p.setPen(QPen(kLightOrange, 1.5));
  p.setBrush(kOrange);
  p.drawEllipse(QPointF(27, 27), 24, 24);
  BroadcastSign(p, QPointF(17, 38), 1.05, kWhite);
  // Word mark.
  QFont font("Liberation Sans");
  font.setPixelSize(27);
  font.setBold(true);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  p.setFont(font);
  p.setPen(kWhite);
  p.drawText(QRectF(60, 4, 167, 36), Qt::AlignLeft | Qt::AlignVCenter, "OSTREVIA");
  p.fillRect(QRectF(61, 42, 162, 3), kOrange);
  p.fillRect(QRectF(61, 47, 110, 2), kAmber);
  return image;
}

QImage Dish() {
  QImage image = Canvas(98, 89, kOrange);
  QPainter p(&image);
  Antialiased(p);
  const QPen outline(kDarkBlue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  // Stand: a post on a foot.
  p.setPen(outline);
  p.setBrush(kDarkBlue);
  p.drawLine(QPointF(40, 50), QPointF(40, 78));
  p.drawPolygon(QPolygonF({QPointF(26, 86), QPointF(30, 78), QPointF(50, 78), QPointF(54, 86)}));
  // The bowl, tilted up towards the mast on the right.
  p.translate(42, 40);
  p.rotate(-28);
  QPainterPath bowl;
  bowl.moveTo(0, -34);
  bowl.cubicTo(-26, -24, -26, 24, 0, 34);
  bowl.closeSubpath();
  QLinearGradient shine(-24, 0, 0, 0);
  shine.setColorAt(0, QColor(170, 176, 205));
  shine.setColorAt(1, QColor(242, 244, 250));
  p.setBrush(shine);
  p.drawPath(bowl);
  p.setBrush(kWhite);
  p.drawEllipse(QRectF(-5, -34, 10, 68));
  // Feed arm and receiver.
  p.drawLine(QPointF(0, -30), QPointF(30, 0));
  p.drawLine(QPointF(0, 30), QPointF(30, 0));
  p.setBrush(kRed);
  p.drawEllipse(QPointF(31, 0), 4, 4);
  return image;
}

// The radio mast; `rings` rings of waves around its tip (0 to 3).
QImage Tower(int width, int rings) {
  QImage image = Canvas(width, 205, kOrange);
  QPainter p(&image);
  Antialiased(p);
  const double cx = 80;
  // The tip stands where the wave groups of the connecting screen start.
  const QPointF tip(cx, 70);
  const double top = 80, bottom = 196, halfTop = 3, halfBottom = 24;
  auto leg = [&](double y, int side) {
    const double f = (y - top) / (bottom - top);
    return QPointF(cx + side * (halfTop + (halfBottom - halfTop) * f), y);
  };
  // Lattice: two legs, struts and cross braces.
  p.setPen(QPen(kDarkBlue, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(leg(top, -1), leg(bottom, -1));
  p.drawLine(leg(top, 1), leg(bottom, 1));
  p.setPen(QPen(kDarkBlue, 1.2, Qt::SolidLine, Qt::RoundCap));
  const int sections = 5;
  for (int i = 0; i <= sections; ++i) {
    const double y = top + (bottom - top) * i / sections;
    p.drawLine(leg(y, -1), leg(y, 1));
    if (i < sections) {
      const double y2 = top + (bottom - top) * (i + 1) / sections;
      p.drawLine(leg(y, -1), leg(y2, 1));
      p.drawLine(leg(y, 1), leg(y2, -1));
    }
  }
  // Antenna rod, beacon and footing.
  p.setPen(QPen(kDarkBlue, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(cx, top), tip);
  p.setPen(QPen(kDarkBlue, 1));
  p.setBrush(kRed);
  p.drawEllipse(tip, 4, 4);
  p.setBrush(kDarkBlue);
  p.drawRect(QRectF(cx - 30, 196, 60, 6));
  // Rings of waves, both sides of the tip.
  p.setBrush(Qt::NoBrush);
  const double radii[] = {18, 34, 50};
  for (int r = 0; r < rings; ++r) {
    p.setPen(QPen(Blend(kWhite, kLightOrange, 0.3 * r), 3.2, Qt::SolidLine, Qt::RoundCap));
    Arc(p, tip, radii[r], -45, 90);
    Arc(p, tip, radii[r], 135, 90);
  }
  return image;
}

// One group of wave arcs on its way from the mast (right) to the dish (left).
QImage Wave() {
  QImage image = Canvas(57, 101, kOrange);
  QPainter p(&image);
  Antialiased(p);
  // Far enough left that the innermost arc's ends, pen and all, stay inside.
  const QPointF centre(70, 50);
  int step = 0;
  for (double r : {26.0, 40.0, 54.0}) {
    p.setPen(QPen(Blend(kWhite, kLightOrange, 0.35 * step++), 3.4, Qt::SolidLine, Qt::RoundCap));
    Arc(p, centre, r, 132, 96);
  }
  return image;
}

QImage Radio(bool selected) {
  QImage image = Canvas(12, 12, Qt::transparent);
  QPainter p(&image);
  Antialiased(p);
  p.setPen(QPen(QColor(112, 112, 112), 1));
  p.setBrush(kWhite);
  p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(kDarkBlue);
    p.drawEllipse(QPointF(6, 6), 2.7, 2.7);
  }
  return image;
}

QImage HandPointer() {
  QImage image = Canvas(32, 32, Qt::transparent);
  QPainter p(&image);
  Antialiased(p);
  auto rounded = [](QRectF r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
  };
  // Index finger up, its tip at the hot spot (10, 1); three folded fingers; thumb.
  QPainterPath hand = rounded(QRectF(8, 1, 5, 18), 2.5);
  hand = hand.united(rounded(QRectF(12.5, 9, 4.5, 10), 2.2));
  hand = hand.united(rounded(QRectF(16.5, 10, 4.5, 10), 2.2));
  hand = hand.united(rounded(QRectF(20.5, 11.5, 4.5, 9), 2.2));
  hand = hand.united(rounded(QRectF(8, 14, 17, 13), 4));
  QPainterPath thumb = rounded(QRectF(-4, -2.5, 10, 5), 2.5);
  thumb = QTransform().translate(6, 18).rotate(50).map(thumb);
  hand = hand.united(thumb).simplified();
  p.setPen(QPen(Qt::black, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kWhite);
  p.drawPath(hand);
  p.setPen(QPen(Qt::black, 0.9));
  p.drawLine(QPointF(12.8, 13.5), QPointF(12.8, 17));
  p.drawLine(QPointF(16.8, 14), QPointF(16.8, 17.5));
  p.drawLine(QPointF(20.8, 15), QPointF(20.8, 18));
  p.setPen(Qt::NoPen);
  p.setBrush(kDarkBlue);
  p.drawRoundedRect(QRectF(10, 27, 13, 4.5), 1.5, 1.5);
  return image;
}

// The mast with its rings, reduced: the program icon and the dialog header share it.
void SmallMast(QPainter& p, QPointF tip, double height, const QColor& mast, const QColor& waves) {
  const double half = height * 0.22;
  p.setPen(QPen(mast, height / 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QPointF left(tip.x() - half, tip.y() + height), right(tip.x() + half, tip.y() + height);
  p.drawLine(tip, left);
  p.drawLine(tip, right);
  const QPointF a(tip.x() - half * 0.45, tip.y() + height * 0.45), b(tip.x() + half * 0.45, tip.y() + height * 0.45);
  p.drawLine(a, b);
  p.drawLine(a, right);
  p.drawLine(b, left);
  p.setPen(QPen(waves, height / 10, Qt::SolidLine, Qt::RoundCap));
  for (double f : {0.22, 0.42}) {
    Arc(p, tip, height * f, -40, 80);
    Arc(p, tip, height * f, 140, 80);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawEllipse(tip, height / 12, height / 12);
}

QImage ProgramIcon() {
  QImage image = Canvas(32, 32, Qt::transparent);
  QPainter p(&image);
  Antialiased(p);
  p.setPen(QPen(kLightOrange, 1));
  p.setBrush(kDarkBlue);
  p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
  SmallMast(p, QPointF(16, 9), 19, kOrange, kWhite);
  return image;
}

QImage LocationHeader() {
  QImage image = Canvas(200, 58, Qt::transparent);
  QPainter p(&image);
  Antialiased(p);
  // Fades in from the dialog's own colour on the left.
  QLinearGradient band(0, 0, 120, 0);
  band.setColorAt(0, QColor(18, 12, 122, 0));
  band.setColorAt(1, kDarkBlue);
  p.fillRect(QRectF(0, 0, 200, 58), band);
  QLinearGradient line(0, 0, 120, 0);
  line.setColorAt(0, QColor(250, 146, 5, 0));
  line.setColorAt(1, kOrange);
  p.fillRect(QRectF(0, 54, 200, 4), line);
  SmallMast(p, QPointF(160, 12), 34, kOrange, kWhite);
  return image;
}

QImage LocationButton() {
  QImage image = Canvas(75, 22, Qt::transparent);
  QPainter p(&image);
  Antialiased(p);
  QLinearGradient face(0, 0, 0, 22);
  face.setColorAt(0, kWhite);
  face.setColorAt(1, kLightOrange);
  p.setPen(QPen(kOrange, 1));
  p.setBrush(face);
  p.drawRoundedRect(QRectF(0.5, 0.5, 74, 21), 7, 7);
  return image;
}

QImage Bang() {
  QImage image = Canvas(16, 16, kWhite);
  QPainter p(&image);
  Antialiased(p);
  p.setPen(QPen(kDarkBlue, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kAmber);
  p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(15, 14.5), QPointF(1, 14.5)}));
  p.setPen(Qt::NoPen);
  p.setBrush(kDarkBlue);
  p.drawRoundedRect(QRectF(7, 5, 2, 5.5), 0.8, 0.8);
  p.drawEllipse(QPointF(8, 12.2), 1.1, 1.1);
  return image;
}

QImage Link() {
  QImage image = Canvas(16, 16, kWhite);
  QPainter p(&image);
  Antialiased(p);
  p.setPen(QPen(kLinkBlue, 1.8));
  p.setBrush(Qt::NoBrush);
  for (QPointF centre : {QPointF(5.6, 10.4), QPointF(10.4, 5.6)}) {
    p.save();
    p.translate(centre);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-4.8, -2.4, 9.6, 4.8), 2.4, 2.4);
    p.restore();
  }
  return image;
}

QImage MessageSeperator() {
  QImage image = Canvas(580, 10, kWhite);
  QPainter p(&image);
  auto fade = [](const QColor& colour) {
    QLinearGradient g(0, 0, 580, 0);
    QColor clear = colour;
    clear.setAlpha(0);
    g.setColorAt(0, clear);
    g.setColorAt(0.18, colour);
    g.setColorAt(0.82, colour);
    g.setColorAt(1, clear);
    return g;
  };
  p.fillRect(QRectF(0, 3, 580, 1), fade(kLightOrange));
  p.fillRect(QRectF(0, 4, 580, 2), fade(kOrange));
  p.fillRect(QRectF(0, 6, 580, 1), fade(kLightOrange));
  return image;
}

// The rounded ends of the version buttons in the display: a half disc in
// the button's navy on the display's white, the flat side where the
// button's text cell joins.
QImage ButtonCurve(bool left) {
  QImage image = Canvas(10, 19, kWhite);
  QPainter p(&image);
  Antialiased(p);
  p.setPen(Qt::NoPen);
  p.setBrush(kNavy);
  p.drawEllipse(QRectF(left ? 0 : -10, 0, 20, 19));
  return image;
}

// Windows bitmaps have no transparency.
QImage Opaque(const QImage& image) { return image.convertToFormat(QImage::Format_RGB888); }

}  // namespace

namespace PictureArt {

QList<Picture> AllPictures() {
  const QColor varies;
  return {
      {"Background.png", Background(), varies},
      {"Tower0.png", Tower(158, 0), kOrange},
      {"Tower1.png", Tower(160, 1), kOrange},
      {"Tower2.png", Tower(164, 2), kOrange},
      {"Tower3.png", Tower(164, 3), kOrange},
      {"Dish.png", Dish(), kOrange},
      {"Wave.png", Wave(), kOrange},
      {"Logo.png", Logo(), kDarkBlue},
      {"LocationHeader.png", LocationHeader(), QColor(239, 239, 239)},
      {"LocationButton.png", LocationButton(), QColor(239, 239, 239)},
      {"MessageSeperator.bmp", Opaque(MessageSeperator()), kWhite},
      {"ButtonLeftCurve.bmp", Opaque(ButtonCurve(true)), kWhite},
      {"ButtonRightCurve.bmp", Opaque(ButtonCurve(false)), kWhite},
      {"Bang.bmp", Opaque(Bang()), kWhite},
      {"Link.bmp", Opaque(Link()), kWhite},
      {"RadioOff.png", Radio(false), kLightGrey},
      {"RadioOn.png", Radio(true), kLightGrey},
      {"VaskorIcon.png", ProgramIcon(), varies},
      {"HandPointer.png", HandPointer(), varies},
  };
}

}  // namespace PictureArt
