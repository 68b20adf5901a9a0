// vkt-demoperson: the person at the demo's private X display. It waits for
// the utility's window with an offer (its green DOWNLOAD face), writes a
// picture of it, clicks the face with real pointer input (XTEST), writes a
// picture of the run while the bar shows, waits until the run's screens are
// over and "Update is Complete." stands (the bar gone, the screen still),
// writes that picture and closes the window as a window manager would.
//
//   vkt-demoperson --display :N --offer A.png --progress B.png --complete C.png
//                  [--title T] [--timeout-ms N] [--leave-open]
//
// Exit 0 when all three pictures were written; 1 when a step did not come
// within the bound (the line on standard error says which); 2 on bad usage.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>
#include <cstdio>
#include <functional>

#include "platform/Wait.h"
#include "support/XDisplayPerson.h"

namespace {

// The DOWNLOAD face of a normal offer, and the bar while it downloads and
// while the patches run.
const QColor OfferGreen(0, 128, 0);
const QColor DownloadBar(86, 208, 254);
const QColor RunningBar(0, 225, 0);

void Say(const QString& line) {
  std::printf("%s\n", qPrintable(line));
  std::fflush(stdout);
}

bool Shows(const QImage& look, const QColor& colour, int minWidth = 1, int minHeight = 1) {
  const QRect where = XDisplayPerson::Where(look, colour);
  return where.width() >= minWidth && where.height() >= minHeight;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  QString display, offerShot, progressShot, completeShot;
  QString title = QStringLiteral("ORV Vaskor Utility");
  int timeoutMs = 120000;
  bool leaveOpen = false;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    const QString value = i + 1 < args.size() ? args[i + 1] : QString();
    if (a == QLatin1String("--leave-open")) {
      leaveOpen = true;
      continue;
    }
    if (a == QLatin1String("--display"))
      display = value;
    else if (a == QLatin1String("--offer"))
      offerShot = value;
    else if (a == QLatin1String("--progress"))
      progressShot = value;
    else if (a == QLatin1String("--complete"))
      completeShot = value;
    else if (a == QLatin1String("--title"))
      title = value;
    else if (a == QLatin1String("--timeout-ms"))
      timeoutMs = value.toInt();
    else {
      std::fprintf(stderr, "vkt-demoperson: unknown option %s\n", qPrintable(a));
      return 2;
    }
    ++i;
  }
  if (display.isEmpty() || offerShot.isEmpty() || progressShot.isEmpty() || completeShot.isEmpty()) {
    std::fprintf(stderr,
                 "usage: vkt-demoperson --display :N --offer A.png --progress B.png --complete C.png "
                 "[--title T] [--timeout-ms N] [--leave-open]\n");
    return 2;
  }
  XDisplayPerson person(display.toLocal8Bit());
  if (!person.IsConnected()) {
    std::fprintf(stderr, "vkt-demoperson: cannot open the display %s\n", qPrintable(display));
    return 1;
  }

  QElapsedTimer clock;
  clock.start();
  const auto left = [&] { return std::max<qint64>(0, timeoutMs - clock.elapsed()); };
  quint32 window = 0;
  QImage look;
  // Looks at the window every few milliseconds until the condition holds.
  const auto waitFor = [&](const char* what, const std::function<bool()>& condition) {
    const bool met = Wait::PumpUntil(
        [&] {
          window = person.ShownWindowTitled(title);
          if (window == 0) return false;
          look = person.Look(window);
          return !look.isNull() && condition();
        },
        static_cast<int>(left()), 40);
    if (!met) std::fprintf(stderr, "vkt-demoperson: %s did not come\n", what);
    return met;
  };
  const auto save = [&](const QString& path) {
    if (!look.save(path, "PNG")) {
      std::fprintf(stderr, "vkt-demoperson: cannot write %s\n", qPrintable(path));
      return false;
    }
    Say(path);
    return true;
  };

  // The offer, once the connecting screen has made way for it and drawn.
  if (!waitFor("the offer", [&] { return Shows(look, OfferGreen, 20, 10); })) return 1;
  Wait::PumpUntil([] { return false; }, 500, 20);
  if (!waitFor("the offer", [&] { return Shows(look, OfferGreen, 20, 10); }) || !save(offerShot)) return 1;
  const QRect face = XDisplayPerson::Where(look, OfferGreen);
  if (!person.Click(person.ScreenRect(window).topLeft() + face.center())) {
    std::fprintf(stderr, "vkt-demoperson: the click did not go out\n");
    return 1;
  }
  Say(QStringLiteral("pressed DOWNLOAD"));

  // The run's screen with its bar, downloading or running the patches.
  if (!waitFor("the progress bar", [&] { return Shows(look, DownloadBar) || Shows(look, RunningBar); }) ||
      !save(progressShot))
    return 1;

  // The end: no bar and no offer, and the screen the same for a moment.
  QImage still;
  QElapsedTimer stillFor;
  if (!waitFor("the end of the run",
               [&] {
                 if (Shows(look, DownloadBar) || Shows(look, RunningBar) || Shows(look, OfferGreen, 20, 10)) {
                   still = QImage();
                   return false;
                 }
                 if (look != still) {
                   still = look;
                   stillFor.start();
                   return false;
                 }
                 return stillFor.elapsed() >= 1000;
               }) ||
      !save(completeShot))
    return 1;

  if (!leaveOpen) person.AskToClose(window);
  return 0;
}
