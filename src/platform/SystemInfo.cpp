// The screen through the toolkit, counted in device pixels as the display
// driver reports them, whatever scaling the desktop applies.
#include "platform/SystemInfo.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {
QScreen* PrimaryScreen() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return QGuiApplication::primaryScreen();
}
}  // namespace

namespace SystemInfo {

int ScreenWidth() {
  QScreen* screen = PrimaryScreen();
  return screen ? static_cast<int>(std::lround(screen->geometry().width() * screen->devicePixelRatio())) : 0;
}

int ScreenHeight() {
  QScreen* screen = PrimaryScreen();
  return screen ? static_cast<int>(std::lround(screen->geometry().height() * screen->devicePixelRatio())) : 0;
}

}  // namespace SystemInfo
