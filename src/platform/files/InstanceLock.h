// The per-user lock of a running copy of the utility (an flock on a file in
// the prefix's "locks" folder, FileLock). A start takes it, without
// waiting, before it decides how to run: taking it is the test for another
// copy and the claim in one step, so of starts that arrive together exactly
// one goes on. The lock is held until the process ends; a killed copy drops
// it with its death. It finds a copy with or without a display alike; on a
// display the main window's title finds one too.
//
// The self-update chain (the copy, then the installed utility started
// again) is one run: the lock goes from each link to the next through the
// open lock file the link inherits, so no other start slips in between and
// no link that is ending keeps the next one from holding it.
#pragma once

namespace InstanceLock {

enum class Claim {
  Taken,              // this process holds the lock (or already did)
  HeldByAnotherCopy,  // a live process holds it: a copy is running
  Failed,             // no lock could be had (no lock file, no flock); the run goes on without it
};

// Takes this user's lock for the rest of the process, without waiting
// (again, after the prefix changed).
Claim Take();

// For the links of the self-update chain: the lock inherited from the link
// before, else the lock when nobody holds it; never one that another copy
// holds. True when this process holds it.
bool TakeInChain();

// True when another process holds this user's lock.
bool HeldByAnotherProcess();

// While an object lives, the programs this process starts inherit the lock
// (the next link of the chain); otherwise no started program keeps it.
class PassedOn {
 public:
  PassedOn();
  ~PassedOn();
  PassedOn(const PassedOn&) = delete;
  PassedOn& operator=(const PassedOn&) = delete;
};

}  // namespace InstanceLock
