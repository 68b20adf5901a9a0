// The utility's control timer on a QTimer.
#include "controls/ControlTimer.h"

QtControlTimer::QtControlTimer() {
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (OnTimer) OnTimer();
  });
}

// QTimer restarts an active timer with the new interval, as a form timer does.
void QtControlTimer::SetInterval(int ms) { timer_.setInterval(ms); }

void QtControlTimer::SetEnabled(bool on) {
  if (!on)
    timer_.stop();
  else if (!timer_.isActive())
    timer_.start();
}
