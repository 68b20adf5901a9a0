// One picture that shows every drawn picture with its file name and size,
// for a person checking the art at a glance. Small pictures are shown a
// second time, enlarged, and transparent parts show a chequer.
#pragma once
#include <QImage>
#include <QList>

#include "PictureArt.h"

namespace ContactSheet {
QImage Compose(const QList<PictureArt::Picture>& pictures);
}
