// Keeps the two layers as the window system does: windows in the topmost
// layer above all others, raising a window brings it to the top of its layer.
#include "doubles/FakeWindowList.h"

void FakeWindowList::AddOnTop(quint32 handle, const QString& title) { Windows.prepend({handle, title, false}); }

void FakeWindowList::AddAtBottom(quint32 handle, const QString& title) { Windows.append({handle, title, false}); }

void FakeWindowList::Remove(quint32 handle) {
  const int i = IndexOf(handle);
  if (i >= 0) Windows.removeAt(i);
}

int FakeWindowList::IndexOf(quint32 handle) const {
  for (int i = 0; i < Windows.size(); ++i)
    if (Windows[i].Handle == handle) return i;
  return -1;
}

void FakeWindowList::MoveToTopOfLayer(int index) {
  const Window window = Windows.takeAt(index);
  int to = 0;
  if (!window.Topmost)
    while (to < Windows.size() && Windows[to].Topmost) ++to;
  Windows.insert(to, window);
}

QVector<TopLevelWindow> FakeWindowList::TopLevelWindows() {
  QVector<TopLevelWindow> result;
  for (const Window& window : Windows) result.append({window.Handle, window.Title});
  return result;
}

bool FakeWindowList::Raise(quint32 handle) {
  Calls.append({Call::Kind::Raise, handle, ZOrder::Top});
  const int i = IndexOf(handle);
  if (i < 0) return false;
  MoveToTopOfLayer(i);
  return true;
}

bool FakeWindowList::SetZOrder(quint32 handle, ZOrder order) {
  Calls.append({Call::Kind::SetZOrder, handle, order});
  const int i = IndexOf(handle);
  if (i < 0) return false;
  switch (order) {
    case ZOrder::Topmost:
      Windows[i].Topmost = true;
      MoveToTopOfLayer(i);
      break;
    case ZOrder::NotTopmost:
      // Leaves the layer and lands at the top of the normal windows.
      if (Windows[i].Topmost) {
        Windows[i].Topmost = false;
        MoveToTopOfLayer(i);
      }
      break;
    case ZOrder::Top: MoveToTopOfLayer(i); break;
    case ZOrder::Bottom: {
      Window window = Windows.takeAt(i);
      window.Topmost = false;
      Windows.append(window);
      break;
    }
  }
  return true;
}
