// The utility's own pictures, drawn in code so that the art has a source
// that can be read, changed and rebuilt: the main window's background,
// logo and connecting animation, the settings radio buttons, the display
// box's pictures, the location dialog's header and button, the program icon
// and the link pointer. Sizes follow the controls that show them (15 twips a
// pixel); the five display pictures are Windows bitmaps because the window
// loads them by those file names from the program folder.
#pragma once
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

namespace PictureArt {

struct Picture {
  QString fileName;  // as the program folder holds it
  QImage image;      // at its natural size
  QColor shownOn;    // the surface it lies on in the windows (invalid: varies)
};

// Every picture, in the order the contact sheet shows them. The hand
// pointer's hot spot (its fingertip) is at pixel (10, 1).
QList<Picture> AllPictures();

}  // namespace PictureArt
