// Our own windows through the toolkit: the stay-on-top flag is changed on the
// native window and on the widget at once (never through the widget's own
// flag setter, which re-creates the window and so hides it).
#include "platform/x11/OwnWindowList.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {
QWidget* WidgetOf(QWindow* window) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowHandle() == window) return widget;
  return nullptr;
}

// Without a window system (offscreen, minimal) there is no stacking to change.
bool HasStacking() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QList<QWindow*> CreatedTopLevelWindows() {
  QList<QWindow*> windows;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return windows;
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->handle()) windows.append(window);
  return windows;
}
}  // namespace

QWindow* OwnWindowList::FindOwnWindow(quint32 handle) {
  if (handle == 0) return nullptr;
  for (QWindow* window : CreatedTopLevelWindows())
    if (static_cast<quint32>(window->winId()) == handle) return window;
  return nullptr;
}

void OwnWindowList::RaiseOwn(QWindow* window) {
  if (HasStacking()) window->raise();
  if (window->isVisible()) window->requestActivate();
}

void OwnWindowList::SetOwnZOrder(QWindow* window, ZOrder order) {
  const bool onTop = order == ZOrder::Topmost;
  const bool changeLayer = order != ZOrder::Top;
  if (changeLayer && window->flags().testFlag(Qt::WindowStaysOnTopHint) != onTop) {
    const Qt::WindowFlags flags = window->flags().setFlag(Qt::WindowStaysOnTopHint, onTop);
    window->setFlags(flags);
    if (QWidget* widget = WidgetOf(window)) widget->overrideWindowFlags(flags);
  }
  // Without a window manager the layer flag alone changes nothing on the
  // screen, so the stacking is set as well.
  if (!HasStacking()) return;
  if (order == ZOrder::Topmost || order == ZOrder::Top) window->raise();
  if (order == ZOrder::Bottom) window->lower();
}

QVector<TopLevelWindow> OwnWindowList::TopLevelWindows() {
  QVector<TopLevelWindow> result;
  const QList<QWindow*> windows = CreatedTopLevelWindows();
  QWindow* focused = QGuiApplication::focusWindow();
  if (focused && windows.contains(focused)) result.append({static_cast<quint32>(focused->winId()), focused->title()});
  for (QWindow* window : windows)
    if (window != focused) result.append({static_cast<quint32>(window->winId()), window->title()});
  return result;
}

bool OwnWindowList::Raise(quint32 handle) {
  QWindow* window = FindOwnWindow(handle);
  if (!window) return false;
  RaiseOwn(window);
  return true;
}

bool OwnWindowList::SetZOrder(quint32 handle, ZOrder order) {
  QWindow* window = FindOwnWindow(handle);
  if (!window) return false;
  SetOwnZOrder(window, order);
  return true;
}
