//===- tests/BSUTest.cpp - The stand-in of the host support library --------------===//
#include "host/BSU.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The reply given to NBSU::SetAssertReply outlasts the case that set it, so the teardown puts
// BSU_REPORT_CONTINUE back; otherwise the default that the first case expects could depend on
// which case ran before.
class BSUTest : public testing::Test {
protected:
  void TearDown() override { NBSU::SetAssertReply(BSU_REPORT_CONTINUE); }
};

TEST_F(BSUTest, ReportsOneLineAndGivesTheReplyTheHostSet) {
  testing::internal::CaptureStderr();
  const EBSUReport eDefault = NBSU::ReportAssert("a < b", "out of order", "Misc/Geom.h", 42);
  NBSU::SetAssertReply(BSU_REPORT_ABORT);
  const EBSUReport eSet = NBSU::ReportAssert("x", "y", "z.h", 1);
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(eDefault, BSU_REPORT_CONTINUE) << "the stand-in carries on until told otherwise";
  EXPECT_EQ(eSet, BSU_REPORT_ABORT);
  EXPECT_EQ(err, "Misc/Geom.h:42: assertion failed: a < b: out of order\n"
                 "z.h:1: assertion failed: x: y\n");
}

void IgnoreSignal(int) {}

// The signals first get a handler that is not SIG_DFL, so finding SIG_DFL afterwards shows that
// ResetCrashHandler changed them.
TEST_F(BSUTest, ResetCrashHandlerGivesTheFatalSignalsTheirDefaultAction) {
  for (int nSignal : {SIGSEGV, SIGABRT, SIGTRAP})
    std::signal(nSignal, &IgnoreSignal);
  ResetCrashHandler();
  for (int nSignal : {SIGSEGV, SIGABRT, SIGTRAP}) {
    struct sigaction action {};
    // A null new action makes sigaction only read the current one.
    sigaction(nSignal, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << "signal " << nSignal;
  }
}

} // namespace
