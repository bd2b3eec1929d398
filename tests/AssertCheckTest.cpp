//===- tests/AssertCheckTest.cpp - What a failed axis check does ------------------===//
//
// Each case runs the library's CQuat::FromAngleAxis in a child editor (assert-host) whose own
// reporter records its calls and gives a scripted reply, on both platforms.
//
//===----------------------------------------------------------------------------===//
#include "tests/cases/AxisCheckCases.h"
#include "tests/platform/ChildProcess.h"
#include "tests/platform/Paths.h"

#include <gmock/gmock.h>

#include <csignal>
#include <string>
#include <vector>

namespace NPlatformTest {
namespace {

using testing::HasSubstr;
using testing::Not;

using NTestCases::AfterLineForBadAxis;
using NTestCases::BAD_AXIS;

SChildResult RunAssertHost(std::vector<std::string> args) {
  args.insert(args.begin(), AssertHostPath());
  return RunChild(args);
}

// The status of a process that a reply of 0 ends, 0xDEAD, as its parent sees it: POSIX keeps the
// low 8 bits; Windows all 32.
#if defined(_WIN32)
constexpr int ENDED_BY_THE_CHECK = 0xDEAD;
#else
constexpr int ENDED_BY_THE_CHECK = 0xAD;
#endif

TEST(AssertCheckTest, LoadingTheLibraryReportsNothing) {
  const SChildResult result = RunAssertHost({"--reply", "0", "--load-only"});
  EXPECT_TRUE(result.bExited) << "signal " << result.nSignal;
  EXPECT_EQ(result.nExitStatus, 0) << result.err;
  EXPECT_EQ(result.out, "loaded\n") << "building the identity rotation must not report";
  EXPECT_EQ(result.err, "");
}

TEST(AssertCheckTest, AHoldingConditionCallsNothingAndPrintsNothing) {
  // The numbers are the angle, the axis and the normalise switch. The axis (0, 0, 1) has length 1,
  // so the condition holds; a wrong report would draw the reply 0 and end the child before its
  // after line.
  const SChildResult result = RunAssertHost({"--reply", "0", "3.14159274", "0", "0", "1", "0"});
  EXPECT_EQ(result.nExitStatus, 0);
  EXPECT_THAT(result.out, Not(HasSubstr("report")));
  EXPECT_THAT(result.out, Not(HasSubstr("reset-crash-handler")));
  EXPECT_THAT(result.out, HasSubstr("after\t"));
  EXPECT_EQ(result.err, "");
}

TEST(AssertCheckTest, TheExportedIgnoreFlagSilencesTheSite) {
  // The axis (0, 0, 2) is off unit length and the last 0 leaves it so, which means that only the
  // flag can keep the reporter from being called.
  const SChildResult result =
      RunAssertHost({"--reply", "0", "--ignore", "3.14159274", "0", "0", "2", "0"});
  EXPECT_EQ(result.nExitStatus, 0);
  EXPECT_THAT(result.out, Not(HasSubstr("report")));
  EXPECT_THAT(result.out, HasSubstr(AfterLineForBadAxis())) << "the code after the site must run";
  EXPECT_EQ(result.err, "");
}

// The expected line number is looked up in the header when the case runs, so an edit that moves
// the check within Misc/Geom.h needs no change here.
TEST(AssertCheckTest, TheReporterGetsExpressionMessageFileAndLineInThatOrder) {
  // The site is the line of Misc/Geom.h that holds the check.
  const int nSiteLine = NTestCases::AxisCheckLine(EDITOR_SOURCE_DIR "/Misc/Geom.h");
  ASSERT_NE(nSiteLine, 0) << "cannot find the check in Misc/Geom.h";

  std::vector<std::string> args = {"--reply", "2"};
  args.insert(args.end(), BAD_AXIS.begin(), BAD_AXIS.end());
  const SChildResult result = RunAssertHost(args);
  const auto reports = NTestCases::ReportLines(result.out);
  // Both size checks are ASSERTs because the indexing after them would read past the end of a
  // shorter vector. They also rule out a second report for one failed check.
  ASSERT_EQ(reports.size(), 1u) << result.out;
  const std::vector<std::string> &fields = reports[0];
  ASSERT_EQ(fields.size(), 5u) << result.out;
  EXPECT_EQ(fields[1], NTestCases::AXIS_CHECK_EXPRESSION);
  EXPECT_EQ(fields[2], NTestCases::AXIS_CHECK_MESSAGE);
  EXPECT_EQ(fields[3], "Misc/Geom.h") << "the site names its file relative to the source root";
  EXPECT_EQ(fields[4], std::to_string(nSiteLine));
}

// The reporter's replies.
struct SReplyCase {
  const char *szName;
  std::vector<std::string> options;
  bool bExits;         // Else a signal ends it.
  int nStatusOrSignal; // The exit status seen by the parent, or the signal.
  bool bResetsCrashHandler;
  bool bTrapHandled; // By the handler, on the thread that made the check.
  bool bRunsCodeAfterSite;

