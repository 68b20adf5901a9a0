// openbox as the window manager of a test's private X display, as a desktop
// has one: started on the display, waited for until it answers the EWMH
// check, and ended with the object.
#pragma once
#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>

#include "platform/Wait.h"
#include "platform/x11/X11WindowList.h"

class OpenboxSession {
 public:
  static bool Installed() { return !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(); }

  // Starts openbox on the display and waits until it manages it.
  bool Start(const QByteArray& displayName) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(displayName));
    process_.setProcessEnvironment(environment);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!process_.waitForStarted(10000)) return false;
    X11WindowList list(displayName);
    return Wait::PumpUntil([&] { return list.WindowManagerRunning(); }, 15000, 50);
  }
  ~OpenboxSession() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

 private:
  QProcess process_;
};
