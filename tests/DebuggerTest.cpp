//===- tests/DebuggerTest.cpp - A failed check under a real debugger -------------===//
#include "tests/platform/ChildProcess.h"
#include "tests/platform/Paths.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace NPlatformTest {
namespace {

using testing::HasSubstr;
using testing::Not;

// With debug information gdb can also show the identity rotation that the library built.
#if defined(EDITOR_TEST_DEBUG_INFO)
constexpr bool HAS_DEBUG_INFO = true;
#else
constexpr bool HAS_DEBUG_INFO = false;
#endif

// gdb runs the editor until the check traps, then resumes it. The reporter is scripted to end
// the process: if the check asked it with a debugger attached, the program would not go on.
TEST(DebuggerTest, WithADebuggerTheMessageReachesItsOutputAndTheProgramGoesOnAfterTheTrap) {
  // LeakSanitizer, in an instrumented build, cannot work under a tracer and would fail the run.
  std::vector<std::string> gdbCommands = {"set environment ASAN_OPTIONS=detect_leaks=0", "run"};
  if (HAS_DEBUG_INFO)
    gdbCommands.push_back("print QUAT_IDENTITY");
  gdbCommands.push_back("continue");

  std::vector<std::string> command = {GDB_PATH, "-batch", "-nx"};
  for (const std::string &gdbCommand : gdbCommands)
    command.insert(command.end(), {"-ex", gdbCommand});
  command.insert(command.end(),
                 {"--args", AssertHostPath(), "--reply", "0", "3.14159274", "0", "0", "2", "0"});
  const SChildResult result = RunChild(command);
  const std::string all = result.out + result.err;
  ASSERT_EQ(result.nExitStatus, 0) << all;
  EXPECT_THAT(all, HasSubstr("SIGTRAP")) << "the debugger did not stop at the trap";
  EXPECT_THAT(result.err, HasSubstr("not normalized quat\n"));
  EXPECT_THAT(all, Not(HasSubstr("fabs( fabs("))) << "the expression must not be shown";
  EXPECT_THAT(result.out, Not(HasSubstr("report\t"))) << "the reporter was asked";
  EXPECT_THAT(result.out, HasSubstr("after\t")) << "the code after the site did not run";
  EXPECT_THAT(result.out, HasSubstr("exited normally"));
  if (HAS_DEBUG_INFO) {
    EXPECT_THAT(result.out, HasSubstr("{x = 0, y = 0, z = 0, w = 1}"))
        << "the identity rotation built at load";
  }
}

} // namespace
} // namespace NPlatformTest
