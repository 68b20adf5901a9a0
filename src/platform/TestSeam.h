// The one place where a program of the system listens to its tests: the
// switches here are set only by the test suite, which drives the real
// programs (vkreg, VKT.exe) from outside. They are compiled in only when
// the build defines VASKOR_TEST_SEAMS (the CMake option of that name: on
// for the build the tests run, off by default for a Release build); without
// it every seam does nothing and no program reads its switch.
//
// With the seams the batch runner is also looked for in the build's bin
// folder, after the program folder and the program's own (BatchRunner.cpp).
//
// VASKOR_HIVE_CRASH_AT=<step>  A writer of the hives ends itself at once
//   (SIGKILL, as a kill at that moment would) when it reaches that step of
//   replacing a hive file: "locked", "temp-half-written", "temp-synced" or
//   "renamed". Read once per process.
#pragma once

namespace TestSeam {

// Ends this process at once when VASKOR_HIVE_CRASH_AT names step.
void HiveCrashPoint(const char* step);

}  // namespace TestSeam
