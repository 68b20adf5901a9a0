// The single-instance test without a display. On a display a running copy
// of the utility is found by its main window's title; without one there is
// no window list to search, so every copy holds a per-user lock (flock on a
// file in the prefix's "locks" folder) from the moment its main window is
// loaded until it ends. A killed copy drops the lock with its death.
#pragma once

namespace InstanceLock {

// Takes this user's lock for the rest of the process (again, after the
// prefix changed). False when another copy holds it or no lock file could
// be made; the run goes on either way.
bool Take();
// True when another process holds this user's lock.
bool HeldByAnotherProcess();

}  // namespace InstanceLock
