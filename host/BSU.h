//===- host/BSU.h - The editor's assertion reporter ---------------------*- C++ -*-===//
//
// The host support library decides what a failed assertion check does. An editor executable
// that defines NBSU::ReportAssert and ResetCrashHandler itself (and exports them) replaces the
// stand-in's: the dynamic linker searches the executable first.
//
//===----------------------------------------------------------------------------===//
#pragma once

/// The reporter's reply to a failed check.
enum EBSUReport {
  BSU_REPORT_ABORT = 0,    ///< End the process.
  BSU_REPORT_BREAK = 1,    ///< Break into the debugger, then carry on.
  BSU_REPORT_CONTINUE = 2, ///< Carry on; so does any other value.
};

namespace NBSU {

/// Reports the failed check at `szFile`:`nLine` and says what to do next. The stand-in writes
/// one line to standard error and returns the reply set by SetAssertReply.
EBSUReport ReportAssert(const char *szExpression, const char *szMessage, const char *szFile,
                        int nLine);

/// Stand-in only: the reply that ReportAssert gives from now on; BSU_REPORT_CONTINUE until set.
void SetAssertReply(EBSUReport eReply);

} // namespace NBSU

/// Gives the system's default crash handling back (on Linux the fatal signals' default actions,
/// on Windows no unhandled-exception filter), right before the process ends on a failed check,
/// so that no crash handler of the editor runs on the way out.
void ResetCrashHandler();
