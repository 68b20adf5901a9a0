// A private X server for the tests that need a real display: Xvfb on a free
// display number (it reports the number it took), stopped again when the
// object goes. It also gives the test its own connection to make plain X
// windows with titles and to look at their stacking, as other programs'
// windows would be.
#pragma once
#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QVector>

struct xcb_connection_t;

class XvfbServer {
 public:
  enum class TitleKind { Utf8, LegacyOnly, Both };

  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Xvfb is installed on this machine.
  static bool Available();
  bool IsRunning() const { return connection_ != nullptr; }
  // ":N"
  QByteArray DisplayName() const { return display_; }
  // Why the server could not be started.
  QString Error() const { return error_; }

  // A top-level window of 200 by 100 pixels at 10, 10 with the title.
  quint32 CreateWindow(const QString& title, TitleKind kind = TitleKind::Utf8, bool mapped = true);
  void DestroyWindow(quint32 window);
  // The root's children from the bottom to the top.
  QVector<quint32> StackingBottomToTop();
  bool IsMapped(quint32 window);
  QRect Geometry(quint32 window);
  quint32 RootWindow() const { return root_; }
  // Sets a property of type WINDOW holding the windows, as a window manager
  // sets its stacking list and its check window.
  void SetWindowsProperty(quint32 window, const char* name, const QVector<quint32>& windows);

 private:
  QProcess process_;
  QByteArray display_;
  QString error_;
  xcb_connection_t* connection_ = nullptr;
  quint32 root_ = 0;
};
