#include "platform/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace Wait {

void PumpOnce(int maxMs) {
  if (!QCoreApplication::instance()) {
    QThread::msleep(static_cast<unsigned long>(maxMs > 0 ? maxMs : 1));
    return;
  }
  // A timer bounds the sleep, so a wait with nothing to deliver still
  // returns to test its condition. The blocking call handles what is ready
  // or sleeps until something is; the second call takes the rest, so the
  // caller sees its condition as soon as the event that met it ran.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(maxMs > 0 ? maxMs : 1);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs, int sliceMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs) return done();
    PumpOnce(sliceMs);
  }
  return true;
}

}  // namespace Wait
