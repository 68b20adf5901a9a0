// Pictures of the program folder through the virtual drive.
#include "ui/TrellanFormPictures.h"

#include "platform/files/VirtualDrive.h"

namespace TrellanFormPictures {

QString PathOf(const QString& FileName) {
  return VirtualDrive::ToLinuxPath(VirtualDrive::ProgramFolder() + u'\\' + FileName);
}

QPixmap Load(const QString& FileName) {
  QPixmap picture;
  picture.load(PathOf(FileName));
  return picture;
}

QCursor HandPointer() {
  // The fingertip of the hand picture.
  constexpr int HotSpotX = 10;
  constexpr int HotSpotY = 1;
  const QPixmap hand = Load(QStringLiteral("HandPointer.png"));
  if (hand.isNull()) return QCursor(Qt::PointingHandCursor);
  return QCursor(hand, HotSpotX, HotSpotY);
}

}  // namespace TrellanFormPictures
