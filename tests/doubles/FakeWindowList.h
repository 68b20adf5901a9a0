// A desktop for tests: windows with titles in a given z-order, and a record
// of every raise and z-order change asked of it.
#pragma once
#include <QVector>

#include "platform/x11/WindowList.h"

class FakeWindowList : public WindowList {
 public:
  struct Window {
    quint32 Handle = 0;
    QString Title;
    bool Topmost = false;
  };
  struct Call {
    enum class Kind { Raise, SetZOrder } What;
    quint32 Handle = 0;
    ZOrder Order = ZOrder::Top;  // meaningful for SetZOrder
    bool operator==(const Call&) const = default;
  };

  // Puts a window on top of the others (the list is topmost first).
  void AddOnTop(quint32 handle, const QString& title);
  // Puts a window below the others.
  void AddAtBottom(quint32 handle, const QString& title);
  void Remove(quint32 handle);

  QVector<TopLevelWindow> TopLevelWindows() override;
  bool Raise(quint32 handle) override;
  bool SetZOrder(quint32 handle, ZOrder order) override;

  // Topmost first; a window in the topmost layer stays above the others.
  QVector<Window> Windows;
  QVector<Call> Calls;

 private:
  int IndexOf(quint32 handle) const;
  void MoveToTopOfLayer(int index);
};
