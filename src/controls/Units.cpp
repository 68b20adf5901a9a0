// Conversions between the Windows form units (twips, BGR colours, point sizes,
// hundredths of a millimetre) and Qt's pixels, colours and fonts.
#include "controls/Units.h"

#include <QGuiApplication>
#include <QPalette>
#include <cmath>

namespace Units {

int TwipsToWholePixels(double twips) { return static_cast<int>(std::lround(twips / TwipsPerPixel)); }

QRect TwipsToPixelRect(double left, double top, double width, double height) {
  return QRect(TwipsToWholePixels(left), TwipsToWholePixels(top), TwipsToWholePixels(width),
               TwipsToWholePixels(height));
}

QColor ToQColor(quint32 bgr) {
  // Only the low byte picks the palette role, so 0x80000012 reaches 0x12, the button text; an
  // unlisted index gets the window text colour.
  if (bgr & 0x80000000u) {
    const QPalette pal = QGuiApplication::palette();
    switch (bgr & 0xFFu) {
      case 0x05: return pal.color(QPalette::Base);
      case 0x08: return pal.color(QPalette::Text);
      case 0x0F: return pal.color(QPalette::Button);
      case 0x11: return pal.color(QPalette::Disabled, QPalette::WindowText);
      case 0x12: return pal.color(QPalette::ButtonText);
      case 0x16: return pal.color(QPalette::Light);
      default: return pal.color(QPalette::WindowText);
    }
  }
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

quint32 FromQColor(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }

int PointsToPixelSize(double points) {
  const int px = static_cast<int>(std::lround(points * 96.0 / 72.0));
  // Qt needs a pixel size above zero: 0.3 pt rounds to 0 and becomes 1.
  return px < 1 ? 1 : px;
}

QString MapFontFamily(const QString& windowsName) {
  const QString n = windowsName.trimmed().toLower();
  // The whole name must match, so "Courier New Bold" falls through to the sans face.
  if (n == QLatin1String("courier new") || n == QLatin1String("courier")) return QStringLiteral("Liberation Mono");
  if (n == QLatin1String("times new roman") || n == QLatin1String("times")) return QStringLiteral("Liberation Serif");
  return QStringLiteral("Liberation Sans");
}

QFont MakeFont(const QString& windowsName, double points, bool bold, bool italic, bool underline) {
  QFont f(MapFontFamily(windowsName));
  f.setPixelSize(PointsToPixelSize(points));
  f.setBold(bold);
  f.setItalic(italic);
  f.setUnderline(underline);
  return f;
}

}  // namespace Units
