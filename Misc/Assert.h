//===- Misc/Assert.h - The assertion check of the shared headers --------*- C++ -*-===//
//
// MISC_ASSERT(condition, message) guards an invariant. A failed check breaks into an attached
// debugger, or else asks the editor's assertion reporter (host/BSU.h) what to do: end the
// process, break, or carry on as if the condition had held.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "Misc/DebugServices.h"
#include "host/BSU.h"
#include "host/Compiler.h"

namespace NMiscAssert {

/// The exit code of a process that a failed check ends. POSIX keeps the low 8 bits of an exit
/// status, so the parent sees 0xAD (173).
inline constexpr int ASSERT_EXIT_CODE = 0xDEAD;

/// The failure path of a check, out of line so that the site costs a comparison and a flag test.
EDITOR_COLD EDITOR_NOINLINE inline void
OnAssertFailed(const char *szExpression, const char *szMessage, const char *szFile, int nLine) {
  if (NDebugServices::IsDebuggerAttached()) {
    NDebugServices::WriteDebuggerOutput(szMessage);
    NDebugServices::BreakIntoDebugger();
    return;
  }
  switch (NBSU::ReportAssert(szExpression, szMessage, szFile, nLine)) {
  case BSU_REPORT_ABORT:
    ResetCrashHandler();
    NDebugServices::ExitImmediately(ASSERT_EXIT_CODE);
  case BSU_REPORT_BREAK:
    NDebugServices::BreakIntoDebugger();
    return;
  default:
    return;
  }
}

} // namespace NMiscAssert

/// Checks `condition` at this site. Each site has a flag of its own, bIgnore, false at load: while
/// something sets it, the site is silent. The site reads it and never writes it. On failure the
/// reporter gets the condition's source text, `message`, and the site's file and line.
#define MISC_ASSERT(condition, message)                                                            \
  do {                                                                                             \
    static bool bIgnore = false;                                                                   \
    if (!(condition) && !bIgnore) [[unlikely]]                                                     \
      ::NMiscAssert::OnAssertFailed(#condition, message, __FILE__, __LINE__);                      \
  } while (false)
