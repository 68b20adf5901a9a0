// The window system Qt runs on tells whether windows reach a screen.
#include "platform/x11/ScreenPresence.h"

#include <QGuiApplication>

namespace ScreenPresence {
namespace {
std::optional<bool> g_forTesting;
}  // namespace

void SetAvailableForTesting(std::optional<bool> available) { g_forTesting = available; }

bool Available() {
  if (g_forTesting) return *g_forTesting;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace ScreenPresence
