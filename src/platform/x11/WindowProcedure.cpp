// A replaced procedure is an event filter on the window's native window, so
// it sees a wheel turn once, before the toolkit hands it to the widget under
// the pointer. Whether the message went on to the toolkit's own procedure
// decides whether the event is let through.
#include "platform/x11/WindowProcedure.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "platform/x11/OwnWindowList.h"

namespace WindowProcedure {
namespace {

QHash<qint32, Procedure>& Procedures() {
  static QHash<qint32, Procedure> procedures;
  return procedures;
}
qint32 g_nextAddress = DefaultProcedure + 1;

// One entry per message being handled, innermost last (procedures may
// re-enter when what they do sends further events).
struct Dispatch {
  bool passedOn = false;
};
std::vector<Dispatch*>& Dispatches() {
  static std::vector<Dispatch*> dispatches;
  return dispatches;
}

class ProcedureFilter : public QObject {
 public:
  ProcedureFilter(QWindow* window, qint32 procedure) : QObject(window), procedure_(procedure), window_(window) {}
  qint32 procedure_;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::Wheel) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const int delta = wheel->angleDelta().y();
    // A sideways turn is another message, which the window never gets.
    if (delta == 0) return false;

    qint32 keys = 0;
    if (wheel->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
    if (wheel->buttons() & Qt::RightButton) keys |= MK_RBUTTON;
    if (wheel->buttons() & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (wheel->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (wheel->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    const qint32 distance = std::clamp(delta, -32768, 32767);
    const qreal ratio = window_->devicePixelRatio();
    const QPointF global = wheel->globalPosition() * ratio;
    const qint32 x = static_cast<qint16>(qRound(global.x()));
    const qint32 y = static_cast<qint16>(qRound(global.y()));
    const qint32 wParam = static_cast<qint32>((static_cast<quint32>(distance) << 16) | (keys & 0xFFFF));
    const qint32 lParam = static_cast<qint32>((static_cast<quint32>(y) << 16) | (static_cast<quint32>(x) & 0xFFFF));

    Dispatch dispatch;
    Dispatches().push_back(&dispatch);
    CallWindowProc(procedure_, static_cast<quint32>(window_->winId()), WM_MOUSEWHEEL, wParam, lParam);
    Dispatches().pop_back();
    if (dispatch.passedOn) return false;
    event->accept();
    return true;
  }

 private:
  QPointer<QWindow> window_;
};

ProcedureFilter* FilterOf(QWindow* window) {
  for (QObject* child : window->children())
    if (auto* filter = dynamic_cast<ProcedureFilter*>(child)) return filter;
  return nullptr;
}

}  // namespace

qint32 RegisterProcedure(Procedure procedure) {
  const qint32 address = g_nextAddress++;
  Procedures().insert(address, std::move(procedure));
  return address;
}

qint32 GetWindowProc(quint32 hw) {
  QWindow* window = OwnWindowList::FindOwnWindow(hw);
  if (!window) return 0;
  const ProcedureFilter* filter = FilterOf(window);
  return filter ? filter->procedure_ : DefaultProcedure;
}

qint32 SetWindowProc(quint32 hw, qint32 procedure) {
  QWindow* window = OwnWindowList::FindOwnWindow(hw);
  if (!window) return 0;
  if (procedure != DefaultProcedure && !Procedures().contains(procedure)) return 0;
  ProcedureFilter* filter = FilterOf(window);
  const qint32 previous = filter ? filter->procedure_ : DefaultProcedure;
  if (procedure == DefaultProcedure) {
    if (filter) {
      window->removeEventFilter(filter);
      // The filter may be the one handling the current message.
      filter->deleteLater();
      filter->setParent(nullptr);
    }
  } else if (filter) {
    filter->procedure_ = procedure;
  } else {
    window->installEventFilter(new ProcedureFilter(window, procedure));
  }
  return previous;
}

qint32 CallWindowProc(qint32 procedure, quint32 hw, quint32 uMsg, qint32 wParam, qint32 lParam) {
  if (procedure == DefaultProcedure) {
    if (!Dispatches().empty()) Dispatches().back()->passedOn = true;
    return 0;
  }
  const auto it = Procedures().constFind(procedure);
  if (it == Procedures().constEnd()) return 0;
  // A copy, so that a procedure may replace procedures while it runs.
  const Procedure call = it.value();
  return call(hw, uMsg, wParam, lParam);
}

}  // namespace WindowProcedure
