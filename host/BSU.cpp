//===- host/BSU.cpp - Stand-in for the editor's assertion reporter ---------------===//
//
// ResetCrashHandler is the platform's: host/Unix/CrashHandler.cpp, host/Windows/CrashHandler.cpp.
//
//===----------------------------------------------------------------------------===//
#include "host/BSU.h"

#include <cstdio>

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
