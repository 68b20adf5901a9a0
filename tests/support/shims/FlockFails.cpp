// vkt-flockfails.so: preloaded into a program by the tests (LD_PRELOAD), it
// stands for a file system on which no lock can be had: every flock fails
// with ENOLCK, as on some network file systems.
#include <sys/file.h>

#include <cerrno>

extern "C" int flock(int, int) {
  errno = ENOLCK;
  return -1;
}
