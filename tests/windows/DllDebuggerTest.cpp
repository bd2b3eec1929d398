//===- tests/windows/DllDebuggerTest.cpp - A failed check under a Windows debugger ===//
//
// This program is the debugger of assert-host (tests/programs/AssertHost.cpp), through the
// debugging API that a Windows debugger uses; Linux runs the same host under gdb
// (tests/DebuggerTest.cpp).
//
//===----------------------------------------------------------------------------===//
#include "tests/cases/AxisCheckCases.h"
#include "tests/platform/ChildProcess.h"
#include "tests/platform/Paths.h"

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

namespace NPlatformTest {
namespace {

using NTestCases::BAD_AXIS;
using testing::HasSubstr;
using testing::Not;

// The reporter is scripted to end the process: if the
// check asked it with a debugger attached, the child would not go on.
struct SDebuggedCase {
  const char *szName;
  std::vector<std::string> options;
  std::vector<std::string> axis;
  std::vector<std::string> debugOutput; // What the debugger should get.
  int nBreakpoints;                     // The loader's, and the check's if it fails.

  friend void PrintTo(const SDebuggedCase &debuggedCase, std::ostream *pStream) {
    *pStream << debuggedCase.szName;
  }
};

class DllDebuggerTest : public testing::TestWithParam<SDebuggedCase> {};

TEST_P(DllDebuggerTest, WithADebuggerOnlyTheMessageReachesItAndTheChildGoesOn) {
  const SDebuggedCase &debuggedCase = GetParam();
  std::vector<std::string> argv = {AssertHostPath()};
  argv.insert(argv.end(), debuggedCase.options.begin(), debuggedCase.options.end());
  argv.insert(argv.end(), debuggedCase.axis.begin(), debuggedCase.axis.end());
  const SChildResult run = RunChild(argv, {.bAsDebugger = true});
  EXPECT_EQ(run.nExitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.debugOutput, debuggedCase.debugOutput);
  EXPECT_EQ(run.nBreakpoints, debuggedCase.nBreakpoints);
  EXPECT_THAT(run.out, Not(HasSubstr("report\t"))) << "the reporter was asked";
  EXPECT_THAT(run.out, HasSubstr("after\t")) << "the code after the site did not run";
}

INSTANTIATE_TEST_SUITE_P(
    Checks, DllDebuggerTest,
    testing::Values(
        SDebuggedCase{"FailingCheckWritesTheMessageAndTraps",
                      {"--reply", "0"},
                      BAD_AXIS,
                      {NTestCases::AXIS_CHECK_MESSAGE},
                      2},
        SDebuggedCase{
            "HoldingCheckSaysNothing", {"--reply", "0"}, {"3.14159274", "0", "0", "1", "0"}, {}, 1},
        SDebuggedCase{"IgnoredCheckSaysNothing", {"--reply", "0", "--ignore"}, BAD_AXIS, {}, 1}),
    [](const auto &info) { return info.param.szName; });

} // namespace
} // namespace NPlatformTest
