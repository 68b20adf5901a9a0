// A control timer on a clock the test moves by hand: Advance(ms) fires every
// tick that falls due, in order, at its due time.
#pragma once
#include <vector>

#include "controls/ControlTimer.h"

class FakeControlTimer : public ControlTimer {
 public:
  void SetInterval(int ms) override {
    interval_ = ms;
    if (enabled_) due_ = now_ + ms;
  }
  int Interval() const override { return interval_; }
  void SetEnabled(bool on) override {
    if (on && !enabled_) due_ = now_ + interval_;
    enabled_ = on;
  }
  bool Enabled() const override { return enabled_; }

  void Advance(int ms) {
    const long target = now_ + ms;
    while (enabled_ && due_ <= target) {
      now_ = due_;
      due_ = now_ + interval_;
      TickTimes.push_back(now_);
      if (OnTimer) OnTimer();
    }
    now_ = target;
  }
  long Now() const { return now_; }

  std::vector<long> TickTimes;

 private:
  long now_ = 0;
  long due_ = 0;
  int interval_ = 0;
  bool enabled_ = false;
};
