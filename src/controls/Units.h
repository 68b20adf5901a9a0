// The drawing units of the system's windows in one place: positions in twips
// (15 to a pixel), colours as 24-bit blue-green-red values, fonts named as on
// Windows and sized in points but drawn at fixed pixel sizes, picture sizes
// in hundredths of a millimetre. Every window and drawn control converts
// through here so that all of them agree.
#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

namespace Units {
constexpr int TwipsPerPixel = 15;

inline double TwipsToPixels(double twips) { return twips / TwipsPerPixel; }
inline double PixelsToTwips(double pixels) { return pixels * TwipsPerPixel; }
// A length in twips as whole pixels, halves rounded away from zero.
int TwipsToWholePixels(double twips);
// A control's place given in twips, as whole pixels.
QRect TwipsToPixelRect(double left, double top, double width, double height);

// RGB(r, g, b) of Visual Basic: red in the low byte.
constexpr quint32 Rgb(int r, int g, int b) {
  return static_cast<quint32>(r & 0xFF) | (static_cast<quint32>(g & 0xFF) << 8) |
         (static_cast<quint32>(b & 0xFF) << 16);
}
// Colours with the top bit set name a colour of the desktop's scheme by its
// index, as on Windows; the windows use the button-text one.
constexpr quint32 SystemButtonText = 0x80000012u;
constexpr quint32 SystemWindowBackground = 0x80000005u;
constexpr quint32 SystemWindowText = 0x80000008u;
constexpr quint32 SystemButtonFace = 0x8000000Fu;
constexpr quint32 SystemGrayText = 0x80000011u;
constexpr quint32 System3DLight = 0x80000016u;
QColor ToQColor(quint32 bgr);
quint32 FromQColor(const QColor& c);

// Point sizes become pixel sizes as at 96 dots per inch, rounded as the
// Windows font mapper does (9.75 pt is 13 px, 8.25 pt is 11 px). Arial,
// "MS Sans Serif" and any face not on this machine are drawn in Liberation
// Sans, which has Arial's metrics.
int PointsToPixelSize(double points);
QString MapFontFamily(const QString& windowsName);
QFont MakeFont(const QString& windowsName, double points, bool bold = false, bool italic = false,
               bool underline = false);

// Pictures report their size in hundredths of a millimetre, the unit of
// Windows picture objects: a file's natural size in pixels taken at 96 dots
// per inch (2540 / 96 hundredths of a millimetre a pixel).
constexpr double HiMetricPerPixel = 2540.0 / 96.0;
inline double PictureWidthHiMetric(const QPixmap& p) { return p.width() * HiMetricPerPixel; }
inline double PictureHeightHiMetric(const QPixmap& p) { return p.height() * HiMetricPerPixel; }
}  // namespace Units
