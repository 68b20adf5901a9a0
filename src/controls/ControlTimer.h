// A timer of a drawn control, with the behaviour of a Windows form timer:
// an interval and an on/off switch; setting the interval restarts the count,
// switching on a running timer does not. The display box takes one from
// outside so that tests can drive its hold-down repeat with a clock of their
// own; QtControlTimer is the one the utility uses.
#pragma once
#include <QTimer>
#include <functional>

class ControlTimer {
 public:
  virtual ~ControlTimer() = default;
  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;
  virtual void SetEnabled(bool on) = 0;
  virtual bool Enabled() const = 0;
  // Called on every tick (the form timer's Timer event).
  std::function<void()> OnTimer;
};

class QtControlTimer : public ControlTimer {
 public:
  QtControlTimer();
  void SetInterval(int ms) override;
  int Interval() const override { return timer_.interval(); }
  void SetEnabled(bool on) override;
  bool Enabled() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};
