// Another process that holds an flock on a file until it is ended: one
// shell that takes the lock with the system's flock tool and then becomes a
// long sleep, so the one process that holds the lock is the one ended.
// Tests use it to play a second copy of a program that holds its lock.
#pragma once
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

class LockHolder {
 public:
  static bool Available() { return !QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty(); }

  // Starts the holder; true once it runs (the lock may follow a moment later).
  bool Start(const QString& lockFile) {
    QDir().mkpath(QFileInfo(lockFile).absolutePath());
    process_.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("exec 9>\"$0\" && flock 9 && exec sleep 60"), lockFile});
    return process_.waitForStarted(5000);
  }
  void End() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
  }
  ~LockHolder() { End(); }

 private:
  QProcess process_;
};
