// vkt-screenshot: writes a picture of the X display to a PNG file, for the
// demo and for people checking a run under Xvfb. With --wait-title it first
// waits (bounded) until a top-level window with that title is listed and
// then a moment more, so the window has drawn itself.
//
//   vkt-screenshot OUTPUT.png [--wait-title TITLE] [--timeout-ms N] [--settle-ms N]
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QThread>
#include <cstdio>

#include "platform/Wait.h"
#include "platform/x11/WindowList.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: vkt-screenshot OUTPUT.png [--wait-title TITLE] [--timeout-ms N] [--settle-ms N]\n");
    return 2;
  }
  QString title;
  int timeoutMs = 30000;
  int settleMs = 1500;
  for (qsizetype i = 2; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--wait-title"))
      title = args[i + 1];
    else if (args[i] == QLatin1String("--timeout-ms"))
      timeoutMs = args[i + 1].toInt();
    else if (args[i] == QLatin1String("--settle-ms"))
      settleMs = args[i + 1].toInt();
  }
  if (!title.isEmpty()) {
    const bool found = Wait::PumpUntil(
        [&] {
          for (const TopLevelWindow& w : WindowList::Current().TopLevelWindows())
            if (w.Title == title) return true;
          return false;
        },
        timeoutMs, 100);
    if (!found) {
      std::fprintf(stderr, "vkt-screenshot: no window titled \"%s\" appeared\n", qPrintable(title));
      return 1;
    }
    // The window is listed once it is mapped; give it time to draw (and,
    // for the utility, to get past its connecting screen).
    Wait::PumpUntil([] { return false; }, settleMs, 50);
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !screen->grabWindow(0).save(args[1], "PNG")) {
    std::fprintf(stderr, "vkt-screenshot: cannot write %s\n", qPrintable(args[1]));
    return 1;
  }
  std::printf("%s\n", qPrintable(args[1]));
  return 0;
}
