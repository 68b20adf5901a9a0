// The immediate end of the process, after the registered clean-ups.
#include "platform/ProcessEnd.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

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
  MakeSureHivesAreOnDisk();
  std::fflush(nullptr);
  if (TestExit()) TestExit()(exitCode);
  _exit(exitCode);
}

void SetExitForTesting(std::function<void(int)> exitFunction) { TestExit() = std::move(exitFunction); }

void ClearCallbacksForTesting() { Callbacks().clear(); }

}  // namespace ProcessEnd
