// Shelf layout of the pictures, left to right, a new shelf when one is full.
#include "ContactSheet.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kSheetWidth = 1400;
constexpr int kGap = 14;
constexpr int kCaption = 18;
constexpr int kEnlarge = 3;  // pictures smaller than 40 pixels are also shown this much larger
constexpr int kSmall = 40;

QFont CaptionFont() {
  QFont font("Liberation Sans");
  font.setPixelSize(12);
  return font;
}

QString Caption(const PictureArt::Picture& picture) {
  return QString("%1  %2 x %3").arg(picture.fileName).arg(picture.image.width()).arg(picture.image.height());
}

bool Small(const QImage& image) { return image.width() < kSmall && image.height() < kSmall; }

QSize CellSize(const PictureArt::Picture& picture) {
  QSize size = picture.image.size();
  if (Small(picture.image)) size = QSize(size.width() * (1 + kEnlarge) + kGap / 2, size.height() * kEnlarge);
  const int captionWidth = QFontMetrics(CaptionFont()).horizontalAdvance(Caption(picture));
  return size.expandedTo(QSize(captionWidth, 0)) + QSize(0, kCaption);
}

// Where a picture lies on one known colour it is shown on it; otherwise
// a chequer shows what is transparent.
void Backdrop(QPainter& p, const QRect& area, const QColor& colour) {
  if (colour.isValid()) {
    p.fillRect(area, colour);
    return;
  }
  p.save();
  p.setClipRect(area);
  for (int y = area.top(); y <= area.bottom(); y += 6)
    for (int x = area.left(); x <= area.right(); x += 6)
      p.fillRect(x, y, 6, 6,
                 (((x - area.left()) / 6 + (y - area.top()) / 6) % 2) ? QColor(200, 200, 200) : QColor(245, 245, 245));
  p.restore();
}

}  // namespace

namespace ContactSheet {

QImage Compose(const QList<PictureArt::Picture>& pictures) {
  // First pass places the cells, second draws them on a sheet of the height found.
  QList<QPoint> places;
  int x = kGap, y = kGap, shelf = 0;
  for (const auto& picture : pictures) {
    const QSize cell = CellSize(picture);
    if (x + cell.width() > kSheetWidth - kGap && x > kGap) {
      x = kGap;
      y += shelf + kGap;
      shelf = 0;
    }
    places.append(QPoint(x, y));
    x += cell.width() + kGap;
    shelf = qMax(shelf, cell.height());
  }
  QImage sheet(kSheetWidth, y + shelf + kGap, QImage::Format_RGB32);
  sheet.fill(QColor(96, 100, 112));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(CaptionFont());
  for (int i = 0; i < pictures.size(); ++i) {
    const PictureArt::Picture& picture = pictures[i];
    const QImage& image = picture.image;
    const QPoint at = places[i];
    Backdrop(p, QRect(at, image.size()), picture.shownOn);
    p.drawImage(at, image);
    if (Small(image)) {
      const QRect big(at + QPoint(image.width() + kGap / 2, 0), image.size() * kEnlarge);
      Backdrop(p, big, picture.shownOn);
      p.drawImage(big, image);
    }
    p.setPen(Qt::white);
    const int captionTop = at.y() + CellSize(picture).height() - kCaption;
    p.drawText(QRect(at.x(), captionTop, kSheetWidth, kCaption), Qt::AlignLeft | Qt::AlignVCenter, Caption(picture));
  }
  return sheet;
}

}  // namespace ContactSheet
