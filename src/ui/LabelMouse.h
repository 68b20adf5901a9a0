// Mouse handlers for a plain label (or a bare frame), which has no mouse
// events of its own: a move, a button going down or up, and a click (a
// release over the label).
// A handled event stops at the label, so that the control under it does
// not see it as a move over itself, and a label whose click is handled
// never passes the press on to the row or panel it lies on.
#pragma once
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>

class LabelMouse : public QObject {
 public:
  std::function<void(const QPointF&)> Down, Move, Up;
  std::function<void()> Click;

  // The label's handlers, made on first use.
  static LabelMouse& On(QWidget* label) {
    for (QObject* child : label->children())
      if (auto* hook = dynamic_cast<LabelMouse*>(child)) return *hook;
    return *new LabelMouse(label);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* label = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (!Down && !Click) return false;
        if (Down) Down(static_cast<QMouseEvent*>(event)->position());
        return true;
      case QEvent::MouseMove:
        if (!Move) return false;
        Move(static_cast<QMouseEvent*>(event)->position());
        return true;
      case QEvent::MouseButtonRelease: {
        if (!Up && !Click) return false;
        const QPointF at = static_cast<QMouseEvent*>(event)->position();
        if (Up) Up(at);
        if (Click && label->rect().contains(at.toPoint())) Click();
        return true;
      }
      default: return false;
    }
  }

 private:
  explicit LabelMouse(QWidget* label) : QObject(label) {
    label->setMouseTracking(true);
    label->installEventFilter(this);
  }
};
