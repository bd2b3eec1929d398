//===- host/BSU.cpp - Stand-in for the editor's assertion reporter ---------------===//
#include "host/BSU.h"

#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace {
EBSUReport g_eReply = BSU_REPORT_CONTINUE;
} // namespace

namespace NBSU {

EBSUReport ReportAssert(const char *szExpression, const char *szMessage, const char *szFile,
                        int nLine) {
  std::fprintf(stderr, "%s:%d: assertion failed: %s: %s\n", szFile, nLine, szExpression, szMessage);
  return g_eReply;
}

void SetAssertReply(EBSUReport eReply) {
  g_eReply = eReply;
}

} // namespace NBSU

void ResetCrashHandler() {
  for (int nSignal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
    std::signal(nSignal, SIG_DFL);
}
