// vkt-windowhost: a program with one titled top-level window on a real X
// display, driven line by line on its standard input, so that tests can see
// from outside what the window layer does to a program's own window.
//   arguments: --title <text> [--hidden]
//   prints "handle <id>" when the window exists, then answers each command:
//   topmost | nottopmost | top | bottom  -> "ok <stays-on-top 0/1> <visible 0/1>"
//   list -> "w <handle> <title>" per window, topmost first, then "end"
//   quit
#include <xcb/xcb.h>

#include <unistd.h>
#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "platform/x11/WindowList.h"

namespace {
// Everything the toolkit queued has reached the X server.
void Sync() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return;
  xcb_connection_t* c = x11->connection();
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void Say(const QString& line) {
  std::fputs((line + u'\n').toUtf8().constData(), stdout);
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString title = QStringLiteral("vkt-windowhost");
  bool hidden = false;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--title") && i + 1 < args.size())
      title = args[++i];
    else if (args[i] == QLatin1String("--hidden"))
      hidden = true;
  }

  QWidget window;
  window.setWindowTitle(title);
  window.setGeometry(40, 50, 220, 120);
  if (!hidden) window.show();
  const quint32 handle = static_cast<quint32>(window.winId());
  QCoreApplication::processEvents();
  Sync();
  Say(QStringLiteral("handle %1").arg(handle));

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      QCoreApplication::quit();
      return;
    }
    pending.append(buffer, static_cast<int>(n));
    int end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QString command = QString::fromUtf8(pending.left(end)).trimmed();
      pending.remove(0, end + 1);
      if (command == QLatin1String("quit")) {
        QCoreApplication::quit();
        return;
      }
      if (command == QLatin1String("list")) {
        for (const TopLevelWindow& w : WindowList::Current().TopLevelWindows())
          Say(QStringLiteral("w %1 %2").arg(w.Handle).arg(w.Title));
        Say(QStringLiteral("end"));
        continue;
      }
      const ZOrder order = command == QLatin1String("topmost")      ? ZOrder::Topmost
                           : command == QLatin1String("nottopmost") ? ZOrder::NotTopmost
                           : command == QLatin1String("top")        ? ZOrder::Top
                                                                    : ZOrder::Bottom;
      if (command != QLatin1String("bottom") && order == ZOrder::Bottom) {
        Say(QStringLiteral("unknown"));
        continue;
      }
      const bool done = WindowList::Current().SetZOrder(handle, order);
      QCoreApplication::processEvents();
      Sync();
      Say(QStringLiteral("%1 %2 %3")
              .arg(done ? QStringLiteral("ok") : QStringLiteral("failed"))
              .arg(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint) ? 1 : 0)
              .arg(window.isVisible() ? 1 : 0));
    }
  });
  return app.exec();
}