  // GoogleTest finds this by argument-dependent lookup and prints the name in failure messages;
  // without it, it would dump the bytes of the struct.
  friend void PrintTo(const SReplyCase &replyCase, std::ostream *pStream) {
    *pStream << replyCase.szName;
  }
};

class ReplyTest : public testing::TestWithParam<SReplyCase> {};

// Adds the bad axis to the case's options, so the check fails in every instance and only the reply
// and the options differ.
TEST_P(ReplyTest, TheReplyDecidesWhatHappensNext) {
  const SReplyCase &replyCase = GetParam();
  std::vector<std::string> args = replyCase.options;
  args.insert(args.end(), BAD_AXIS.begin(), BAD_AXIS.end());
  const SChildResult result = RunAssertHost(args);

  EXPECT_EQ(result.bExited, replyCase.bExits) << "signal " << result.nSignal;
  // A child ends either by exiting or by a signal, so the expected way of ending picks the field
  // to compare: TrapsWithNoDebugger compares nSignal with SIGTRAP, EndsTheProcess compares
  // nExitStatus with 0xAD.
  EXPECT_EQ(replyCase.bExits ? result.nExitStatus : result.nSignal, replyCase.nStatusOrSignal);
  EXPECT_THAT(result.out, HasSubstr("report\t")) << "the reporter was not asked";
  // Comparing the search result with the flag tests both directions: the line must be there when
  // expected and absent otherwise.
  EXPECT_EQ(result.out.find("reset-crash-handler") != std::string::npos,
            replyCase.bResetsCrashHandler)
      << result.out;
  // Without this condition an absent line would give npos, which is larger than any real position,
  // and the order test would pass without showing anything.
  if (replyCase.bResetsCrashHandler) {
    EXPECT_LT(result.out.find("report\t"), result.out.find("reset-crash-handler"));
  }
  EXPECT_THAT(result.out, Not(HasSubstr("trap-handled-elsewhere")))
      << "the trap went to a thread other than the one that made the check";
  // The newline in the searched text keeps a trap-handled-elsewhere line from counting as a match.
  EXPECT_EQ(result.out.find("trap-handled\n") != std::string::npos, replyCase.bTrapHandled)
      << result.out;
  if (replyCase.bRunsCodeAfterSite) {
    EXPECT_THAT(result.out, HasSubstr(AfterLineForBadAxis()));
  } else {
    EXPECT_THAT(result.out, Not(HasSubstr("after\t"))) << "code after the site ran";
  }
  // The same flag serves for the exit handler: a child that gets past the site goes on to a normal
  // exit, while one ended by the reply 0 or by SIGTRAP must not reach its handlers.
  EXPECT_EQ(result.out.find("exit-handler") != std::string::npos, replyCase.bRunsCodeAfterSite)
      << "the process must end at once, every thread of it, on a reply of 0, and normally "
         "after a reply that carries on";
}

// A breakpoint that nothing handles ends the process as a crash does, which Wine reports in a
// way of its own: on Windows the trap is tested with a handler that resumes, and under the
// debugger (tests/windows/DllDebuggerTest.cpp).
const SReplyCase REPLY_CASES[] = {
    SReplyCase{"EndsTheProcess", {"--reply", "0"}, true, ENDED_BY_THE_CHECK, true, false, false},
    SReplyCase{"EndsTheProcessFromASecondThread",
               {"--reply", "0", "--in-thread"},
               true,
               ENDED_BY_THE_CHECK,
               true,
               false,
               false},
#if !defined(_WIN32)
    SReplyCase{"TrapsWithNoDebugger", {"--reply", "1"}, false, SIGTRAP, false, false, false},
#endif
    SReplyCase{"TrapsAndResumes", {"--reply", "1", "--trap-handler"}, true, 0, false, true, true},
    SReplyCase{"TrapsTheThreadThatMadeTheCheck",
               {"--reply", "1", "--trap-handler", "--in-thread"},
               true,
               0,
               false,
               true,
               true},
    // With a handler ready, so that a trap would show.
    SReplyCase{"CarriesOn", {"--reply", "2", "--trap-handler"}, true, 0, false, false, true},
    SReplyCase{"AnyOtherValueCarriesOn", {"--reply", "7"}, true, 0, false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Replies, ReplyTest, testing::ValuesIn(REPLY_CASES),
                         [](const auto &info) { return info.param.szName; });

// Which axes the check lets through.
struct SAxisCase {
  const char *szName;
  std::vector<std::string> args; // ANGLE X Y Z NORMALIZE
  bool bReports;

  friend void PrintTo(const SAxisCase &axisCase, std::ostream *pStream) {
    *pStream << axisCase.szName;
  }
};

class AxisCheckTest : public testing::TestWithParam<SAxisCase> {};

// The reply 2 lets the child carry on after a failed check, so the exit status is 0 for good and
// bad axes alike and only the report line tells them apart.
TEST_P(AxisCheckTest, TheCheckFailsExactlyForAxesOffUnitLength) {
  std::vector<std::string> args = {"--reply", "2"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const SChildResult result = RunAssertHost(args);
  EXPECT_EQ(result.nExitStatus, 0);
  EXPECT_EQ(result.out.find("report\t") != std::string::npos, GetParam().bReports) << result.out;
}

// The two tolerance cases bracket the limit: a length off by 0.00009 must pass and one off by
// 0.00011 must report. UnitDiagonal passes because 0.36 + 0.64 is 1. Ordered comparisons with NaN
// are false, so NotANumber reports only while the condition demands closeness to 1 instead of
// rejecting distance from it. The last two cases set the normalise switch, and then neither length
// 2 nor length 0 may report.
INSTANTIATE_TEST_SUITE_P(
    Axes, AxisCheckTest,
    testing::Values(SAxisCase{"UnitAxis", {"1", "0", "0", "1", "0"}, false},
                    SAxisCase{"UnitDiagonal", {"1", "0.6", "0.8", "0", "0"}, false},
                    SAxisCase{"JustInsideTolerance", {"1", "1.00009", "0", "0", "0"}, false},
                    SAxisCase{"JustOutsideTolerance", {"1", "1.00011", "0", "0", "0"}, true},
                    SAxisCase{"TooShort", {"1", "0", "0.5", "0", "0"}, true},
                    SAxisCase{"ZeroAxis", {"1", "0", "0", "0", "0"}, true},
                    SAxisCase{"NotANumber", {"1", "nan", "0", "0", "0"}, true},
                    SAxisCase{"Infinite", {"1", "inf", "0", "0", "0"}, true},
                    SAxisCase{"LongAxisNormalised", {"1", "0", "0", "2", "1"}, false},
                    SAxisCase{"ZeroAxisNormalised", {"1", "0", "0", "0", "1"}, false}),
    [](const auto &info) { return info.param.szName; });

} // namespace
} // namespace NPlatformTest
