// A straight line placed on a window or on a drawn button (the arrows of the
// scroll buttons, the close crosses, separators): end points in twips
// relative to its container, a width in pixels and a blue-green-red colour.
// Like a Windows form line it takes no mouse input, so the mouse
// reaches whatever lies under it.
#pragma once
#include <QWidget>

class LineControl : public QWidget {
  Q_OBJECT
 public:
  LineControl(QWidget* container, double X1, double Y1, double X2, double Y2, int BorderWidth, quint32 BorderColor);
  void SetEnds(double X1, double Y1, double X2, double Y2);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double x1_, y1_, x2_, y2_;
  int borderWidth_;
  quint32 borderColor_;
};
