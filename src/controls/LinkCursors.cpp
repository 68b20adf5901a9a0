// The hand pointer as a pixel map: 'B' outline, 'W' fill, anything else
// transparent. The "WEB" tag of resource 101 sits in a white box below the hand.
#include "controls/LinkCursors.h"

#include <QPixmap>

namespace LinkCursors {
namespace {

// A character's index in its row is the pixel's x, the row's index its y. The blank first row puts
// the fingertip's outline in row 1, columns 11 to 13, with the hot spot (12, 1) in its middle, so
// moving the drawing means moving the hot spot too.
const char* const Hand[] = {
    "",
    "           BBB",
    "          BWWWB",
    "          BWWWB",
    "          BWWWB",
    "          BWWWB",
    "          BWWWB",
    "          BWWWBBB",
    "          BWWWBWWBBB",
    "          BWWWBWWBWWBBB",
    "          BWWWBWWBWWBWWB",
    "      BBB BWWWBWWBWWBWWB",
    "     BWWWBBWWWWWWWWWWWWB",
    "     BWWWWBWWWWWWWWWWWWB",
    "      BWWWWWWWWWWWWWWWWB",
    "       BWWWWWWWWWWWWWWWB",
    "        BWWWWWWWWWWWWWWB",
    "         BWWWWWWWWWWWWB",
    "          BWWWWWWWWWWB",
    "           BWWWWWWWWB",
    "           BWWWWWWWWB",
    "           BBBBBBBBBB",
};

const char* const Web[] = {
    "   BBBBBBBBBBBBBBBBBBBBB", "   BWBWWWBWBBBBBWBBBBWWB", "   BWBWWWBWBWWWWWBWWWBWB",
    "   BWBWWWBWBWWWWWBWWWBWB", "   BWBWBWBWBBBBWWBBBBWWB", "   BWBWBWBWBWWWWWBWWWBWB",
    "   BWBBWBBWBWWWWWBWWWBWB", "   BWBWWWBWBBBBBWBBBBWWB", "   BBBBBBBBBBBBBBBBBBBBB",
};

// Rows may differ in length: each ends at its terminator or at the image's right edge. The height
// is not checked, so top + count must stay within the image.
void Paint(QImage& image, const char* const rows[], int count, int top) {
  for (int r = 0; r < count; ++r)
    for (int c = 0; rows[r][c] != '\0' && c < image.width(); ++c) {
      if (rows[r][c] == 'B') image.setPixelColor(c, top + r, Qt::black);
      if (rows[r][c] == 'W') image.setPixelColor(c, top + r, Qt::white);
    }
}

}  // namespace

QImage Picture(int resourceId) {
  QImage image(32, 32, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, and Paint leaves the blanks untouched, so the background
  // has to be cleared first.
  image.fill(Qt::transparent);
  Paint(image, Hand, static_cast<int>(std::size(Hand)), 0);
  // The hand fills rows 0 to 21 and row 22 stays clear. The nine rows of the tag then take 23 to
  // 31, the last row of the picture.
  if (resourceId == WebLinkCursorId) Paint(image, Web, static_cast<int>(std::size(Web)), 23);
  return image;
}

QCursor Cursor(int resourceId) { return QCursor(QPixmap::fromImage(Picture(resourceId)), HotSpotX, HotSpotY); }

}  // namespace LinkCursors
