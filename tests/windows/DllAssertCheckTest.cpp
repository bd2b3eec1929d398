//===- tests/windows/DllAssertCheckTest.cpp - What a failed axis check does on Windows ===//
//
// Each case runs the DLL's CQuat::FromAngleAxis in a child editor (editor-dll-assert-host)
// whose reporter records its calls and gives a scripted reply; in some, this test program is
// the child's debugger.
//
//===----------------------------------------------------------------------------===//
#include "tests/cases/AxisCheckCases.h"
#include "tests/windows/support/ChildProcess.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace NWindowsTest {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char *ASSERT_HOST = "editor-dll-assert-host.exe";
constexpr unsigned long ASSERT_EXIT_CODE = 0xDEAD;

using NTestCases::AfterLineForBadAxis;
using NTestCases::BAD_AXIS;

SChildRun RunAssertHost(std::vector<std::string> options, const std::vector<std::string> &axis,
                        bool bAsDebugger = false) {
  options.insert(options.end(), axis.begin(), axis.end());
  return RunChild(ASSERT_HOST, options, bAsDebugger);
}

TEST(DllAssertCheckTest, LoadingTheDllReportsNothing) {
  const SChildRun run = RunChild(ASSERT_HOST, {"--reply", "0", "--load-only"}, false);
  EXPECT_EQ(run.nExitCode, 0u) << run.err;
  EXPECT_EQ(run.out, "loaded\n") << "building the identity rotation must not report";
}

TEST(DllAssertCheckTest, TheReporterGetsExpressionMessageFileAndLineInThatOrder) {
  const SChildRun run = RunAssertHost({"--reply", "2"}, BAD_AXIS);
  const auto reports = NTestCases::ReportLines(run.out);
  ASSERT_EQ(reports.size(), 1u) << run.out;
  const std::vector<std::string> &fields = reports[0];
  ASSERT_EQ(fields.size(), 5u) << run.out;
  EXPECT_EQ(fields[1], NTestCases::AXIS_CHECK_EXPRESSION);
  EXPECT_EQ(fields[2], NTestCases::AXIS_CHECK_MESSAGE);
  EXPECT_EQ(fields[3], "Misc/Geom.h") << "the site names its file relative to the source root";
  const int nSiteLine = NTestCases::AxisCheckLine(EDITOR_SOURCE_DIR "/Misc/Geom.h");
  ASSERT_NE(nSiteLine, 0) << "cannot find the check in Misc/Geom.h";
  EXPECT_EQ(fields[4], std::to_string(nSiteLine));
}

// The reporter's replies, as GetExitCodeProcess sees them: all 32 bits of the exit code.
struct SReplyCase {
  const char *szName;
  std::vector<std::string> options;
  unsigned long nExitCode;
  bool bResetsCrashHandler;
  bool bTraps;
  bool bRunsCodeAfterSite;

  friend void PrintTo(const SReplyCase &replyCase, std::ostream *pStream) {
    *pStream << replyCase.szName;
  }
};

class DllReplyTest : public testing::TestWithParam<SReplyCase> {};

TEST_P(DllReplyTest, TheReplyDecidesWhatHappensNext) {
  const SReplyCase &replyCase = GetParam();
  const SChildRun run = RunAssertHost(replyCase.options, BAD_AXIS);
  EXPECT_EQ(run.nExitCode, replyCase.nExitCode) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("report\t")) << "the reporter was not asked";
  EXPECT_EQ(run.out.find("reset-crash-handler") != std::string::npos, replyCase.bResetsCrashHandler)
      << run.out;
  if (replyCase.bResetsCrashHandler) {
    EXPECT_LT(run.out.find("report\t"), run.out.find("reset-crash-handler"));
  }
  EXPECT_EQ(run.out.find("trap-handled") != std::string::npos, replyCase.bTraps) << run.out;
  if (replyCase.bTraps) {
    EXPECT_LT(run.out.find("report\t"), run.out.find("trap-handled"));
  }
  if (replyCase.bRunsCodeAfterSite) {
    EXPECT_THAT(run.out, HasSubstr(AfterLineForBadAxis()));
  } else {
    EXPECT_THAT(run.out, Not(HasSubstr("after\t"))) << "code after the site ran";
  }
  EXPECT_EQ(run.out.find("exit-handler") != std::string::npos, replyCase.bRunsCodeAfterSite)
      << "the process must end at once on a reply of 0, and normally otherwise";
}

// A breakpoint that nothing handles ends the process as a crash does, which Wine reports in a
// way of its own: the trap is tested with a handler that resumes, and under the debugger below.
INSTANTIATE_TEST_SUITE_P(
    Replies, DllReplyTest,
    testing::Values(
        SReplyCase{
            "EndsTheProcessWith0xDEAD", {"--reply", "0"}, ASSERT_EXIT_CODE, true, false, false},
        SReplyCase{"EndsTheProcessFromASecondThread",
                   {"--reply", "0", "--in-thread"},
                   ASSERT_EXIT_CODE,
                   true,
                   false,
                   false},
        SReplyCase{"TrapsAndResumes", {"--reply", "1", "--trap-handler"}, 0, false, true, true},
        SReplyCase{"TrapsAndResumesOnASecondThread",
                   {"--reply", "1", "--trap-handler", "--in-thread"},
                   0,
                   false,
                   true,
                   true},
        SReplyCase{"CarriesOn", {"--reply", "2", "--trap-handler"}, 0, false, false, true},
        SReplyCase{"AnyOtherValueCarriesOn", {"--reply", "7"}, 0, false, false, true}),
    [](const auto &info) { return info.param.szName; });

TEST(DllAssertCheckTest, TheIgnoreFlagExportedUnderItsMsvcNameSilencesTheSite) {
  const SChildRun run = RunAssertHost({"--reply", "0", "--ignore"}, BAD_AXIS);
  EXPECT_EQ(run.nExitCode, 0u) << run.err;
  EXPECT_THAT(run.out, Not(HasSubstr("report")));
  EXPECT_THAT(run.out, HasSubstr(AfterLineForBadAxis())) << "the code after the site must run";
}

// This program is the child's debugger. The reporter is scripted to end the process: if the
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
  const SChildRun run = RunAssertHost(debuggedCase.options, debuggedCase.axis, true);
  EXPECT_EQ(run.nExitCode, 0u) << run.out << run.err;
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
} // namespace NWindowsTest
