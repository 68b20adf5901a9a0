// The raw command line and the immediate end of the process.
#include <gtest/gtest.h>

#include <vector>

#include "platform/CommandLine.h"
#include "platform/ProcessEnd.h"

namespace {

// Checks how the arguments become one raw command line and how clean-ups run before the process
// ends. One test replaces the exit by a throw of Ended, so that control and the exit code come
// back to it; the other lets a child process of gtest really end.
struct Ended {
  int code;
};

TEST(CommandLine, JoinsTheArgumentsAfterTheProgramWithSingleBlanks) {
  const char* argv[] = {"/opt/VKT.exe", R"(\s{1})", R"(\t{C:%Program Files%p.exe -x})", "", R"(\quiet)"};
  CommandLine::Capture(5, argv);
  // The empty fourth argument still gets its separator, hence the two blanks before \quiet.
  EXPECT_EQ(CommandLine::Raw(), R"(\s{1} \t{C:%Program Files%p.exe -x}  \quiet)");
  CommandLine::Capture(1, argv);
  EXPECT_EQ(CommandLine::Raw(), "");
}

TEST(ProcessEnd, RunsTheCleanUpsInOrderThenEnds) {
  std::vector<int> ran;
  // Callbacks and the exit hook outlive a single test, so they are cleared here and again at the
  // end.
  ProcessEnd::ClearCallbacksForTesting();
  ProcessEnd::RegisterBeforeEnd([&] { ran.push_back(1); });
  ProcessEnd::RegisterBeforeEnd([&] { throw 42; });  // a failing clean-up does not stop the end
  ProcessEnd::RegisterBeforeEnd([&] { ran.push_back(3); });
  ProcessEnd::SetExitForTesting([](int code) { throw Ended{code}; });
  try {
    ProcessEnd::EndNow(5);
    ADD_FAILURE() << "EndNow returned";
  } catch (const Ended& e) {
    EXPECT_EQ(e.code, 5);
  }
  // The second clean-up threw, and the third ran all the same.
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  ProcessEnd::SetExitForTesting({});
  ProcessEnd::ClearCallbacksForTesting();
}

TEST(ProcessEnd, EndsTheRealProcessWithTheCode) {
  // The threadsafe style runs the test program anew for the child instead of only forking it,
  // which matters once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ProcessEnd::EndNow(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
