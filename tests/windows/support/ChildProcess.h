//===- tests/windows/support/ChildProcess.h - Running a program, or debugging it -*- C++ -*-===//
#pragma once

#include <string>
#include <vector>

namespace NWindowsTest {

/// How a child process ended, what it wrote, and what a debugger saw of it.
struct SChildRun {
  unsigned long nExitCode = 0; ///< From GetExitCodeProcess: all 32 bits.
  std::string out;
  std::string err;
  std::vector<std::string> debugOutput; ///< Each OutputDebugString, as the debugger got it.
  int nBreakpoints = 0;                 ///< EXCEPTION_BREAKPOINTs, the loader's first one included.
  /// Each process that the child or its processes started and that was still running once the
  /// child had ended, as "PID (name)": RunChild ended them.
  std::vector<std::string> leftBehind;
};

/// Runs the program `szFile` from beside this one with `args` (UTF-8, each read back by the child
/// as it is given), standard input empty and both outputs captured, in a job object of its own,
/// and waits for it to end; then ends what is left in the job. With `bAsDebugger` this process is
/// its debugger (DEBUG_ONLY_THIS_PROCESS): it collects the debug output and the breakpoints and
/// resumes the child after each. Throws std::runtime_error if the child cannot be started.
SChildRun RunChild(const char *szFile, const std::vector<std::string> &args, bool bAsDebugger);

} // namespace NWindowsTest
