// The pictures of the main window, read from the program folder where the
// installation keeps them. Names are matched without regard to case, as on
// Windows.
#pragma once
#include <QCursor>
#include <QPixmap>
#include <QString>

namespace TrellanFormPictures {
// The picture of that file name; a null picture when it is missing or
// cannot be read.
QPixmap Load(const QString& FileName);
// The Linux path of the file name in the program folder.
QString PathOf(const QString& FileName);
// The hand the link labels show as their pointer, with its hot spot at the
// fingertip; the toolkit's pointing hand when the picture is missing.
QCursor HandPointer();
}  // namespace TrellanFormPictures
