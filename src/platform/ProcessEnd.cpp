// The immediate end of the process, after the registered clean-ups.
#include "platform/ProcessEnd.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>

#include "platform/files/SafeFile.h"

namespace {

std::vector<std::function<void()>>& Callbacks() {
  static std::vector<std::function<void()>> callbacks;
  return callbacks;
}

std::function<void(int)>& TestExit() {
  static std::function<void(int)> exitFunction;
  return exitFunction;
}

// Every hive write reaches the disk before the write returns (lock,
// temporary file, fsync, rename), so nothing is pending at this point; the
// step stays here so that a future buffered store has its place.
void MakeSureHivesAreOnDisk() {}

// The pipe from the signal handler to the main thread.
int g_signalPipe[2] = {-1, -1};

// Async-signal-safe: one write, errno kept for the interrupted code.
void OnTerminationSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

namespace ProcessEnd {

void RegisterBeforeEnd(std::function<void()> callback) {
  if (callback) Callbacks().push_back(std::move(callback));
}

void EndNow(int exitCode) {
  // A clean-up that fails must not keep the process alive.
  for (const auto& callback : Callbacks()) {
    try {
      callback();
    } catch (...) {
    }
  }
  SafeFile::RemoveUnfinishedReplacements();
  MakeSureHivesAreOnDisk();
  std::fflush(nullptr);
  if (TestExit()) TestExit()(exitCode);
  _exit(exitCode);
}

void EndOnTerminationSignals() {
  if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    unsigned char number = 0;
    if (::read(g_signalPipe[0], &number, 1) == 1) EndNow(128 + number);
  });
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction before {};
    if (::sigaction(number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
  }
}

void SetExitForTesting(std::function<void(int)> exitFunction) { TestExit() = std::move(exitFunction); }

void ClearCallbacksForTesting() { Callbacks().clear(); }

}  // namespace ProcessEnd
