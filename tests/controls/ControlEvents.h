// Helpers for the drawn-control tests: synthetic mouse and key events sent
// straight to a widget, and a recorder of a button's events as text.
#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>

#include "controls/ORVButton.h"

namespace ControlEvents {
// Builds Qt events on the stack and hands them to a widget with sendEvent, which runs the handlers
// before it returns, so a test can check the effect on its next line. Press, Release and Move go
// through Mouse with matching button states; ButtonLog listens at the other end and keeps what the
// button emitted, in order.
inline void Mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::MouseButtons buttons = Qt::NoButton) {
  QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPointF pos) { Mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton); }
inline void Release(QWidget* w, QPointF pos) {
  Mouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}
// No button is held, so this is a hover; a drag needs Mouse with Qt::LeftButton in buttons.
inline void Move(QWidget* w, QPointF pos) { Mouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }
inline void Key(QWidget* w, QEvent::Type type, int key, bool autoRepeat = false) {
  QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
  QApplication::sendEvent(w, &e);
}

// Every event of one button, as "Press", "MouseDown 1 0 15 30", ...
struct ButtonLog {
  // The connections capture this and have no context object, so they last as long as the button:
  // the log must stay in place while the button can still emit.
  explicit ButtonLog(ORVButton* b) {
    auto args = [](short bt, short sh, float x, float y) {
      return QStringLiteral(" %1 %2 %3 %4").arg(bt).arg(sh).arg(x).arg(y);
    };
    QObject::connect(b, &ORVButton::Press, [this] { events << "Press"; });
    QObject::connect(b, &ORVButton::MouseOver, [this] { events << "MouseOver"; });
    QObject::connect(b, &ORVButton::MouseDown, [this, args](short bt, short sh, float x, float y) {
      events << "MouseDown" + args(bt, sh, x, y);
    });
    QObject::connect(b, &ORVButton::MouseUp,
                     [this, args](short bt, short sh, float x, float y) { events << "MouseUp" + args(bt, sh, x, y); });
    QObject::connect(b, &ORVButton::MouseMove, [this, args](short bt, short sh, float x, float y) {
      events << "MouseMove" + args(bt, sh, x, y);
    });
  }
  QStringList events;
};
}  // namespace ControlEvents
